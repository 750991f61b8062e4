// The graphics page state, the plot frame, the small drawing helpers and the palette sets.
#include "zavel/graphics/graphics_state.h"

#include <array>
#include <cassert>
#include <cmath>

#include "zavel/data/real_arrays.h"
#include "zavel/data/reals.h"
#include "zavel/platform/presenter.h"

namespace zavel::graphics {
namespace {

// Holds the one page state of the process and maps data coordinates to pixels with it. The first
// open_graphics stores the driver, mode and page size there, and later ones only set the
// remembered mode again. make_plot_frame and to_screen both read the stored page height, so
// graphics must be opened before either is used. The drawing helpers and the palette code act on
// the platform's page directly.
GraphicsState& state() {
    static GraphicsState s;
    return s;
}

// Keeps the low 16 bits and reads them as signed, so 40000 becomes -25536 instead of being held at
// the limit.
std::int16_t wrap16(long long value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF)); }

using PaletteSet = std::array<PaletteTriple, 15>;

// Set k is at index k - 1, and within a set colour c is at index c - 1. Colour 0 has no entry.
constexpr std::array<PaletteSet, 6> palette_sets = {{
    {{{0x2C, 0x16, 0xFC},
      {0x8E, 0x23, 0x0A},
      {0xFC, 0x1E, 0x22},
      {0xFC, 0x70, 0x1E},
      {0xFC, 0x56, 0x00},
      {0xFC, 0x3C, 0x70},
      {0xE8, 0xF2, 0xFC},
      {0x70, 0x16, 0x00},
      {0x00, 0x00, 0xFC},
      {0x00, 0xFC, 0x00},
      {0x00, 0xFC, 0xFC},
      {0xFC, 0x00, 0x00},
      {0xFC, 0x00, 0xFC},
      {0xFC, 0xFC, 0x00},
      {0xFC, 0xFC, 0xFC}}},
    {{{0x00, 0x00, 0x70},
      {0x00, 0x00, 0xFC},
      {0x00, 0x70, 0x70},
      {0x14, 0x70, 0x00},
      {0x00, 0xFC, 0x00},
      {0xFC, 0xFC, 0x00},
      {0x70, 0x00, 0x00},
      {0xFC, 0x00, 0x00},
      {0xFC, 0x00, 0xFC},
      {0x70, 0x00, 0x70},
      {0x00, 0xFC, 0xFC},
      {0x70, 0x16, 0x00},
      {0x2D, 0x2D, 0x2D},
      {0x14, 0x14, 0x14},
      {0xFC, 0xFC, 0xFC}}},
    {{{0x19, 0x0C, 0xFC},
      {0x0A, 0x1E, 0xFC},
      {0x1E, 0x70, 0x70},
      {0x1E, 0xFC, 0x2D},
      {0x28, 0x78, 0x1E},
      {0xFC, 0xFC, 0x00},
      {0xFC, 0xB4, 0xD2},
      {0xFC, 0xA8, 0xD8},
      {0xFC, 0x9C, 0xD2},
      {0xFC, 0x00, 0x00},
      {0x00, 0xFC, 0xFC},
      {0x2D, 0x2D, 0x2D},
      {0xFC, 0x00, 0xFC},
      {0xFC, 0xFC, 0x00},
      {0xFC, 0xFC, 0xFC}}},
    {{{0x00, 0x00, 0x3F},
      {0x07, 0x00, 0x38},
      {0x0E, 0x00, 0x31},
      {0x15, 0x00, 0x2A},
      {0x1C, 0x00, 0x23},
      {0x23, 0x00, 0x1C},
      {0x2A, 0x00, 0x15},
      {0x31, 0x00, 0x0E},
      {0x38, 0x00, 0x07},
      {0x3F, 0x00, 0x00},
      {0x00, 0xFC, 0xFC},
      {0x2D, 0x2D, 0x2D},
      {0xFC, 0x00, 0xFC},
      {0xFC, 0xFC, 0x00},
      {0xFC, 0xFC, 0xFC}}},
    {{{0x18, 0x18, 0x18},
      {0x1C, 0x1C, 0x1C},
      {0x20, 0x20, 0x20},
      {0x24, 0x24, 0x24},
      {0x28, 0x28, 0x28},
      {0x2C, 0x2C, 0x2C},
      {0x30, 0x30, 0x30},
      {0x34, 0x34, 0x34},
      {0x38, 0x38, 0x38},
      {0x3F, 0x3F, 0x3F},
      {0x00, 0xFC, 0xFC},
      {0x2D, 0x2D, 0x2D},
      {0xFC, 0x00, 0xFC},
      {0xFC, 0xFC, 0x00},
      {0xFC, 0xFC, 0xFC}}},
    {{{0x00, 0x00, 0x70},
      {0x14, 0x70, 0x00},
      {0x00, 0x70, 0x70},
      {0x70, 0x00, 0x00},
      {0x70, 0x00, 0x70},
      {0x70, 0x16, 0x00},
      {0x2D, 0x2D, 0x2D},
      {0x14, 0x14, 0x14},
      {0x00, 0x00, 0xFC},
      {0x00, 0xFC, 0x00},
      {0x00, 0xFC, 0xFC},
      {0xFC, 0x00, 0x00},
      {0xFC, 0x00, 0xFC},
      {0xFC, 0xFC, 0x00},
      {0xFC, 0xFC, 0xFC}}},
}};

}  // namespace

