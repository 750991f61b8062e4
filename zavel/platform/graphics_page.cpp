// The graphics page: framebuffer, settings, colour registers and drawing primitives by hand.
#include "zavel/platform/graphics_page.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <optional>

#include "zavel/platform/cell_screen.h"
#include "zavel/platform/font.h"

namespace zavel::platform {
namespace {

// Eight-by-eight patterns, one byte per row, bit 7 leftmost.
constexpr std::array<std::array<std::uint8_t, 8>, 12> pattern_table = {{
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // empty
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // solid
    {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00},  // line: horizontal bands
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // light slash
    {0x03, 0x06, 0x0C, 0x18, 0x30, 0x60, 0xC0, 0x81},  // slash: wider strokes
    {0x81, 0xC0, 0x60, 0x30, 0x18, 0x0C, 0x06, 0x03},  // back slash
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // light back slash
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},  // hatch: a square grid
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // cross hatch: a diagonal grid
    {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33},  // interleave: two-pixel checks
    {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00},  // wide dots
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},  // close dots
}};

// Adding 31, half of 63 rounded down, makes the integer division round to nearest: 0 gives 0, 21
// gives 85, 42 gives 170 and 63 gives 255.
std::uint8_t scale_to_8_bits(std::uint8_t six) { return static_cast<std::uint8_t>((six * 255 + 31) / 63); }

// Floor and ceiling of num / den for den > 0.
long long floor_div(long long num, long long den) {
    long long q = num / den;
    // C++ division truncates towards zero, so a negative inexact quotient is one too high: -7 / 2
    // gives -3 and becomes -4. ceil_div relies on this by negating twice, so 7 / 2 gives 4.
    if (num % den != 0 && num < 0) --q;
    return q;
}
long long ceil_div(long long num, long long den) { return -floor_div(-num, den); }

// Narrows a pixel column for span, which clips to the page afterwards, so a value limited here was
// far off the page anyway.
int clamp_to_int(long long v) { return static_cast<int>(std::clamp<long long>(v, -0x7FFFFFFF, 0x7FFFFFFF)); }

}  // namespace

GraphicsMode adapter_mode(Adapter adapter) {
    // Aspect factors of a 4:3 screen: x_aspect = 10000 * (height * 4) / (width * 3), rounded.
    switch (adapter) {
        case Adapter::ega:
            // For example 10000 * (350 * 4) / (640 * 3) = 7291.7, stored as 7292.
            return GraphicsMode{driver_ega, mode_ega_high, 640, 350, 15, 7292, 10000};
        case Adapter::hercules:
            return GraphicsMode{driver_hercules, mode_hercules_mono, 720, 348, 1, 6444, 10000};
        case Adapter::vga:
        case Adapter::none:
            break;
    }
    return GraphicsMode{driver_vga, mode_vga_high, 640, 480, 15, 10000, 10000};
}

Rgb6 default_register(int reg) {
    // Each channel is the sum of a strong bit (0x2A = 42) and a weak bit (0x15 = 21), so it takes
    // one of 0, 21, 42 or 63. Register 20 has bits 4 and 2 set: red 42, green 21, blue 0, which is
    // brown.
    const auto level = [reg](int high_bit, int low_bit) {
        return static_cast<std::uint8_t>(((reg >> high_bit) & 1) * 0x2A + ((reg >> low_bit) & 1) * 0x15);
    };
    return Rgb6{level(2, 5), level(1, 4), level(0, 3)};
}

const std::array<std::uint8_t, 8>& fill_pattern_bits(FillPattern pattern) {
    // The enumerator's value is the row of pattern_table, so the enum and the table must keep the
    // same order and length. The reference points into a constant table and stays valid.
    return pattern_table[static_cast<std::size_t>(pattern)];
}

GraphicsPage::GraphicsPage(const GraphicsMode& mode) : mode_(mode) {
    assert(mode.width > 0 && mode.height > 0);
    // The buffer gets its size here, before reset, because clear_device only overwrites the pixels
    // that exist. The size never changes afterwards; plot and get_pixel index it by y * width + x.
    pixels_.assign(static_cast<std::size_t>(mode.width) * static_cast<std::size_t>(mode.height), 0);
    reset();
}

