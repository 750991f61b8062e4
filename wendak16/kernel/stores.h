// The module-level stores of one batch run: fixes, densities, summary, grid and scan window.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>

#include "wendak16/kernel/reals.h"

namespace wendak16::kernel {

// Most fixes a points file may hold unless the limit is raised (--max-fixes).
inline constexpr int default_max_fixes = 2500;
// Cell intervals along each grid axis.
inline constexpr int grid_cells = 100;
// Grid nodes along each axis.
inline constexpr int grid_nodes = grid_cells + 1;

// The fixes in file order (later in easting order) and the bandwidth factor of each. The blocks
// hold default_max_fixes entries unless grown for a larger file.
struct FixStore {
    int fix_count = 0;
    OneBasedBlock<float> fix_x{default_max_fixes};
    OneBasedBlock<float> fix_y{default_max_fixes};
    OneBasedBlock<float> bandwidth_factor{default_max_fixes};

    // Appends one fix, growing the blocks when they are full.
    void append(float x, float y) {
        if (fix_count == fix_x.size()) {
            const int grown = fix_count < 16 ? 16 : fix_count < 1'000'000 ? 2 * fix_count : fix_count + fix_count / 2;
            fix_x.resize(grown);
            fix_y.resize(grown);
            bandwidth_factor.resize(grown);
        }
        ++fix_count;
        fix_x[fix_count] = x;
        fix_y[fix_count] = y;
    }
};

// Pilot densities, then grid densities at the fixes, finally those in descending order.
struct DensityStore {
    int count = 0;
    OneBasedBlock<float> fix_density{default_max_fixes};

    // Makes room for at least n densities.
    void reserve(int n) {
        if (fix_density.size() < n) {
            fix_density.resize(n);
        }
    }
};

// Ranges, population standard deviations and the Schoener ratio of the fixes.
struct Summary {
    int fix_count = 0;
    float min_x = 0.0f;
    float max_x = 0.0f;
    float min_y = 0.0f;
    float max_y = 0.0f;
    float sd_x = 0.0f;
    float sd_y = 0.0f;
    float schoener_ratio = 0.0f;
};

// The 101 x 101 density grid, easting index varying fastest, with its geometry.
struct GridStore {
    std::uint16_t grid_cells_x = grid_cells;
    std::uint16_t grid_cells_y = grid_cells;
    float grid_origin_x = 0.0f;
    float grid_origin_y = 0.0f;
    float grid_cell_size = 0.0f;
    std::array<float, grid_nodes * grid_nodes> grid_density{};

    // Density of node (i, j), i along the easting, j along the northing, both 0..100.
    float& at(int i, int j) {
        assert(i >= 0 && i < grid_nodes && j >= 0 && j < grid_nodes);
        return grid_density[static_cast<std::size_t>(j * grid_nodes + i)];
    }
    // Density of node (i, j), i along the easting, j along the northing, both 0..100.
    float at(int i, int j) const {
        assert(i >= 0 && i < grid_nodes && j >= 0 && j < grid_nodes);
        return grid_density[static_cast<std::size_t>(j * grid_nodes + i)];
    }
};

// The cells the contouring scans: columns and rows, each 1..100; empty when first > last.
struct ScanWindow {
    int first_column = 1;
    int last_column = grid_cells;
    int first_row = 1;
    int last_row = grid_cells;
};

// Everything the engine computes for one data set and the contouring reads.
struct EngineState {
    FixStore fixes;
    DensityStore densities;
    Summary summary;
    float reference_bandwidth = 0.0f;
    GridStore grid;
    ScanWindow window;
};

}  // namespace wendak16::kernel
