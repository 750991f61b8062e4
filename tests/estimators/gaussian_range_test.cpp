// The Gaussian range and ctmm's chi-square interval.
#include "zavel/estimators/gaussian_range.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/estimators/kruger_fixes.h"
#include "zavel/estimators/chi_square.h"

namespace zavel::estimators {
namespace {

// Relative closeness.
void expect_relative(double actual, double expected, double tolerance) {
    EXPECT_NEAR(actual, expected, std::abs(expected) * tolerance) << "expected " << expected;
}

// Cilla, the IID fit of ctmm 1.3.1 (ctmm.fit with pHREML on the buffalo data in their own projection, its guess and
// summary): 95 % area 356.9248 / 369.0051 / 381.2837 km^2, DOF 3526, mean (41242.5, -89.949) m, covariance
// 29518888, 13085098, 1390014 m^2. ctmm prints 7 figures; its versions differ by about 1e-6 relative.
TEST(GaussianRange, CillaGivesCtmmsFigures) {
    const testing::KrugerAnimal cilla = testing::kruger_animal("Cilla");
    ASSERT_EQ(cilla.fixes.size(), 3527u);
    const std::optional<GaussianRange> range = fit_gaussian_range(cilla.fixes);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->dof_area, 3526.0);
    expect_relative(range->mean_x, 41242.5, 1e-6);
    EXPECT_NEAR(range->mean_y, -89.949, 0.0005);  // printed to the metre's thousandth
    expect_relative(range->sigma.xx, 29518888, 1e-6);
    expect_relative(range->sigma.yy, 13085098, 1e-6);
    expect_relative(range->sigma.xy, 1390014, 1e-6);
    const Interval area = gaussian_area(*range, 0.95, 0.95);
    expect_relative(area.low / 1e6, 356.9248, 1e-6);
    expect_relative(area.estimate / 1e6, 369.0051, 1e-6);
    expect_relative(area.high / 1e6, 381.2837, 1e-6);
}

// A level other than 95 %: the area scales with -ln(1 - p), the interval's factors stay.
TEST(GaussianRange, LevelsScaleTheAreaAndKeepTheFactors) {
    const FixesMetres fixes{{0, 4, 1, 7, 3, 9, 2}, {1, 0, 5, 2, 8, 4, 6}};
    const std::optional<GaussianRange> range = fit_gaussian_range(fixes);
    ASSERT_TRUE(range);
    const Interval at95 = gaussian_area(*range, 0.95, 0.95);
    for (const double level : {0.5, 0.75, 0.99}) {
        SCOPED_TRACE(level);
        const Interval at = gaussian_area(*range, level, 0.95);
        const double expected = -2.0 * std::log(1.0 - level) * std::numbers::pi * std::sqrt(range->sigma.det());
        expect_relative(at.estimate, expected, 1e-14);
        expect_relative(at.low / at.estimate, at95.low / at95.estimate, 1e-14);
        expect_relative(at.high / at.estimate, at95.high / at95.estimate, 1e-14);
    }
}

TEST(GaussianRange, SampleCovarianceAndAxes) {
    // Four fixes at (+-2, 0), (0, +-1): mean 0, covariance diag(8/3, 2/3), major axis along x.
    const std::optional<GaussianRange> r = fit_gaussian_range({{2, -2, 0, 0}, {0, 0, 1, -1}});
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(r->sigma.xx, 8.0 / 3.0);
    EXPECT_DOUBLE_EQ(r->sigma.yy, 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(r->sigma.xy, 0.0);
    EXPECT_DOUBLE_EQ(r->axes.major, 8.0 / 3.0);
    EXPECT_DOUBLE_EQ(r->axes.minor, 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(r->axes.angle, 0.0);
    EXPECT_EQ(r->dof_area, 3.0);
    // Turned by 45 degrees: the major axis at pi/4.
    const Ellipse2 turned = eigen_ellipse({2.0, 2.0, 1.0});
    EXPECT_DOUBLE_EQ(turned.major, 3.0);
    EXPECT_DOUBLE_EQ(turned.minor, 1.0);
    EXPECT_DOUBLE_EQ(turned.angle, std::numbers::pi / 4.0);
}

TEST(GaussianRange, NoFitForTooFewOrCollinearFixes) {
    EXPECT_FALSE(fit_gaussian_range({{0, 1}, {0, 1}}));
    EXPECT_FALSE(fit_gaussian_range({{0, 1, 2, 3}, {0, 2, 4, 6}}));
    EXPECT_FALSE(fit_gaussian_range({{5, 5, 5}, {1, 1, 1}}));
}

// chi^2 with 2 degrees of freedom is the exponential of mean 2: its p quantile is -2 ln(1 - p). So the 95 %
// interval of an estimate 10 with 2 degrees of freedom is 10 (-2 ln 0.975) / 2 = 0.253178 to 10 (-2 ln 0.025) / 2
// = 36.888794; the normal bound 10 + 1.959964 * 10 = 29.6 lies below the chi-square one. With 1 degree of freedom
// the lower factor is qchisq(0.025, 1) = qnorm(0.5125)^2 and the upper qchisq(0.975, 1) = qnorm(0.9875)^2 =
// 5.023886, above the normal 1 + 1.959964 sqrt(2); at 0.01 degrees of freedom the normal bound
// 1 + 1.959964 sqrt(200) = 28.718 is the larger and replaces the chi-square one.
TEST(ChiSquareInterval, HandComputedCases) {
    const Interval two = chi_square_interval(10.0, 2.0, 0.95);
    EXPECT_NEAR(two.low, -10.0 * std::log(0.975), 1e-12);
    EXPECT_DOUBLE_EQ(two.estimate, 10.0);
    EXPECT_NEAR(two.high, -10.0 * std::log(0.025), 1e-12);
    const double z = 1.959963984540054;
    const Interval one = chi_square_interval(1.0, 1.0, 0.95);
    const double z_low = 0.03133798202142092;  // qnorm(0.5125)
    const double z_high = 2.241402727604947;   // qnorm(0.9875)
    EXPECT_NEAR(one.low, z_low * z_low, 1e-12);
    EXPECT_NEAR(one.high, z_high * z_high, 1e-12);
    const Interval tiny = chi_square_interval(1.0, 0.01, 0.95);
    EXPECT_NEAR(tiny.high, 1.0 + z * std::sqrt(200.0), 1e-9);
    EXPECT_NEAR(chi_square_quantile(2.0, 0.5), 2.0 * std::log(2.0), 1e-14);
}

TEST(ChiSquareInterval, EdgeCasesAsCtmm) {
    const double inf = std::numeric_limits<double>::infinity();
    const Interval no_dof = chi_square_interval(5.0, 0.0, 0.95);
    EXPECT_EQ(no_dof.low, 0.0);
    EXPECT_EQ(no_dof.high, inf);
    const Interval exact = chi_square_interval(5.0, inf, 0.95);
    EXPECT_EQ(exact.low, 5.0);
    EXPECT_EQ(exact.high, 5.0);
    const Interval zero = chi_square_interval(0.0, 4.0, 0.95);
    EXPECT_EQ(zero.high, 0.0);
    EXPECT_EQ(chi_square_interval(5.0, std::nan(""), 0.95).high, inf);
}

}  // namespace
}  // namespace zavel::estimators
