// The graphics page: a framebuffer of colour numbers with the drawing settings, the colour
// registers and palette map, and every drawing primitive the displays use; and the program's one
// page with the adapter detection, opening and return to text mode around it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zavel::platform {

// Driver codes as the library reports them; driver_detect asks init_graph to detect.
inline constexpr int driver_detect = 0;
inline constexpr int driver_ega = 3;
inline constexpr int driver_hercules = 7;
inline constexpr int driver_vga = 9;

// The mode of each driver (its highest resolution, the only one offered).
inline constexpr int mode_ega_high = 1;       // 640 x 350, 16 colours
inline constexpr int mode_vga_high = 2;       // 640 x 480, 16 colours
inline constexpr int mode_hercules_mono = 0;  // 720 x 348, 2 colours

// Result codes of init_graph and set_graph_mode, as graph_result gives them.
inline constexpr int graphics_ok = 0;
inline constexpr int graphics_not_initialised = -1;
inline constexpr int graphics_not_detected = -2;
inline constexpr int graphics_invalid_driver = -4;
inline constexpr int graphics_invalid_mode = -10;

// The display adapter that detection finds.
enum class Adapter { none, ega, vga, hercules };

// One graphics mode: its codes, size, highest colour number and aspect factors (horizontal /
// vertical is the width of a pixel over its height on a 4:3 screen, vertical fixed at 10000).
struct GraphicsMode {
    int driver = driver_vga;
    int mode = mode_vga_high;
    int width = 640;
    int height = 480;
    int max_colour = 15;
    std::uint16_t x_aspect = 10000;
    std::uint16_t y_aspect = 10000;
};

// The best mode of an adapter (an adapter of none gives the VGA mode; detection refuses it).
GraphicsMode adapter_mode(Adapter adapter);

// A colour register: red, green, blue, six bits each (0 to 63).
struct Rgb6 {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb6&) const = default;
};
// A shown colour: red, green, blue, eight bits each.
struct Rgb8 {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb8&) const = default;
};

// Number of colour registers: the 64 colours an EGA palette value can name; on VGA they are
// loadable, on EGA fixed at their defaults.
inline constexpr int colour_registers = 64;
// The palette map: for each colour number 0 to 15 the colour register it shows.
using PaletteMap = std::array<std::uint8_t, 16>;
// The standard palette map (colour 6 brown is register 20, colours 8 to 15 are registers 56 to 63).
inline constexpr PaletteMap default_palette_map = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
// The default contents of a colour register: register v is EGA colour v (bits 0 to 2 blue, green,
// red at 2/3 intensity; bits 3 to 5 the same at 1/3).
Rgb6 default_register(int reg);

// Fill patterns of bar and fill_poly. Set bits take the fill colour, clear bits colour 0 (the
// background); empty fills with colour 0 only.
enum class FillPattern {
    empty,
    solid,
    line,
    light_slash,
    slash,
    back_slash,
    light_back_slash,
    hatch,
    cross_hatch,
    interleave,
    wide_dot,
    close_dot
};
// The 8 x 8 bits of a pattern: row 0 at page rows 0, 8, 16 ..., bit 7 at columns 0, 8, 16 ...
const std::array<std::uint8_t, 8>& fill_pattern_bits(FillPattern pattern);

// Line widths of set_line_thickness.
inline constexpr int normal_width = 1;
inline constexpr int thick_width = 3;

// Text alignment relative to the point given to out_text_xy.
enum class HorizontalJustify { left, centre, right };
enum class VerticalJustify { bottom, centre, top };

// A vertex of a polygon, in pixels.
struct PagePoint {
    int x = 0;
    int y = 0;
};

// A page of colour numbers. Drawing is clipped at the page border; coordinates outside it are
// fine. Column 0 is the left edge and row 0 the top; rows grow downwards.
class GraphicsPage {
public:
    // A cleared page of the mode with every setting at its default (tests use tiny modes).
    explicit GraphicsPage(const GraphicsMode& mode);

    const GraphicsMode& mode() const { return mode_; }
    int width() const { return mode_.width; }
    int height() const { return mode_.height; }
    // The largest column and row.
    int get_max_x() const { return mode_.width - 1; }
    int get_max_y() const { return mode_.height - 1; }
    // The highest colour number: 15, or 1 on the monochrome mode.
    int get_max_colour() const { return mode_.max_colour; }
    // The mode's aspect factors.
    void get_aspect_ratio(std::uint16_t& x_aspect, std::uint16_t& y_aspect) const;

    // Clears the page and puts every setting back to its default: background 0, drawing colour
    // the highest colour number, solid fill in it, thin lines, left/top text, standard palette,
    // current position (0, 0).
    void reset();
    // Fills the page with colour 0 and moves the current position to (0, 0).
    void clear_device();

