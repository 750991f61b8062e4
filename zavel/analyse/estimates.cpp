// The estimates of a data set for the command line: the estimate layer's rows and the centre.
#include "zavel/analyse/estimates.h"

#include <cassert>
#include <utility>

#include "zavel/stats/centre.h"

namespace zavel::analyse {

AnalysisResult analyse_data_set(const data::DataSet& set, const EstimateOptions& options) {
    const std::uint32_t n = set.point_count;
    const data::PointArray& x = set.points_x;
    const data::PointArray& y = set.points_y;
    assert(n >= 5);

    const estimates::EstimateRequest request{options.kernel_levels, options.mcp_percents, options.outlines};
    estimates::Estimates estimated;
    switch (estimates::estimate(n, x, y, request, estimated)) {
        case estimates::StatisticsStatus::shown:
            break;
        case estimates::StatisticsStatus::no_memory:
            return {std::nullopt, "not enough memory"};
        case estimates::StatisticsStatus::all_fixes_at_one_place:
            return {std::nullopt, "all fixes at one place"};
    }

    Analysis analysis;
    analysis.fixes = n;
    analysis.schoener_ratio = estimated.page.schoener_ratio;
    // The mode's cell follows this data set's range, as when the mode is chosen with the set loaded.
    if (options.centre_mode) stats::set_mode_cell_size(n, x, y);
    const stats::Centre centre = stats::compute_centre(n, x, y);
    analysis.centre_x = centre.cx;
    analysis.centre_y = centre.cy;
    analysis.rows = std::move(estimated.rows);
    return {std::move(analysis), {}};
}

}  // namespace zavel::analyse
