// Adaptive kernel density grid: sort, summary, bandwidths, pilot densities, accumulation on the nodes.
#include "zavel/estimators/kernel_grid.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include <omp.h>

#include "zavel/data/real_arrays.h"
#include "zavel/data/reals.h"

namespace zavel::estimators {
namespace {

using data::to_single;

// Working storage of one computation, grown to the largest set seen; nothing outside this file reads it.
// One per thread, so that data sets can be estimated side by side.
thread_local std::vector<std::uint32_t> sort_index;
thread_local std::vector<float> gather_scratch;
thread_local std::vector<float> pilot_density;
thread_local std::vector<float> bandwidth_factor;

// The kernel of one fix on the grid: where it lies, its window of nodes and its shape.
struct FixWindow {
    float fx = 0.0f;
    float fy = 0.0f;
    float hi2 = 0.0f;
    float peak = 0.0f;
    float slope = 0.0f;
    int i0 = 0;
    int i1 = -1;
    int j0 = 0;
    int j1 = -1;
};
thread_local std::vector<FixWindow> fix_windows;

// Grows the per-fix working storage to n entries.
void reserve_work(std::uint32_t n) {
    if (sort_index.size() >= n) return;
    sort_index.resize(n);
    gather_scratch.resize(n);
    pilot_density.resize(n);
    bandwidth_factor.resize(n);
}

// Puts a[1..n] into the order of sort_index, through the scratch array.
void gather(std::uint32_t n, std::span<float> a) {
    for (std::size_t k = 0; k < n; ++k) gather_scratch[k] = a[sort_index[k] - 1u];
    data::copy_array(gather_scratch, a, n);
}

// Truncates toward zero and clamps to [low, high]; the clamp comes first so that no conversion overflows.
int truncated_index(long double value, int low, int high) {
    const long double t = std::trunc(value);
    if (t < low) return low;
    if (t > high) return high;
    return static_cast<int>(t);
}

}  // namespace

void sort_points_by_x(std::uint32_t n, std::span<float> x, std::span<float> y) {
    assert(n <= x.size() && n <= y.size());
    reserve_work(n);
    if (n <= data::max_points) {
        data::shell_sort_index(n, x, sort_index, true);
    } else {
        // Beyond the default limit the Shell sort's time grows too fast; ties keep file order instead.
        for (std::uint32_t k = 0; k < n; ++k) sort_index[k] = k + 1;
        std::stable_sort(sort_index.begin(), sort_index.begin() + n,
                         [&](std::uint32_t a, std::uint32_t b) { return x[a - 1] < x[b - 1]; });
    }
    gather(n, x);
    gather(n, y);
}

void sort_four_by_x(std::uint32_t n, std::span<float> key, std::span<float> a, std::span<float> b,
                    std::span<float> c) {
    assert(n <= key.size() && n <= a.size() && n <= b.size() && n <= c.size());
    reserve_work(n);
    data::shell_sort_index(n, key, sort_index, true);
    gather(n, key);
    gather(n, a);
    gather(n, b);
    gather(n, c);
}

float reference_bandwidth(std::uint32_t n, std::span<const float> x, std::span<const float> y) {
    assert(n >= 2);
    // The summary is held in singles: the spreads are taken about the single-precision means.
    const float mean_x = to_single(data::array_mean(n, x));
    const float mean_y = to_single(data::array_mean(n, y));
    const float sx = to_single(data::array_std_dev(n, mean_x, x));
    const float sy = to_single(data::array_std_dev(n, mean_y, y));
    const long double sx2 = static_cast<long double>(sx) * sx;
    const long double sy2 = static_cast<long double>(sy) * sy;
    const long double n_root6 = std::exp(std::log(static_cast<long double>(n)) * 1.0L / 6.0L);
    return to_single(1.77L * std::sqrt((sx2 + sy2) / 2.0L) / n_root6);
}

namespace {

// The threads of one estimate: every sum keeps its own order, so the count changes no result.
int estimator_threads = 0;

int team_size() { return estimator_threads > 0 ? estimator_threads : omp_get_max_threads(); }

// Below this many fixes a team costs more than it saves.
constexpr std::uint32_t parallel_fixes = 256;

// The pilot density of fix i in extended precision: the fixes after it in easting order up to the first
// whose easting difference reaches h, then those before it likewise.
float pilot_density_extended(std::size_t i, std::size_t n, std::span<const float> x, std::span<const float> y,
                             float h2, long double a, long double b) {
    long double sum = kernel_height;  // the fix's own kernel at distance 0
    for (std::size_t j = i + 1; j < n; ++j) {
        const long double dx = static_cast<long double>(x[i]) - x[j];
        const long double e = dx * dx;
        if (e >= h2) break;
        const long double dy = static_cast<long double>(y[i]) - y[j];
        const long double d2 = e + dy * dy;
        if (d2 < h2) sum += kernel_height - d2 * b;
    }
    for (std::size_t j = i; j-- > 0;) {
        const long double dx = static_cast<long double>(x[i]) - x[j];
        const long double e = dx * dx;
        if (e >= h2) break;
        const long double dy = static_cast<long double>(y[i]) - y[j];
        const long double d2 = e + dy * dy;
        if (d2 < h2) sum += kernel_height - d2 * b;
    }
    return to_single(sum * a);
}

// Fixes in bands of northing one bandwidth high, each band in easting order, for the double-precision path:
// a fix's neighbours lie in its own band and the two beside it.
struct BandIndex {
    double y0 = 0.0;
    double height = 0.0;
    std::vector<std::uint32_t> start;  // band k holds members[start[k] .. start[k + 1] - 1]
    std::vector<std::uint32_t> members;