// A live view, not a snapshot: a held reference sees later opens, closes and resets.
const GraphicsState& graphics_state() { return state(); }

void reset_graphics_state() {
    state() = GraphicsState{};
    platform::reset_graphics();
}

// A non-zero driver number means that detection has already succeeded, so the page size and aspect
// ratio are kept and not asked for again.
void open_graphics() {
    GraphicsState& s = state();
    if (s.graphics_driver != 0) {
        platform::set_graph_mode(s.graphics_mode);
        // The remembered mode is the one that opened before; it cannot be refused now.
        [[maybe_unused]] const int result = platform::graph_result();
        assert(result == platform::graphics_ok);
    } else {
        int driver = platform::driver_detect;
        int mode = 0;
        platform::init_graph(driver, mode);
        if (platform::graph_result() != platform::graphics_ok) platform::exit_program("BGI driver not found", 0);
        const platform::GraphicsPage& g = platform::graphics_page();
        s.graphics_driver = static_cast<std::int16_t>(driver);
        s.graphics_mode = static_cast<std::int16_t>(mode);
        s.max_x = static_cast<std::int16_t>(g.get_max_x());
        s.max_y = static_cast<std::int16_t>(g.get_max_y());
        std::uint16_t x_aspect = 0;
        std::uint16_t y_aspect = 0;
        g.get_aspect_ratio(x_aspect, y_aspect);
        s.aspect_ratio = data::to_single(static_cast<long double>(x_aspect) / static_cast<long double>(y_aspect));
    }
    s.graphics_open = true;
}

// The driver and mode stay remembered, which lets the next open_graphics skip detection. If no
// driver was ever opened, only the flag is cleared.
void close_graphics() {
    GraphicsState& s = state();
    if (s.graphics_driver != 0) {
        platform::graphics_page().clear_device();
        platform::restore_crt_mode();
    }
    s.graphics_open = false;
}

platform::GraphicsPage& page() { return platform::graphics_page(); }

// Rounds in the current rounding mode, by default to the nearest with ties to even: 2.5 gives 2
// and 3.5 gives 4.
std::int16_t round_pixel(long double value) {
    const long double rounded = std::nearbyint(value);
    // The test is written as a negation so that NaN, which fails every comparison, also gives 0.
    // It also keeps the cast to an integer within range.
    if (!(rounded >= -2147483648.0L && rounded <= 2147483647.0L)) return 0;
    return wrap16(static_cast<long long>(rounded));
}

// One scale serves both axes, taken from the larger extent, so shapes keep their proportions in
// pixels. With max_y 479 and a span of 1000, the scale is 0.6 * 479 / 1000 = 0.2874 and the margin
// is 479 / 4 = 119.
std::optional<PlotFrame> make_plot_frame(std::uint32_t n, std::span<const float> x, std::span<const float> y) {
    assert(n >= 1);
    PlotFrame f;
    f.x_min = data::to_single(data::array_min(n, x));
    f.y_min = data::to_single(data::array_min(n, y));
    // Extents are measured from the stored single precision minimum, the same origin that
    // to_screen subtracts.
    const long double x_extent = data::array_max(n, x) - f.x_min;
    const long double y_extent = data::array_max(n, y) - f.y_min;
    f.span = data::to_single(x_extent > y_extent ? x_extent : y_extent);
    // When all points coincide there is no extent to divide by, so the caller gets no frame.
    if (f.span == 0.0f) return std::nullopt;
    const std::int16_t max_y = state().max_y;
    f.scale = data::to_single(0.6L * max_y / f.span);
    f.margin = static_cast<std::uint16_t>(static_cast<std::uint16_t>(max_y) / 4);
    return f;
}

