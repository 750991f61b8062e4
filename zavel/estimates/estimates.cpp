// The estimates of a data set: the statistics page's sequence of estimators on one set of scratch copies and
// one kernel grid, with the further levels and the outlines taken on the way.
#include "zavel/estimates/estimates.h"

#include <charconv>
#include <cstddef>
#include <memory>
#include <utility>

#include "zavel/data/heap.h"
#include "zavel/data/real_arrays.h"
#include "zavel/data/reals.h"
#include "zavel/data/settings.h"
#include "zavel/estimates/mcp_levels.h"
#include "zavel/estimates/outlines.h"
#include "zavel/estimators/contours.h"
#include "zavel/estimators/jennrich_turner.h"
#include "zavel/estimators/kernel_grid.h"

namespace zavel::estimates {
namespace {

using data::to_single;

// Squared successive differences of a[1..n] summed in file order; the sum is held as a double.
double successive_sum(std::uint32_t n, const data::PointArray& a) {
    double sum = 0.0;
    for (std::size_t i = 1; i < n; ++i) {
        const long double d = static_cast<long double>(a[i + 1]) - a[i];
        sum = static_cast<double>(sum + d * d);
    }
    return sum;
}

// Squared differences of a[1..n] from m summed in file order; the sum is held as a double.
double spread_sum(std::uint32_t n, float m, const data::PointArray& a) {
    double sum = 0.0;
    for (std::size_t i = 1; i <= n; ++i) {
        const long double d = static_cast<long double>(a[i]) - m;
        sum = static_cast<double>(sum + d * d);
    }
    return sum;
}

// The index of level among the page's kernel levels, or none.
std::optional<std::size_t> page_kernel_row(float level) {
    for (std::size_t k = 0; k < estimators::kernel_contour_levels.size(); ++k)
        if (estimators::kernel_contour_levels[k] == level) return k;
    return std::nullopt;
}

// One kernel level's numbers and outline.
struct KernelLevel {
    long double area_ha = 0.0L;
    std::uint32_t polygons = 0;
    geometry::MultiPolygon outline;
};

KernelLevel kernel_level(const estimators::ContourResult& contour, bool outlines) {
    KernelLevel level{area_in_hectares(contour.area), contour.polygon_count, {}};
    if (outlines) level.outline = contour_outline(contour);
    return level;
}

// The MCP row at a percent level below 100: the hull of the fixes kept.
EstimateRow mcp_level_row(std::uint32_t n, const data::PointArray& x, const data::PointArray& y, long double percent,
                          bool outlines) {
    EstimateRow row{mcp_estimator, static_cast<double>(percent) / 100.0, 0.0L, 1, n, {}, {}, {}};
    // The fraction as R has it: the percentage over 100 in double.
    const std::vector<std::uint32_t> kept =
        mcp_level_fixes(n, x, y, static_cast<long double>(static_cast<double>(percent) / 100.0));
    const auto m = static_cast<std::uint32_t>(kept.size());
    data::PointArray kept_x;
    data::PointArray kept_y;
    kept_x.reserve_fixes(m);
    kept_y.reserve_fixes(m);
    for (std::uint32_t k = 1; k <= m; ++k) {
        kept_x[k] = x[kept[k - 1]];
        kept_y[k] = y[kept[k - 1]];
    }
    const estimators::HullResult hull = estimators::min_convex_polygon(m, kept_x, kept_y);
    row.area_ha = area_in_hectares(hull.area);
    row.fixes_used = m;
    if (outlines) row.outline = hull_outline(hull, kept_x, kept_y);
    return row;
}

}  // namespace

long double area_in_hectares(long double area) { return area / static_cast<long double>(data::area_divisor()); }

estimators::HullResult page_hull(std::uint32_t n, data::PointArray& x, data::PointArray& y) {
    estimators::sort_points_by_x(n, x, y);
    return estimators::min_convex_polygon(n, x, y);
}

std::optional<float> statistics_schoener_ratio(std::uint32_t n, const data::PointArray& x, const data::PointArray& y) {
    const long double steps = n - 1;
    const float mx = to_single(data::array_mean(n, x));
    const float my = to_single(data::array_mean(n, y));
    const long double t2 = successive_sum(n, x) / steps + successive_sum(n, y) / steps;
    const long double r2 = spread_sum(n, mx, x) / steps + spread_sum(n, my, y) / steps;
    if (!(r2 > 0.0L)) return std::nullopt;
    return to_single(t2 / r2);
}

double row_level(float level) {
    char text[32];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, level);
    double value = 0.0;
    std::from_chars(text, written.ptr, value);
    return value;
}