void GraphicsPage::get_aspect_ratio(std::uint16_t& x_aspect, std::uint16_t& y_aspect) const {
    x_aspect = mode_.x_aspect;
    y_aspect = mode_.y_aspect;
}

void GraphicsPage::reset() {
    // Also puts the current position back to (0, 0), which is why it is not set again below.
    clear_device();
    colour_ = mode_.max_colour;
    bk_colour_ = 0;
    thickness_ = normal_width;
    fill_pattern_ = FillPattern::solid;
    fill_colour_ = mode_.max_colour;
    justify_h_ = HorizontalJustify::left;
    justify_v_ = VerticalJustify::top;
    palette_ = default_palette_map;
    for (int reg = 0; reg < colour_registers; ++reg) registers_[static_cast<std::size_t>(reg)] = default_register(reg);
}

void GraphicsPage::clear_device() {
    std::fill(pixels_.begin(), pixels_.end(), std::uint8_t{0});
    cp_x_ = 0;
    cp_y_ = 0;
}

// Reduces a requested colour to one the page can store. With 16 colours the low four bits count,
// so 17 becomes 1. The monochrome mode tests for non-zero instead, since masking would turn 16
// into 0. The settings keep the colour as given and are reduced only when drawing.
int GraphicsPage::colour_of(int colour) const {
    if (mode_.max_colour == 1) return colour != 0 ? 1 : 0;
    return colour & 15;
}

// Stores a colour that must already have passed through colour_of, and drops points off the page.
// The drawing methods rely on this check and so may pass any coordinates.
void GraphicsPage::plot(int x, int y, int colour) {
    if (x < 0 || y < 0 || x >= mode_.width || y >= mode_.height) return;
    pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(mode_.width) + static_cast<std::size_t>(x)] =
        static_cast<std::uint8_t>(colour);
}

void GraphicsPage::put_pixel(int x, int y, int colour) { plot(x, y, colour_of(colour)); }

int GraphicsPage::get_pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= mode_.width || y >= mode_.height) return 0;
    return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(mode_.width) + static_cast<std::size_t>(x)];
}

void GraphicsPage::set_colour(int colour) { colour_ = colour; }

void GraphicsPage::set_bk_colour(int colour) {
    bk_colour_ = colour;
    // Only the map entry of colour 0 changes, so the whole background changes its look without
    // touching a pixel: background 6 makes entry 0 name register 20. This replaces an earlier
    // set_palette for colour 0.
    if (mode_.max_colour != 1) palette_[0] = default_palette_map[static_cast<std::size_t>(colour & 15)];
}

void GraphicsPage::set_line_thickness(int width) {
    assert(width == normal_width || width == thick_width);
    thickness_ = width;
}

void GraphicsPage::move_to(int x, int y) {
    cp_x_ = x;
    cp_y_ = y;
}

void GraphicsPage::line_to(int x, int y) {
    line(cp_x_, cp_y_, x, y);
    move_to(x, y);
}

