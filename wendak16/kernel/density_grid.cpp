// The adaptive kernel density grid and the interpolated densities at the fixes.
#include "wendak16/kernel/density_grid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "wendak16/kernel/bandwidth.h"
#include "wendak16/kernel/parallel.h"

namespace wendak16::kernel {

// Spreads every fix's kernel, at its own adaptive bandwidth, over a square grid of nodes, then
// reads the grid back at the fixes by interpolation. Accumulation has to run first, because it
// stores the cell size, origin and cell counts that the interpolation uses to find a fix's cell.
// Both passes are templates on the working type: the plain entry points use long double and the
// fast ones double. Node sums and stored densities are singles in either case, so the order of
// additions and the points of rounding are part of the result.
void clamp_index(int& i, int limit) {
    if (i < 1) {
        i = 1;
    } else if (i > limit) {
        i = limit;
    }
}

namespace {

// With s = t = 0 this gives a, with s = 1 and t = 0 it gives b, and s = t = 0.5 gives the centre
// value. For a = 1, b = 3, centre = 4 that last case is 1 + 2*0.5 + 4*0.5 = 4.
template <class Real>
float triangle_value_in(float s, float t, float a, float b, float centre) {
    const Real la = a;
    const Real lb = b;
    return static_cast<float>(la + (lb - la) * static_cast<Real>(s) +
                              (Real{2} * static_cast<Real>(centre) - la - lb) * static_cast<Real>(t));
}

// trunc(value) limited to -1..grid_cells + 1 before it becomes an integer. The whole number goes
// through a double, exactly: an extended value would need the x87 rounding mode switched.
template <class Real>
int node_index(Real value) {
    const Real t = std::trunc(value);
    if (t < Real{0}) {
        // Truncation goes toward zero, so -0.4 becomes 0 while -7.2 ends as -1.
        return t < Real{-1} ? -1 : static_cast<int>(static_cast<double>(t));
    }
    // Limiting comes before the cast because converting a value beyond the range of int is
    // undefined. Each limit lies one step outside the nodes, so a window wholly off the grid comes
    // out empty once its ends are clipped to 0 and grid_cells.
    return t > grid_cells + 1 ? grid_cells + 1 : static_cast<int>(static_cast<double>(t));
}

// One fix's kernel on the grid: its bandwidth, peak and slope as singles, and its node window.
struct FixKernel {
    // At squared distance d2 the kernel is p - q*d2, which falls to zero at d2 = hk2.
    float hk2 = 0.0f;
    float p = 0.0f;
    float q = 0.0f;
    // Both ends of each range are inclusive; the defaults, with the end below the start, mean an
    // empty window.
    int i0 = 0;
    int i1 = -1;
    int j0 = 0;
    int j1 = -1;
};

// Works in two passes: the first derives each fix's kernel and window once, the second adds the
// kernels to the nodes band by band.
template <class Real>
void accumulate_grid_in(const FixStore& fixes, const Summary& summary, float h, GridStore& grid, ScanWindow& window,
                        int threads) {
    const int n = fixes.fix_count;
    grid.grid_cells_x = grid_cells;
    grid.grid_cells_y = grid_cells;
    window = ScanWindow{};

    // The geometry is the same in both arithmetics.
    const float width = grid_width(summary);
    grid.grid_cell_size = to_single(width / 100.0L);
    // The grid is centred on the middle of the fixes' extent. With eastings 100 to 300 as the
    // larger range, width is 300, the cell is 3 and the origin is 200 - 150 = 50, leaving a margin
    // of 50 on either side.
    grid.grid_origin_x =
        to_single((static_cast<long double>(summary.min_x) + summary.max_x) / 2.0L - width / 2.0L);
    grid.grid_origin_y = to_single((static_cast<long double>(summary.min_y) + summary.max_y) / 2.0L - width / 2.0L);
    std::array<float, grid_nodes> gx{};
    std::array<float, grid_nodes> gy{};
    {
        const long double cell = grid.grid_cell_size;
        for (int k = 0; k < grid_nodes; ++k) {
            gx[static_cast<std::size_t>(k)] = to_single(k * cell + grid.grid_origin_x);
            gy[static_cast<std::size_t>(k)] = to_single(k * cell + grid.grid_origin_y);
        }
    }
    const Real cell = grid.grid_cell_size;
    const Real ox = grid.grid_origin_x;
    const Real oy = grid.grid_origin_y;
    const float height = kernel_height();
    const float* fx = fixes.fix_x.data();
    const float* fy = fixes.fix_y.data();
    const float* factor = fixes.bandwidth_factor.data();

    std::vector<FixKernel> kernels(static_cast<std::size_t>(n));
    const int fix_team = team_size(threads, n, 4096);
#pragma omp parallel for schedule(static) num_threads(fix_team) if (fix_team > 1)
    for (int k = 0; k < n; ++k) {
        const Real x = fx[k];
        const Real y = fy[k];
        FixKernel& f = kernels[static_cast<std::size_t>(k)];
        // The bandwidth is rounded to a single before it is squared, and the square is rounded
        // again; the peak and slope build on those rounded values.
        const Real hk = static_cast<float>(static_cast<Real>(factor[k]) * static_cast<Real>(h));
        f.hk2 = static_cast<float>(hk * hk);
        // For n = 100 and a bandwidth of 2, hk2 is 4, p is height/400 and q is p/4, so a node at
        // distance 1 receives 0.75p.
        f.p = static_cast<float>(static_cast<Real>(height) / (static_cast<Real>(n) * static_cast<Real>(f.hk2)));
        f.q = static_cast<float>(static_cast<Real>(f.p) / static_cast<Real>(f.hk2));
        // The window may include nodes just out of reach, which are dropped later. With cell 3, x
        // - ox = 50 and hk = 10 it runs from 13 (40/3) to 20 (60/3), but nodes 13 and 20 lie 11
        // and 10 away, so columns 14 to 19 remain.
        f.i0 = std::max(0, node_index((x - ox - hk) / cell));
        f.i1 = std::min(grid_cells, node_index((x - ox + hk) / cell));
        f.j0 = std::max(0, node_index((y - oy - hk) / cell));
        f.j1 = std::min(grid_cells, node_index((y - oy + hk) / cell));
    }

    // Each band of node rows takes every fix in order, so each node sums in fix order. Two bands
    // per thread: each band works out the column offsets of a fix again.
    const int band_team = team_size(threads, n, 64);
    const int band_rows = band_team > 1 ? 4 : grid_nodes;
    // Rounds up, so the last band may be shorter. Bands own separate rows, so no two threads write
    // the same node and no locking is needed.
    const int bands = (grid_nodes + band_rows - 1) / band_rows;
#pragma omp parallel for schedule(dynamic, 1) num_threads(band_team) if (band_team > 1)
    for (int band = 0; band < bands; ++band) {
        const int r0 = band * band_rows;
        const int r1 = std::min(grid_cells, r0 + band_rows - 1);
        // Declared inside the loop so that each band has its own scratch. Entries left by earlier
        // fixes stay in place; only the ranges just refilled for the current fix are read.
        std::array<float, grid_nodes> row_offset{};
        std::array<float, grid_nodes> column_offset{};
        for (int k = 0; k < n; ++k) {
            const FixKernel& f = kernels[static_cast<std::size_t>(k)];
            const int jlo = std::max(f.j0, r0);
            const int jhi = std::min(f.j1, r1);
            if (f.i0 > f.i1 || jlo > jhi) {
                continue;
            }
            const Real x = fx[k];
            const Real y = fy[k];
            // A column whose easting offset alone reaches the bandwidth is left out whole. The
            // offset falls and then rises along the window, so the columns kept are one run.
            int ca = f.i0;
            int cb = f.i1;
            for (int ci = f.i0; ci <= f.i1; ++ci) {
                const Real dx = static_cast<Real>(gx[static_cast<std::size_t>(ci)]) - x;
                column_offset[static_cast<std::size_t>(ci)] = static_cast<float>(dx * dx);
            }
            while (ca <= cb && column_offset[static_cast<std::size_t>(ca)] >= f.hk2) {
                ++ca;
            }
            while (cb >= ca && column_offset[static_cast<std::size_t>(cb)] >= f.hk2) {
                --cb;
            }
            // Happens when the bandwidth is smaller than the distance to the nearest column; such
            // a fix adds nothing to the grid.
            if (ca > cb) {
                continue;
            }
            for (int j = jlo; j <= jhi; ++j) {
                const Real dy = static_cast<Real>(gy[static_cast<std::size_t>(j)]) - y;
                row_offset[static_cast<std::size_t>(j)] = static_cast<float>(dy * dy);
            }
            const Real p = f.p;
            const Real q = f.q;
            for (int j = jlo; j <= jhi; ++j) {
                const Real row = row_offset[static_cast<std::size_t>(j)];
                float* node = grid.grid_density.data() + static_cast<std::size_t>(j * grid_nodes);
                for (int ci = ca; ci <= cb; ++ci) {
                    const Real t = (static_cast<Real>(column_offset[static_cast<std::size_t>(ci)]) + row) * q;
                    if (t < p) {
                        // The strict test keeps every addition positive. The sum returns to a
                        // single each time, so adding the fixes in another order could change the
                        // last bits.
                        node[ci] = static_cast<float>(static_cast<Real>(node[ci]) + (p - t));
                    }
                }
            }
        }
    }
}

// Each fix only reads the grid and writes its own density, so splitting the loop among threads
// cannot change a value.
template <class Real>
void densities_at_fixes_in(const FixStore& fixes, const GridStore& grid, DensityStore& densities, int threads) {
    const int n = fixes.fix_count;
    densities.reserve(n);
    const Real cell = grid.grid_cell_size;
    const Real ox = grid.grid_origin_x;
    const Real oy = grid.grid_origin_y;
    const float* fx = fixes.fix_x.data();
    const float* fy = fixes.fix_y.data();
    float* density = densities.fix_density.data();
    const int team = team_size(threads, n, 4096);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (int k = 0; k < n; ++k) {
        const Real x = fx[k];
        const Real y = fy[k];
        // Cell numbers start at 1, and cell ic lies between nodes ic - 1 and ic. With cell 3 and
        // an offset of 50, 50/3 truncates to 16, ic is 17 and px is (50 - 48)/3 = 0.667. Clamping
        // puts a fix on the far edge into the last cell, with px about 1.
        int ic = node_index((x - ox) / cell) + 1;
        int jc = node_index((y - oy) / cell) + 1;
        clamp_index(ic, grid.grid_cells_x);
        clamp_index(jc, grid.grid_cells_y);
        const float px = static_cast<float>((x - ((ic - 1) * cell + ox)) / cell);
        const float py = static_cast<float>((y - ((jc - 1) * cell + oy)) / cell);
        // The first digit is the step in easting, the second the step in northing.
        const float d00 = grid.at(ic - 1, jc - 1);
        const float d01 = grid.at(ic - 1, jc);
        const float d10 = grid.at(ic, jc - 1);
        const float d11 = grid.at(ic, jc);
        const float centre = static_cast<float>(
            (static_cast<Real>(d00) + static_cast<Real>(d01) + static_cast<Real>(d10) + static_cast<Real>(d11)) /
            Real{4});
        const Real one_minus_px = 1 - static_cast<Real>(px);
        float value = 0.0f;
        // The two diagonals cut the cell into top, left, right and bottom triangles, tested in
        // that order; s runs along the cell side and t inward from it. For px = 0.2, py = 0.9 the
        // top one applies, with s = 0.8 from d11 towards d01 and t = 0.1. A fix exactly at the
        // centre falls to the bottom triangle.
        if (px < py) {
            if (static_cast<Real>(py) > one_minus_px) {
                value = triangle_value_in<Real>(static_cast<float>(one_minus_px),
                                                static_cast<float>(1 - static_cast<Real>(py)), d11, d01, centre);
            } else {
                value = triangle_value_in<Real>(static_cast<float>(1 - static_cast<Real>(py)), px, d01, d00, centre);
            }
        } else if (static_cast<Real>(py) > one_minus_px) {
            value = triangle_value_in<Real>(py, static_cast<float>(one_minus_px), d10, d11, centre);
        } else {
            value = triangle_value_in<Real>(px, py, d00, d10, centre);
        }
        density[k] = value;
    }
    densities.count = n;
}

}  // namespace

float triangle_value(float s, float t, float a, float b, float centre) {
    return triangle_value_in<long double>(s, t, a, b, centre);
}

// Fixes 200 wide and 100 high give 300. Fixes all at one place give 0, which run_kernel_engine
// rejects before anything is divided by the cell size.
float grid_width(const Summary& summary) {
    const float range_x = to_single(static_cast<long double>(summary.max_x) - summary.min_x);
    const float range_y = to_single(static_cast<long double>(summary.max_y) - summary.min_y);
    const float range = range_x > range_y ? range_x : range_y;
    return to_single(1.5L * range);
}

void accumulate_grid(const FixStore& fixes, const Summary& summary, float h, GridStore& grid, ScanWindow& window,
                     int threads) {
    accumulate_grid_in<long double>(fixes, summary, h, grid, window, threads);
}

// The node positions are still worked out in extended precision, so for the same summary this grid
// has the same nodes as accumulate_grid.
void accumulate_grid_fast(const FixStore& fixes, const Summary& summary, float h, GridStore& grid, ScanWindow& window,
                          int threads) {
    accumulate_grid_in<double>(fixes, summary, h, grid, window, threads);
}

void densities_at_fixes(const FixStore& fixes, const GridStore& grid, DensityStore& densities, int threads) {
    densities_at_fixes_in<long double>(fixes, grid, densities, threads);
}

void densities_at_fixes_fast(const FixStore& fixes, const GridStore& grid, DensityStore& densities, int threads) {
    densities_at_fixes_in<double>(fixes, grid, densities, threads);
}

}  // namespace wendak16::kernel
