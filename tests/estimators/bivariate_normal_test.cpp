// The bivariate normal distribution function against closed forms and a fine quadrature.
#include "zavel/estimators/bivariate_normal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zavel::estimators {
namespace {

double phi(double z) { return 0.5 * std::erfc(-z / std::numbers::sqrt2); }

// At the origin P = 1/4 + asin(rho) / (2 pi); without correlation the product of the margins; with a large
// argument the other margin. Every branch of the method (|rho| below 0.3, 0.75, 0.925, above, negative).
TEST(BivariateNormal, ClosedForms) {
    for (const double rho : {-0.99, -0.95, -0.8, -0.5, -0.1, 0.0, 0.2, 0.6, 0.9, 0.93, 0.999}) {
        SCOPED_TRACE(rho);
        EXPECT_NEAR(bivariate_normal_cdf(0.0, 0.0, rho), 0.25 + std::asin(rho) / (2.0 * std::numbers::pi), 1e-14);
        EXPECT_NEAR(bivariate_normal_cdf(1.3, 40.0, rho), phi(1.3), 1e-14);
        EXPECT_NEAR(bivariate_normal_cdf(-40.0, 0.7, rho), 0.0, 1e-14);
    }
    for (const double x : {-2.0, -0.3, 0.5, 1.7})
        for (const double y : {-1.1, 0.0, 2.2}) EXPECT_NEAR(bivariate_normal_cdf(x, y, 0.0), phi(x) * phi(y), 1e-15);
}

// P(X < x, Y < y) as the integral over X < x of phi(t) P(Y < y | t), Y | t normal (rho t, 1 - rho^2), by the
// midpoint rule on 200,000 steps from -10: within 1e-9.
TEST(BivariateNormal, AgainstAFineQuadrature) {
    struct Case {
        double x, y, rho;
    };
    const Case cases[] = {{0.4, -0.7, 0.5},    {-1.2, 1.5, -0.6}, {1.0, 0.8, 0.95},
                          {-0.5, -0.2, -0.97}, {2.0, 2.5, 0.999}, {0.3, -0.3, 0.2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rho);
        const int steps = 200000;
        const double lo = -10.0, step = (c.x - lo) / steps;
        const double s = std::sqrt(1.0 - c.rho * c.rho);
        double sum = 0.0;
        for (int i = 0; i < steps; ++i) {
            const double t = lo + (i + 0.5) * step;
            sum += std::exp(-0.5 * t * t) / std::sqrt(2.0 * std::numbers::pi) * phi((c.y - c.rho * t) / s);
        }
        EXPECT_NEAR(bivariate_normal_cdf(c.x, c.y, c.rho), sum * step, 1e-9);
    }
}

}  // namespace
}  // namespace zavel::estimators
