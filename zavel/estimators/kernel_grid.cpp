// Adaptive kernel density grid: sort, summary, bandwidths, pilot densities, accumulation on the nodes.
#include "zavel/estimators/kernel_grid.h"

#include <algorithm>
#include <cmath>
#include <vector>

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
thread_local std::array<float, grid_nodes> node_x;
thread_local std::array<float, grid_nodes> node_y;
thread_local std::array<float, grid_nodes> row_offset_squared;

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
    data::shell_sort_index(n, x, sort_index, true);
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

void pilot_densities(std::uint32_t n, std::span<const float> x, std::span<const float> y, float h,
                     std::span<float> f) {
    assert(n <= x.size() && n <= y.size() && n <= f.size());
    const float h2 = to_single(static_cast<long double>(h) * h);
    assert(h2 > 0.0f);
    const long double a = 1.0L / (static_cast<long double>(n) * h2);
    const long double b = kernel_height / h2;
    for (std::size_t i = 0; i < n; ++i) {
        long double sum = kernel_height;  // the fix's own kernel at distance 0
        // Fixes are sorted by easting: the first one whose easting difference reaches h ends each scan.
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
        f[i] = to_single(sum * a);
    }
}

void bandwidth_factors(std::uint32_t n, std::span<const float> f, std::span<float> lambda) {
    assert(n >= 1 && n <= f.size() && n <= lambda.size());
    float log_sum = 0.0f;  // held as a single after every addition
    for (std::size_t i = 0; i < n; ++i) log_sum = to_single(log_sum + std::log(static_cast<long double>(f[i])));
    const long double g = std::exp(static_cast<long double>(log_sum) / n);
    for (std::size_t i = 0; i < n; ++i) lambda[i] = to_single(std::sqrt(g / f[i]));
}

long double grid_margin_factor(std::uint32_t n) {
    if (n < 50) return 1.8L;
    if (n < 200) return 1.5L;
    return 1.2L;
}

KernelStatus compute_kernel_grid(std::uint32_t n, data::PointArray& x, data::PointArray& y, KernelGrid& grid) {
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

    pilot_densities(n, x, y, h, pilot_density);
    bandwidth_factors(n, pilot_density, bandwidth_factor);

    GridGeometry& g = grid.geometry;
    g.grid_cells_x = grid_intervals;
    g.grid_cells_y = grid_intervals;
    g.grid_cell_size = cell;
    g.grid_origin_x = to_single((static_cast<long double>(min_x) + max_x) / 2.0L - width / 2.0L);
    g.grid_origin_y = to_single((static_cast<long double>(min_y) + max_y) / 2.0L - width / 2.0L);
    for (int k = 0; k < grid_nodes; ++k) {
        node_x[static_cast<std::size_t>(k)] = to_single(static_cast<long double>(k) * cell + g.grid_origin_x);
        node_y[static_cast<std::size_t>(k)] = to_single(static_cast<long double>(k) * cell + g.grid_origin_y);
    }

    const long double n_ext = n;
    for (std::size_t i = 1; i <= n; ++i) {
        const float fx = x[i];
        const float fy = y[i];
        const float hi = to_single(static_cast<long double>(bandwidth_factor[i - 1]) * h);
        const float hi2 = to_single(static_cast<long double>(hi) * hi);
        const float peak = to_single(kernel_height / (n_ext * hi2));
        const float slope = to_single(static_cast<long double>(peak) / hi2);

        const long double dx = static_cast<long double>(fx) - g.grid_origin_x;
        const long double dy = static_cast<long double>(fy) - g.grid_origin_y;
        // Lower bounds past the far edge and upper bounds below 0 stay outside the grid: an empty window.
        const int i0 = truncated_index((dx - hi) / cell, 0, grid_intervals + 1);
        const int i1 = truncated_index((dx + hi) / cell, -1, grid_intervals);
        const int j0 = truncated_index((dy - hi) / cell, 0, grid_intervals + 1);
        const int j1 = truncated_index((dy + hi) / cell, -1, grid_intervals);
        if (i0 > i1 || j0 > j1) continue;

        for (int j = j0; j <= j1; ++j) {
            const long double d = static_cast<long double>(node_y[static_cast<std::size_t>(j)]) - fy;
            row_offset_squared[static_cast<std::size_t>(j)] = to_single(d * d);
        }
        for (int ci = i0; ci <= i1; ++ci) {
            const long double d = static_cast<long double>(node_x[static_cast<std::size_t>(ci)]) - fx;
            const float e = to_single(d * d);
            if (e >= hi2) continue;
            float* column = &grid.nodes[static_cast<std::size_t>(ci) * grid_nodes];
            for (int j = j0; j <= j1; ++j) {
                const long double t =
                    (static_cast<long double>(e) + row_offset_squared[static_cast<std::size_t>(j)]) * slope;
                if (t < peak) column[j] = to_single(column[j] + (peak - t));
            }
        }
    }
    return KernelStatus::computed;
}

}  // namespace zavel::estimators
