// The adaptive kernel estimate evaluated directly, stage by stage as defined, for tests that
// check the engine's parallel and fast scans against it: plain loops in the given arithmetic
// (long double: the extended estimate; double: the fast one).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "wendak16/kernel/bandwidth.h"
#include "wendak16/kernel/density_grid.h"
#include "wendak16/kernel/heapsorts.h"
#include "wendak16/kernel/stores.h"
#include "wendak16/kernel/summary.h"

namespace wendak16::kernel::direct {

// The pilot scan as defined, in Real arithmetic: for each fix the easting strip forward then
// backward, the running sum held as a single after every addition.
template <class Real>
inline std::vector<float> direct_pilot(const FixStore& f, float h) {
    const int n = f.fix_count;
    const Real height = kernel_height();
    // These three values are rounded to single once, before the loop, and widened again at each
    // use; keeping them in Real could change the last bits of the densities.
    const float h2 = static_cast<float>(static_cast<Real>(h) * static_cast<Real>(h));
    const float a = static_cast<float>(Real{1} / (static_cast<Real>(n) * static_cast<Real>(h2)));
    const float b = static_cast<float>(height / static_cast<Real>(h2));
    std::vector<float> out;
    for (int i = 1; i <= n; ++i) {
        // The sum starts with the fix's own contribution, the full height at distance zero, since
        // the two strips below leave out j = i.
        float sum = static_cast<float>(height);
        // Returns false to end the strip: with eastings ascending, every fix farther on in the
        // same direction is at least as far away in easting. A fix inside the strip but outside
        // the circle returns true, so that the walk goes on past it.
        auto visit = [&](int j) {
            const Real dx = static_cast<Real>(f.fix_x[i]) - static_cast<Real>(f.fix_x[j]);
            const Real e = dx * dx;
            if (e >= static_cast<Real>(h2)) {
                return false;
            }
            const Real dy = static_cast<Real>(f.fix_y[i]) - static_cast<Real>(f.fix_y[j]);
            const Real d2 = e + dy * dy;
            if (d2 < static_cast<Real>(h2)) {
                // height - d2 * b is height * (1 - d2 / h2) apart from rounding: the full height
                // at distance 0, three quarters of it at half the bandwidth and nothing at the
                // edge.
                sum = static_cast<float>(static_cast<Real>(sum) + (height - d2 * static_cast<Real>(b)));
            }
            return true;
        };
        for (int j = i + 1; j <= n && visit(j); ++j) {
        }
        for (int j = i - 1; j >= 1 && visit(j); --j) {
        }
        out.push_back(static_cast<float>(static_cast<Real>(sum) * static_cast<Real>(a)));
    }
    return out;
}

// The grid as defined: fix after fix, column after column, in Real arithmetic.
template <class Real>
inline std::vector<float> direct_grid(const FixStore& f, const Summary& summary, float h) {
    const int n = f.fix_count;
    const float width = grid_width(summary);
    // The geometry is computed in long double whatever Real is, so the extended and fast grids
    // have identical nodes.
    const float cell_size = static_cast<float>(width / 100.0L);
    const float origin_x =
        static_cast<float>((static_cast<long double>(summary.min_x) + summary.max_x) / 2.0L - width / 2.0L);
    const float origin_y =
        static_cast<float>((static_cast<long double>(summary.min_y) + summary.max_y) / 2.0L - width / 2.0L);
    std::array<float, grid_nodes> gx{};
    std::array<float, grid_nodes> gy{};
    for (int k = 0; k < grid_nodes; ++k) {
        gx[static_cast<std::size_t>(k)] = static_cast<float>(k * static_cast<long double>(cell_size) + origin_x);
        gy[static_cast<std::size_t>(k)] = static_cast<float>(k * static_cast<long double>(cell_size) + origin_y);
    }
    // Clamps to -1 and 101 before the cast, because converting a value outside int's range is
    // undefined; the callers narrow the result to 0 to 100.
    auto index = [](Real v) {
        const Real t = std::trunc(v);
        return t < Real{-1} ? -1 : t > Real{101} ? 101 : static_cast<int>(t);
    };
    const Real cell = cell_size;
    const Real height = kernel_height();
    std::vector<float> grid(grid_nodes * grid_nodes, 0.0f);
    for (int k = 1; k <= n; ++k) {
        const Real x = f.fix_x[k];
        const Real y = f.fix_y[k];
        const float hk = static_cast<float>(static_cast<Real>(f.bandwidth_factor[k]) * static_cast<Real>(h));
        const float hk2 = static_cast<float>(static_cast<Real>(hk) * static_cast<Real>(hk));
        // p is the fix's height at its own point and q its fall per unit of squared distance, so p
        // - t below is p * (1 - d^2 / hk2) apart from rounding.
        const float p = static_cast<float>(height / (static_cast<Real>(n) * static_cast<Real>(hk2)));
        const float q = static_cast<float>(static_cast<Real>(p) / static_cast<Real>(hk2));
        // Truncation may let in a column just beyond the reach. With cells of 10, hk of 100 and x
        // 255 past the origin, i0 is 15 and i1 is 35; node 15 lies 105 away and is dropped by the
        // test on e.
        const int i0 = std::max(0, index((x - static_cast<Real>(origin_x) - static_cast<Real>(hk)) / cell));
        const int i1 = std::min(100, index((x - static_cast<Real>(origin_x) + static_cast<Real>(hk)) / cell));
        const int j0 = std::max(0, index((y - static_cast<Real>(origin_y) - static_cast<Real>(hk)) / cell));
        const int j1 = std::min(100, index((y - static_cast<Real>(origin_y) + static_cast<Real>(hk)) / cell));
        for (int ci = i0; ci <= i1; ++ci) {
            const Real dx = static_cast<Real>(gx[static_cast<std::size_t>(ci)]) - x;
            const float e = static_cast<float>(dx * dx);
            // Skips instead of breaking out, since columns nearer the fix may still follow.
            if (e >= hk2) {
                continue;
            }
            for (int j = j0; j <= j1; ++j) {
                const Real dy = static_cast<Real>(gy[static_cast<std::size_t>(j)]) - y;
                const float row = static_cast<float>(dy * dy);
                const Real t = (static_cast<Real>(e) + static_cast<Real>(row)) * static_cast<Real>(q);
                if (t < static_cast<Real>(p)) {
                    float& node = grid[static_cast<std::size_t>(j * grid_nodes + ci)];
                    // The node is rounded to single after every addition, so its bits depend on
                    // the order in which the fixes are added.
                    node = static_cast<float>(static_cast<Real>(node) + (static_cast<Real>(p) - t));
                }
            }
        }
    }
    return grid;
}

// sqrt(G / f[i]) with G the geometric mean, the sum of logarithms held as a single.
template <class Real>
inline void direct_factors(const std::vector<float>& f, FixStore& fixes) {
    // The mean is taken through logarithms, so the densities must be positive. Densities 1 and 4
    // have G = 2, giving factors of about 1.41 and 0.71: the sparser fix gets the wider kernel.
    float log_sum = 0.0f;
    for (const float v : f) {
        log_sum = static_cast<float>(static_cast<Real>(log_sum) + std::log(static_cast<Real>(v)));
    }
    const Real g = static_cast<float>(std::exp(static_cast<Real>(log_sum) / static_cast<Real>(f.size())));
    for (std::size_t i = 0; i < f.size(); ++i) {
        fixes.bandwidth_factor[static_cast<int>(i) + 1] = static_cast<float>(std::sqrt(g / static_cast<Real>(f[i])));
    }
}

// The grid interpolated at every fix: the triangle of the cell's quarter the fix lies in.
template <class Real>
inline std::vector<float> direct_densities(const FixStore& f, const GridStore& grid) {
    std::vector<float> out;
    const Real cell = grid.grid_cell_size;
    // Gives the upper node of the cell, from 1 to 100, so that both it and the node before it
    // exist. A fix on the far edge truncates to 100, and the clamp puts it in the last cell.
    auto corner = [&](Real v, Real origin) {
        const Real t = std::trunc((v - origin) / cell);
        const int i = t < Real{-1} ? -1 : t > Real{101} ? 101 : static_cast<int>(t);
        return std::clamp(i + 1, 1, 100);
    };
    // Evaluates the plane with a at (0, 0), b at (1, 0) and c at (0.5, 0.5); at the last point the
    // terms reduce to c.
    auto triangle = [](float s, float t, float a, float b, float c) {
        return static_cast<float>(
            static_cast<Real>(a) + (static_cast<Real>(b) - static_cast<Real>(a)) * static_cast<Real>(s) +
            (Real{2} * static_cast<Real>(c) - static_cast<Real>(a) - static_cast<Real>(b)) * static_cast<Real>(t));
    };
    for (int k = 1; k <= f.fix_count; ++k) {
        const Real x = f.fix_x[k];
        const Real y = f.fix_y[k];
        const int ic = corner(x, static_cast<Real>(grid.grid_origin_x));
        const int jc = corner(y, static_cast<Real>(grid.grid_origin_y));
        const float fx = static_cast<float>((x - ((ic - 1) * cell + static_cast<Real>(grid.grid_origin_x))) / cell);
        const float fy = static_cast<float>((y - ((jc - 1) * cell + static_cast<Real>(grid.grid_origin_y))) / cell);
        const float d00 = grid.at(ic - 1, jc - 1);
        const float d01 = grid.at(ic - 1, jc);
        const float d10 = grid.at(ic, jc - 1);
        const float d11 = grid.at(ic, jc);
        const float c = static_cast<float>(
            (static_cast<Real>(d00) + static_cast<Real>(d01) + static_cast<Real>(d10) + static_cast<Real>(d11)) /
            Real{4});
        const Real gx = 1 - static_cast<Real>(fx);
        const Real gy = 1 - static_cast<Real>(fy);
        float v = 0.0f;
        // The diagonals fx = fy and fx + fy = 1 cut the cell into four. With fx = 0.2 and fy = 0.5
        // the left quarter is chosen; corners d00 = 0, d10 = 4, d01 = 8 and d11 = 12 give c = 6
        // and v = 8 - 4 + 0.8 = 4.8.
        if (fx < fy) {
            v = static_cast<Real>(fy) > gx ? triangle(static_cast<float>(gx), static_cast<float>(gy), d11, d01, c)
                                           : triangle(static_cast<float>(gy), fx, d01, d00, c);
        } else {
            v = static_cast<Real>(fy) > gx ? triangle(fy, static_cast<float>(gx), d10, d11, c)
                                           : triangle(fx, fy, d00, d10, c);
        }
        out.push_back(v);
    }
    return out;
}

// The whole estimate of the fixes in state.fixes, evaluated directly: summary, easting heapsort,
// pilot, factors, grid, densities at the fixes ranked from the highest down. Fills state as the
// engine does.
template <class Real>
inline void direct_estimate(EngineState& state) {
    FixStore& f = state.fixes;
    const int n = f.fix_count;
    state.summary = compute_summary(f);
    heap_sort_pair(f.fix_x.data(), f.fix_y.data(), n);
    state.reference_bandwidth = reference_bandwidth(state.summary);
    const float h = state.reference_bandwidth;
    // The factors land in f itself, and direct_grid reads them from there, so this call has to
    // come first.
    direct_factors<Real>(direct_pilot<Real>(f, h), f);
    const std::vector<float> grid = direct_grid<Real>(f, state.summary, h);
    std::copy(grid.begin(), grid.end(), state.grid.grid_density.begin());
    const float width = grid_width(state.summary);
    // The same formulas as in direct_grid; they have to agree, because direct_densities locates
    // fixes in the copied grid through these fields.
    state.grid.grid_cell_size = static_cast<float>(width / 100.0L);
    state.grid.grid_origin_x =
        static_cast<float>((static_cast<long double>(state.summary.min_x) + state.summary.max_x) / 2.0L - width / 2.0L);
    state.grid.grid_origin_y =
        static_cast<float>((static_cast<long double>(state.summary.min_y) + state.summary.max_y) / 2.0L - width / 2.0L);
    state.window = ScanWindow{};
    std::vector<float> densities = direct_densities<Real>(f, state.grid);
    // After this the densities no longer line up with the fixes: an entry's position is its rank,
    // not the number of a fix.
    std::sort(densities.begin(), densities.end(), std::greater<float>());
    state.densities.reserve(n);
    std::copy(densities.begin(), densities.end(), state.densities.fix_density.data());
    state.densities.count = n;
}

}  // namespace wendak16::kernel::direct
