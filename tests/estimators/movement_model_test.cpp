// Movement models: the Kalman likelihood against the direct normal one, ctmm's published Cilla fit, the IID
// limit, a simulated track, and the tracks that cannot be fitted.
#include "zavel/estimators/movement_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "kruger_fixes.h"
#include "zavel/estimators/gaussian_range.h"

namespace zavel::estimators {
namespace {

constexpr double day = 86400.0;
constexpr double minute = 60.0;

void expect_relative(double value, double expected, double tolerance) {
    EXPECT_NEAR(value, expected, std::fabs(expected) * tolerance) << "expected " << expected;
}

void expect_interval(const Interval& got, double low, double estimate, double high, double unit, double tolerance) {
    expect_relative(got.low / unit, low, tolerance);
    expect_relative(got.estimate / unit, estimate, tolerance);
    expect_relative(got.high / unit, high, tolerance);
}

// The log-likelihood of n fixes from the multivariate normal written out: V = C (x) Sigma with
// C_ij = acf(t_i - t_j) (Cholesky factor L), the mean by generalised least squares, and for REML minus half the
// log determinant of the mean's information 1'C^-1 1 Sigma^-1 (ctmm's convention: without its 2 pi).
double direct_loglike(const std::vector<double>& t, const std::vector<double>& x, const std::vector<double>& y,
                      const ProcessTimescales& tau, double sxx, double syy, double sxy, bool reml) {
    const std::size_t n = t.size();
    std::vector<double> l(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j <= i; ++j) {
            double v = process_autocorrelation(tau, t[i] - t[j]);
            for (std::size_t k = 0; k < j; ++k) v -= l[i * n + k] * l[j * n + k];
            l[i * n + j] = i == j ? std::sqrt(v) : v / l[j * n + j];
        }
    // L^-1 applied to the mean column and the coordinates.
    const auto solve = [&](const std::vector<double>& b) {
        std::vector<double> z(n);
        for (std::size_t i = 0; i < n; ++i) {
            double v = b[i];
            for (std::size_t k = 0; k < i; ++k) v -= l[i * n + k] * z[k];
            z[i] = v / l[i * n + i];
        }
        return z;
    };
    const std::vector<double> u = solve(std::vector<double>(n, 1.0)), zx = solve(x), zy = solve(y);
    double w = 0.0, dx = 0.0, dy = 0.0, log_det_c = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        w += u[i] * u[i];
        dx += u[i] * zx[i];
        dy += u[i] * zy[i];
        log_det_c += 2.0 * std::log(l[i * n + i]);
    }
    const double mx = dx / w, my = dy / w;
    double qxx = 0.0, qyy = 0.0, qxy = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double rx = zx[i] - mx * u[i], ry = zy[i] - my * u[i];
        qxx += rx * rx;
        qyy += ry * ry;
        qxy += rx * ry;
    }
    const double det_s = sxx * syy - sxy * sxy;
    const double quad = (syy * qxx - 2.0 * sxy * qxy + sxx * qyy) / det_s;
    const double count = static_cast<double>(n);
    double ll =
        -count * std::log(2.0 * std::numbers::pi) - 0.5 * (2.0 * log_det_c + count * std::log(det_s)) - 0.5 * quad;
    if (reml) ll += -std::log(w) + 0.5 * std::log(det_s);
    return ll;
}

struct ThreeFixCase {
    MovementModelKind kind;
    bool isotropic;
    double tau_position, tau_velocity;
    bool reml;
};
constexpr ThreeFixCase three_fix_cases[] = {
    {MovementModelKind::Ou, false, 5000.0, 0.0, false},    {MovementModelKind::Ou, true, 900.0, 0.0, true},
    {MovementModelKind::Ouf, false, 8000.0, 700.0, false},  // exponential propagator on the long step
    {MovementModelKind::Ouf, false, 8000.0, 7000.0, true},  // hyperbolic form (nu dt small)
    {MovementModelKind::Ouf, true, 3000.0, 3000.0, false},  // critically damped
    {MovementModelKind::Iid, false, 0.0, 0.0, true},
};

