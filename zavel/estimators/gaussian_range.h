// The Gaussian (IID) home range of a set of fixes: the bivariate normal with the fixes' mean and covariance, its
// area at a level with ctmm's chi-square interval, and the ellipse that outlines it.
//
// The rules are ctmm's (version 1.3.1) for ctmm.fit of the IID model with its default method pHREML, which in the
// IID case is REML (R/fit.R: "IID limit pHREML/HREML -> REML"):
// - mean: the fixes' mean; covariance Sigma: the sample covariance with divisor n - 1 (the REML estimate).
// - the area at level p: -2 ln(1 - p) pi sqrt(det Sigma) (R/summary.ctmm.R summary.ctmm.single, "standard area
//   to home-range area", with area.covm = sqrt(det Sigma)).
// - its degrees of freedom: DOF.area = area^2 / VAR[area] with VAR from COV.covm's REML covariance of the
//   eigenvalues (2 lambda_i^2 / (n - 1) each, uncorrelated), which is exactly n - 1 (R/covm.R COV.covm,
//   R/summary.ctmm.R DOF.area).
// - the interval: chisq.ci with 2 DOF.area degrees of freedom at the confidence level (confint.ctmm), the same
//   factors for every level p since the level only scales the area.
// - sigma_major and sigma_minor are the eigenvalues of Sigma (ctmm's sigma@par "major" and "minor": variances,
//   m^2), each with the chi-square interval of n - 1 degrees of freedom (VAR = 2 lambda^2 / (n - 1)); angle is
//   the major axis's direction in radians, anticlockwise from the x axis, in (-pi/2, pi/2].
#pragma once

#include <cstdint>
#include <optional>

#include "zavel/estimators/chi_square.h"
#include "zavel/estimators/fixed_kernel.h"

namespace zavel::estimators {

// A symmetric 2 x 2 matrix (m^2).
struct Covariance2 {
    double xx = 0.0;
    double yy = 0.0;
    double xy = 0.0;
    double det() const { return xx * yy - xy * xy; }
};

// The eigen-decomposition of a covariance: major >= minor, angle of the major axis in (-pi/2, pi/2].
struct Ellipse2 {
    double major = 0.0;
    double minor = 0.0;
    double angle = 0.0;
};
Ellipse2 eigen_ellipse(const Covariance2& sigma);

// The fitted Gaussian range.
struct GaussianRange {
    std::uint64_t n = 0;
    double mean_x = 0.0;
    double mean_y = 0.0;
    Covariance2 sigma;  // divisor n - 1
    Ellipse2 axes;
    double dof_area = 0.0;  // n - 1
};

// Fewest fixes the fit takes (a covariance needs two; the interval one more).
inline constexpr std::uint32_t gaussian_min_fixes = 3;

// The fit, or none with fewer than gaussian_min_fixes fixes or a singular covariance (the fixes on a line or at
// one place). Sums run in file order, about the first fix, in double precision.
std::optional<GaussianRange> fit_gaussian_range(const FixesMetres& fixes);

// The area at level p in (0, 1) with ctmm's interval at the confidence level, m^2.
Interval gaussian_area(const GaussianRange& range, double level, double confidence);

// The radius factor of the level's ellipse, sqrt(-2 ln(1 - p)): the ellipse is mean + factor * sqrt(lambda) along
// each axis.
double gaussian_radius_factor(double level);

}  // namespace zavel::estimators