    std::size_t band_of(float y) const {
        const double k = std::floor((static_cast<double>(y) - y0) / height);
        if (!(k > 0.0)) return 0;
        return std::min(static_cast<std::size_t>(k), start.size() - 2);
    }
};

BandIndex make_band_index(std::size_t n, std::span<const float> y, float h) {
    BandIndex index;
    index.y0 = *std::min_element(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(n));
    const double y1 = *std::max_element(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(n));
    // A little taller than h, so that rounding never puts a neighbour two bands away.
    index.height = static_cast<double>(h) * (1.0 + 1e-6);
    // Never more bands than fixes: a bandwidth tiny against the spread leaves most bands empty anyway.
    const double wanted = std::floor((y1 - index.y0) / index.height) + 1.0;
    const std::size_t bands = static_cast<std::size_t>(std::clamp(wanted, 1.0, static_cast<double>(n)));
    if (wanted > static_cast<double>(bands)) index.height = (y1 - index.y0) / static_cast<double>(bands) * (1.0 + 1e-9);
    index.start.assign(bands + 2, 0);
    for (std::size_t i = 0; i < n; ++i) ++index.start[index.band_of(y[i]) + 1];
    for (std::size_t k = 1; k < index.start.size(); ++k) index.start[k] += index.start[k - 1];
    index.members.resize(n);
    std::vector<std::uint32_t> fill(index.start.begin(), index.start.end() - 1);
    for (std::size_t i = 0; i < n; ++i) index.members[fill[index.band_of(y[i])]++] = static_cast<std::uint32_t>(i);
    return index;
}

// The pilot density of fix i in double precision through the band index: the same terms in the same order as
// the extended path (the later fixes in easting order upwards, then the earlier ones downwards).
float pilot_density_banded(std::size_t i, std::span<const float> x, std::span<const float> y, const BandIndex& index,
                           double h2, double a, double b) {
    const double xi = x[i];
    const double yi = y[i];
    const double h = std::sqrt(h2);
    // The runs of the three bands whose eastings lie within h of the fix, as index ranges into members.
    struct Run {
        const std::uint32_t* first;
        const std::uint32_t* last;
    };
    Run runs[3];
    int run_count = 0;
    const std::size_t band = index.band_of(y[i]);
    for (std::size_t k = band == 0 ? 0 : band - 1; k <= band + 1 && k + 1 < index.start.size(); ++k) {
        const std::uint32_t* begin = index.members.data() + index.start[k];
        const std::uint32_t* end = index.members.data() + index.start[k + 1];
        const auto before = [&](std::uint32_t m, double v) { return static_cast<double>(x[m]) < v; };
        const auto after = [&](double v, std::uint32_t m) { return v < static_cast<double>(x[m]); };
        const std::uint32_t* lo = std::lower_bound(begin, end, xi - h, before);
        const std::uint32_t* hi = std::upper_bound(lo, end, xi + h, after);
        if (lo != hi) runs[run_count++] = {lo, hi};
    }
    const auto term = [&](std::uint32_t j, double& sum) {
        const double dx = xi - static_cast<double>(x[j]);
        const double e = dx * dx;
        if (e >= h2) return;
        const double dy = yi - static_cast<double>(y[j]);
        const double d2 = e + dy * dy;
        if (d2 < h2) sum += static_cast<double>(kernel_height) - d2 * b;
    };
    double sum = static_cast<double>(kernel_height);
    // Later fixes, ascending: a merge of the runs' members above i.
    const std::uint32_t* up[3];
    for (int r = 0; r < run_count; ++r) up[r] = std::upper_bound(runs[r].first, runs[r].last, static_cast<std::uint32_t>(i));
    for (;;) {
        int best = -1;
        for (int r = 0; r < run_count; ++r)
            if (up[r] != runs[r].last && (best < 0 || *up[r] < *up[best])) best = r;
        if (best < 0) break;
        term(*up[best]++, sum);
    }
    // Earlier fixes, descending.
    const std::uint32_t* down[3];
    for (int r = 0; r < run_count; ++r) down[r] = std::lower_bound(runs[r].first, runs[r].last, static_cast<std::uint32_t>(i));
    for (;;) {
        int best = -1;
        for (int r = 0; r < run_count; ++r)
            if (down[r] != runs[r].first && (best < 0 || *(down[r] - 1) > *(down[best] - 1))) best = r;
        if (best < 0) break;
        term(*--down[best], sum);
    }
    return to_single(sum * a);
}

}  // namespace

void set_estimator_threads(int threads) { estimator_threads = threads < 0 ? 0 : threads; }

KernelPrecision kernel_precision(std::uint32_t n) {
    return n > data::max_points ? KernelPrecision::banded_double : KernelPrecision::extended;
}

void pilot_densities(std::uint32_t n, std::span<const float> x, std::span<const float> y, float h,
                     std::span<float> f, KernelPrecision precision) {
    assert(n <= x.size() && n <= y.size() && n <= f.size());
    const float h2 = to_single(static_cast<long double>(h) * h);
    assert(h2 > 0.0f);
    const long double a = 1.0L / (static_cast<long double>(n) * h2);
    const long double b = kernel_height / h2;
    const std::ptrdiff_t count = n;
    if (precision == KernelPrecision::extended) {
#pragma omp parallel for schedule(dynamic, 32) num_threads(team_size()) if (n >= parallel_fixes)
        for (std::ptrdiff_t i = 0; i < count; ++i)
            f[static_cast<std::size_t>(i)] = pilot_density_extended(static_cast<std::size_t>(i), n, x, y, h2, a, b);
        return;
    }
    const BandIndex index = make_band_index(n, y, h);
    const double a_d = static_cast<double>(a);
    const double b_d = static_cast<double>(b);
#pragma omp parallel for schedule(dynamic, 64) num_threads(team_size()) if (n >= parallel_fixes)
    for (std::ptrdiff_t i = 0; i < count; ++i)
        f[static_cast<std::size_t>(i)] = pilot_density_banded(static_cast<std::size_t>(i), x, y, index, h2, a_d, b_d);
}

void bandwidth_factors(std::uint32_t n, std::span<const float> f, std::span<float> lambda) {
    assert(n >= 1 && n <= f.size() && n <= lambda.size());
    const std::ptrdiff_t count = n;
    // The logarithms may be taken side by side; their sum is held as a single after every addition, in fix order.
    std::vector<long double> logs(n);
#pragma omp parallel for schedule(static) num_threads(team_size()) if (n >= parallel_fixes)
    for (std::ptrdiff_t i = 0; i < count; ++i)
        logs[static_cast<std::size_t>(i)] = std::log(static_cast<long double>(f[static_cast<std::size_t>(i)]));
    float log_sum = 0.0f;
    for (std::size_t i = 0; i < n; ++i) log_sum = to_single(log_sum + logs[i]);
    const long double g = std::exp(static_cast<long double>(log_sum) / n);
#pragma omp parallel for schedule(static) num_threads(team_size()) if (n >= parallel_fixes)
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        const auto k = static_cast<std::size_t>(i);
        lambda[k] = to_single(std::sqrt(g / f[k]));
    }
}

