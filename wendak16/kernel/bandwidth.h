// Reference bandwidth, fixed-bandwidth pilot densities and adaptive bandwidth factors.
#pragma once

#include "wendak16/kernel/stores.h"

namespace wendak16::kernel {

// 2/pi as the program holds it: two over the single-precision pi.
float kernel_height();

// h = ((sd_x^2 + sd_y^2) / 2)^0.5 * 1.77 / n^0.16666667, both powers by the general power function.
float reference_bandwidth(const Summary& summary);

// Overwrites densities.fix_density[1..n] with the Epanechnikov estimate at each fix for bandwidth
// h, in extended precision over the easting strip; the fixes must be in ascending easting order.
// Each fix's sum runs in the same order whatever the number of threads (0: the runtime's choice).
void pilot_densities(const FixStore& fixes, float h, DensityStore& densities, int threads = 0);

// The vector instructions of the fast scan; both give the same bits.
enum class VectorUnit {
    best,  // AVX2 where the processor has it
    sse2,
};

// The same estimate with double in place of extended precision, neighbours found through a cell
// index; each fix's sum still runs forward, then backward, in easting order. The result equals
// the easting-strip scan done in double precision.
void pilot_densities_fast(const FixStore& fixes, float h, DensityStore& densities, int threads = 0,
                          VectorUnit unit = VectorUnit::best);

// Overwrites fixes.bandwidth_factor[1..n] with sqrt(G / f[i]), G the geometric mean of the pilot
// densities, in extended precision.
void bandwidth_factors(const DensityStore& densities, FixStore& fixes, int threads = 0);

// The same factors with double in place of extended precision.
void bandwidth_factors_fast(const DensityStore& densities, FixStore& fixes, int threads = 0);

}  // namespace wendak16::kernel
