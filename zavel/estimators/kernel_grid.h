// Adaptive Epanechnikov kernel density estimate of the fixes, sampled on a 101 x 101 node grid.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>

#include "zavel/data/point_array.h"

namespace zavel::estimators {

// Nodes per axis of the grid, and the number of cell intervals between them.
inline constexpr std::uint16_t grid_nodes = 101;
inline constexpr std::uint16_t grid_intervals = 100;

// Kernel height 2/pi of the bivariate Epanechnikov kernel.
inline constexpr long double kernel_height = 0.6366197723675814L;

// Where the grid lies: node (i, j) is at (grid_origin_x + i * grid_cell_size, grid_origin_y + j * grid_cell_size).
struct GridGeometry {
    float grid_origin_x = 0.0f;
    float grid_origin_y = 0.0f;
    float grid_cell_size = 0.0f;
    std::uint16_t grid_cells_x = grid_intervals;
    std::uint16_t grid_cells_y = grid_intervals;
};

// The density at every node, in fixes per squared coordinate unit, with the geometry it was computed on.
// Storage is easting-major: node (i, j) is at index i * 101 + j.
struct KernelGrid {
    std::array<float, std::size_t{grid_nodes} * grid_nodes> nodes{};
    GridGeometry geometry;

    // Value of node (i, j), i along the easting, j along the northing, both 0..100.
    float& at(int i, int j) {
        assert(i >= 0 && i < grid_nodes && j >= 0 && j < grid_nodes);
        return nodes[static_cast<std::size_t>(i) * grid_nodes + static_cast<std::size_t>(j)];
    }
    float at(int i, int j) const {
        assert(i >= 0 && i < grid_nodes && j >= 0 && j < grid_nodes);
        return nodes[static_cast<std::size_t>(i) * grid_nodes + static_cast<std::size_t>(j)];
    }
};

// Outcome of compute_kernel_grid.
enum class KernelStatus {
    computed,
    // Every fix lies at one place (no spread, so no bandwidth and no grid extent): the grid is all 0.
    all_fixes_at_one_place,
};

// How the pilot densities are summed. Up to the default fix limit in extended precision, fix by fix along the
// easting strip; beyond it in double precision through bands of northing, the same terms in the same order,
// which agrees with the extended sums to far better than a millionth.
enum class KernelPrecision { extended, banded_double };
// The precision used for n fixes: extended up to data::max_points, banded_double beyond.
KernelPrecision kernel_precision(std::uint32_t n);

// The threads an estimate may use: 0 (the default) lets the runtime choose (all cores, or OMP_NUM_THREADS).
// Every sum keeps its own order, so no result depends on it.
void set_estimator_threads(int threads);
// The threads the estimates of the calling thread use, in place of the count above (0: no such count): a worker
// that estimates one data set of several side by side takes its share of the cores.
void set_estimator_threads_here(int threads);
// The threads an estimate uses now: the calling thread's count, else the count set, else the runtime's choice.
int estimator_thread_count();

// Fills grid with the adaptive kernel estimate of fixes 1..n and sets grid.geometry.
// Reorders x and y together into ascending easting order: pass working copies.
// With all fixes at one place (or n < 2) nothing is estimated: the grid is cleared, its cell size is 0,
// and the result says so.
KernelStatus compute_kernel_grid(std::uint32_t n, data::PointArray& x, data::PointArray& y, KernelGrid& grid);
// The same with the pilot precision chosen by the caller (for comparing the two).
KernelStatus compute_kernel_grid(std::uint32_t n, data::PointArray& x, data::PointArray& y, KernelGrid& grid,
                                 KernelPrecision precision);

// Reorders x[1..n] and y[1..n] together so that x is ascending (ties in Shell sort order up to
// data::max_points fixes, in the order they came beyond).
void sort_points_by_x(std::uint32_t n, std::span<float> x, std::span<float> y);

// Reorders key[1..n] and a, b, c with it, so that key is ascending (ties in Shell sort order).
void sort_four_by_x(std::uint32_t n, std::span<float> key, std::span<float> a, std::span<float> b,
                    std::span<float> c);

// The steps of the estimate, for callers that need one of them alone (x sorted by easting where noted).

// Reference bandwidth h = 1.77 * sqrt((sx^2 + sy^2) / 2) / n^(1/6), held as a single; needs n >= 2.
float reference_bandwidth(std::uint32_t n, std::span<const float> x, std::span<const float> y);

// The extremes of the coordinates (the last of equal extremes, as data::array_min and array_max give them) and
// the reference bandwidth, from sums on up to threads threads. The sums of the means and spreads are exact
// when every coordinate is a multiple of one power of two and the sums stay within 64 bits of it, and then
// give reference_bandwidth's value bit for bit, in any order; otherwise exact is false and nothing else is set.
struct CoordinateSummary {
    bool exact = false;
    float min_x = 0.0f;
    float max_x = 0.0f;
    float min_y = 0.0f;
    float max_y = 0.0f;
    float h = 0.0f;
};
CoordinateSummary summarise_coordinates(std::uint32_t n, std::span<const float> x, std::span<const float> y,
                                        int threads);
// Fixed-bandwidth pilot density at each fix into f[1..n]; x must be ascending, h > 0.
void pilot_densities(std::uint32_t n, std::span<const float> x, std::span<const float> y, float h,
                     std::span<float> f, KernelPrecision precision = KernelPrecision::extended);
// Local bandwidth factors lambda[i] = sqrt(G / f[i]), G the geometric mean of f[1..n] (all f > 0).
void bandwidth_factors(std::uint32_t n, std::span<const float> f, std::span<float> lambda);
// Margin factor of the grid for n fixes: 1.8 below 50, 1.5 below 200, 1.2 from 200 on.
long double grid_margin_factor(std::uint32_t n);

}  // namespace zavel::estimators
