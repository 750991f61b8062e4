// The adaptive kernel density grid and the interpolated densities at the fixes.
#pragma once

#include "wendak16/kernel/stores.h"

namespace wendak16::kernel {

// If i < 1, i := 1; otherwise, if i > limit, i := limit.
void clamp_index(int& i, int limit);

// a + (b - a)*s + (2*centre - a - b)*t: linear interpolation on the triangle of two cell corners
// (values a and b) and the cell centre.
float triangle_value(float s, float t, float a, float b, float centre);

// Side of the square grid: 1.5 times the larger of the two ranges of the fixes.
float grid_width(const Summary& summary);

// Sets the grid geometry (margin 1.5 around the larger range), resets the scan window to the
// whole grid and adds every fix's adaptive kernel to grid.grid_density, which must start at 0,
// in extended precision. The fixes must be in ascending easting order with their bandwidth
// factors set. Each node receives the fixes in their order whatever the number of threads.
void accumulate_grid(const FixStore& fixes, const Summary& summary, float h, GridStore& grid, ScanWindow& window,
                     int threads = 0);

// The same accumulation with double in place of extended precision.
void accumulate_grid_fast(const FixStore& fixes, const Summary& summary, float h, GridStore& grid, ScanWindow& window,
                          int threads = 0);

// Overwrites densities.fix_density[1..n] with the grid interpolated at each fix (four triangles
// per cell, strict comparisons on the diagonals), in extended precision.
void densities_at_fixes(const FixStore& fixes, const GridStore& grid, DensityStore& densities, int threads = 0);

// The same interpolation with double in place of extended precision.
void densities_at_fixes_fast(const FixStore& fixes, const GridStore& grid, DensityStore& densities, int threads = 0);

}  // namespace wendak16::kernel
