// The empirical semi-variogram of a track, by ctmm's rules (version 1.3.1, R/variogram.R variogram with its
// defaults: dt the median interval, res 1, CI "Markov", no error model).
//
// - Fixes are taken in time order; fixes at one time are merged into their mean (variogram.dt, with equal
//   errors); fixes without a time are left out.
// - The semi-variance at a lag is half the mean square displacement per axis, averaged over x and y:
//   gamma(tau) = E[(x(t + tau) - x(t))^2 + (y(t + tau) - y(t))^2] / 4, so that independent fixes of variance
//   sigma^2 on each axis give sigma^2 at every lag > 0.
// - Regular sampling (every interval a whole multiple of dt, within 1e-6 of dt): variogram.fast on the lag grid
//   k dt, pairs counted and semi-variances summed through FFTs (each fix on its own grid point, so the sums are
//   exact over the pairs).
// - Irregular sampling: variogram.slow, every pair of fixes binned to the lag grid k dt with linear weights (a
//   pair at lag tau puts 1 - f of its weight at bin floor(tau / dt) and f at the next, f the fraction), each fix
//   weighted by the mean of its two intervals over dt clamped to [0, 1], so that a burst of close fixes counts
//   as about one. ctmm's own default smears irregular fixes over the grid and uses FFTs (fast = TRUE); its exact
//   pair estimator is affordable here and is the one used.
// - The degrees of freedom (CI "Markov"): 2 times the smaller of the pairs (weighted: also DOF^2 / sum of squared
//   weights) and the non-overlapping lags, (t_n - t_1) / tau for regular sampling, the sum of the intervals up to
//   the largest interval not above tau, over tau, for irregular sampling; 2 n at lag 0.
// - Lags without pairs are dropped; lag 0 has semi-variance 0.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zavel/estimators/fixed_kernel.h"

namespace zavel::estimators {

// One lag of the variogram.
struct VariogramLag {
    double lag_s = 0.0;
    double semivariance_m2 = 0.0;
    double pairs = 0.0;  // pairs of fixes at this lag (irregular sampling: their weights' sum)
    double dof = 0.0;    // degrees of freedom of the semi-variance
};

enum class VariogramMethod : std::uint8_t { fft, pairs };

struct Variogram {
    std::vector<VariogramLag> lags;  // increasing, from lag 0
    double dt_s = 0.0;               // the lag grid's step: the median interval
    VariogramMethod method = VariogramMethod::fft;
    std::uint64_t fixes = 0;  // the fixes after merging those at one time
};

// Fewest distinct times the variogram takes.
inline constexpr std::uint32_t variogram_min_times = 2;

// The variogram of the fixes with their times (seconds; NaN: none); none with fewer than variogram_min_times
// distinct times. threads: for the pair sums (0: OpenMP's default); the result does not depend on it.
std::optional<Variogram> empirical_variogram(const FixesMetres& fixes, std::span<const double> times_s,
                                             std::uint32_t threads = 0);

}  // namespace zavel::estimators
