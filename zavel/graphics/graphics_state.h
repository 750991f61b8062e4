// The graphics page state of the displays: opening and closing the page, the map-to-pixel frame
// of the home range plots, the cross, label and caption helpers and the six palette sets.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "zavel/platform/graphics_page.h"

namespace zavel::graphics {

// The one graphics page state of the program.
struct GraphicsState {
    // 0 until the first opening; then the detected driver (7 Hercules, 9 VGA, others EGA).
    std::int16_t graphics_driver = 0;
    // The mode chosen at the first opening, entered again at every later one.
    std::int16_t graphics_mode = 0;
    // True from an opening to the matching closing.
    bool graphics_open = false;
    // The largest pixel column and row, taken at the first opening.
    std::int16_t max_x = 0;
    std::int16_t max_y = 0;
    // Horizontal over vertical aspect factor, taken at the first opening.
    float aspect_ratio = 0.0f;
};

// The state (read only; open_graphics and close_graphics change it).
const GraphicsState& graphics_state();
// Forgets the state and the platform's page. For tests.
void reset_graphics_state();

// Opens the page: the first time by detection (remembering driver, mode, size and aspect
// ratio), later by entering the remembered mode again. A page that cannot open ends the program
// with the line "BGI driver not found" and status 0. The page is cleared, its settings at their
// defaults.
void open_graphics();
// Clears the page, returns to the text screen and marks the page closed.
void close_graphics();
// The open page to draw on (platform::graphics_page).
platform::GraphicsPage& page();

// A real as a pixel coordinate: rounded to nearest, ties to even, in 32 bits of which the low
// 16 are kept (a value beyond 32 bits gives 0, as the coprocessor's indefinite integer does).
std::int16_t round_pixel(long double value);

// The mapping of the home range plots: the larger extent of the points fills 60% of the page
// height, the lower left corner margin pixels from the left and bottom edges.
struct PlotFrame {
    float x_min = 0.0f;
    float y_min = 0.0f;
    float span = 0.0f;         // larger of the X and Y extents
    float scale = 0.0f;        // 0.6 * max_y / span, pixels per coordinate unit
    std::uint16_t margin = 0;  // max_y div 4
};

// The frame of points 1..n of x and y (spans whose element 0 is point 1); nullopt when all
// points lie on one spot (span 0), for which there is no scale: callers refuse the plot.
// Uses max_y of the state: open the page first or have opened it once.
std::optional<PlotFrame> make_plot_frame(std::uint32_t n, std::span<const float> x, std::span<const float> y);
// The pixel of a point: column margin + round((x - x_min) * scale), row max_y - round((y -
// y_min) * scale) - margin, in 16-bit arithmetic.
platform::PagePoint to_screen(const PlotFrame& frame, float x, float y);

// The marker of one fix in the drawing colour: lines (column, row - 2)-(column, row + 2) and
// (column + 2, row)-(column - 2, row).
void draw_cross(int column, int row);
// Fills the band from (column, row + 4) to (column + 8 * length, row - 4) solid in colour
// number 0 (what shows as the background), writes the text in colour left-aligned and vertically
// centred on the row; leaves the alignment left/top, the drawing colour 15 and the fill style
// solid in colour 0.
void draw_label_box(int column, int row, int colour, std::string_view text);
// Writes the caption in colour 14 at (column, row) with the current alignment, then the prompt
// in colour 12 centred on (max_x div 2, max_y - 8); leaves the colour 15 and the alignment
// right/bottom.
void draw_caption_pair(int column, int row, std::string_view caption, std::string_view prompt);

// A colour register triple of a palette set, as its bytes (the register keeps the low six bits).
struct PaletteTriple {
    std::uint8_t red, green, blue;
};
// Palette set k (1 to 6), colours 1 to 15 in entries 0 to 14.
const std::array<PaletteTriple, 15>& palette_set(int k);
// Loads set k (1 to 6) into colour registers 1 to 15, then maps colour numbers 0 to 15 onto
// registers 0 to 15 (the triples show only on VGA).
void set_palette_set(int k);

}  // namespace zavel::graphics
