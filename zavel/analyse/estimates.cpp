// The estimates of a data set: the statistics page's numbers, then the same estimators again where outlines or
// further levels are asked for.
#include "zavel/analyse/estimates.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

#include "zavel/data/heap.h"
#include "zavel/data/real_arrays.h"
#include "zavel/estimators/contour_levels.h"
#include "zavel/estimators/contours.h"
#include "zavel/estimators/jennrich_turner.h"
#include "zavel/estimators/kernel_grid.h"
#include "zavel/estimators/mcp.h"
#include "zavel/report/statistics_page.h"
#include "zavel/stats/centre.h"

namespace zavel::analyse {
namespace {

// Vertices of an ellipse outline: fine enough that the polygon's area is within 0.02 % of the ellipse's.
constexpr int ellipse_vertices = 256;

// The level of the table for a single level: the shortest decimal that reads back as the same single, so
// 0.9f is 0.9 and not 0.899999976.
double table_level(float level) {
    char text[32];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, level);
    double value = 0.0;
    std::from_chars(text, written.ptr, value);
    return value;
}

// The ring of a hull written into x[1..ring_count] and y[1..ring_count], without the repeated last vertex.
Ring hull_ring(const estimators::HullResult& hull, const data::PointArray& x, const data::PointArray& y) {
    Ring ring;
    const std::uint32_t count = hull.ring_count > 1 ? hull.ring_count - 1 : hull.ring_count;
    for (std::uint32_t k = 1; k <= count; ++k) ring.push_back({x[k], y[k]});
    return ring;
}

// The ellipse of jt_ellipse as a ring, anticlockwise.
Ring ellipse_ring(const estimators::JtEllipse& e) {
    Ring ring;
    const long double c = std::cos(static_cast<long double>(e.angle));
    const long double s = std::sin(static_cast<long double>(e.angle));
    for (int k = 0; k < ellipse_vertices; ++k) {
        const long double t = 2.0L * std::numbers::pi_v<long double> * k / ellipse_vertices;
        const long double u = std::cos(t) * e.semi_a;
        const long double v = std::sin(t) * e.semi_b;
        ring.push_back({static_cast<double>(e.mean_x + u * c - v * s), static_cast<double>(e.mean_y + u * s + v * c)});
    }
    return ring;
}

// The polygons of a contour as rings; those of fewer than four points add no area to the contour and are left out.
std::vector<Ring> contour_rings(const estimators::ContourResult& contour) {
    std::vector<Ring> rings;
    for (std::uint32_t p = 1; p <= contour.polygon_count; ++p) {
        const std::uint32_t first = contour.first_point[p];
        const std::uint32_t last = contour.last_point[p];
        if (last < first + 3) continue;
        Ring ring;
        for (std::uint32_t i = first; i <= last; ++i) ring.push_back({contour.point_x[i], contour.point_y[i]});
        // An open chain may end where it began; the ring closes itself.
        if (ring.size() > 1 && ring.front().x == ring.back().x && ring.front().y == ring.back().y) ring.pop_back();
        rings.push_back(std::move(ring));
    }
    return rings;
}

// The index of level among the page's kernel levels, or -1.
int page_kernel_row(float level) {
    for (std::size_t k = 0; k < estimators::kernel_contour_levels.size(); ++k)
        if (estimators::kernel_contour_levels[k] == level) return static_cast<int>(k);
    return -1;
}

// A kernel level's contour: its area in hectares, polygon count and rings.
struct KernelLevel {
    long double area_ha = 0.0L;
    std::uint32_t polygons = 0;
    std::vector<Ring> rings;
};

// The second run of the page's kernel and hull on fresh copies: the same calls in the same order, so the
// contours and the hull are the page's; levels are cut from the widest down, as the page narrows its scan
// window. Fills kernel (one entry per level of levels) and the hull of every fix.
bool run_kernel_and_hull(std::uint32_t n, const data::PointArray& x, const data::PointArray& y,
                         const std::vector<float>& levels, bool outlines, std::vector<KernelLevel>& kernel,
                         estimators::HullResult& hull, Ring& hull_outline) {
    std::unique_ptr<data::PointArray> copy_x = data::try_allocate<data::PointArray>();
    std::unique_ptr<data::PointArray> copy_y = data::try_allocate<data::PointArray>();
    std::unique_ptr<estimators::KernelGrid> grid = data::try_allocate<estimators::KernelGrid>();
    std::unique_ptr<estimators::ContourResult> contour = data::try_allocate<estimators::ContourResult>();
    if (!copy_x || !copy_y || !grid || !contour) return false;
    data::copy_array(x, *copy_x, n);
    data::copy_array(y, *copy_y, n);
    if (estimators::compute_kernel_grid(n, *copy_x, *copy_y, *grid) != estimators::KernelStatus::computed) return false;
    estimators::prepare_contours(n, *copy_x, *copy_y, *grid);

    std::vector<std::size_t> order(levels.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return levels[a] > levels[b]; });
    kernel.assign(levels.size(), KernelLevel{});
    for (const std::size_t k : order) {
        estimators::contour_at_level(n, levels[k], *contour, *grid);
        kernel[k].area_ha = report::area_in_hectares(contour->area);
        kernel[k].polygons = contour->polygon_count;
        if (outlines) kernel[k].rings = contour_rings(*contour);
    }
    estimators::release_contour_work();

    hull = report::page_hull(n, *copy_x, *copy_y);
    if (outlines) hull_outline = hull_ring(hull, *copy_x, *copy_y);
    return true;
}

}  // namespace

