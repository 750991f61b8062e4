// Quantiles of the chi-square and normal distributions, and ctmm's chi-square interval of a positive estimate.
#pragma once

namespace zavel::estimators {

// Quantile of the chi-square distribution with dof degrees of freedom (dof > 0, 0 < probability < 1).
double chi_square_quantile(double probability, double dof);

// Quantile of the standard normal distribution.
double normal_quantile(double probability);

// A low / estimate / high triple.
struct EstimateInterval {
    double low = 0.0;
    double estimate = 0.0;
    double high = 0.0;
};

// ctmm's chisq.ci: the estimate scaled by chi-square quantiles over dof = 2 estimate^2 / variance (pass
// variance < 0 to give dof instead), the upper bound never below the normal one; dof 0 gives (0, e, inf).
EstimateInterval chi_square_interval(double estimate, double variance, double level, double dof = -1.0);

}  // namespace zavel::estimators