// The filter's likelihood of a track against the direct normal one, for every case.
void expect_direct_likelihood(const std::vector<double>& t, const std::vector<double>& x, const std::vector<double>& y,
                              const std::vector<double>& ts, const std::vector<double>& xs,
                              const std::vector<double>& ys) {
    for (const ThreeFixCase& c : three_fix_cases) {
        SCOPED_TRACE(movement_model_name({c.kind, c.isotropic}) + (c.reml ? " REML" : " ML"));
        MovementParameters m;
        m.sigma_major = 9.0e4;
        m.sigma_minor = c.isotropic ? m.sigma_major : 2.5e4;
        m.angle = c.isotropic ? 0.0 : 0.4;
        m.tau_position = c.tau_position;
        m.tau_velocity = c.tau_velocity;
        const double co = std::cos(m.angle), si = std::sin(m.angle);
        const double sxx = m.sigma_major * co * co + m.sigma_minor * si * si;
        const double syy = m.sigma_major * si * si + m.sigma_minor * co * co;
        const double sxy = (m.sigma_major - m.sigma_minor) * si * co;
        const int k = c.kind == MovementModelKind::Iid ? 0 : c.kind == MovementModelKind::Ou ? 1 : 2;
        const ProcessTimescales tau{k, c.tau_position, c.tau_velocity};
        const double expected = direct_loglike(t, x, y, tau, sxx, syy, sxy, c.reml);
        const double got = movement_log_likelihood({ts, xs, ys}, {c.kind, c.isotropic}, m, c.reml);
        EXPECT_NEAR(got, expected, 1e-9 * std::fabs(expected));
    }
}

// Irregular times (steps of 600 s and 3100 s) in shuffled order: the fit sorts them.
TEST(KalmanLikelihood, ThreeFixesEqualTheDirectNormalLikelihood) {
    const std::vector<double> t{1000.0, 1600.0, 4700.0}, x{120.0, 310.0, -45.0}, y{-80.0, 40.0, 260.0};
    const std::vector<double> ts{4700.0, 1000.0, 1600.0}, xs{-45.0, 120.0, 310.0}, ys{260.0, -80.0, 40.0};
    expect_direct_likelihood(t, x, y, ts, xs, ys);
}

// Forty fixes at intervals from a second to half a day, through every propagator form.
TEST(KalmanLikelihood, FortyIrregularFixesEqualTheDirectNormalLikelihood) {
    std::mt19937_64 random(40);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> t{0.0}, x, y;
    for (int i = 1; i < 40; ++i) {
        const double gap = i % 7 == 0 ? 43200.0 : i % 5 == 0 ? 60.0 : i % 3 == 0 ? 600.0 : 3600.0 * unit(random) + 1.0;
        t.push_back(t.back() + gap);
    }
    for (std::size_t i = 0; i < t.size(); ++i) {
        x.push_back(400.0 * std::sin(t[i] / 20000.0) + 50.0 * unit(random));
        y.push_back(250.0 * std::cos(t[i] / 33000.0) - 40.0 * unit(random));
    }
    expect_direct_likelihood(t, x, y, t, x, y);
}

// ctmm 1.3.1, ctmm.select on the Kruger buffalo Cilla (package data `buffalo`, its own projection), pHREML;
// summary() of the OUF anisotropic fit. Tolerance 1e-5 relative (ctmm's builds differ by up to 1e-6; ours
// agrees to about 2e-7).
TEST(MovementModel, CillaOufAnisotropicMatchesCtmm) {
    const testing::KrugerAnimal cilla = testing::kruger_animal("Cilla");
    ASSERT_EQ(cilla.t.size(), 3527u);
    const MovementTrack track{cilla.t, cilla.fixes.x, cilla.fixes.y};
    const MovementFit fit = fit_movement_model(track, {MovementModelKind::Ouf, false}, FitMethod::Phreml);
    ASSERT_TRUE(fit.fitted) << fit.failure;
    EXPECT_EQ(fit.method, FitMethod::Phreml);
    EXPECT_TRUE(fit.preml_corrected);
    EXPECT_EQ(fit.fixes, 3527u);
    EXPECT_LT(fit.convergence, movement_fit_tolerance);
    constexpr double tol = 1e-5;
    expect_interval(fit.tau_position, 4.438956, 7.505366, 12.690038, day, tol);
    expect_interval(fit.tau_velocity, 39.607116, 42.069009, 44.683929, minute, tol);
    expect_interval(fit.speed, 13.820458, 14.055146, 14.289780, 1000.0 / day, tol);
    expect_interval(fit.diffusion, 5.284545, 5.647059, 6.021428, 1e6 / day, tol);
    expect_interval(movement_gaussian_area(fit, 0.95), 239.647387, 403.458773, 609.241116, 1e6, tol);
    expect_relative(fit.dof_area, 18.13597, tol);
    // The area at another level only scales: -2 ln(1 - p) pi sqrt(det Sigma).
    const Interval a50 = movement_gaussian_area(fit, 0.5);
    expect_relative(a50.estimate, 403.458773e6 * std::log(2.0) / std::log(20.0), tol);
}

