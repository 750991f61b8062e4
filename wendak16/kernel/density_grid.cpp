// The adaptive kernel density grid and the interpolated densities at the fixes.
#include "wendak16/kernel/density_grid.h"

#include <array>
#include <cmath>

#include "wendak16/kernel/bandwidth.h"

namespace wendak16::kernel {

void clamp_index(int& i, int limit) {
    if (i < 1) {
        i = 1;
    } else if (i > limit) {
        i = limit;
    }
}

float triangle_value(float s, float t, float a, float b, float centre) {
    const long double la = a;
    const long double lb = b;
    return to_single(la + (lb - la) * s + (2.0L * centre - la - lb) * t);
}

namespace {

// trunc(value) limited to 0..grid_cells before it becomes an integer.
int node_index(long double value) {
    const long double t = std::trunc(value);
    if (t < 0.0L) {
        return t < -1.0L ? -1 : static_cast<int>(t);
    }
    return t > grid_cells + 1 ? grid_cells + 1 : static_cast<int>(t);
}

}  // namespace

float grid_width(const Summary& summary) {
    const float range_x = to_single(static_cast<long double>(summary.max_x) - summary.min_x);
    const float range_y = to_single(static_cast<long double>(summary.max_y) - summary.min_y);
    const float range = range_x > range_y ? range_x : range_y;
    return to_single(1.5L * range);
}

void accumulate_grid(const FixStore& fixes, const Summary& summary, float h, GridStore& grid,
                     ScanWindow& window) {
    const int n = fixes.fix_count;
    grid.grid_cells_x = grid_cells;
    grid.grid_cells_y = grid_cells;
    window = ScanWindow{};

    const float width = grid_width(summary);
    grid.grid_cell_size = to_single(width / 100.0L);
    grid.grid_origin_x =
        to_single((static_cast<long double>(summary.min_x) + summary.max_x) / 2.0L - width / 2.0L);
    grid.grid_origin_y =
        to_single((static_cast<long double>(summary.min_y) + summary.max_y) / 2.0L - width / 2.0L);
    const long double cell = grid.grid_cell_size;
    const long double ox = grid.grid_origin_x;
    const long double oy = grid.grid_origin_y;

    std::array<float, grid_nodes> gx{};
    std::array<float, grid_nodes> gy{};
    for (int k = 0; k < grid_nodes; ++k) {
        gx[static_cast<std::size_t>(k)] = to_single(k * cell + ox);
        gy[static_cast<std::size_t>(k)] = to_single(k * cell + oy);
    }

    const float height = kernel_height();
    std::array<float, grid_nodes> row_offset{};
    for (int k = 1; k <= n; ++k) {
        const long double x = fixes.fix_x[k];
        const long double y = fixes.fix_y[k];
        const float hk = to_single(static_cast<long double>(fixes.bandwidth_factor[k]) * h);
        const float hk2 = to_single(static_cast<long double>(hk) * hk);
        const float p = to_single(height / (static_cast<long double>(n) * hk2));
        const float q = to_single(static_cast<long double>(p) / hk2);

        int i0 = node_index((x - ox - hk) / cell);
        int i1 = node_index((x - ox + hk) / cell);
        int j0 = node_index((y - oy - hk) / cell);
        int j1 = node_index((y - oy + hk) / cell);
        i0 = i0 < 0 ? 0 : i0;
        j0 = j0 < 0 ? 0 : j0;
        i1 = i1 > grid_cells ? grid_cells : i1;
        j1 = j1 > grid_cells ? grid_cells : j1;
        if (i0 > i1 || j0 > j1) {
            continue;
        }
        for (int j = j0; j <= j1; ++j) {
            const long double dy = gy[static_cast<std::size_t>(j)] - y;
            row_offset[static_cast<std::size_t>(j)] = to_single(dy * dy);
        }
        for (int ci = i0; ci <= i1; ++ci) {
            const long double dx = gx[static_cast<std::size_t>(ci)] - x;
            const float e = to_single(dx * dx);
            if (e >= hk2) {
                continue;  // the whole column lies outside the disc
            }
            for (int j = j0; j <= j1; ++j) {
                const long double t =
                    (static_cast<long double>(e) + row_offset[static_cast<std::size_t>(j)]) * q;
                if (t < p) {
                    float& node = grid.at(ci, j);
                    node = to_single(node + (p - t));
                }
            }
        }
    }
}

void densities_at_fixes(const FixStore& fixes, const GridStore& grid, DensityStore& densities) {
    const int n = fixes.fix_count;
    const long double cell = grid.grid_cell_size;
    const long double ox = grid.grid_origin_x;
    const long double oy = grid.grid_origin_y;
    for (int k = 1; k <= n; ++k) {
        const long double x = fixes.fix_x[k];
        const long double y = fixes.fix_y[k];
        int ic = node_index((x - ox) / cell) + 1;
        int jc = node_index((y - oy) / cell) + 1;
        clamp_index(ic, grid.grid_cells_x);
        clamp_index(jc, grid.grid_cells_y);
        const float fx = to_single((x - ((ic - 1) * cell + ox)) / cell);
        const float fy = to_single((y - ((jc - 1) * cell + oy)) / cell);
        const float d00 = grid.at(ic - 1, jc - 1);
        const float d01 = grid.at(ic - 1, jc);
        const float d10 = grid.at(ic, jc - 1);
        const float d11 = grid.at(ic, jc);
        const float centre =
            to_single((static_cast<long double>(d00) + d01 + d10 + d11) / 4.0L);
        const long double one_minus_fx = 1.0L - fx;
        float value = 0.0f;
        if (fx < fy) {
            if (fy > one_minus_fx) {
                value = triangle_value(to_single(one_minus_fx), to_single(1.0L - fy), d11, d01,
                                       centre);
            } else {
                value = triangle_value(to_single(1.0L - fy), fx, d01, d00, centre);
            }
        } else if (fy > one_minus_fx) {
            value = triangle_value(fy, to_single(one_minus_fx), d10, d11, centre);
        } else {
            value = triangle_value(fx, fy, d00, d10, centre);
        }
        densities.fix_density[k] = value;
    }
    densities.count = n;
}

}  // namespace wendak16::kernel
