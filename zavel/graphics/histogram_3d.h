// The 3D histogram: the fixes counted on a square mesh, drawn as bars on an oblique floor
// before two back walls, with a chart of how many cells hold how many fixes.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "zavel/data/point_array.h"
#include "zavel/platform/graphics_page.h"

namespace zavel::graphics {

// Rows and columns of the count grid: a mesh of 50 cell widths has 51 cells per axis.
inline constexpr int histogram_grid_size = 51;

// The grid of the histogram, [row 1..51][column 1..51]; the row comes from Y, the column from X.
template <typename T>
struct HistogramGrid {
    std::array<T, histogram_grid_size * histogram_grid_size> cells{};
    // Cell (row, column), both 1-based.
    T& at(int row, int column) {
        assert(row >= 1 && row <= histogram_grid_size && column >= 1 && column <= histogram_grid_size);
        return cells[static_cast<std::size_t>((row - 1) * histogram_grid_size + column - 1)];
    }
    const T& at(int row, int column) const {
        assert(row >= 1 && row <= histogram_grid_size && column >= 1 && column <= histogram_grid_size);
        return cells[static_cast<std::size_t>((row - 1) * histogram_grid_size + column - 1)];
    }
};
// The number of fixes in each cell.
using CountGrid = HistogramGrid<float>;
// The bar height of each cell, in pixels.
using BarHeights = HistogramGrid<std::int16_t>;

// The prompt at the foot of the page.
inline constexpr const char* histogram_prompt = "Esc to quit, PgUp, Pgdn to change grid, Alt+S to save";
// The text of the mesh size window.
inline constexpr const char* mesh_size_text = "The Mesh size (5-50)  : ";

// The scene constants of the page: wall height H, base row B of the floor's front edge before
// projection, floor width W in unprojected x units.
struct SceneConstants {
    std::int16_t wall_height = 0;
    std::int16_t base_row = 0;
    std::int16_t floor_width = 0;
};
// The constants in use (zero before the first set_scene_constants).
const SceneConstants& scene_constants();
// Sets the constants for the opened page's adapter and size: H = max_y div 4; B = max_y - 250
// on VGA, max_y - 200 on Hercules and EGA; W = max_x div 2 + max_x, on EGA max_x + 50. Any
// other driver gets the VGA row.
void set_scene_constants();

// Sets the projection constants for a view angle in degrees: C = cos, S = sin * aspect_ratio,
// both held as singles.
void set_view_angle(long double degrees);
// The oblique projection of the screen position (x, y) at depth d (0 front, max_y back):
// x' = round(x + (d - x) * C), then y' = round(y - (d - x') * S).
platform::PagePoint project_point(int x, int y, int d);

// Shifts points 1..n of the working copies x and y (overwritten) so that both start at 0 and
// returns R, the larger of the largest shifted X and Y; 0 when all fixes lie on one spot.
float shift_to_origin(std::uint32_t n, data::PointArray& x, data::PointArray& y);
// Counts the shifted fixes on a mesh of m cell widths over extent R > 0: the factor (1 / R) * m
// is held as a single, and a fix adds 1 to cell [round(y * factor) + 1][round(x * factor) + 1]
// (products held as singles, ties to even); cells past 51 are skipped. Overwrites grid.
void count_fixes(std::uint32_t n, const data::PointArray& shifted_x, const data::PointArray& shifted_y, float extent,
                 std::int16_t mesh, CountGrid& grid);

// The heights of the bars of rows x columns cells: round(count * wall_height / T) with T the
// largest count; all 0 when every count is 0.
BarHeights bar_heights(int rows, int columns, const CountGrid& grid, int wall_height);
// Draws the floor, the walls, the labels, the caption and prompt and the bars of rows x columns
// cells on the open page; leaves the alignment right/bottom.
void draw_bar_scene(int rows, int columns, const CountGrid& grid, std::string_view caption, std::string_view prompt);

// Counter k (entries 0..10 for k = 1..11): the number of cells of rows x columns holding k
// fixes, the last one those with more than 10.
using CellCountTable = std::array<std::uint32_t, 11>;
CellCountTable cell_count_table(int rows, int columns, const CountGrid& grid);
// Draws the inset chart of the cell count table in the upper left corner; nothing when no cell
// of rows x columns holds a fix.
void draw_cell_count_chart(int rows, int columns, const CountGrid& grid);

// The mesh size after a key of the display: PgDn takes 5 off above 5, PgUp adds 5 below 45.
std::int16_t next_mesh_size(std::int16_t mesh, std::uint8_t ext);

// Opens the page, draws the histogram of the shifted fixes (extent R > 0) with mesh size m and
// redraws it after each PgUp or PgDn until Esc (keys through read_key_with_print), then closes
// the page.
void run_histogram_display(std::uint32_t n, const data::PointArray& shifted_x, const data::PointArray& shifted_y,
                           float extent, std::int16_t mesh, std::string_view caption);

// How the histogram command ended.
enum class HistogramStatus { shown, cancelled, all_fixes_at_one_place, no_memory };
// The "3D hist." command: refuses a set whose fixes all lie on one spot, asks for the mesh
// size in a window, saves the text screen, runs the display and puts the screen back. The
// arrays are read only.
HistogramStatus show_3d_histogram(std::uint32_t n, const data::PointArray& x, const data::PointArray& y,
                                  const std::string& file_name);

}  // namespace zavel::graphics