// Automatic selection on Cilla keeps OUF anisotropic, as ctmm.select does, and the IID fits are the worst.
TEST(MovementModel, CillaSelectionKeepsOufAnisotropic) {
    const testing::KrugerAnimal cilla = testing::kruger_animal("Cilla");
    const std::vector<MovementModelSpec> all = all_movement_models();
    const MovementSelection s = select_movement_model({cilla.t, cilla.fixes.x, cilla.fixes.y}, all, FitMethod::Phreml);
    ASSERT_EQ(s.fits.size(), 6u);
    ASSERT_GE(s.selected, 0);
    EXPECT_EQ(movement_model_name(s.fits[static_cast<std::size_t>(s.selected)].form), "OUF anisotropic");
    for (const MovementFit& f : s.fits) {
        SCOPED_TRACE(movement_model_name(f.form));
        ASSERT_TRUE(f.fitted) << f.failure;
        if (f.form.kind != MovementModelKind::Iid) {
            EXPECT_LT(f.aicc, s.fits[2].aicc);
        }
    }
}

// The IID model is the Gaussian range: the same mean, covariance, area and interval at every level.
TEST(MovementModel, IidEqualsGaussianRange) {
    const testing::KrugerAnimal cilla = testing::kruger_animal("Cilla");
    const MovementFit fit =
        fit_movement_model({cilla.t, cilla.fixes.x, cilla.fixes.y}, {MovementModelKind::Iid, false}, FitMethod::Phreml);
    ASSERT_TRUE(fit.fitted);
    const auto range = fit_gaussian_range(cilla.fixes);
    ASSERT_TRUE(range.has_value());
    EXPECT_NEAR(fit.parameters.mean_x, range->mean_x, 1e-9);
    EXPECT_NEAR(fit.parameters.mean_y, range->mean_y, 1e-9);
    expect_relative(fit.parameters.sigma_major, range->axes.major, 1e-10);
    expect_relative(fit.parameters.sigma_minor, range->axes.minor, 1e-10);
    EXPECT_NEAR(fit.parameters.angle, range->axes.angle, 1e-10);
    expect_relative(fit.dof_area, range->dof_area, 1e-9);
    for (const double level : {0.5, 0.95}) {
        SCOPED_TRACE(level);
        const Interval a = movement_gaussian_area(fit, level), b = gaussian_area(*range, level, 0.95);
        expect_relative(a.low, b.low, 1e-9);
        expect_relative(a.estimate, b.estimate, 1e-9);
        expect_relative(a.high, b.high, 1e-9);
    }
}

