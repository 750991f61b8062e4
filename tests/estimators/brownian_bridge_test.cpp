// The Brownian bridge: liker's published sig1 under the adehabitathr rules and the standard rules beside it,
// a two-fix bridge whose mean and spread are worked out from the formula, bursts, and the same bits whatever
// the threads or the pruning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/estimators/movement_track.h"
#include "zavel/estimators/brownian_bridge.h"
#include "zavel/estimators/fixed_kernel.h"

namespace zavel::estimators {
namespace {

using testing::read_plain_csv;
using testing::shared_data;
using testing::track_of;

Track boar() { return track_of(read_plain_csv(shared_data("puechcirc.csv")), "date", "burst", "CH930824"); }

// adehabitatHR 0.4.22, vignette section 5.1: liker(puechcirc[1], sig2 = 58, rangesig1 = c(1, 10)) prints
// "CH930824 : Sig1 = 6.2342 Sig2 = 58" (sig1 rounded to 4 decimals).
TEST(Liker, BoarReproducesThePublishedSig1AndTheStandardRulesDiffer) {
    const Track track = boar();
    ASSERT_EQ(track.size(), 64u);
    const LikerResult package = liker(track, 58, 1, 10, MovementRules::adehabitathr);
    ASSERT_TRUE(package.ok);
    EXPECT_EQ(std::round(package.sig1 * 10000.0) / 10000.0, 6.2342);
    EXPECT_EQ(package.scored, 62u);  // every interior fix
    EXPECT_FALSE(package.at_range_end);
    // The maximum lies on the grid of 1000 candidates.
    EXPECT_NEAR((package.sig1 - 1.0) / (9.0 / 999.0), std::round((package.sig1 - 1.0) / (9.0 / 999.0)), 1e-9);

    // Horne et al.'s alternate fixes and a proper optimum: another sig1, a maximum of its own likelihood.
    const LikerResult standard = liker(track, 58, 1, 10, MovementRules::standard);
    ASSERT_TRUE(standard.ok);
    EXPECT_EQ(standard.scored, 31u);
    EXPECT_GT(std::fabs(standard.sig1 - package.sig1), 0.01);
    const std::vector<std::size_t> scored = liker_scored_fixes(track, MovementRules::standard);
    const double at = liker_log_likelihood(track, scored, standard.sig1, 58);
    for (const double offset : {-1e-3, 1e-3, -1e-5, 1e-5})
        EXPECT_LE(liker_log_likelihood(track, scored, standard.sig1 + offset, 58), at) << offset;
    // Better than every candidate of the grid.
    for (const double value : standard.log_likelihood) EXPECT_LE(value, at + 1e-12);
}

TEST(Liker, ScoresOnlyFixesWithinABurst) {
    Track track = boar();
    // Split after fix 10: fixes 10 and 11 (0-based 9 and 10) lose a neighbour.
    track.burst.assign(track.size(), 0);
    for (std::size_t k = 10; k < track.size(); ++k) track.burst[k] = 1;
    EXPECT_EQ(liker_scored_fixes(track, MovementRules::adehabitathr).size(), 60u);
    const std::vector<std::size_t> alternate = liker_scored_fixes(track, MovementRules::standard);
    // Burst 0: fixes 1, 3, 5, 7 (9 has no right neighbour); burst 1 from fix 10: 11, 13, ..., 61.
    EXPECT_EQ(alternate.front(), 1u);
    EXPECT_EQ(alternate[4], 11u);
    EXPECT_EQ(alternate.size(), 4u + 26u);
}

struct Moments {
    double mass, mean_x, mean_y, var_x, var_y;
};
Moments moments_of(const std::vector<double>& density, const UdGrid& grid) {
    Moments m{};
    const double cell = grid.spacing_m * grid.spacing_m;
    for (std::uint32_t i = 0; i < grid.nodes_x; ++i)
        for (std::uint32_t j = 0; j < grid.nodes_y; ++j) {
            const double w = density[grid.index(i, j)] * cell;
            m.mass += w;
            m.mean_x += w * grid.node_x(i);
            m.mean_y += w * grid.node_y(j);
        }
    for (std::uint32_t i = 0; i < grid.nodes_x; ++i)
        for (std::uint32_t j = 0; j < grid.nodes_y; ++j) {
            const double w = density[grid.index(i, j)] * cell;
            m.var_x += w * (grid.node_x(i) - m.mean_x) * (grid.node_x(i) - m.mean_x);
            m.var_y += w * (grid.node_y(j) - m.mean_y) * (grid.node_y(j) - m.mean_y);
        }
    return m;
}

TEST(BrownianBridge, TwoFixesGiveTheMeanAndSpreadOfTheFormula) {
    // One step of L = 1000 m east in dt = 3600 s, sig1 = 1 m/s^0.5, sig2 = 50 m. The UD is a mixture over the
    // alphas with the trapezoid's weights w: mean L sum(w alpha); along the step sum(w (var + (mu - mean)^2)),
    // across it sum(w var), var(alpha) = dt alpha (1 - alpha) sig1^2 + (alpha^2 + (1 - alpha)^2) sig2^2.
    Track track;
    track.x = {0.0, 1000.0};
    track.y = {0.0, 0.0};
    track.t = {0.0, 3600.0};
    UdGrid grid;
    grid.origin_x = -1500;
    grid.origin_y = -1500;
    grid.spacing_m = 10;
    grid.nodes_x = 401;
    grid.nodes_y = 301;
    for (const MovementRules rules : {MovementRules::standard, MovementRules::adehabitathr}) {
        SCOPED_TRACE(static_cast<int>(rules));
        const std::vector<double> alphas = bridge_alphas(rules);
        EXPECT_EQ(alphas.size(), rules == MovementRules::standard ? 26u : 25u);
        std::vector<double> w(alphas.size(), 0.0);
        for (std::size_t a = 1; a < alphas.size(); ++a) {
            w[a - 1] += (alphas[a] - alphas[a - 1]) / 2;
            w[a] += (alphas[a] - alphas[a - 1]) / 2;
        }
        double mean = 0.0, var_across = 0.0;
        for (std::size_t a = 0; a < alphas.size(); ++a) {
            const double al = alphas[a];
            mean += w[a] * 1000.0 * al;
            var_across += w[a] * (3600.0 * al * (1 - al) + (al * al + (1 - al) * (1 - al)) * 2500.0);
        }
        double var_along = var_across;
        for (std::size_t a = 0; a < alphas.size(); ++a)
            var_along += w[a] * (1000.0 * alphas[a] - mean) * (1000.0 * alphas[a] - mean);

        const std::vector<double> density = brownian_bridge_density(track, grid, 1.0, 50.0, rules, 2);
        const Moments m = moments_of(density, grid);
        EXPECT_NEAR(m.mass, 1.0, 1e-12);
        EXPECT_NEAR(m.mean_x, mean, 1e-6);
        EXPECT_NEAR(m.mean_y, 0.0, 1e-9);
        EXPECT_NEAR(m.var_x, var_along, 1e-6 * var_along);
        EXPECT_NEAR(m.var_y, var_across, 1e-6 * var_across);
        if (rules == MovementRules::standard) {
            EXPECT_NEAR(mean, 500.0, 1e-9);
        }
    }
}

TEST(BrownianBridge, AnyThreadCountGivesTheSameBitsAndPruningDropsOnlyTheTails) {
    const Track track = boar();
    const FixesMetres fixes{track.x, track.y};
    const std::optional<UdGrid> grid = fixed_kernel_grid(std::span(&fixes, 1), 60, 0.5, FixedKernelRules::adehabitathr);
    ASSERT_TRUE(grid);
    for (const MovementRules rules : {MovementRules::standard, MovementRules::adehabitathr}) {
        const std::vector<double> one = brownian_bridge_density(track, *grid, 6.2342, 58, rules, 1);
        const std::vector<double> five = brownian_bridge_density(track, *grid, 6.2342, 58, rules, 5);
        EXPECT_EQ(one, five);
        const std::vector<double> brute = brownian_bridge_density(track, *grid, 6.2342, 58, rules, 3, false);
        ASSERT_EQ(brute.size(), one.size());
        // Each step drops only terms below e^-40 (4e-18) of its own peak.
        const double peak = *std::max_element(brute.begin(), brute.end());
        for (std::size_t k = 0; k < one.size(); ++k) ASSERT_NEAR(one[k], brute[k], 1e-15 * peak) << k;
    }
    // A step across two bursts is not bridged: splitting the track leaves the nodes near that step emptier.
    Track split = track;
    split.burst.assign(split.size(), 0);
    for (std::size_t k = 32; k < split.size(); ++k) split.burst[k] = 1;
    const std::vector<double> whole = brownian_bridge_density(track, *grid, 6.2342, 58, MovementRules::standard);
    const std::vector<double> parts = brownian_bridge_density(split, *grid, 6.2342, 58, MovementRules::standard);
    EXPECT_NE(whole, parts);
}

}  // namespace
}  // namespace zavel::estimators
