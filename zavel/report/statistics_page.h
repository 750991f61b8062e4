// The statistics page: the file, its dates and count, the Schoener ratio and the three home range
// estimates in hectares, written into the caller's text window.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "zavel/data/data_set.h"
#include "zavel/data/point_array.h"
#include "zavel/estimators/contour_levels.h"
#include "zavel/estimators/mcp.h"

namespace zavel::report {

// Rows of the Jennrich-Turner block: the confidence shown and the level index of jt_area.
struct JtRow {
    const char* label;
    int level;
};
inline constexpr std::array<JtRow, 3> jt_rows{{{"   0.95", 3}, {"   0.90", 2}, {"   0.75", 1}}};

// Every number of the page, areas already in hectares.
struct StatisticsValues {
    float schoener_ratio = 0.0f;
    std::array<long double, jt_rows.size()> jt_area_ha{};
    std::array<long double, estimators::kernel_contour_levels.size()> kernel_area_ha{};
    std::array<std::uint32_t, estimators::kernel_contour_levels.size()> kernel_polygons{};
    long double mcp_area_ha = 0.0L;
};

// Why a page could not be produced, or that it was.
enum class StatisticsStatus {
    shown,
    no_memory,               // the scratch arrays, grid or contour record could not be allocated
    all_fixes_at_one_place,  // no spread: the Schoener ratio and the kernel are undefined
};

// The page's own Schoener ratio of fixes 1..n in file order, about the arithmetic mean held as a
// single; sums of squares run in double precision, the ratio is held as a single. nullopt when the
// spread about the mean is 0. Needs n >= 2; x and y are only read.
std::optional<float> statistics_schoener_ratio(std::uint32_t n, const data::PointArray& x, const data::PointArray& y);

// An area in squared coordinate units in hectares, as the page gives it: divided by the current area divisor.
long double area_in_hectares(long double area);

// The hull the page measures, of working copies x and y of fixes 1..n, which it overwrites: sorted by
// easting (the order the kernel leaves the page's copies in), then the ring as min_convex_polygon leaves it.
estimators::HullResult page_hull(std::uint32_t n, data::PointArray& x, data::PointArray& y);

// Computes every value of the page for fixes 1..n (n >= 5) on scratch copies taken from the heap;
// x and y are only read. Areas are divided by the current area divisor.
StatisticsStatus compute_statistics(std::uint32_t n, const data::PointArray& x, const data::PointArray& y,
                                    StatisticsValues& values);

// Most characters of the title on the first row: "The File : " and the title fill at most 61 of
// its 62 cells (a 62nd would end the row and push the page down).
inline constexpr std::size_t statistics_title_max = 50;

// Writes the page into the current text window (62 x 18 interior), in the order that places every
// line: the dates first, then from the window's first cell downwards, the MCP block last. A title
// longer than statistics_title_max is shortened in the middle with a "~".
void write_statistics_page(std::uint32_t n, const StatisticsValues& values, std::string_view title,
                           const data::DateText& first_date, const data::DateText& last_date);

// Computes and writes the page; writes nothing unless the result is shown.
StatisticsStatus show_statistics(std::uint32_t n, const data::PointArray& x, const data::PointArray& y,
                                 std::string_view title, const data::DateText& first_date,
                                 const data::DateText& last_date);

}  // namespace zavel::report
