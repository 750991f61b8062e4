// The fixed kernel's rows: the estimate of a data set turned into the table's rows and outlines.
#include "zavel/analyse/fixed_kernel_rows.h"

#include <functional>
#include <span>

#include "zavel/analyse/row_parts.h"
#include "zavel/analyse/table.h"
#include "zavel/estimators/notes.h"

namespace zavel::analyse {
// Turns a fixed kernel estimate into the rows of the results table. fixed_kernel_rows runs the
// estimator on fixes in metres and records the bandwidth as a parameter row; a refusal then
// becomes rows that carry its reason, while a successful estimate goes on to append_ud_rows. That
// function passes over the levels twice, so the contour rows of all levels come before the cells
// rows. A grid shared by several data sets has to be made first, by common_fixed_kernel_grid from
// the output of fixes_in_metres, and handed in through the plan.
void append_ud_rows(UdRowNames names, const estimators::UdGrid& grid, std::span<const double> volume,
                    std::span<const estimators::UdLevel> levels, std::span<const double> table_levels,
                    std::uint32_t fixes, std::optional<double> bandwidth_m,
                    const std::function<std::string(const estimators::UdLevel&)>& note_of, bool outlines,
                    const Frame& frame, std::vector<EstimateRow>& rows) {
    // table_levels is read at the same k as levels, so it must have the same order and at least as
    // many entries.
    for (std::size_t k = 0; k < levels.size(); ++k) {
        const estimators::UdLevel& level = levels[k];
        EstimateRow row{names.outline, table_levels[k], std::nullopt, std::nullopt, fixes, {}, bandwidth_m,
                        note_of(level)};
        // A contour that would leave the grid keeps its area and polygon count null, not zero. The
        // row is still appended, so no level drops out of the table.
        if (!level.grid_too_small) {
            row.area_ha = hectares_of(level.outline.area_m2);
            row.polygons = level.outline.outer_rings;
            if (outlines) row.outline = geometry::to_units(level.outline.polygons, frame);
        }
        rows.push_back(std::move(row));
    }
    for (std::size_t k = 0; k < levels.size(); ++k) {
        const estimators::UdLevel& level = levels[k];
        // The cells' own outline gives their polygon count (cells meeting only at a corner count apart).
        const estimators::UdOutline cells = estimators::cells_outline(grid, volume, level.level_percent);
        // The cells row gets an area even when grid_too_small is set. The outline is traced
        // whether or not rings are wanted, because the polygon count comes from it.
        EstimateRow row{names.cells,         table_levels[k], hectares_of(level.cells_area_m2), cells.outer_rings, fixes,
                        {},                  bandwidth_m,     note_of(level)};
        if (outlines) row.outline = geometry::to_units(cells.polygons, frame);
        rows.push_back(std::move(row));
    }
}

estimators::FixesMetres fixes_in_metres(const DataSetInput& input) {
    // read_input fills x_m for field data alone, so an empty x_m means the stored coordinates have
    // to be scaled.
    if (!input.x_m.empty()) return {input.x_m, input.y_m};
    const data::DataSet& set = input.data;
    const double unit = static_cast<double>(input.unit_size);
    estimators::FixesMetres fixes;
    fixes.x.reserve(set.point_count);
    fixes.y.reserve(set.point_count);
    // The data set counts its fixes from 1 and the result from 0, so fix i lands at index i - 1.
    // With a unit of 100, a stored 12.5 becomes 1250 m; the frame's origin is not added.
    for (std::uint32_t i = 1; i <= set.point_count; ++i) {
        fixes.x.push_back(static_cast<double>(set.points_x[i]) * unit);
        fixes.y.push_back(static_cast<double>(set.points_y[i]) * unit);
    }
    return fixes;
}

std::optional<estimators::FixedKernelGrid> common_fixed_kernel_grid(const std::vector<estimators::FixesMetres>& sets,
                                                                    const estimators::FixedKernelOptions& options) {
    return estimators::fixed_kernel_grid(std::span(sets), options.grid_nodes, options.extent, options.rules);
}

FixedKernelRows fixed_kernel_rows(const estimators::FixesMetres& fixes, const FixedKernelPlan& plan, const Frame& frame,
                                  bool outlines) {
    const estimators::FixedKernelEstimate estimate =
        estimators::estimate_fixed_kernel(fixes, plan.options, plan.common_grid);
    const auto n = static_cast<std::uint32_t>(fixes.size());
    std::optional<double> bandwidth;
    // A bandwidth of zero or less is passed on as null, so the rows show no value instead of a
    // meaningless one.
    if (estimate.bandwidth_m > 0.0) bandwidth = estimate.bandwidth_m;

    FixedKernelRows out;
    // The bandwidth: how it was chosen, or why there is none.
    ParameterRow h{fixed_kernel_estimator, "h", std::nullopt, bandwidth, std::nullopt, "m", n, {}};
    switch (plan.options.bandwidth) {
        case estimators::FixedBandwidth::href: h.note = "href"; break;
        case estimators::FixedBandwidth::lscv: h.note = "lscv"; break;
        case estimators::FixedBandwidth::given: h.note = "given"; break;
    }
    if (estimate.lscv_at_range_end)
        h.note = estimators::join_notes(std::move(h.note), estimators::note_lscv_at_range_end);
    // This assignment comes last because a refusal replaces the whole note, including the choice
    // of bandwidth and a joined range-end note.
    if (estimate.refusal != estimators::FixedKernelRefusal::none)
        h.note = std::string(estimators::refusal_text(estimate.refusal));
    out.parameters.push_back(std::move(h));
    if (estimate.refusal != estimators::FixedKernelRefusal::none) {
        // No areas: every row says why.
        const std::string reason(estimators::refusal_text(estimate.refusal));
        for (const char* estimator : {fixed_kernel_estimator, fixed_kernel_cells_estimator})
            append_refused_rows(estimator, plan.levels, n, reason, out.rows, bandwidth);
        return out;
    }

    // The lambda holds estimate by reference, which is enough because append_ud_rows calls it only
    // while it runs.
    append_ud_rows(
        {fixed_kernel_estimator, fixed_kernel_cells_estimator}, estimate.grid, estimate.volume_percent, estimate.levels,
        plan.levels, n, bandwidth,
        [&estimate](const estimators::UdLevel& level) { return estimators::fixed_kernel_note(estimate, level); },
        outlines, frame, out.rows);

    if (estimate.lscv_at_range_end) {
        // An exact match with the first candidate is reported as the lower end and anything else
        // as the upper, so the candidate list must not be empty here.
        const bool at_start = estimate.bandwidth_m == estimate.lscv_candidates_m.front();
        out.warning = "the LSCV criterion is smallest at the " + std::string(at_start ? "lower" : "upper") +
                      " end of --lscv-range (h = " + number_text(estimate.bandwidth_m) + " m, href " +
                      number_text(estimate.href_m) +
                      " m); h is used, and a wider range may find a minimum inside it (the rows note \"" +
                      std::string(estimators::note_lscv_at_range_end) + "\")";
    }
    return out;
}

}  // namespace zavel::analyse
