// The AKDE bandwidth from a fitted movement model, and ctmm's published AKDE of Cilla.
#include "zavel/estimators/akde.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "kruger_fixes.h"
#include "zavel/estimators/movement_model.h"

namespace zavel::estimators {
namespace {

KdeModel model_of(const MovementFit& fit) {
    const MovementParameters& m = fit.parameters;
    const double c = std::cos(m.angle), s = std::sin(m.angle);
    return {m.mean_x,
            m.mean_y,
            {m.sigma_major * c * c + m.sigma_minor * s * s, m.sigma_major * s * s + m.sigma_minor * c * c,
             (m.sigma_major - m.sigma_minor) * s * c},
            fit.dof_area};
}

// ctmm 1.2.0 reference pages (akde, summary of the UD): Cilla's AKDE with the OUF anisotropic pHREML fit,
// uniform weights: 95 % area 223.4711 / 376.2253 / 568.1175 km^2, DOF 18.13595, bandwidth DOF 29.25018.
// Tolerance 1e-4 relative (the DOF is the model's DOF.area, here 18.135993 with ctmm 1.3.1's fit).
TEST(Akde, CillaMatchesCtmm) {
    const testing::KrugerAnimal cilla = testing::kruger_animal("Cilla");
    const MovementTrack track{cilla.t, cilla.fixes.x, cilla.fixes.y};
    const MovementFit fit = fit_movement_model(track, {MovementModelKind::Ouf, false}, FitMethod::Phreml);
    ASSERT_TRUE(fit.fitted) << fit.failure;
    const TrackFixes fixes = movement_fixes(track);
    const auto bandwidth = akde_bandwidth(fixes.t_s, {2, fit.parameters.tau_position, fit.parameters.tau_velocity});
    ASSERT_TRUE(bandwidth.has_value());
    EXPECT_NEAR(bandwidth->dof_bandwidth, 29.25018, 29.25018 * 1e-4);
    const auto estimate = estimate_kde({fixes.x_m, fixes.y_m}, {}, model_of(fit), *bandwidth, KdeOptions{});
    ASSERT_TRUE(estimate.has_value());
    const Interval a = kde_area(*estimate, 0.95, 0.95);
    EXPECT_NEAR(a.low / 1e6, 223.4711, 223.4711 * 1e-4);
    EXPECT_NEAR(a.estimate / 1e6, 376.2253, 376.2253 * 1e-4);
    EXPECT_NEAR(a.high / 1e6, 568.1175, 568.1175 * 1e-4);
    EXPECT_NEAR(estimate->dof_area, 18.13595, 18.13595 * 1e-4);
}

// Independent fixes (an IID model) give the IID bandwidth and its bias 1 - 1/n + h^2; autocorrelation can only
// widen the kernel, and a time scale far beyond the track's span widens it towards sqrt(2).
TEST(Akde, BandwidthBetweenIidAndOneFix) {
    std::vector<double> t;
    for (int i = 0; i < 500; ++i) t.push_back(1.0e9 + 3600.0 * i + (i % 3 == 0 ? 600.0 : 0.0));
    const auto iid = akde_bandwidth(t, {0, 0.0, 0.0});
    ASSERT_TRUE(iid.has_value());
    const KdeBandwidth expected = iid_bandwidth(500);
    EXPECT_NEAR(iid->h, expected.h, 1e-12);
    EXPECT_NEAR(iid->bias, expected.bias, 1e-12);
    double last_h = iid->h;
    for (const double tau : {3600.0, 86400.0, 864000.0, 1.0e9}) {
        SCOPED_TRACE(tau);
        const auto b = akde_bandwidth(t, {1, tau, 0.0});
        ASSERT_TRUE(b.has_value());
        EXPECT_GT(b->h, last_h);
        EXPECT_LE(b->h, std::sqrt(2.0));
        EXPECT_LT(b->dof_bandwidth, iid->dof_bandwidth);
        last_h = b->h;
    }
    EXPECT_GT(last_h, 1.3);
    EXPECT_FALSE(akde_bandwidth(std::vector<double>{5.0}, {1, 10.0, 0.0}).has_value());
}

// One interval of a second among three-hourly fixes over two years would ask for a grid of 63 million
// one-second steps: the grid is coarsened to at most akde_max_lags steps and the bandwidth stays that of the
// track without the extra fix within a percent.
TEST(Akde, ShortIntervalInALongTrackKeepsTheGridBounded) {
    std::vector<double> t;
    for (int i = 0; i < 5840; ++i) t.push_back(1.1e9 + 10800.0 * i);
    const ProcessTimescales tau{2, 5.0 * 86400.0, 3600.0};
    const auto regular = akde_bandwidth(t, tau);
    t.insert(t.begin() + 1000, t[999] + 1.0);
    const auto with_short = akde_bandwidth(t, tau);
    ASSERT_TRUE(regular && with_short);
    EXPECT_NEAR(with_short->h, regular->h, 1e-2 * regular->h);
    EXPECT_NEAR(with_short->bias, regular->bias, 1e-2 * regular->bias);
}

// Times of a track: hourly from an epoch that lies on the hourly grid (so that ctmm's grid of the fast weights holds
// every fix in one cell and the fast and exact solvers see one matrix), with extra fixes after fix `at`.
std::vector<double> hourly(int n, int at = -1, int extra = 0, double extra_step_s = 60.0) {
    std::vector<double> t;
    for (int i = 0; i < n; ++i) {
        t.push_back(3600.0 * 277778.0 + 3600.0 * i);
        if (i == at)
            for (int b = 1; b <= extra; ++b) t.push_back(t.back() + extra_step_s);
    }
    return t;
}

void expect_on_the_simplex(const std::vector<double>& w, std::size_t n) {
    ASSERT_EQ(w.size(), n);
    double sum = 0.0;
    for (const double v : w) {
        EXPECT_GE(v, 0.0);
        sum += v;
    }
    EXPECT_NEAR(sum, 1.0, 1e-12);
}

// Regular sampling: the optimal weights are uniform away from the ends of the track (constant to 1e-7 over its
// middle 60 %, 20 time scales from the ends); within a few time scales of either end the fixes carry more (the MISE's optimum: an end fix has
// neighbours on one side only). The bandwidth and bias stay those of uniform weights within 1e-3 (OU of 6 h over
// 600 hourly fixes; the ends' share moves them by 6e-5 and 5e-5). An IID model keeps uniform weights, as in ctmm.
TEST(AkdeWeights, RegularSamplingWeighsTheMiddleUniformly) {
    const std::vector<double> t = hourly(600);
    const ProcessTimescales tau{1, 6.0 * 3600.0, 0.0};
    const auto uniform = akde_bandwidth(t, tau);
    for (const AkdeWeights solver : {AkdeWeights::fast, AkdeWeights::exact}) {
        SCOPED_TRACE(solver == AkdeWeights::fast ? "fast" : "exact");
        const auto weighted = akde_weighted_bandwidth(t, tau, solver);
        ASSERT_TRUE(uniform && weighted);
        expect_on_the_simplex(weighted->weights, t.size());
        const double middle = weighted->weights[300];
        for (std::size_t i = 120; i < 480; ++i) EXPECT_NEAR(weighted->weights[i], middle, 1e-7 * middle) << i;
        EXPECT_GT(weighted->weights.front(), 1.5 * middle);
        EXPECT_GT(weighted->weights.back(), 1.5 * middle);
        EXPECT_NEAR(weighted->bandwidth.h, uniform->h, 1e-3 * uniform->h);
        EXPECT_NEAR(weighted->bandwidth.bias, uniform->bias, 1e-3 * uniform->bias);
        EXPECT_NEAR(weighted->bandwidth.dof_bandwidth, uniform->dof_bandwidth, 1e-2 * uniform->dof_bandwidth);
    }
    const auto iid = akde_weighted_bandwidth(t, {0, 0.0, 0.0}, AkdeWeights::fast);
    const auto iid_uniform = akde_bandwidth(t, {0, 0.0, 0.0});
    ASSERT_TRUE(iid && iid_uniform);
    for (const double w : iid->weights) EXPECT_EQ(w, 1.0 / 600.0);
    EXPECT_EQ(iid->bandwidth.h, iid_uniform->h);
}

// A burst of 30 fixes a minute apart in the middle of 300 hourly fixes (OUF, 5 days and 1 hour): the burst's
// fixes are nearly one location, so each weighs less than a regular fix, and together at most what two do.
TEST(AkdeWeights, DenseBurstWeighsItsFixesLess) {
    const std::vector<double> t = hourly(300, 150, 30);
    const ProcessTimescales tau{2, 5.0 * 86400.0, 3600.0};
    for (const AkdeWeights solver : {AkdeWeights::fast, AkdeWeights::exact}) {
        SCOPED_TRACE(solver == AkdeWeights::fast ? "fast" : "exact");
        const auto weighted = akde_weighted_bandwidth(t, tau, solver);
        ASSERT_TRUE(weighted);
        expect_on_the_simplex(weighted->weights, t.size());
        std::vector<double> regular;
        for (std::size_t i = 20; i < 140; ++i) regular.push_back(weighted->weights[i]);
        std::sort(regular.begin(), regular.end());
        const double typical = regular[regular.size() / 2];
        double burst = 0.0;
        for (std::size_t i = 151; i <= 180; ++i) {
            EXPECT_LT(weighted->weights[i], typical) << i;
            burst += weighted->weights[i];
        }
        EXPECT_LT(burst + weighted->weights[150], 2.0 * typical);
        // Against the uniform weights' 31 / n for that hour, the bandwidth narrows.
        const auto uniform = akde_bandwidth(t, tau);
        ASSERT_TRUE(uniform);
        EXPECT_LT(weighted->bandwidth.h, uniform->h);
    }
}

// The fast solver (ctmm's lag grid) and the exact one (every pair of times) on a small irregular track of 160
// fixes with gaps, jitter and a burst (OUF, 2 days and 40 minutes): their weights differ by the grid's smearing of
// each fix over two cells. Agreement: h within 1e-3 and the bias within 1e-2 relative, each weight within 0.5 / n
// of the other's. On the grid's own times (every fix in one cell) they agree to the solver's tolerance.
TEST(AkdeWeights, FastAndExactAgree) {
    std::vector<double> t;
    double at = 1.1e9;
    for (int i = 0; i < 160; ++i) {
        at += (i % 37 == 36 ? 6.0 : 1.0) * 3600.0 + ((i * 7919) % 13 - 6) * 120.0;
        if (i >= 80 && i < 90) at -= 3000.0;  // a burst of ten-minute fixes
        t.push_back(at);
    }
    const ProcessTimescales tau{2, 2.0 * 86400.0, 2400.0};
    const auto fast = akde_weighted_bandwidth(t, tau, AkdeWeights::fast);
    const auto exact = akde_weighted_bandwidth(t, tau, AkdeWeights::exact);
    ASSERT_TRUE(fast && exact);
    expect_on_the_simplex(fast->weights, t.size());
    expect_on_the_simplex(exact->weights, t.size());
    EXPECT_NEAR(fast->bandwidth.h, exact->bandwidth.h, 1e-3 * exact->bandwidth.h);
    EXPECT_NEAR(fast->bandwidth.bias, exact->bandwidth.bias, 1e-2 * exact->bandwidth.bias);
    for (std::size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(fast->weights[i], exact->weights[i], 0.5 / 160.0) << i;

    const std::vector<double> grid_times = hourly(200, 100, 5, 600.0);
    const auto fast_grid = akde_weighted_bandwidth(grid_times, tau, AkdeWeights::fast);
    const auto exact_grid = akde_weighted_bandwidth(grid_times, tau, AkdeWeights::exact);
    ASSERT_TRUE(fast_grid && exact_grid);
    EXPECT_NEAR(fast_grid->bandwidth.h, exact_grid->bandwidth.h, 1e-8);
    EXPECT_NEAR(fast_grid->bandwidth.bias, exact_grid->bandwidth.bias, 1e-8);
    for (std::size_t i = 0; i < grid_times.size(); ++i)
        EXPECT_NEAR(fast_grid->weights[i], exact_grid->weights[i], 1e-8) << i;
}

// The weights at one H are the minimum of w' G w on the simplex: no small move along the simplex (mass from one
// fix to another) lowers it, checked against the exact matrix formed here from the model's autocorrelation.
TEST(AkdeWeights, WeightsAreTheMinimumOnTheSimplex) {
    const std::vector<double> t = hourly(120, 60, 12, 240.0);
    const ProcessTimescales tau{2, 86400.0, 3600.0};
    const double big_h = 0.3;
    const std::vector<double> w = akde_optimal_weights(t, tau, big_h, AkdeWeights::exact);
    expect_on_the_simplex(w, t.size());
    const std::size_t n = t.size();
    const auto form = [&](const std::vector<double>& v) {
        double s = 0.0;
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j)
                s += v[i] * v[j] / (2.0 * (1.0 - process_autocorrelation(tau, t[i] - t[j]) + big_h));
        return s;
    };
    const double best = form(w);
    for (std::size_t from = 0; from < n; from += 7)
        for (std::size_t to = 3; to < n; to += 11) {
            if (from == to || w[from] == 0.0) continue;
            std::vector<double> moved = w;
            const double step = std::min(w[from], 1e-4);
            moved[from] -= step;
            moved[to] += step;
            EXPECT_GE(form(moved), best - 1e-15) << from << " to " << to;
        }
}

}  // namespace
}  // namespace zavel::estimators
