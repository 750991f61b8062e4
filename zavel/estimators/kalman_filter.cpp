// Kalman filter of a stationary movement process: ctmm's propagators (langevin) and its filter (kalman) for
// a unit-variance process, one spatial dimension carrying the x and y columns and the mean column together.
#include "zavel/estimators/kalman_filter.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace zavel::estimators {
namespace {

// 1 - exp(-2x) without cancellation (ctmm's dexp2).
double one_minus_exp2(double x, double e) { return e < 0.7071068 ? 1.0 - e * e : 2.0 * e * std::sinh(x); }

// The propagator G (state transition over dt) and the added covariance S of the unit-variance process.
// One state (position) for k <= 1, two (position, velocity) for k = 2. dt = infinity gives the stationary
// covariance, the prior of the first fix.
struct Propagator {
    double g11 = 0.0, g12 = 0.0, g21 = 0.0, g22 = 0.0;
    double s11 = 1.0, s12 = 0.0, s22 = 0.0;
};

Propagator propagator(const ProcessTimescales& tau, double dt) {
    Propagator p;
    if (tau.k == 0) return p;
    if (tau.k == 1) {
        if (std::isinf(dt)) return p;
        const double dtau = dt / tau.tau_position;
        const double c0 = std::exp(-dtau);
        p.g11 = c0;
        p.s11 = one_minus_exp2(dtau, c0);
        return p;
    }
    const double t1 = tau.tau_position, t2 = tau.tau_velocity;
    const double f1 = 1.0 / t1, f2 = 1.0 / t2;
    const double f = (f1 + f2) / 2.0;
    const double nu = (f2 - f1) / 2.0;
    const double omega2 = f1 * f2;
    const double tf_omega2 = 2.0 * f / omega2;
    p.s11 = 1.0;
    p.s22 = omega2;
    if (std::isinf(dt)) return p;

    const double fdt = f * dt;
    const double nudt = nu * dt;
    const bool overdamped = t1 > t2;
    const bool exponential = overdamped && nudt > 0.8813736;
    double c0 = 0.0, c1 = 0.0, c2 = 0.0;
    if (exponential) {
        const double dtau1 = dt / t1, dtau2 = dt / t2;
        const double dift = t2 - t1;
        const double e01 = std::exp(-dtau1), e02 = std::exp(-dtau2);
        const double e1 = e01 / dift, e2 = e02 / dift;
        c0 = e2 * t2 - e1 * t1;
        c1 = -(e2 - e1);
        c2 = e2 / t2 - e1 / t1;
        const double dift2 = dift * dift;
        const double s1 = one_minus_exp2(dtau1, e01);
        const double s2 = one_minus_exp2(dtau2, e02);
        // 1 - exp(-2 f dt): its exponential is below 0.17 wherever this form is taken.
        const double s12 = 2.0 * t1 * t2 * (1.0 - e01 * e02);
        p.s11 = (t1 * t1 * s1 - s12 + t2 * t2 * s2) / dift2;
        p.s22 = (t2 * t2 * s1 - s12 + t1 * t1 * s2) / dift2 * omega2;
    } else {
        const double e = std::exp(-fdt);
        double sin0 = 0.0, sinc0 = 1.0, cos0 = 1.0;
        if (overdamped) {
            sin0 = std::sinh(nudt);
            sinc0 = nudt == 0.0 ? 1.0 : sin0 / nudt;
            cos0 = std::cosh(nudt);
        } else {
            sin0 = std::sin(nudt);
            sinc0 = nudt == 0.0 ? 1.0 : sin0 / nudt;
            cos0 = std::cos(nudt);
        }
        const double sinc_e = sinc0 * e;
        const double cos_e = cos0 * e;
        c0 = cos_e + fdt * sinc_e;
        c1 = -(omega2 * dt) * sinc_e;
        c2 = -omega2 * (cos_e - fdt * sinc_e);
        double cross = fdt * sinc0 * e;
        const double outer = cos0 * cos0 * one_minus_exp2(fdt, e) - cross * cross;
        cross = 2.0 * cos0 * e * cross;
        const double sin2 = sin0 * sin0;
        if (overdamped) {
            p.s11 = outer - sin2 - cross;
            p.s22 = (outer - sin2 + cross) * omega2;
        } else {
            p.s11 = outer + sin2 - cross;
            p.s22 = (outer + sin2 + cross) * omega2;
        }
    }
    p.g11 = c0;
    p.g21 = c1;
    p.g12 = -c1 / omega2;
    p.g22 = -c2 / omega2;
    const double c12 = c1 * c1;
    p.s11 -= c12 / omega2;
    p.s12 = tf_omega2 * c12;
    p.s22 -= c12;
    return p;
}

}  // namespace

