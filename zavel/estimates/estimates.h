// The estimate layer: every home range number of a data set and its outlines, computed once for both front
// ends. The statistics page formats the page's values, `zavel analyse` writes the rows; neither computes.
//
// Rows are data: an estimator's name, a level, an area, a polygon count, the fixes used, an outline and a
// note; beside them the parameters an estimator chose (ParameterRow). An estimator added later adds its rows,
// its parameters (and their fields) without changing how these are made.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zavel/data/point_array.h"
#include "zavel/estimators/contour_levels.h"
#include "zavel/estimators/mcp.h"
#include "zavel/geometry/polygons.h"

namespace zavel::estimates {

// The estimator names of the rows.
inline constexpr const char* jennrich_turner_estimator = "jennrich_turner";
inline constexpr const char* adaptive_kernel_estimator = "adaptive_kernel";
inline constexpr const char* mcp_estimator = "mcp";
inline constexpr const char* fixed_kernel_estimator = "fixed_kernel";
inline constexpr const char* fixed_kernel_cells_estimator = "fixed_kernel_cells";
inline constexpr const char* gaussian_estimator = "gaussian";
inline constexpr const char* kde_estimator = "kde";
inline constexpr const char* movement_model_estimator = "movement_model";
inline constexpr const char* akde_estimator = "akde";

// One row of estimates: an estimator at one level. New estimators add rows; new columns add fields here.
struct EstimateRow {
    std::string estimator;                  // jennrich_turner_estimator, ...
    double level = 1.0;                     // probability level; an MCP's fraction of fixes kept
    std::optional<long double> area_ha;     // hectares, in full precision; none when the note says why
    std::optional<std::uint32_t> polygons;  // the kernel contour's polygon count; 1 for an ellipse or a hull
    std::uint32_t fixes_used = 0;           // fixes the estimate is made of (an MCP level: those kept)
    geometry::MultiPolygon outline;         // in the data's coordinates; filled only when outlines are asked for
    std::optional<double> bandwidth_m;      // the fixed kernel's bandwidth h in metres
    std::string note;                       // why there is no area, or what to know about it; mostly empty
    // The area's confidence interval in hectares where the estimator gives one (the columns after area_ha);
    // last and defaulted, so that rows of estimators without one need not name them.
    std::optional<long double> area_low_ha = std::nullopt;
    std::optional<long double> area_high_ha = std::nullopt;
};

// One row of the parameter table: a parameter an estimator chose or was given for one data set, in SI units
// (m, s, m^2/s). low and high are an interval where the estimator gives one; n is the count the estimate is
// made of (fixes, steps); the note says why a value is missing, or how it was found.
struct ParameterRow {
    std::string estimator;  // the estimator names of the table
    std::string parameter;  // "h", "sig1", "D", ...
    std::optional<double> low;
    std::optional<double> estimate;
    std::optional<double> high;
    std::string unit;  // "m", "s", "m^2/s"
    std::optional<std::uint64_t> n;
    std::string note;
};

// Rows of the statistics page's Jennrich-Turner block: the confidence shown and the level index of jt_area.
struct JtRow {
    const char* label;
    int level;
};
inline constexpr std::array<JtRow, 3> jt_rows{{{"   0.95", 3}, {"   0.90", 2}, {"   0.75", 1}}};
// The levels of those rows as the rows give them.
inline constexpr std::array<double, 3> jt_row_levels{0.95, 0.9, 0.75};

// Every number of the statistics page, areas already in hectares.
struct StatisticsValues {
    float schoener_ratio = 0.0f;
    std::array<long double, jt_rows.size()> jt_area_ha{};
    std::array<long double, estimators::kernel_contour_levels.size()> kernel_area_ha{};
    std::array<std::uint32_t, estimators::kernel_contour_levels.size()> kernel_polygons{};
    long double mcp_area_ha = 0.0L;
};

// Why there are no estimates, or that there are.
enum class StatisticsStatus {
    shown,
    no_memory,               // the scratch arrays, grid or contour record could not be allocated
    all_fixes_at_one_place,  // no spread: the Schoener ratio and the kernel are undefined
};

// What is asked beyond the page's values.
struct EstimateRequest {
    std::vector<float> kernel_levels;       // adaptive kernel rows, in the order wanted (page levels or others)
    std::vector<long double> mcp_percents;  // MCP rows, percentages in (0, 100], in the order wanted
    bool outlines = false;                  // fill EstimateRow::outline
};

// The page's values and the rows: Jennrich-Turner 0.95, 0.90, 0.75; the kernel levels; the MCP levels.
struct Estimates {
    StatisticsValues page;
    std::vector<EstimateRow> rows;
};

// The statistics page's own Schoener ratio of fixes 1..n in file order, about the arithmetic mean held as a
// single; sums of squares run in double precision, the ratio is held as a single. nullopt when the spread
// about the mean is 0. Needs n >= 2; x and y are only read.
std::optional<float> statistics_schoener_ratio(std::uint32_t n, const data::PointArray& x, const data::PointArray& y);

// An area in squared coordinate units in hectares, as the page gives it: divided by the current area divisor.
long double area_in_hectares(long double area);

// The hull the page measures, of working copies x and y of fixes 1..n, which it overwrites: sorted by
// easting (the order the kernel leaves the page's copies in), then the ring as min_convex_polygon leaves it.
estimators::HullResult page_hull(std::uint32_t n, data::PointArray& x, data::PointArray& y);

// The level of a row for a single level: the shortest decimal that reads back as the same single, so 0.9f
// is 0.9 and not 0.899999976.
double row_level(float level);

// Estimates fixes 1..n (n >= 5) on scratch copies taken from the heap; x and y are only read. Areas are
// divided by the current area divisor. The kernel grid is built once: the page's levels are contoured in the
// page's order, every other level asked for on the whole grid after them; the hull is taken from the copies
// the kernel sorted. Fills result only when the status is shown.
StatisticsStatus estimate(std::uint32_t n, const data::PointArray& x, const data::PointArray& y,
                          const EstimateRequest& request, Estimates& result);

// The page's values alone: estimate with nothing more asked.
StatisticsStatus compute_statistics(std::uint32_t n, const data::PointArray& x, const data::PointArray& y,
                                    StatisticsValues& values);

}  // namespace zavel::estimates