// A seeded OUF track drawn from its exact normal distribution (Cholesky of the fixes' covariance), at
// irregular times with one repeated time: the repeat is left out, and the fitted time scales' intervals hold
// the true ones.
TEST(MovementModel, SimulatedOufTimescalesFallInTheirIntervals) {
    const double tau_p = 1.0 * day, tau_v = 1800.0;
    const double major = 4.0e6, minor = 1.0e6, angle = 0.6;
    const ProcessTimescales tau{2, tau_p, tau_v};
    std::mt19937_64 random(24);
    std::uniform_real_distribution<double> jitter(0.5, 1.5);
    std::normal_distribution<double> normal;
    const std::size_t n = 700;
    std::vector<double> t(n);
    t[0] = 0.0;
    for (std::size_t i = 1; i < n; ++i) t[i] = t[i - 1] + 3600.0 * jitter(random);
    // Lower Cholesky factor of C_ij = acf(t_i - t_j).
    std::vector<double> l(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j <= i; ++j) {
            double s = process_autocorrelation(tau, t[i] - t[j]) + (i == j ? 1e-12 : 0.0);
            for (std::size_t k = 0; k < j; ++k) s -= l[i * n + k] * l[j * n + k];
            l[i * n + j] = i == j ? std::sqrt(s) : s / l[j * n + j];
        }
    std::vector<double> u(n), v(n), x(n), y(n);
    for (std::size_t i = 0; i < n; ++i) {
        u[i] = normal(random);
        v[i] = normal(random);
    }
    const double co = std::cos(angle), si = std::sin(angle);
    for (std::size_t i = 0; i < n; ++i) {
        double a = 0.0, b = 0.0;
        for (std::size_t k = 0; k <= i; ++k) {
            a += l[i * n + k] * u[k];
            b += l[i * n + k] * v[k];
        }
        a *= std::sqrt(major);
        b *= std::sqrt(minor);
        x[i] = 5000.0 + co * a - si * b;
        y[i] = -2000.0 + si * a + co * b;
    }
    // A second fix at the time of fix 100, elsewhere.
    t.push_back(t[100]);
    x.push_back(x[100] + 500.0);
    y.push_back(y[100] - 300.0);
    const MovementFit fit = fit_movement_model({t, x, y}, {MovementModelKind::Ouf, false}, FitMethod::Phreml);
    ASSERT_TRUE(fit.fitted) << fit.failure;
    EXPECT_EQ(fit.fixes, n);
    EXPECT_EQ(fit.dropped_repeated, 1u);
    EXPECT_LT(fit.tau_position.low, tau_p);
    EXPECT_GT(fit.tau_position.high, tau_p);
    EXPECT_LT(fit.tau_velocity.low, tau_v);
    EXPECT_GT(fit.tau_velocity.high, tau_v);
    EXPECT_LT(fit.tau_velocity.high, fit.tau_position.low);
    // The selection prefers the generating model's family.
    const std::vector<MovementModelSpec> all = all_movement_models();
    const MovementSelection s = select_movement_model({t, x, y}, all, FitMethod::Phreml);
    ASSERT_GE(s.selected, 0);
    EXPECT_EQ(s.fits[static_cast<std::size_t>(s.selected)].form.kind, MovementModelKind::Ouf);
}

// Independent fixes: the models with memory find no time scale worth keeping and the selection keeps an IID
// model; a time scale that runs to the optimiser's bound is reported as a failure of that model.
TEST(MovementModel, WhiteNoiseSelectsIid) {
    std::mt19937_64 random(7);
    std::normal_distribution<double> normal;
    std::vector<double> t, x, y;
    for (int i = 0; i < 400; ++i) {
        t.push_back(3600.0 * i);
        x.push_back(300.0 * normal(random));
        y.push_back(150.0 * normal(random));
    }
    const std::vector<MovementModelSpec> all = all_movement_models();
    const MovementSelection s = select_movement_model({t, x, y}, all, FitMethod::Phreml);
    ASSERT_GE(s.selected, 0);
    EXPECT_EQ(s.fits[static_cast<std::size_t>(s.selected)].form.kind, MovementModelKind::Iid);
    for (const MovementFit& f : s.fits) {
        SCOPED_TRACE(movement_model_name(f.form));
        if (f.fitted) {
            EXPECT_GE(f.aicc, s.fits[static_cast<std::size_t>(s.selected)].aicc);
        } else {
            EXPECT_NE(f.failure.find("runs to its bound"), std::string::npos) << f.failure;
        }
    }
}

// The three methods agree closely on a long track and order their variances as their corrections say.
TEST(MovementModel, MethodsAgreeOnCilla) {
    const testing::KrugerAnimal cilla = testing::kruger_animal("Cilla");
    const MovementTrack track{cilla.t, cilla.fixes.x, cilla.fixes.y};
    const MovementFit ml = fit_movement_model(track, {MovementModelKind::Ou, false}, FitMethod::Ml);
    const MovementFit reml = fit_movement_model(track, {MovementModelKind::Ou, false}, FitMethod::Reml);
    ASSERT_TRUE(ml.fitted && reml.fitted);
    EXPECT_EQ(ml.method, FitMethod::Ml);
    // REML's time scale of the range is longer (its variance larger), within their intervals of each other.
    EXPECT_GT(reml.parameters.tau_position, ml.parameters.tau_position);
    EXPECT_LT(reml.parameters.tau_position, ml.tau_position.high);
    EXPECT_GT(reml.parameters.sigma_major, ml.parameters.sigma_major);
}

