// The estimates of one data set: the statistics page's numbers, kernel contours at any level, MCP at percent
// levels, and the outlines behind them, each from the compute-only functions the interactive program uses.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zavel/data/data_set.h"

namespace zavel::analyse {

// A vertex in the data's coordinates.
struct Vertex {
    double x = 0.0;
    double y = 0.0;

    friend bool operator==(const Vertex&, const Vertex&) = default;
};

// A closed ring, its first vertex not repeated last. Kernel rings keep their contour's direction: higher
// density on the left, so loops around peaks run anticlockwise and holes clockwise.
using Ring = std::vector<Vertex>;

// The estimator names of the table.
inline constexpr const char* jennrich_turner_estimator = "jennrich_turner";
inline constexpr const char* adaptive_kernel_estimator = "adaptive_kernel";
inline constexpr const char* mcp_estimator = "mcp";
inline constexpr const char* fixed_kernel_estimator = "fixed_kernel";
inline constexpr const char* fixed_kernel_cells_estimator = "fixed_kernel_cells";

// One row of estimates: an estimator at one level. New estimators add rows; new columns add fields here.
struct EstimateRow {
    std::string estimator;                  // jennrich_turner_estimator, ...
    double level = 1.0;                     // probability level; an MCP's fraction of fixes kept
    std::optional<long double> area_ha;     // hectares, in full precision; none when the note says why
    std::optional<std::uint32_t> polygons;  // the kernel contour's polygon count; 1 for an ellipse or a hull
    std::uint32_t fixes_used = 0;           // fixes the estimate is made of (an MCP level: those kept)
    std::vector<Ring> outline;              // the rings of the estimate; filled only when outlines are asked for
    std::optional<double> bandwidth_m;      // the fixed kernel's bandwidth h in metres
    std::string note;                       // why there is no area, or what to know about it; mostly empty
};

// What is estimated for every data set of a run.
struct EstimateOptions {
    std::vector<float> kernel_levels;       // in the order of the table
    std::vector<long double> mcp_percents;  // percentages in (0, 100], in the order of the table
    bool centre_mode = false;  // the mode centre instead of the mean (stats::centre_is_mode is set to match)
    bool outlines = false;     // fill EstimateRow::outline (figures, GIS layers)
};

// The estimates of one data set.
struct Analysis {
    std::uint32_t fixes = 0;
    float schoener_ratio = 0.0f;
    long double centre_x = 0.0L;
    long double centre_y = 0.0L;
    std::vector<EstimateRow> rows;  // Jennrich-Turner 0.95, 0.90, 0.75; kernel levels; MCP levels
};

// The estimates, or why there are none.
struct AnalysisResult {
    std::optional<Analysis> analysis;
    std::string reason;  // "all fixes at one place", "not enough memory"
};

// Estimates fixes 1..n of the data set (n >= 5) with the current area divisor; only reads the data set.
// The statistics page's numbers are taken from compute_statistics itself; the outlines and the levels the
// page does not show come from the same estimators, run in the page's order.
AnalysisResult analyse_data_set(const data::DataSet& set, const EstimateOptions& options);

// The fixes of an MCP at fraction p: those whose distance from the mean centre is at most the p-quantile of
// all n distances (R's type 7: linear interpolation between order statistics, the position (n - 1) p taken in
// double with R's fuzz), as 1-based numbers in the data set's order. p = 1 keeps every fix; fixes at an equal
// distance are kept or dropped together.
std::vector<std::uint32_t> mcp_level_fixes(std::uint32_t n, const data::PointArray& x, const data::PointArray& y,
                                           long double p);

}  // namespace zavel::analyse
