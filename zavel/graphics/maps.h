// The home range maps: the fixes as crosses with the Jennrich-Turner ellipses, the kernel contours
// or the minimum convex polygon on top, and a legend of the areas in hectares.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "zavel/data/point_array.h"
#include "zavel/estimators/kernel_grid.h"

namespace zavel::graphics {

// Entries of the Jennrich-Turner colour table.
inline constexpr std::size_t jt_colour_95 = 0;
inline constexpr std::size_t jt_colour_90 = 1;
inline constexpr std::size_t jt_colour_75 = 2;
inline constexpr std::size_t jt_colour_fixes = 3;
// The Jennrich-Turner colour table: the 0.95, 0.90 and 0.75 ellipses and the fixes (15, 11, 10,
// 14). The plot turns every entry to 15 on a Hercules page, for the rest of the run.
std::array<int, 4>& jt_colours();
// Puts the Jennrich-Turner colour table back to its start values. For tests.
void reset_jt_colours();

// The colour of the kernel contour of level row i (1 to 5): i + 8.
constexpr int kernel_contour_colour(int row) { return row + 8; }
// The colour of the hull outline.
inline constexpr int mcp_colour = 11;
// The colour of the fixes in the kernel and hull maps.
inline constexpr int fix_colour = 14;

// The texts of the maps.
inline constexpr const char* jt_heading = "Contour %   Area (ha)";
inline constexpr const char* kernel_heading = "CONTOUR (%)  AREA (ha)";
inline constexpr const char* mcp_heading = "   MCP 100% AREA (ha)";
inline constexpr const char* map_prompt = "Any key to continue, Alt+S to save";

// Whether fixes 1..n have an extent to map (not all at one place); the maps need it.
bool has_plot_extent(std::uint32_t n, std::span<const float> x, std::span<const float> y);

// Outcome of a map.
enum class MapStatus {
    drawn,
    // Every fix lies at one place: no scale, nothing drawn.
    all_fixes_at_one_place,
    // The working storage could not be allocated: nothing drawn.
    no_memory,
};

// Most characters of a Jennrich-Turner legend row, from its text's start to the page's right edge.
inline constexpr std::size_t jt_legend_chars = 15;
// A Jennrich-Turner legend row's text: the level's label ("95") and the hectares to one decimal, right-aligned
// in 8 characters; a blank always parts them, also when the hectares fill the 8 (100,000 ha and more), and
// hectares too many for the row lose their decimal.
std::string jt_legend_text(std::string_view label, long double hectares);

// The Jennrich-Turner map of fixes x[1..n], y[1..n] (n >= 3) on the open page: the 0.95, 0.90 and
// 0.75 ellipses over the fixes, their legend rows and the file name. Leaves the page open.
MapStatus plot_jennrich_turner(std::uint32_t n, const data::PointArray& x, const data::PointArray& y,
                               std::string_view file_name);

// The kernel contour map: opens the page and draws the fixes x[1..n], y[1..n] (the grid's working
// copies) and the polygons of the five kernel contour levels of the grid, cut with the narrowed
// scan window, each with its legend row. Leaves the page open; when the map is refused, the page
// is not opened.
MapStatus plot_kernel_contours(std::uint32_t n, const estimators::KernelGrid& grid, const data::PointArray& x,
                               const data::PointArray& y, std::string_view file_name);

// The minimum convex polygon map: opens the page and draws the fixes x[1..n], y[1..n], their hull
// (computed on copies; x and y are only read) and its area. Leaves the page open; when the map is
// refused, the page is not opened.
MapStatus plot_mcp(std::uint32_t n, const data::PointArray& x, const data::PointArray& y, std::string_view file_name);

}  // namespace zavel::graphics