// Steps from the first point to the last with an integer error term, moving in x, in y or in both
// each time. From (0, 0) to (3, 1) dx is 3, dy is -1 and err starts at 2; the points are (0, 0),
// (1, 0), (2, 1), (3, 1).
void GraphicsPage::line(int x1, int y1, int x2, int y2) {
    const int c = colour_of(colour_);
    // A thick line widens every point across the line's main direction.
    const long long dx = std::llabs(static_cast<long long>(x2) - x1);
    // Kept negative so that one error term serves both directions: a step in x adds dy, a step in
    // y adds dx.
    const long long dy = -std::llabs(static_cast<long long>(y2) - y1);
    const bool x_major = dx >= -dy;
    const int half = thickness_ == thick_width ? 1 : 0;
    // Nothing of a line wholly beyond the border (with its width) can show.
    if (std::max(x1, x2) + half < 0 || std::min(x1, x2) - half >= mode_.width || std::max(y1, y2) + half < 0 ||
        std::min(y1, y2) - half >= mode_.height)
        return;
    const int sx = x1 < x2 ? 1 : -1;
    const int sy = y1 < y2 ? 1 : -1;
    long long err = dx + dy;
    int x = x1;
    int y = y1;
    for (;;) {
        // A thick line plots offsets -1, 0 and 1, vertically for a mainly horizontal line (exact
        // diagonals included) and horizontally for a steep one.
        for (int k = -half; k <= half; ++k) {
            if (x_major)
                plot(x, y + k, c);
            else
                plot(x + k, y, c);
        }
        // The test follows the plotting, so the end point is drawn and a line of no length still
        // gives a dot.
        if (x == x2 && y == y2) break;
        // Both tests below must use this one value taken before either step; err itself changes
        // after the x step, and testing it again would alter the path.
        const long long e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void GraphicsPage::rectangle(int left, int top, int right, int bottom) {
    line(left, top, right, top);
    line(right, top, right, bottom);
    line(right, bottom, left, bottom);
    line(left, bottom, left, top);
}

void GraphicsPage::draw_poly(std::span<const PagePoint> points) {
    // The loop below needs two points, so a single one is drawn as a dot here. No points draw
    // nothing.
    if (points.size() == 1) line(points[0].x, points[0].y, points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i) line(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
}

void GraphicsPage::set_fill_style(FillPattern pattern, int colour) {
    fill_pattern_ = pattern;
    fill_colour_ = colour;
}

// Fills one row from x1 to x2, both included, in the fill style; nothing happens when x1 lies
// right of x2 after clipping.
void GraphicsPage::span(int y, int x1, int x2) {
    if (y < 0 || y >= mode_.height) return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, mode_.width - 1);
    const std::uint8_t row_bits = fill_pattern_bits(fill_pattern_)[static_cast<std::size_t>(y & 7)];
    const int c = colour_of(fill_colour_);
    // The pattern is anchored to the page, not to the shape, so neighbouring fills join without a
    // seam. Hatch on row 9 uses byte 1, 0x88, which colours the columns whose x & 7 is 0 or 4.
    // Clear bits write 0 over what was there.
    for (int x = x1; x <= x2; ++x) plot(x, y, (row_bits & (0x80 >> (x & 7))) != 0 ? c : 0);
}

void GraphicsPage::bar(int left, int top, int right, int bottom) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    // Limiting the rows first keeps a bar that reaches far off the page from looping over rows
    // that cannot show.
    for (int y = std::max(top, 0); y <= std::min(bottom, mode_.height - 1); ++y) span(y, left, right);
}

// Works row by row: finds where the edges cross the row, sorts the crossings from left to right
// and fills between the first and second, third and fourth, and so on.
void GraphicsPage::fill_poly(std::span<const PagePoint> points) {
    if (points.empty()) return;
    int y_low = points[0].y;
    int y_high = points[0].y;
    for (const PagePoint& p : points) {
        y_low = std::min(y_low, p.y);
        y_high = std::max(y_high, p.y);
    }
    struct Crossing {
        long double x;    // where the edge crosses the row
        long long first;  // the first pixel centre at or right of it
        long long last;   // the last pixel centre at or left of it
    };
    std::vector<Crossing> crossings;
    const std::size_t n = points.size();
    for (int y = std::max(y_low, 0); y <= std::min(y_high, mode_.height - 1); ++y) {
        crossings.clear();
        for (std::size_t i = 0; i < n; ++i) {
            PagePoint a = points[i];
            // The remainder wraps the last point round to the first, which closes the polygon.
            PagePoint b = points[(i + 1) % n];
            if (a.y == b.y) continue;
            if (a.y > b.y) std::swap(a, b);
            // The upper end counts and the lower end does not, so a corner where the outline runs
            // on downwards is counted once, not twice. That keeps the number of crossings on a row
            // even, as the pairing below needs. Horizontal edges are left out above, which also
            // keeps den from being zero.
            if (y < a.y || y >= b.y) continue;
            const long long num = static_cast<long long>(y - a.y) * (static_cast<long long>(b.x) - a.x);
            const long long den = static_cast<long long>(b.y) - a.y;
            // An edge from (0, 0) to (3, 2) crosses row 1 at x = 1.5: as a left side filling
            // starts at column 2, as a right side it ends at column 1. The columns come from exact
            // integer division; the fractional x serves only for sorting.
            crossings.push_back(Crossing{static_cast<long double>(a.x) + static_cast<long double>(num) / den,
                                         a.x + ceil_div(num, den), a.x + floor_div(num, den)});
        }
        std::sort(crossings.begin(), crossings.end(), [](const Crossing& l, const Crossing& r) { return l.x < r.x; });
        for (std::size_t k = 0; k + 1 < crossings.size(); k += 2)
            if (crossings[k].first <= crossings[k + 1].last)
                span(y, clamp_to_int(crossings[k].first), clamp_to_int(crossings[k + 1].last));
    }
    // The outline comes after the fill so that it lies on top, and it covers the lowest row, which
    // has no crossings. draw_poly leaves the figure open; the line below closes it.
    draw_poly(points);
    line(points[n - 1].x, points[n - 1].y, points[0].x, points[0].y);
}

void GraphicsPage::set_text_justify(HorizontalJustify horizontal, VerticalJustify vertical) {
    justify_h_ = horizontal;
    justify_v_ = vertical;
}

int GraphicsPage::text_width(std::string_view text) { return 8 * static_cast<int>(text.size()); }

int GraphicsPage::text_height(std::string_view) { return 8; }

void GraphicsPage::out_text_xy(int x, int y, std::string_view text) {
    const int w = text_width(text);
    const int h = text_height(text);
    int left = x;
    if (justify_h_ == HorizontalJustify::centre) left = x - w / 2;
    // The + 1 puts the last column on x itself: two characters are 16 wide, so x = 100 gives left
    // = 85 and columns 85 to 100. Bottom alignment does the same with rows.
    if (justify_h_ == HorizontalJustify::right) left = x - w + 1;
    int top = y;
    if (justify_v_ == VerticalJustify::centre) top = y - h / 2;
    if (justify_v_ == VerticalJustify::bottom) top = y - h + 1;
    const int c = colour_of(colour_);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // One byte is one character, so text in UTF-8 has to be converted before it gets here.
        const FontGlyph& glyph = font_glyph(static_cast<std::uint8_t>(text[i]));
        const int gx = left + 8 * static_cast<int>(i);
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 8; ++col)
                if ((glyph[static_cast<std::size_t>(row)] & (0x80 >> col)) != 0) plot(gx + col, top + row, c);
    }
}

