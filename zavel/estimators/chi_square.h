// Chi-square confidence intervals of a positive estimate, by ctmm's rules (the only module that includes Boost.Math).
#pragma once

namespace zavel::estimators {

// An estimate with its interval; low and high equal the estimate when the interval has no width.
struct Interval {
    double low = 0.0;
    double estimate = 0.0;
    double high = 0.0;
};

// The interval of an estimate whose sampling distribution is estimate * chi^2_dof / dof (ctmm's chisq.ci with
// DOF given): low and high are estimate * q / dof at the quantiles (1 - confidence) / 2 and (1 + confidence) / 2
// of chi^2_dof, the high bound raised to the normal interval's, estimate + z sqrt(2 estimate^2 / dof), where that
// is larger (the chi-square upper tail is too short when dof << 1). dof infinite: no width; dof 0 or not a
// number: [0, inf]; estimate 0: all 0. confidence in (0, 1).
Interval chi_square_interval(double estimate, double dof, double confidence);

// The normal interval estimate -+ z sqrt(variance), z the (1 + confidence) / 2 quantile of the standard normal.
Interval normal_interval(double estimate, double variance, double confidence);

// The p quantile of the chi-square distribution with dof degrees of freedom (dof > 0, p in (0, 1)).
double chi_square_quantile(double dof, double p);

}  // namespace zavel::estimators
