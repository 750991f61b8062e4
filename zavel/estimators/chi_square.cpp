// ctmm's chi-square interval (R/stats.R chisq.ci, CI.lower, CI.upper, norm.ci), quantiles from Boost.Math.
#include "zavel/estimators/chi_square.h"

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/normal.hpp>

#include <cmath>
#include <limits>

namespace zavel::estimators {

double chi_square_quantile(double dof, double p) {
    return boost::math::quantile(boost::math::chi_squared_distribution<double>(dof), p);
}

Interval normal_interval(double estimate, double variance, double confidence) {
    // Two-sided: confidence 0.95 asks for the 0.975 quantile, z about 1.96.
    const double z = boost::math::quantile(boost::math::normal_distribution<double>(), (1.0 + confidence) / 2.0);
    const double half = z * std::sqrt(variance);
    return {estimate - half, estimate, estimate + half};
}

Interval chi_square_interval(double estimate, double dof, double confidence) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The order of ctmm's cases: DOF = Inf, DOF = 0 (NaN counts as 0), estimate 0, estimate Inf.
    if (std::isnan(dof)) dof = 0.0;
    if (dof == inf) return {estimate, estimate, estimate};
    // Tested before the zero estimate, so estimate 0 with dof 0 still gets an infinite high. This
    // and the infinite case must return before the quantile calls, since Boost rejects such a dof.
    if (dof <= 0.0) return {0.0, estimate, inf};
    if (estimate == 0.0) return {0.0, 0.0, 0.0};
    if (estimate == inf) return {inf, inf, inf};
    const double alpha = 1.0 - confidence;
    // Estimate 100, dof 10, confidence 0.95: quantiles 3.247 and 20.48 give 32.5 to 204.8; the
    // normal high, about 187.7, is smaller and changes nothing.
    Interval out{estimate * chi_square_quantile(dof, alpha / 2.0) / dof, estimate,
                 estimate * chi_square_quantile(dof, 1.0 - alpha / 2.0) / dof};
    const double normal_high = normal_interval(estimate, 2.0 * estimate * estimate / dof, confidence).high;
    // At estimate 1, dof 0.01, the chi-square high is about 0.71, below the estimate itself; the
    // normal bound lifts it to about 28.7. NaN needs its own test because it compares false.
    if (std::isnan(out.high) || out.high < normal_high) out.high = normal_high;
    return out;
}

}  // namespace zavel::estimators
