// The estimates of one data set for `zavel analyse`: the estimate layer's rows (the statistics page's numbers,
// kernel contours at any level, MCP at percent levels, their outlines) and the centre.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zavel/data/data_set.h"
#include "zavel/estimates/estimates.h"
#include "zavel/estimates/mcp_levels.h"
#include "zavel/geometry/polygons.h"

namespace zavel::analyse {

// A vertex, a ring and an outline in the data's coordinates: the geometry's.
using Vertex = geometry::Point;
using Ring = geometry::Ring;

// Where a data set's coordinates are: metres per unit and the false origin in metres.
using Frame = geometry::UnitFrame;

// The rows and the estimator names are the estimate layer's.
using estimates::adaptive_kernel_estimator;
using estimates::EstimateRow;
using estimates::fixed_kernel_cells_estimator;
using estimates::fixed_kernel_estimator;
using estimates::jennrich_turner_estimator;
using estimates::gaussian_estimator;
using estimates::kde_estimator;
using estimates::mcp_estimator;
using estimates::movement_model_estimator;
using estimates::akde_estimator;
using estimates::ParameterRow;

// The unit of the table's areas and the figures' legends.
enum class AreaUnit : std::uint8_t { ha, km2 };

// One lag of a data set's empirical semi-variogram.
struct VariogramRow {
    double lag_s = 0.0;
    double semivariance_m2 = 0.0;
    double pairs = 0.0;  // pairs of fixes at the lag (irregular sampling: their weights' sum)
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
    std::vector<ParameterRow> parameters;  // the estimators' parameters, in the order of their rows
    std::vector<VariogramRow> variogram;   // with --variogram or --variogram-table: the lags in increasing order
};

// The estimates, or why there are none.
struct AnalysisResult {
    std::optional<Analysis> analysis;
    std::string reason;  // "all fixes at one place", "not enough memory"
};

// Estimates fixes 1..n of the data set (n >= 5) with the current area divisor; only reads the data set. The
// rows are the estimate layer's (estimates::estimate: the statistics page's numbers, one kernel grid), the
// centre the centre module's.
AnalysisResult analyse_data_set(const data::DataSet& set, const EstimateOptions& options);

// The fixes of an MCP at a percent level: the estimate layer's rule.
using estimates::mcp_level_fixes;

}  // namespace zavel::analyse
