// The AKDE bandwidth from a fitted movement model, and ctmm's published AKDE of Cilla.
#include "zavel/estimators/akde.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zavel::estimators