// Rows grow downwards, so y is subtracted from the page height. In a frame with max_y 479, margin
// 119 and scale 0.2874, the minimum corner lands at (119, 360), and a point 1000 units higher at
// row 479 - 287 - 119 = 73.
platform::PagePoint to_screen(const PlotFrame& frame, float x, float y) {
    const std::int16_t dx = round_pixel((static_cast<long double>(x) - frame.x_min) * frame.scale);
    const std::int16_t dy = round_pixel((static_cast<long double>(y) - frame.y_min) * frame.scale);
    const long long margin = frame.margin;
    return platform::PagePoint{wrap16(margin + dx), wrap16(state().max_y - dy - margin)};
}

void draw_cross(int column, int row) {
    platform::GraphicsPage& g = page();
    g.line(column, row - 2, column, row + 2);
    g.line(column + 2, row, column - 2, row);
}

void draw_label_box(int column, int row, int colour, std::string_view text) {
    platform::GraphicsPage& g = page();
    // The band is colour number 0, which shows the background on every adapter and prints as
    // paper. (The background colour's own number looks the same on EGA and VGA, but it is lit on
    // Hercules and prints as ink, which made the label a solid bar there and on paper.)
    g.set_fill_style(platform::FillPattern::solid, 0);
    // The band reaches four pixels above and below the row, which is the middle of the text
    // because of the centre justification set below.
    g.bar(column, row + 4, column + platform::GraphicsPage::text_width(text), row - 4);
    g.set_colour(colour);
    g.set_text_justify(platform::HorizontalJustify::left, platform::VerticalJustify::centre);
    g.out_text_xy(column, row, text);
    // Justification and colour belong to the page and outlast this call, so both are set back for
    // whatever is drawn next.
    g.set_text_justify(platform::HorizontalJustify::left, platform::VerticalJustify::top);
    g.set_colour(15);
}

// The caption is placed by whatever justification is current on entry, while the prompt is centred
// near the bottom edge. On return the justification is right and bottom, not left and top as after
// draw_label_box, so later text depends on the order of calls.
void draw_caption_pair(int column, int row, std::string_view caption, std::string_view prompt) {
    platform::GraphicsPage& g = page();
    const GraphicsState& s = state();
    g.set_colour(14);
    g.out_text_xy(column, row, caption);
    g.set_colour(12);
    g.set_text_justify(platform::HorizontalJustify::centre, platform::VerticalJustify::centre);
    g.out_text_xy(s.max_x / 2, s.max_y - 8, prompt);
    g.set_colour(15);
    g.set_text_justify(platform::HorizontalJustify::right, platform::VerticalJustify::bottom);
}

const std::array<PaletteTriple, 15>& palette_set(int k) {
    // Sets count from 1, and the caller must keep k within 1 to 6.
    assert(k >= 1 && k <= 6);
    return palette_sets[static_cast<std::size_t>(k - 1)];
}

void set_palette_set(int k) {
    platform::GraphicsPage& g = page();
    const PaletteSet& set = palette_set(k);
    // Starts at 1, so the RGB value of colour 0 is left as it was.
    for (int c = 1; c <= 15; ++c) {
        const PaletteTriple& t = set[static_cast<std::size_t>(c - 1)];
        g.set_rgb_palette(c, t.red, t.green, t.blue);
    }
    // Each colour number is mapped to the palette entry of the same number. Under any other map,
    // colour c could show a different triple from the one just loaded for it.
    platform::PaletteMap identity{};
    for (std::size_t c = 0; c < identity.size(); ++c) identity[c] = static_cast<std::uint8_t>(c);
    g.set_all_palette(identity);
}

}  // namespace zavel::graphics
