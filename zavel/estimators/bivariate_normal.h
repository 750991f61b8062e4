// The bivariate normal distribution function, for the cells of a kernel narrower than the cells.
#pragma once

namespace zavel::estimators {

// P(X < x, Y < y) for standard normal X, Y with correlation rho in (-1, 1): Genz's method (Drezner and
// Wesolowsky's integral by Gauss-Legendre quadrature, with the asymptotic form for |rho| >= 0.925), accurate to
// about 1e-15, as R's pbivnorm computes it.
double bivariate_normal_cdf(double x, double y, double rho);

}  // namespace zavel::estimators