StatisticsStatus estimate(std::uint32_t n, const data::PointArray& x, const data::PointArray& y,
                          const EstimateRequest& request, Estimates& result) {
    std::unique_ptr<data::PointArray> scratch_x = data::try_allocate<data::PointArray>();
    std::unique_ptr<data::PointArray> scratch_y = data::try_allocate<data::PointArray>();
    std::unique_ptr<estimators::KernelGrid> grid = data::try_allocate<estimators::KernelGrid>();
    std::unique_ptr<estimators::ContourResult> contour = data::try_allocate<estimators::ContourResult>();
    if (!scratch_x || !scratch_y || !grid || !contour) return StatisticsStatus::no_memory;
    data::copy_array(x, *scratch_x, n);
    data::copy_array(y, *scratch_y, n);

    Estimates out;
    StatisticsValues& values = out.page;
    const std::optional<float> ratio = statistics_schoener_ratio(n, x, y);
    if (!ratio) return StatisticsStatus::all_fixes_at_one_place;
    values.schoener_ratio = *ratio;

    for (std::size_t row = 0; row < jt_rows.size(); ++row)
        values.jt_area_ha[row] = area_in_hectares(estimators::jt_area(n, jt_rows[row].level, x, y));

    // The kernel sorts the copies by easting; the hull below takes them in that order.
    if (estimators::compute_kernel_grid(n, *scratch_x, *scratch_y, *grid) != estimators::KernelStatus::computed)
        return StatisticsStatus::all_fixes_at_one_place;
    estimators::prepare_contours(n, *scratch_x, *scratch_y, *grid);
    // The page's levels, widest first: each narrows the scan window of the next, as on the page. A level cut at
    // the same density as the level before it has that level's contour: its straddling cells all lie in the
    // window the level before narrowed to, and are met in the same order (small data sets rank several levels
    // at one fix, and fixes placed alike share a density).
    std::array<KernelLevel, estimators::kernel_contour_levels.size()> page_levels;
    for (std::size_t row = 0; row < estimators::kernel_contour_levels.size(); ++row) {
        const float threshold = estimators::level_threshold(n, estimators::kernel_contour_levels[row]);
        if (row > 0 && threshold == estimators::level_threshold(n, estimators::kernel_contour_levels[row - 1])) {
            page_levels[row] = page_levels[row - 1];
        } else {
            estimators::contour_at_threshold(threshold, *contour, *grid);
            page_levels[row] = kernel_level(*contour, request.outlines);
        }
        values.kernel_area_ha[row] = page_levels[row].area_ha;
        values.kernel_polygons[row] = page_levels[row].polygons;
    }
    // Every other level on the whole grid.
    std::vector<KernelLevel> kernel_rows(request.kernel_levels.size());
    for (std::size_t k = 0; k < request.kernel_levels.size(); ++k) {
        const float level = request.kernel_levels[k];
        if (const std::optional<std::size_t> row = page_kernel_row(level)) {
            kernel_rows[k] = page_levels[*row];
            continue;
        }
        estimators::open_scan_window(*grid);
        estimators::contour_at_level(n, level, *contour, *grid);
        kernel_rows[k] = kernel_level(*contour, request.outlines);
    }
    estimators::release_contour_work();

    // The copies are in easting order already; page_hull sorts them again, which keeps that order.
    const estimators::HullResult hull = page_hull(n, *scratch_x, *scratch_y);
    values.mcp_area_ha = area_in_hectares(hull.area);

    for (std::size_t row = 0; row < jt_rows.size(); ++row) {
        EstimateRow estimate{jennrich_turner_estimator, jt_row_levels[row], values.jt_area_ha[row], 1, n, {}, {}, {}};
        if (request.outlines) estimate.outline = ellipse_outline(estimators::jt_ellipse(n, jt_rows[row].level, x, y));
        out.rows.push_back(std::move(estimate));
    }
    for (std::size_t k = 0; k < request.kernel_levels.size(); ++k) {
        KernelLevel& level = kernel_rows[k];
        out.rows.push_back({adaptive_kernel_estimator, row_level(request.kernel_levels[k]), level.area_ha,
                            level.polygons, n, std::move(level.outline), {}, {}});
    }
    for (const long double percent : request.mcp_percents) {
        if (percent == 100.0L) {
            // Every fix: the page's hull, on the copies the kernel sorted.
            EstimateRow row{mcp_estimator, 1.0, values.mcp_area_ha, 1, n, {}, {}, {}};
            if (request.outlines) row.outline = hull_outline(hull, *scratch_x, *scratch_y);
            out.rows.push_back(std::move(row));
        } else {
            out.rows.push_back(mcp_level_row(n, x, y, percent, request.outlines));
        }
    }
    result = std::move(out);
    return StatisticsStatus::shown;
}

StatisticsStatus compute_statistics(std::uint32_t n, const data::PointArray& x, const data::PointArray& y,
                                    StatisticsValues& values) {
    Estimates estimates;
    const StatisticsStatus status = estimate(n, x, y, EstimateRequest{}, estimates);
    if (status == StatisticsStatus::shown) values = estimates.page;
    return status;
}

}  // namespace zavel::estimates