    // Sets one pixel (a colour above the highest becomes its low bits; on the monochrome mode
    // every colour but 0 is 1).
    void put_pixel(int x, int y, int colour);
    // The colour number of a pixel; 0 outside the page.
    int get_pixel(int x, int y) const;
    // All pixels, row by row from the top.
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }

    // The drawing colour of lines, outlines and text.
    void set_colour(int colour);
    int get_colour() const { return colour_; }
    // The background: what colour number 0 shows (the standard look of the given colour). The
    // pixels keep colour number 0.
    void set_bk_colour(int colour);
    int get_bk_colour() const { return bk_colour_; }

    // Line width, normal_width or thick_width (3 pixels across the line's direction).
    void set_line_thickness(int width);
    int get_line_thickness() const { return thickness_; }
    // The current position.
    void move_to(int x, int y);
    int get_x() const { return cp_x_; }
    int get_y() const { return cp_y_; }
    // A line from the current position, which then moves to (x, y).
    void line_to(int x, int y);
    // A line between two points, both ends included; the current position stays.
    void line(int x1, int y1, int x2, int y2);
    // The outline of the rectangle with these corners.
    void rectangle(int left, int top, int right, int bottom);
    // Lines through the points in order (not closed unless the last point repeats the first).
    void draw_poly(std::span<const PagePoint> points);

    // The pattern and colour of bar and fill_poly.
    void set_fill_style(FillPattern pattern, int colour);
    FillPattern get_fill_pattern() const { return fill_pattern_; }
    int get_fill_colour() const { return fill_colour_; }
    // Fills the rectangle with these corners (both edges included) in the fill style, no outline.
    void bar(int left, int top, int right, int bottom);
    // Fills the polygon closed from the last point back to the first in the fill style by the
    // even-odd rule (pixel centres on a crossing row; a row counts for the edges that start on it
    // or pass it, not for those that end on it), then draws the closed outline in the drawing
    // colour and line width.
    void fill_poly(std::span<const PagePoint> points);

    // Text alignment of out_text_xy and out_text.
    void set_text_justify(HorizontalJustify horizontal, VerticalJustify vertical);
    HorizontalJustify get_text_justify_horizontal() const { return justify_h_; }
    VerticalJustify get_text_justify_vertical() const { return justify_v_; }
    // Writes bytes of the PC character set in the 8 x 8 font in the drawing colour (only the set
    // bits of each glyph). Left puts the first column at x, centre at x - width / 2, right the
    // last column at x; top puts the first row at y, centre at y - 4, bottom the last row at y.
    void out_text_xy(int x, int y, std::string_view text);
    // As out_text_xy at the current position; with left alignment the position moves past the text.
    void out_text(std::string_view text);
    // Width and height of a text in pixels: 8 per character, 8.
    static int text_width(std::string_view text);
    static int text_height(std::string_view text);

    // Loads a colour register (the six low bits of each value count); only on VGA.
    void set_rgb_palette(int reg, int red, int green, int blue);
    Rgb6 get_rgb_register(int reg) const;
    // Maps a colour number onto a colour register (ignored on the monochrome mode).
    void set_palette(int colour, int reg);
    void set_all_palette(const PaletteMap& map);
    const PaletteMap& get_palette() const { return palette_; }
    // What each colour number shows now, through the palette map and the registers; the
    // monochrome mode shows 0 black and 1 white.
    std::array<Rgb8, 16> shown_colours() const;
    // The page as shown: width * height colours, row by row from the top.
    std::vector<Rgb8> shown_image() const;

private:
    int colour_of(int colour) const;
    void plot(int x, int y, int colour);
    void span(int y, int x1, int x2);

    GraphicsMode mode_;
    std::vector<std::uint8_t> pixels_;
    int colour_ = 15;
    int bk_colour_ = 0;
    int thickness_ = normal_width;
    int cp_x_ = 0, cp_y_ = 0;
    FillPattern fill_pattern_ = FillPattern::solid;
    int fill_colour_ = 15;
    HorizontalJustify justify_h_ = HorizontalJustify::left;
    VerticalJustify justify_v_ = VerticalJustify::top;
    PaletteMap palette_ = default_palette_map;
    std::array<Rgb6, colour_registers> registers_{};
};

// The program's graphics page, as a graphics library holds it.

// The adapter that detection finds: by default VGA on a colour display and Hercules on a
// monochrome one (cell_screen's colour_display); main may choose another (EGA, or none).
void set_display_adapter(Adapter adapter);
Adapter display_adapter();

// Opens the page. driver_detect finds the adapter and its best mode and sets driver and mode to
// them; otherwise the driver must be the detected adapter's and the mode its mode. The page is
// cleared with every setting at its default. graph_result tells whether it worked.
void init_graph(int& driver, int& mode);
// The result of the last opening (graphics_ok or an error code); reading it resets it to
// graphics_ok.
int graph_result();
// Enters the mode again after restore_crt_mode: cleared page, default settings.
void set_graph_mode(int mode);
// Back to the text screen; the page is kept (unshown) and can be entered again.
void restore_crt_mode();
// True while the page is open (shown instead of the text screen).
bool graphics_active();
// The page; only after a successful init_graph.
GraphicsPage& graphics_page();
// Forgets the page and the adapter choice. For tests.
void reset_graphics();

}  // namespace zavel::platform