std::vector<std::uint32_t> mcp_level_fixes(std::uint32_t n, const data::PointArray& x, const data::PointArray& y,
                                           long double p) {
    assert(n >= 1 && p > 0.0L && p <= 1.0L);
    const long double mean_x = data::array_mean(n, x);
    const long double mean_y = data::array_mean(n, y);
    std::vector<long double> distance(n);
    for (std::uint32_t i = 1; i <= n; ++i) {
        const long double dx = x[i] - mean_x;
        const long double dy = y[i] - mean_y;
        distance[i - 1] = std::sqrt(dx * dx + dy * dy);
    }
    std::vector<long double> sorted = distance;
    std::sort(sorted.begin(), sorted.end());
    // R's type 7 (quantile.default): position h = (n - 1) p in double, 0-based, its whole part taken with R's
    // fuzz of 4 DBL_EPSILON, so that a level meant to land on an order statistic (52.17391304347826 % of 24
    // fixes: h = 11.999999999999998) takes that statistic itself and keeps every fix at its distance.
    const double h = static_cast<double>(n - 1) * static_cast<double>(p);
    const double lo = std::floor(h + 4.0 * std::numeric_limits<double>::epsilon());
    const auto below = static_cast<std::size_t>(std::min(lo, static_cast<double>(n - 1)));
    long double quantile = sorted[below];
    // Between two order statistics that differ: R's (1 - g) a + g b.
    if (h > lo && below + 1 < n && sorted[below + 1] != sorted[below]) {
        const long double g = static_cast<long double>(h - lo);
        quantile = (1.0L - g) * sorted[below] + g * sorted[below + 1];
    }
    std::vector<std::uint32_t> kept;
    for (std::uint32_t i = 1; i <= n; ++i)
        if (distance[i - 1] <= quantile) kept.push_back(i);
    return kept;
}

AnalysisResult analyse_data_set(const data::DataSet& set, const EstimateOptions& options) {
    const std::uint32_t n = set.point_count;
    const data::PointArray& x = set.points_x;
    const data::PointArray& y = set.points_y;
    assert(n >= 5);

    report::StatisticsValues values;
    switch (report::compute_statistics(n, x, y, values)) {
        case report::StatisticsStatus::shown:
            break;
        case report::StatisticsStatus::no_memory:
            return {std::nullopt, "not enough memory"};
        case report::StatisticsStatus::all_fixes_at_one_place:
            return {std::nullopt, "all fixes at one place"};
    }

    Analysis analysis;
    analysis.fixes = n;
    analysis.schoener_ratio = values.schoener_ratio;
    // The mode's cell follows this data set's range, as when the mode is chosen with the set loaded.
    if (options.centre_mode) stats::set_mode_cell_size(n, x, y);
    const stats::Centre centre = stats::compute_centre(n, x, y, false);
    analysis.centre_x = centre.cx;
    analysis.centre_y = centre.cy;

    bool need_second_run = options.outlines;
    for (const float level : options.kernel_levels)
        if (page_kernel_row(level) < 0) need_second_run = true;
    std::vector<KernelLevel> kernel;
    estimators::HullResult hull;
    Ring hull_outline;
    if (need_second_run &&
        !run_kernel_and_hull(n, x, y, options.kernel_levels, options.outlines, kernel, hull, hull_outline))
        return {std::nullopt, "not enough memory"};

    static constexpr double jt_levels[] = {0.95, 0.9, 0.75};
    for (std::size_t row = 0; row < report::jt_rows.size(); ++row) {
        EstimateRow estimate{jennrich_turner_estimator, jt_levels[row], values.jt_area_ha[row], 1, n, {}, {}, {}};
        if (options.outlines)
            estimate.outline.push_back(ellipse_ring(estimators::jt_ellipse(n, report::jt_rows[row].level, x, y)));
        analysis.rows.push_back(std::move(estimate));
    }

    for (std::size_t k = 0; k < options.kernel_levels.size(); ++k) {
        const float level = options.kernel_levels[k];
        EstimateRow estimate{adaptive_kernel_estimator, table_level(level), 0.0L, 0, n, {}, {}, {}};
        if (const int page_row = page_kernel_row(level); page_row >= 0) {
            const auto row = static_cast<std::size_t>(page_row);
            estimate.area_ha = values.kernel_area_ha[row];
            estimate.polygons = values.kernel_polygons[row];
            // The second run repeats the page's calls in its order and gives its numbers again.
            assert(!need_second_run ||
                   (kernel[k].area_ha == estimate.area_ha && kernel[k].polygons == estimate.polygons));
        } else {
            estimate.area_ha = kernel[k].area_ha;
            estimate.polygons = kernel[k].polygons;
        }
        if (options.outlines) estimate.outline = std::move(kernel[k].rings);
        analysis.rows.push_back(std::move(estimate));
    }

    for (const long double percent : options.mcp_percents) {
        EstimateRow estimate{mcp_estimator, static_cast<double>(percent) / 100.0, 0.0L, 1, n, {}, {}, {}};
        if (percent == 100.0L) {
            // Every fix: the page's hull, on the copies the kernel sorted.
            estimate.area_ha = values.mcp_area_ha;
            assert(!need_second_run || report::area_in_hectares(hull.area) == estimate.area_ha);
            if (options.outlines) estimate.outline.push_back(hull_outline);
        } else {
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
            const estimators::HullResult subset_hull = estimators::min_convex_polygon(m, kept_x, kept_y);
            estimate.area_ha = report::area_in_hectares(subset_hull.area);
            estimate.fixes_used = m;
            if (options.outlines) estimate.outline.push_back(hull_ring(subset_hull, kept_x, kept_y));
        }
        analysis.rows.push_back(std::move(estimate));
    }
    return {std::move(analysis), {}};
}

}  // namespace zavel::analyse
