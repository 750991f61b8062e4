// Kalman filter of a stationary continuous-time movement process (IID, OU, OUF) over irregular times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zavel::estimators {

// Time scales of the process on one axis, in the units of the times passed to the filter. k = 0 is
// independent fixes, k = 1 Ornstein-Uhlenbeck (tau_position), k = 2 OU with foraging velocity (OUF;
// tau_position >= tau_velocity > 0; equal time scales take the critically damped form).
struct ProcessTimescales {
    int k = 0;
    double tau_position = 0.0;
    double tau_velocity = 0.0;
};

// The filter's sums for a unit-variance process observed without error on both axes at once, with the
// stationary mean as the one trend column: W = sum u_i^2 / s_i, D = sum u_i z_i / s_i, Q = sum z_i z_i^T / s_i
// over the innovations z_i (x and y), u_i (the mean column) and their variances s_i, and sum log s_i.
// The generalised least-squares mean is D / W and the residual covariance (Q - D D^T / W) / n.
struct KalmanSums {
    std::size_t n = 0;
    long double w = 0.0L;
    long double d_x = 0.0L, d_y = 0.0L;
    long double q_xx = 0.0L, q_yy = 0.0L, q_xy = 0.0L;
    long double sum_log_variance = 0.0L;
    bool singular = false;  // an innovation variance was zero (two fixes at one time): no likelihood
};

// The intervals between successive fixes as distinct levels (ctmm's dtl) and each step's level, so that a
// filter run computes each propagator once: level_of[i - 1] is the level of t[i] - t[i - 1].
struct TimeSteps {
    std::vector<double> levels;
    std::vector<std::uint32_t> level_of;
};
TimeSteps time_steps(std::span<const double> t);

// Runs the filter over fixes in time order with their steps (x, y one entry per fix, steps from time_steps of
// their times).
KalmanSums kalman_unit_sums(const TimeSteps& steps, std::span<const double> x, std::span<const double> y,
                            const ProcessTimescales& tau);

// Runs the filter over fixes in time order (t strictly increasing for k > 0; equal times make the sums
// singular). Time is linear in the fixes and memory constant.
KalmanSums kalman_unit_sums(std::span<const double> t, std::span<const double> x, std::span<const double> y,
                            const ProcessTimescales& tau);

// Autocorrelation of the unit-variance process at lag dt (1 at lag 0), for tests and the bandwidth.
double process_autocorrelation(const ProcessTimescales& tau, double dt);

}  // namespace zavel::estimators
