// Reference bandwidth, fixed-bandwidth pilot densities and adaptive bandwidth factors.
#pragma once

#include "wendak16/kernel/stores.h"

namespace wendak16::kernel {

// 2/pi as the program holds it: two over the single-precision pi.
float kernel_height();

// h = ((sd_x^2 + sd_y^2) / 2)^0.5 * 1.77 / n^0.16666667, both powers by the general power function.
float reference_bandwidth(const Summary& summary);

// Overwrites densities.fix_density[1..n] with the Epanechnikov estimate at each fix for bandwidth
// h; the fixes must be in ascending easting order.
void pilot_densities(const FixStore& fixes, float h, DensityStore& densities);

// Overwrites fixes.bandwidth_factor[1..n] with sqrt(G / f[i]), G the geometric mean of the pilot
// densities.
void bandwidth_factors(const DensityStore& densities, FixStore& fixes);

}  // namespace wendak16::kernel