struct ShortCase {
    std::size_t fixes;
    MovementModelKind kind;
    bool isotropic;
    bool fitted;
};
// ctmm's AICc needs 2n > 2 nu + 2 (nu the model's parameters besides the mean): OUF anisotropic needs 7 fixes.
constexpr ShortCase short_cases[] = {
    {6, MovementModelKind::Ouf, false, false}, {7, MovementModelKind::Ouf, false, true},
    {2, MovementModelKind::Iid, true, false},  {3, MovementModelKind::Iid, true, true},
    {0, MovementModelKind::Ou, true, false},
};

TEST(MovementModel, TooFewFixesSayWhy) {
    for (const ShortCase& c : short_cases) {
        SCOPED_TRACE(std::to_string(c.fixes) + " " + movement_model_name({c.kind, c.isotropic}));
        std::vector<double> t, x, y;
        for (std::size_t i = 0; i < c.fixes; ++i) {
            t.push_back(3600.0 * static_cast<double>(i) + (i % 2 ? 700.0 : 0.0));
            x.push_back(100.0 * std::sin(static_cast<double>(i)) + 10.0 * static_cast<double>(i));
            y.push_back(80.0 * std::cos(1.7 * static_cast<double>(i)));
        }
        const MovementFit fit = fit_movement_model({t, x, y}, {c.kind, c.isotropic}, FitMethod::Phreml);
        EXPECT_EQ(fit.fitted, c.fitted) << fit.failure;
        if (!c.fitted) {
            EXPECT_NE(fit.failure.find("too few timed fixes"), std::string::npos) << fit.failure;
        }
    }
}

// Fixes on a line have no elliptical range (its likelihood would be unbounded), fixes at one place no range at all;
// on a line an isotropic model is still fitted.
TEST(MovementModel, DegenerateTracksSayWhy) {
    std::vector<double> t, x, y, same;
    for (int i = 0; i < 60; ++i) {
        t.push_back(3600.0 * i);
        x.push_back(40.0 * std::sin(0.3 * i) + 3.0 * i);
        y.push_back(2.0 * x.back());
        same.push_back(5.0);
    }
    const MovementFit line = fit_movement_model({t, x, y}, {MovementModelKind::Ou, false}, FitMethod::Phreml);
    EXPECT_FALSE(line.fitted);
    EXPECT_EQ(line.failure, "the fixes lie on a line: no anisotropic range");
    EXPECT_TRUE(fit_movement_model({t, x, y}, {MovementModelKind::Iid, true}, FitMethod::Phreml).fitted);
    const MovementFit place = fit_movement_model({t, same, same}, {MovementModelKind::Ou, true}, FitMethod::Phreml);
    EXPECT_FALSE(place.fitted);
    EXPECT_EQ(place.failure, "the fixes lie at one place");
}

// Fixes without times take no part: with none timed nothing is fitted, and the count of untimed ones is kept.
TEST(MovementModel, UntimedFixesAreLeftOut) {
    const std::vector<double> t{0.0, std::nan(""), 7200.0, 10800.0, 14400.0, 18000.0, 21600.0, 25200.0, 28800.0};
    const std::vector<double> x{0.0, 5.0, 40.0, 10.0, -30.0, 25.0, 60.0, -10.0, 15.0};
    const std::vector<double> y{0.0, 9.0, -20.0, 35.0, 10.0, -15.0, 5.0, 30.0, -25.0};
    const MovementFit fit = fit_movement_model({t, x, y}, {MovementModelKind::Iid, false}, FitMethod::Phreml);
    ASSERT_TRUE(fit.fitted) << fit.failure;
    EXPECT_EQ(fit.fixes, 8u);
    EXPECT_EQ(fit.dropped_untimed, 1u);
    const MovementFit none = fit_movement_model({{}, x, y}, {MovementModelKind::Ou, false}, FitMethod::Phreml);
    EXPECT_FALSE(none.fitted);
    EXPECT_EQ(none.dropped_untimed, x.size());
}

}  // namespace
}  // namespace zavel::estimators