long double grid_margin_factor(std::uint32_t n) {
    if (n < 50) return 1.8L;
    if (n < 200) return 1.5L;
    return 1.2L;
}

KernelStatus compute_kernel_grid(std::uint32_t n, data::PointArray& x, data::PointArray& y, KernelGrid& grid) {
    return compute_kernel_grid(n, x, y, grid, kernel_precision(n));
}

KernelStatus compute_kernel_grid(std::uint32_t n, data::PointArray& x, data::PointArray& y, KernelGrid& grid,
                                 KernelPrecision precision) {
    sort_points_by_x(n, x, y);
    grid.nodes.fill(0.0f);
    grid.geometry = GridGeometry{};

    const float min_x = to_single(data::array_min(n, x));
    const float max_x = to_single(data::array_max(n, x));
    const float min_y = to_single(data::array_min(n, y));
    const float max_y = to_single(data::array_max(n, y));
    const long double range = std::max(static_cast<long double>(max_x) - min_x, static_cast<long double>(max_y) - min_y);
    if (n < 2 || !(range > 0.0L)) {
        grid.geometry.grid_origin_x = min_x;
        grid.geometry.grid_origin_y = min_y;
        return KernelStatus::all_fixes_at_one_place;
    }

    const float h = reference_bandwidth(n, x, y);
    const float h2 = to_single(static_cast<long double>(h) * h);
    const long double width = grid_margin_factor(n) * range;
    const float cell = to_single(width / grid_intervals);
    // Spreads so small that h^2 or the cell size vanish in single precision count as no spread at all.
    if (!(h2 > 0.0f) || !(cell > 0.0f)) {
        grid.geometry.grid_origin_x = min_x;
        grid.geometry.grid_origin_y = min_y;
        return KernelStatus::all_fixes_at_one_place;
    }

    pilot_densities(n, x, y, h, pilot_density, precision);
    bandwidth_factors(n, pilot_density, bandwidth_factor);

    GridGeometry& g = grid.geometry;
    g.grid_cells_x = grid_intervals;
    g.grid_cells_y = grid_intervals;
    g.grid_cell_size = cell;
    g.grid_origin_x = to_single((static_cast<long double>(min_x) + max_x) / 2.0L - width / 2.0L);
    g.grid_origin_y = to_single((static_cast<long double>(min_y) + max_y) / 2.0L - width / 2.0L);
    std::array<float, grid_nodes> node_x;
    std::array<float, grid_nodes> node_y;
    for (int k = 0; k < grid_nodes; ++k) {
        node_x[static_cast<std::size_t>(k)] = to_single(static_cast<long double>(k) * cell + g.grid_origin_x);
        node_y[static_cast<std::size_t>(k)] = to_single(static_cast<long double>(k) * cell + g.grid_origin_y);
    }

    // Each fix's window and shape first; then each column of nodes adds the kernels that reach it, fix by fix
    // in easting order, so that every node's sum runs in the same order whichever thread takes the column.
    if (fix_windows.size() < n) fix_windows.resize(n);
    FixWindow* const windows = fix_windows.data();
    const float* const factors = bandwidth_factor.data();
    const long double n_ext = n;
    const std::ptrdiff_t count = n;
    float widest = 0.0f;
#pragma omp parallel for schedule(static) num_threads(team_size()) if (n >= parallel_fixes) reduction(max : widest)
    for (std::ptrdiff_t k = 0; k < count; ++k) {
        FixWindow& w = windows[k];
        w.fx = x[static_cast<std::size_t>(k) + 1];
        w.fy = y[static_cast<std::size_t>(k) + 1];
        const float hi = to_single(static_cast<long double>(factors[k]) * h);
        widest = std::max(widest, hi);
        w.hi2 = to_single(static_cast<long double>(hi) * hi);
        w.peak = to_single(kernel_height / (n_ext * w.hi2));
        w.slope = to_single(static_cast<long double>(w.peak) / w.hi2);
        const long double dx = static_cast<long double>(w.fx) - g.grid_origin_x;
        const long double dy = static_cast<long double>(w.fy) - g.grid_origin_y;
        // Lower bounds past the far edge and upper bounds below 0 stay outside the grid: an empty window.
        w.i0 = truncated_index((dx - hi) / cell, 0, grid_intervals + 1);
        w.i1 = truncated_index((dx + hi) / cell, -1, grid_intervals);
        w.j0 = truncated_index((dy - hi) / cell, 0, grid_intervals + 1);
        w.j1 = truncated_index((dy + hi) / cell, -1, grid_intervals);
    }

    const std::span<const float> sorted_x(x.cells.data(), n);
    float* const nodes = grid.nodes.data();
#pragma omp parallel for schedule(dynamic, 1) num_threads(team_size()) if (n >= parallel_fixes)
    for (int ci = 0; ci < grid_nodes; ++ci) {
        // Only fixes within the widest kernel (and a cell for rounding) of the column can reach it; the
        // eastings are sorted, so they form one run.
        const long double column_x = node_x[static_cast<std::size_t>(ci)];
        const long double reach = static_cast<long double>(widest) + 2.0L * cell;
        const auto first = std::lower_bound(sorted_x.begin(), sorted_x.end(), column_x - reach,
                                            [](float v, long double bound) { return v < bound; });
        const auto last = std::upper_bound(first, sorted_x.end(), column_x + reach,
                                           [](long double bound, float v) { return bound < v; });
        float* const column = nodes + static_cast<std::size_t>(ci) * grid_nodes;
        for (auto it = first; it != last; ++it) {
            const FixWindow& w = windows[it - sorted_x.begin()];
            if (ci < w.i0 || ci > w.i1 || w.j0 > w.j1) continue;
            const long double d = column_x - w.fx;
            const float e = to_single(d * d);
            if (e >= w.hi2) continue;
            for (int j = w.j0; j <= w.j1; ++j) {
                const long double dj = static_cast<long double>(node_y[static_cast<std::size_t>(j)]) - w.fy;
                const float row_offset_squared = to_single(dj * dj);
                const long double t = (static_cast<long double>(e) + row_offset_squared) * w.slope;
                if (t < w.peak) column[j] = to_single(column[j] + (w.peak - t));
            }
        }
    }
    return KernelStatus::computed;
}

}  // namespace zavel::estimators