void GraphicsPage::out_text(std::string_view text) {
    out_text_xy(cp_x_, cp_y_, text);
    // Successive calls continue on the same row; centred and right-aligned text leaves the
    // position alone.
    if (justify_h_ == HorizontalJustify::left) cp_x_ += text_width(text);
}

void GraphicsPage::set_rgb_palette(int reg, int red, int green, int blue) {
    // A call for another adapter or a register out of range is ignored without an error. A loaded
    // register recolours pixels already drawn, as they hold colour numbers and are looked up only
    // when shown.
    if (mode_.driver != driver_vga || reg < 0 || reg >= colour_registers) return;
    registers_[static_cast<std::size_t>(reg)] =
        Rgb6{static_cast<std::uint8_t>(red & 63), static_cast<std::uint8_t>(green & 63),
             static_cast<std::uint8_t>(blue & 63)};
}

Rgb6 GraphicsPage::get_rgb_register(int reg) const {
    assert(reg >= 0 && reg < colour_registers);
    return registers_[static_cast<std::size_t>(reg)];
}

void GraphicsPage::set_palette(int colour, int reg) {
    if (mode_.max_colour == 1 || colour < 0 || colour > 15) return;
    // The mask keeps each entry within the 64 registers, which shown_colours indexes without a
    // check.
    palette_[static_cast<std::size_t>(colour)] = static_cast<std::uint8_t>(reg & 63);
}

void GraphicsPage::set_all_palette(const PaletteMap& map) {
    // Going through set_palette applies its mask to each entry and leaves the monochrome mode
    // unchanged.
    for (int c = 0; c < 16; ++c) set_palette(c, map[static_cast<std::size_t>(c)]);
}

