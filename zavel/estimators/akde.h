// Bandwidth of the autocorrelated kernel density estimate (AKDE) from a fitted movement model, uniform weights,
// by ctmm's rules (version 1.3.1: R/bandwidth.R bandwidth and lag.DOF, R/kde.R akde.bias, R/variogram.R gridder,
// pregridder and grid.init). The estimate itself is the kernel estimate of kde.h with this bandwidth and bias.
//
// - The lag grid: dt = the median positive interval divided by ceiling(median / smallest), the fixes' unit
//   weights smeared linearly onto the grid (ctmm aligns it with grid.init, which rounds its offset to a whole
//   step, so the grid is that of the epoch); the pairs' weight at each lag is the autocorrelation of the smeared
//   weights (FFT), lag 0 set to sum w^2 = 1/n and the others scaled to sum to 1 - 1/n.
// - MISE(h) = sum_k DOF_k / (g_k + h^2) / 2 - 2 / (2 + h^2) + 1/2 with g the model's unit semi-variance
//   1 - acf(lag); minimised over h from the IID bandwidth to sqrt(2) (here by bisection of dMISE/dh^2 to the last
//   bit; ctmm's optimiser stops at a relative precision of about 1e-4 on MISE).
// - bias: the estimate's covariance over the model's, 1 - sum_k DOF_k acf(lag_k) + h^2 (akde.bias).
// - DOF of the bandwidth: kde.h's bandwidth_dof(h); the area's DOF is the model's DOF.area.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "zavel/estimators/kalman_filter.h"
#include "zavel/estimators/kde.h"

namespace zavel::estimators {

// The most steps of the lag grid: ctmm's step (median / ceiling(median / smallest)) is coarsened, by halving the
// divisions, where it would make more (a departure from the reference for tracks with a very short interval
// among long ones over a long span; memory stays bounded).
inline constexpr std::size_t akde_max_lags = std::size_t{1} << 20;

// The AKDE bandwidth of fixes at times t_s (seconds, increasing, no repeats) under a process with time scales
// tau (seconds). None for fewer than two fixes, or a span the grid cannot hold even at the median interval.
std::optional<KdeBandwidth> akde_bandwidth(std::span<const double> t_s, const ProcessTimescales& tau);

// How the fixes are weighed (ctmm's bandwidth(weights = ..., fast = ...)): uniformly, or by the weights that
// minimise the MISE, solved on the lag grid with FFTs (fast) or over the exact pairs of times (exact).
enum class AkdeWeights { uniform, fast, exact };

// Most fixes the exact weights take: their solver holds the MISE's matrix of every pair, 8 n^2 bytes (200 MB at
// 5000).
inline constexpr std::size_t akde_exact_weights_max_fixes = 5000;

// The weights' solver stops when the conjugate gradient's residual falls below this, relative to the norm of the
// right-hand side (ctmm: sqrt of the machine epsilon on the step's length).
inline constexpr double akde_weights_tolerance = 1e-10;

// A bandwidth with the weights it was found with.
struct AkdeWeightedBandwidth {
    KdeBandwidth bandwidth;
    std::vector<double> weights;  // one per fix, non-negative, summing to 1
    double mise = 0.0;            // the minimised MISE (ctmm's before its constant 1/sqrt(det(2 pi Sigma)))
    int solves = 0;               // weight solutions the bandwidth's search took
};

// The AKDE bandwidth with optimal weights, as akde_bandwidth's but minimising the MISE over the weights too (the
// rules in movement_models.md). An IID process (k = 0) has uniform weights, as in ctmm. None where
// akde_bandwidth gives none, and for exact weights beyond akde_exact_weights_max_fixes.
std::optional<AkdeWeightedBandwidth> akde_weighted_bandwidth(std::span<const double> t_s, const ProcessTimescales& tau,
                                                             AkdeWeights solver);

// The weights that minimise w' G w on the simplex for the kernel variance big_h (relative to Sigma), G the
// MISE's pair matrix 1 / (2 (svf + big_h)) of the solver; for tests. Empty where akde_weighted_bandwidth gives none.
std::vector<double> akde_optimal_weights(std::span<const double> t_s, const ProcessTimescales& tau, double big_h,
                                         AkdeWeights solver);

}  // namespace zavel::estimators
