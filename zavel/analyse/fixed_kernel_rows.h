// The fixed kernel rows of a data set: per level one fixed_kernel row (the contour's outline) and one
// fixed_kernel_cells row (the grid cells inside the level), from the compute-only estimator.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zavel/analyse/estimates.h"
#include "zavel/analyse/inputs.h"
#include "zavel/estimators/fixed_kernel.h"

namespace zavel::analyse {

// What the fixed kernel is asked for, the same for every data set of a run.
struct FixedKernelPlan {
    estimators::FixedKernelOptions options;  // passes check_fixed_kernel_options
    std::vector<double> levels;              // the table's level of each of options.levels_percent (a fraction)
    bool same_grid = false;                  // --same-grid: one grid over every data set of the run
    std::optional<estimators::FixedKernelGrid> common_grid;  // that grid, once the data sets are read
};

// The fixes of a data set in metres, in the data set's order: field data's own coordinates as read, else the
// data set's coordinates times its unit size.
estimators::FixesMetres fixes_in_metres(const DataSetInput& input);

// The table names of a UD's two kinds of rows.
struct UdRowNames {
    const char* outline;  // the contour's rows
    const char* cells;    // the cells' rows
};

// Appends a UD's rows: per level the contour's row (no area and no polygons when the contour would leave the
// grid), then per level the cells' row (polygons: patches of cells), each with note_of(level) as its note and
// table_levels[k] as its level; with outlines the rings are filled in the frame's units.
void append_ud_rows(UdRowNames names, const estimators::UdGrid& grid, std::span<const double> volume,
                    std::span<const estimators::UdLevel> levels, std::span<const double> table_levels,
                    std::uint32_t fixes, std::optional<double> bandwidth_m,
                    const std::function<std::string(const estimators::UdLevel&)>& note_of, bool outlines,
                    const Frame& frame, std::vector<EstimateRow>& rows);

// The grid of --same-grid: over the fixes of every data set.
std::optional<estimators::FixedKernelGrid> common_fixed_kernel_grid(const std::vector<estimators::FixesMetres>& sets,
                                                                    const estimators::FixedKernelOptions& options);

// The rows of one data set, and a line for the user when the LSCV minimum lies at an end of the range.
struct FixedKernelRows {
    std::vector<EstimateRow> rows;  // fixed_kernel at each level, then fixed_kernel_cells at each level
    std::vector<ParameterRow> parameters;  // the bandwidth h
    std::optional<std::string> warning;
};

// Estimates the fixes (in metres) as the plan says. A row without an area says why in its note; with
// outlines the rows' rings are filled, in the frame's units (the data's coordinates).
FixedKernelRows fixed_kernel_rows(const estimators::FixesMetres& fixes, const FixedKernelPlan& plan, const Frame& frame,
                                  bool outlines);

}  // namespace zavel::analyse
