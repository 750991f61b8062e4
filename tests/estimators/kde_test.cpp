// ctmm's kernel density estimate: the MISE bandwidth, the area's degrees of freedom, the bias correction.
#include "zavel/estimators/kde.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "zavel/estimators/gaussian_range.h"
#include "zavel/estimators/kde_raster.h"

namespace zavel::estimators {
namespace {

// n fixes from the normal distribution with standard deviations sx, sy and correlation rho, seeded.
FixesMetres gaussian_sample(std::size_t n, double sx, double sy, double rho, unsigned seed) {
    std::mt19937_64 random(seed);
    std::normal_distribution<double> normal;
    FixesMetres f;
    for (std::size_t k = 0; k < n; ++k) {
        const double u = normal(random), v = normal(random);
        f.x.push_back(1000.0 + sx * u);
        f.y.push_back(-500.0 + sy * (rho * u + std::sqrt(1.0 - rho * rho) * v));
    }
    return f;
}

// The MISE's slope in H = h^2 vanishes where 1/H^2 + (n - 1)/(1 + H)^2 = 4n/(2 + H)^2; at H = 1/3 that is
// 9 + 27 = 36 for n = 49. So 49 fixes have h = 1/sqrt(3) exactly, and then DOF.H = (9/4 - 9/64) / (9/49 - 9/64) = 49.
// At n = 1 the root is H = 2, the upper end, h = sqrt(2).
TEST(KdeBandwidth, MiseOptimumInClosedForm) {
    EXPECT_NEAR(mise_bandwidth(49, 1.0 / 49.0), 1.0 / std::sqrt(3.0), 1e-14);
    EXPECT_NEAR(bandwidth_dof(1.0 / std::sqrt(3.0)), 49.0, 1e-10);
    EXPECT_NEAR(mise_bandwidth(1, 1.0), std::sqrt(2.0), 1e-12);
    // Large n: the optimum approaches Silverman's n^(-1/6) from above, never below half of it.
    for (const std::uint64_t n : {100u, 3527u, 100000u}) {
        SCOPED_TRACE(n);
        const double h = mise_bandwidth(n, 1.0 / static_cast<double>(n));
        EXPECT_GT(h, std::pow(static_cast<double>(n), -1.0 / 6.0) / 2.0);
        EXPECT_LT(h, 1.5 * std::pow(static_cast<double>(n), -1.0 / 6.0));
    }
}

// A Gaussian sample of 49 fixes: H = Sigma / 3 from the sample's own covariance, bias 1 - 1/49 + 1/3, and the
// area's degrees of freedom those of the Gaussian reference, n - 1 = 48, in the interval's chi-square.
TEST(Kde, GaussianSampleOfFortyNineFixes) {
    const FixesMetres fixes = gaussian_sample(49, 300.0, 150.0, 0.4, 7);
    const std::optional<GaussianRange> range = fit_gaussian_range(fixes);
    ASSERT_TRUE(range);
    const KdeBandwidth bandwidth = iid_bandwidth(49);
    EXPECT_NEAR(bandwidth.h, 1.0 / std::sqrt(3.0), 1e-14);
    EXPECT_NEAR(bandwidth.bias, 1.0 - 1.0 / 49.0 + 1.0 / 3.0, 1e-14);
    EXPECT_NEAR(bandwidth.dof_bandwidth, 49.0, 1e-9);
    const std::optional<KdeEstimate> kde = estimate_kde(fixes, {}, kde_model(*range), bandwidth, {});
    ASSERT_TRUE(kde);
    EXPECT_NEAR(kde->bandwidth.xx, range->sigma.xx / 3.0, 1e-9 * range->sigma.xx);
    EXPECT_NEAR(kde->bandwidth.xy, range->sigma.xy / 3.0, 1e-9 * range->sigma.xx);
    EXPECT_EQ(kde->dof_area, 48.0);
    const Interval area = kde_area(*kde, 0.95, 0.95);
    const Interval expected = chi_square_interval(area.estimate, 96.0, 0.95);
    EXPECT_DOUBLE_EQ(area.low, expected.low);
    EXPECT_DOUBLE_EQ(area.high, expected.high);
    // Cells of a tenth of the bandwidth's standard deviation along each axis, at most.
    EXPECT_LE(kde->raster.dx, std::sqrt(kde->bandwidth.xx) / 10.0 * (1.0 + 1e-12));
    EXPECT_LE(kde->raster.dy, std::sqrt(kde->bandwidth.yy) / 10.0 * (1.0 + 1e-12));
}

// Many fixes of a normal distribution: the corrected kernel estimate's areas come close to the true Gaussian
// areas (the correction removes the kernel's widening, 1 + h^2 in variance); without it they are larger.
TEST(Kde, CorrectedAreasOfALargeGaussianSampleMatchTheGaussian) {
    const double sx = 400.0, sy = 200.0, rho = -0.3;
    const FixesMetres fixes = gaussian_sample(3000, sx, sy, rho, 11);
    const std::optional<GaussianRange> range = fit_gaussian_range(fixes);
    ASSERT_TRUE(range);
    const KdeBandwidth bandwidth = iid_bandwidth(fixes.size());
    const std::optional<KdeEstimate> kde = estimate_kde(fixes, {}, kde_model(*range), bandwidth, {});
    KdeOptions raw;
    raw.debias = false;
    const std::optional<KdeEstimate> biased = estimate_kde(fixes, {}, kde_model(*range), bandwidth, raw);
    ASSERT_TRUE(kde && biased);
    // The kernels' mass on the grid: all but the truncation's error goal.
    double mass = 0.0;
    for (const double m : biased->raster.pmf) mass += m;
    EXPECT_NEAR(mass, 1.0, 2e-3);
    const double true_det = sx * sx * sy * sy * (1.0 - rho * rho);
    for (const double level : {0.5, 0.95}) {
        SCOPED_TRACE(level);
        const double truth = -2.0 * std::log(1.0 - level) * std::numbers::pi * std::sqrt(true_det);
        // 3000 fixes: the area's standard error is about 1/sqrt(3000) = 2 %; the kernel adds a little more.
        EXPECT_NEAR(kde_area(*kde, level, 0.95).estimate / truth, 1.0, 0.06);
        EXPECT_GT(kde_area(*biased, level, 0.95).estimate, kde_area(*kde, level, 0.95).estimate * 1.05);
    }
}

// The cells' sums are formed in one order whatever the threads; an elongated kernel (Simpson's rule) too.
TEST(Kde, SameBitsForAnyThreadCount) {
    const FixesMetres fixes = gaussian_sample(400, 900.0, 120.0, 0.2, 5);
    const std::optional<GaussianRange> range = fit_gaussian_range(fixes);
    ASSERT_TRUE(range);
    KdeOptions one, four;
    one.threads = 1;
    four.threads = 4;
    const KdeBandwidth bandwidth = iid_bandwidth(fixes.size());
    const std::optional<KdeEstimate> a = estimate_kde(fixes, {}, kde_model(*range), bandwidth, one);
    const std::optional<KdeEstimate> b = estimate_kde(fixes, {}, kde_model(*range), bandwidth, four);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->raster.pmf == b->raster.pmf);
    EXPECT_EQ(kde_area(*a, 0.95, 0.95).estimate, kde_area(*b, 0.95, 0.95).estimate);
}

// Weights are normalised: doubling every weight changes nothing.
TEST(Kde, WeightsAreNormalised) {
    const FixesMetres fixes = gaussian_sample(60, 200.0, 200.0, 0.0, 9);
    const std::optional<GaussianRange> range = fit_gaussian_range(fixes);
    ASSERT_TRUE(range);
    const KdeBandwidth bandwidth = iid_bandwidth(fixes.size());
    const std::vector<double> twos(60, 2.0);
    const std::optional<KdeEstimate> uniform = estimate_kde(fixes, {}, kde_model(*range), bandwidth, {});
    const std::optional<KdeEstimate> doubled = estimate_kde(fixes, twos, kde_model(*range), bandwidth, {});
    ASSERT_TRUE(uniform && doubled);
    EXPECT_NEAR(kde_area(*uniform, 0.9, 0.95).estimate, kde_area(*doubled, 0.9, 0.95).estimate,
                1e-9 * kde_area(*uniform, 0.9, 0.95).estimate);
}

// The cells' masses against the kernel integrated on its own: one fix, its kernel H = h^2 Sigma, and 20 x 20 (80 x
// 80) midpoints a cell of the normal density, over the cells within 3 standard deviations (inside the truncation
// at 3.7). An elongated Sigma makes ctmm's rule take Simpson's integration, within 1e-4 of the peak cell; a round
// one the midpoint rule, whose error at the peak is about (dx^2 + dy^2) / 24 in units of H, 1e-3 with ten cells per
// standard deviation (ctmm accepts it: z^3 / 12 = 2.4e-4 is below its 0.001); a correlation of 0.9995 makes the
// kernel 3.4 m across a diagonal of cells of 15 m, integrated exactly from the distribution function: within
// 2e-4 of the peak cell, where Boole's rule is 8e-4 off.
TEST(Kde, CellMassesAreTheKernelsIntegrals) {
    struct Case {
        Covariance2 sigma;
        double tolerance;
        int fine;
        std::size_t cells;
    };
    const Case cases[] = {{{900.0 * 900.0, 120.0 * 120.0, 0.2 * 900.0 * 120.0}, 1e-4, 20, 1000},
                          {{300.0 * 300.0, 280.0 * 280.0, 0.0}, 1.5e-3, 20, 1000},
                          {{300.0 * 300.0, 300.0 * 300.0, 0.9995 * 300.0 * 300.0}, 2e-4, 80, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sigma.xx / c.sigma.yy);
        const FixesMetres fixes{{1000.0}, {-500.0}};
        const KdeModel model{1000.0, -500.0, c.sigma, 100.0};
        KdeOptions raw;
        raw.debias = false;
        const std::optional<KdeEstimate> kde = estimate_kde(fixes, {}, model, {0.5, 1.0, 0.0}, raw);
        ASSERT_TRUE(kde);
        const KdeRaster& r = kde->raster;
        const Covariance2& h = kde->bandwidth;
        const double det = h.det();
        const auto form = [&](double x, double y) {
            const double dx = x - 1000.0, dy = y + 500.0;
            return (h.yy * dx * dx - 2.0 * h.xy * dx * dy + h.xx * dy * dy) / det;
        };
        double peak = 0.0;
        for (const double m : r.pmf) peak = std::max(peak, m);
        double worst = 0.0;
        std::size_t compared = 0;
        for (std::uint32_t i = 0; i < r.nx; ++i) {
            for (std::uint32_t j = 0; j < r.ny; ++j) {
                if (form(r.origin_x + i * r.dx, r.origin_y + j * r.dy) > 9.0) continue;
                double fine = 0.0;
                const double n = c.fine;
                for (int a = 0; a < c.fine; ++a)
                    for (int b = 0; b < c.fine; ++b)
                        fine += std::exp(-0.5 * form(r.origin_x + (i + (a + 0.5) / n - 0.5) * r.dx,
                                                     r.origin_y + (j + (b + 0.5) / n - 0.5) * r.dy));
                fine *= r.dx * r.dy / (n * n) / (2.0 * std::numbers::pi * std::sqrt(det));
                worst = std::max(worst, std::abs(fine - r.pmf[r.index(i, j)]));
                ++compared;
            }
        }
        EXPECT_GT(compared, c.cells);
        EXPECT_LT(worst, c.tolerance * peak) << worst / peak;
        // All but the truncation's loss on the grid.
        double mass = 0.0;
        for (const double m : r.pmf) mass += m;
        EXPECT_NEAR(mass, 1.0, 2e-3);
    }
}

// A flat distribution over 100 cells of 1 m^2: level 0.5 takes 50 cells; corrected for a variance twice too
// large, the mass sits in 50 cells and level 0.5 takes 25.
TEST(KdeRaster, AreaInterpolatesAndTheCorrectionScalesIt) {
    KdeRaster r;
    r.dx = r.dy = 1.0;
    r.nx = r.ny = 10;
    r.pmf.assign(100, 0.01);
    fill_cdf(r);
    EXPECT_NEAR(raster_area(r, 0.5), 50.0, 1e-9);
    EXPECT_NEAR(raster_area(r, 0.505), 50.5, 1e-9);
    EXPECT_EQ(raster_area(r, 0.001), 0.0);
    debias_area(r, 2.0);
    EXPECT_NEAR(raster_area(r, 0.5), 25.0, 1e-9);
    double mass = 0.0;
    for (const double m : r.pmf) mass += m;
    EXPECT_NEAR(mass, 1.0, 1e-12);
}

// Kernels that are lines: Sigma's determinant a hair above 0 that rounds to below 0 in H = h^2 Sigma (the kernel's
// normalisation was NaN there and every cell's mass with it; the area came out 0), and fixes nearly on a line. Each
// is refused, never estimated.
TEST(Kde, DegenerateKernelsAreRefused) {
    const KdeBandwidth bandwidth = iid_bandwidth(40);
    struct DegenerateCase {
        const char* what;
        Covariance2 sigma;
    };
    const DegenerateCase cases[] = {
        {"H rounds to a negative determinant", {557657.22601724428, 924897.32101884286, 718175.23933239898}},
        {"axes 1e-12 apart", {1e6, 1e6, 1e6 * (1.0 - 1e-12)}},
        {"singular", {4.0, 9.0, 6.0}},
        {"not finite", {std::numeric_limits<double>::quiet_NaN(), 1.0, 0.0}},
    };
    for (const DegenerateCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> x, y;
        const double slope = std::sqrt(c.sigma.yy / c.sigma.xx);
        for (int i = 0; i < 40; ++i) {
            x.push_back(5e5 + 100.0 * (i - 20));
            y.push_back(7e6 + slope * 100.0 * (i - 20));
        }
        const KdeModel model{5e5, 7e6, c.sigma, 10.0};
        EXPECT_TRUE(kde_kernel_degenerate(model, bandwidth));
        EXPECT_FALSE(estimate_kde({x, y}, {}, model, bandwidth, {}).has_value());
    }
    // A thin but sound kernel (axes 1e-6 apart) is estimated.
    const FixesMetres fixes = gaussian_sample(49, 300.0, 0.3, 0.4, 7);
    const std::optional<GaussianRange> range = fit_gaussian_range(fixes);
    ASSERT_TRUE(range);
    EXPECT_FALSE(kde_kernel_degenerate(kde_model(*range), iid_bandwidth(49)));
    const std::optional<KdeEstimate> kde = estimate_kde(fixes, {}, kde_model(*range), iid_bandwidth(49), {});
    ASSERT_TRUE(kde);
    EXPECT_GT(kde_area(*kde, 0.95, 0.95).estimate, 0.0);
    // A bias that is no factor is refused too.
    EXPECT_TRUE(kde_kernel_degenerate(kde_model(*range), {0.5, std::numeric_limits<double>::infinity(), 10.0}));
}

// Masses that are not numbers: the order of the cells stays a strict weak order, the cumulative masses and the
// areas say NaN (not 0, not a crash) and the outline is empty; the correction leaves them NaN.
TEST(KdeRaster, MassesThatAreNotNumbersGiveNoArea) {
    for (const bool correct : {false, true}) {
        SCOPED_TRACE(correct ? "corrected" : "as summed");
        KdeRaster r;
        r.dx = r.dy = 1.0;
        r.nx = r.ny = 40;
        r.pmf.resize(r.cell_count());
        for (std::size_t k = 0; k < r.pmf.size(); ++k)
            r.pmf[k] = k % 3 == 0 ? std::numeric_limits<double>::quiet_NaN()
                                  : 1.0 / static_cast<double>(1 + (k * 7919) % 1601) / 600.0;
        if (correct)
            debias_area(r, 1.3);
        else
            fill_cdf(r);
        for (const double level : {0.05, 0.5, 0.95}) EXPECT_TRUE(std::isnan(raster_area(r, level)));
        EXPECT_TRUE(raster_outline(r, 0.5).polygons.empty());
    }
    KdeRaster flat;
    flat.dx = flat.dy = 1.0;
    flat.nx = flat.ny = 10;
    flat.pmf.assign(100, 0.01);
    debias_area(flat, std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(std::isnan(raster_area(flat, 0.5)));
}

}  // namespace
}  // namespace zavel::estimators
