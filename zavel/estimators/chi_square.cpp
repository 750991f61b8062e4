// Chi-square and normal quantiles through Boost.Math: the only file that includes it.
#include "zavel/estimators/chi_square.h"

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/normal.hpp>
#include <cmath>
#include <limits>

namespace zavel::estimators {

double chi_square_quantile(double probability, double dof) {
    return boost::math::quantile(boost::math::chi_squared_distribution<double>(dof), probability);
}

double normal_quantile(double probability) {
    return boost::math::quantile(boost::math::normal_distribution<double>(0.0, 1.0), probability);
}

EstimateInterval chi_square_interval(double estimate, double variance, double level, double dof) {
    const double alpha = 1.0 - level;
    const bool have_variance = !(variance < 0.0);
    if (dof < 0.0) dof = 2.0 * estimate * estimate / variance;
    if (std::isnan(dof)) dof = 0.0;
    const double inf = std::numeric_limits<double>::infinity();
    if (std::isinf(dof)) return {estimate, estimate, estimate};
    if (dof == 0.0) return {0.0, estimate, inf};
    if (estimate == 0.0) return {0.0, 0.0, 0.0};
    if (std::isinf(estimate)) return {inf, inf, inf};
    EstimateInterval ci{estimate * chi_square_quantile(alpha / 2.0, dof) / dof, estimate,
                        estimate * chi_square_quantile(1.0 - alpha / 2.0, dof) / dof};
    // Normal backup for the upper tail, which the chi-square quantile understates for dof << 1.
    const double var = have_variance ? variance : 2.0 * estimate * estimate / dof;
    const double upper = estimate + normal_quantile(1.0 - alpha / 2.0) * std::sqrt(var);
    if (std::isnan(ci.high) || ci.high < upper) ci.high = upper;
    return ci;
}

}  // namespace zavel::estimators