double process_autocorrelation(const ProcessTimescales& tau, double dt) {
    dt = std::fabs(dt);
    if (tau.k == 0) return dt == 0.0 ? 1.0 : 0.0;
    if (tau.k == 1) return std::exp(-dt / tau.tau_position);
    const double t1 = tau.tau_position, t2 = tau.tau_velocity;
    if (t1 == t2) return (1.0 + dt / t1) * std::exp(-dt / t1);
    return (t1 * std::exp(-dt / t1) - t2 * std::exp(-dt / t2)) / (t1 - t2);
}

TimeSteps time_steps(std::span<const double> t) {
    TimeSteps steps;
    for (std::size_t i = 1; i < t.size(); ++i) steps.levels.push_back(t[i] - t[i - 1]);
    std::sort(steps.levels.begin(), steps.levels.end());
    steps.levels.erase(std::unique(steps.levels.begin(), steps.levels.end()), steps.levels.end());
    steps.level_of.reserve(t.size() > 0 ? t.size() - 1 : 0);
    for (std::size_t i = 1; i < t.size(); ++i) {
        const auto at = std::lower_bound(steps.levels.begin(), steps.levels.end(), t[i] - t[i - 1]);
        steps.level_of.push_back(static_cast<std::uint32_t>(at - steps.levels.begin()));
    }
    return steps;
}

KalmanSums kalman_unit_sums(std::span<const double> t, std::span<const double> x, std::span<const double> y,
                            const ProcessTimescales& tau) {
    assert(t.size() == x.size() && t.size() == y.size());
    return kalman_unit_sums(time_steps(t), x, y, tau);
}

KalmanSums kalman_unit_sums(const TimeSteps& steps, std::span<const double> x, std::span<const double> y,
                            const ProcessTimescales& tau) {
    assert(x.size() == y.size() && steps.level_of.size() + 1 >= x.size());
    KalmanSums sums;
    const std::size_t n = x.size();
    sums.n = n;
    std::vector<Propagator> propagators;
    propagators.reserve(steps.levels.size());
    for (const double dt : steps.levels) propagators.push_back(propagator(tau, dt));
    // Forecast means of the state for the three columns (x, y, mean) and the forecast covariance.
    double fx1 = 0.0, fx2 = 0.0, fy1 = 0.0, fy2 = 0.0, fu1 = 0.0, fu2 = 0.0;
    const Propagator first = propagator(tau, std::numeric_limits<double>::infinity());
    double p11 = first.s11, p12 = first.s12, p22 = first.s22;
    for (std::size_t i = 0; i < n; ++i) {
        const double s = p11;  // innovation variance: the forecast variance of position
        if (!(s > 0.0)) {
            sums.singular = true;
            return sums;
        }
        const double zx = x[i] - fx1, zy = y[i] - fy1, zu = 1.0 - fu1;
        // Terms in double, sums in extended precision: the sums of n terms keep their last digits.
        const double inv = 1.0 / s;
        const double ux = zu * inv, xx = zx * inv;
        sums.w += static_cast<long double>(ux * zu);
        sums.d_x += static_cast<long double>(ux * zx);
        sums.d_y += static_cast<long double>(ux * zy);
        sums.q_xx += static_cast<long double>(xx * zx);
        sums.q_yy += static_cast<long double>(zy * inv * zy);
        sums.q_xy += static_cast<long double>(xx * zy);
        sums.sum_log_variance += static_cast<long double>(std::log(s));
        if (i + 1 == n) break;
        const Propagator& step = propagators[steps.level_of[i]];
        if (tau.k <= 1) {
            // Position is known after the update; the forecast is the decayed observation.
            fx1 = step.g11 * x[i];
            fy1 = step.g11 * y[i];
            fu1 = step.g11 * 1.0;
            p11 = step.s11;
            continue;
        }
        // Update: the gain is (1, p12 / p11); position becomes exact, velocity keeps the conditional variance
        // (Joseph form, as the reference filter writes it).
        const double gain2 = p12 / s;
        const double cx2 = fx2 + gain2 * zx, cy2 = fy2 + gain2 * zy, cu2 = fu2 + gain2 * zu;
        const double c22 = gain2 * gain2 * p11 - 2.0 * gain2 * p12 + p22;
        // Forecast: G (x_i, c2) and G diag(0, c22) G^T + S.
        fx1 = step.g11 * x[i] + step.g12 * cx2;
        fx2 = step.g21 * x[i] + step.g22 * cx2;
        fy1 = step.g11 * y[i] + step.g12 * cy2;
        fy2 = step.g21 * y[i] + step.g22 * cy2;
        fu1 = step.g11 * 1.0 + step.g12 * cu2;
        fu2 = step.g21 * 1.0 + step.g22 * cu2;
        p11 = step.g12 * step.g12 * c22 + step.s11;
        p12 = step.g12 * step.g22 * c22 + step.s12;
        p22 = step.g22 * step.g22 * c22 + step.s22;
    }
    return sums;
}

}  // namespace zavel::estimators