std::array<Rgb8, 16> GraphicsPage::shown_colours() const {
    std::array<Rgb8, 16> out{};
    for (std::size_t c = 0; c < 16; ++c) {
        if (mode_.max_colour == 1) {
            const std::uint8_t v = c == 0 ? 0 : 255;
            out[c] = Rgb8{v, v, v};
            continue;
        }
        // Colour 6 in the default state goes through entry 20 to register (42, 21, 0) and comes
        // out as (170, 85, 0).
        const Rgb6 reg = registers_[palette_[c]];
        out[c] = Rgb8{scale_to_8_bits(reg.r), scale_to_8_bits(reg.g), scale_to_8_bits(reg.b)};
    }
    return out;
}

std::vector<Rgb8> GraphicsPage::shown_image() const {
    const std::array<Rgb8, 16> colours = shown_colours();
    std::vector<Rgb8> image(pixels_.size());
    for (std::size_t i = 0; i < pixels_.size(); ++i) image[i] = colours[pixels_[i] & 15];
    return image;
}

namespace {

// All of the library's state: the adapter choice, the page once opened, whether it is shown, and
// the last result.
struct GraphicsState {
    // Empty until set_display_adapter is called; display_adapter then asks colour_display each
    // time.
    std::optional<Adapter> adapter;
    // Outlives restore_crt_mode, which clears only active, so a page can exist without being
    // shown.
    std::optional<GraphicsPage> page;
    bool active = false;
    int result = graphics_ok;
};

GraphicsState& state() {
    static GraphicsState s;
    return s;
}

}  // namespace

// Takes effect at the next init_graph; a page already open keeps its mode.
void set_display_adapter(Adapter adapter) { state().adapter = adapter; }

Adapter display_adapter() {
    const GraphicsState& s = state();
    if (s.adapter) return *s.adapter;
    return colour_display() ? Adapter::vga : Adapter::hercules;
}

// Each failure returns before driver, mode, the page or active is changed, so a page opened
// earlier stays as it was. With a VGA adapter, driver 9 with mode 2 opens, driver 9 with mode 1
// gives graphics_invalid_mode and driver 3 gives graphics_invalid_driver.
void init_graph(int& driver, int& mode) {
    GraphicsState& s = state();
    const Adapter adapter = display_adapter();
    if (adapter == Adapter::none) {
        s.result = graphics_not_detected;
        return;
    }
    const GraphicsMode best = adapter_mode(adapter);
    if (driver != driver_detect && driver != best.driver) {
        s.result = graphics_invalid_driver;
        return;
    }
    if (driver != driver_detect && mode != best.mode) {
        s.result = graphics_invalid_mode;
        return;
    }
    driver = best.driver;
    mode = best.mode;
    // Destroys an earlier page and builds a new one, so references taken from graphics_page before
    // this call must not be used again.
    s.page.emplace(best);
    s.active = true;
    s.result = graphics_ok;
}

int graph_result() {
    GraphicsState& s = state();
    const int r = s.result;
    // A second call returns graphics_ok, so a caller that needs the code more than once must keep
    // it.
    s.result = graphics_ok;
    return r;
}

void set_graph_mode(int mode) {
    GraphicsState& s = state();
    if (!s.page) {
        s.result = graphics_not_initialised;
        return;
    }
    if (mode != s.page->mode().mode) {
        s.result = graphics_invalid_mode;
        return;
    }
    // The page object is reused, so references to it stay valid, but its drawing, palette and
    // settings are lost.
    s.page->reset();
    s.active = true;
    s.result = graphics_ok;
}

void restore_crt_mode() { state().active = false; }

bool graphics_active() { return state().active; }

GraphicsPage& graphics_page() {
    GraphicsState& s = state();
    // Only the page's existence matters, not whether it is shown: drawing still works after
    // restore_crt_mode. The check is gone in builds with NDEBUG, so callers must have opened the
    // page.
    assert(s.page);
    return *s.page;
}

void reset_graphics() { state() = GraphicsState{}; }

}  // namespace zavel::platform
