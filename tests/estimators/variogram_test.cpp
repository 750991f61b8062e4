// The empirical semi-variogram: hand-computed lags, white noise flat at sigma^2, a random walk linear in the lag.
#include "zavel/estimators/variogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace zavel::estimators {
namespace {

// Four fixes a second apart along x at 0, 1, 3, 6: lag 1 has the steps 1, 2, 3, lag 2 the spans 3, 5, lag 3
// the span 6; the semi-variance is the mean of d^2 / 4 (half the square distance, averaged over two axes).
TEST(Variogram, HandComputedRegularTrack) {
    const std::optional<Variogram> v =
        empirical_variogram({{0, 1, 3, 6}, {5, 5, 5, 5}}, std::vector<double>{10, 11, 12, 13});
    ASSERT_TRUE(v);
    EXPECT_EQ(v->method, VariogramMethod::fft);
    EXPECT_EQ(v->dt_s, 1.0);
    ASSERT_EQ(v->lags.size(), 4u);
    struct Case {
        double lag, semivariance, pairs;
    };
    const Case cases[] = {{0, 0, 4}, {1, 14.0 / 12.0, 3}, {2, 34.0 / 8.0, 2}, {3, 9, 1}};
    for (std::size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_DOUBLE_EQ(v->lags[k].lag_s, cases[k].lag);
        EXPECT_NEAR(v->lags[k].semivariance_m2, cases[k].semivariance, 1e-9);  // FFT round-off
        EXPECT_EQ(v->lags[k].pairs, cases[k].pairs);
    }
    // Degrees of freedom: twice the smaller of the pairs and the span over the lag; 2 n at lag 0.
    EXPECT_EQ(v->lags[0].dof, 8.0);
    EXPECT_DOUBLE_EQ(v->lags[3].dof, 2.0);
}

// A missing fix (times 0, 1, 3, 4 on a grid of 1 s) leaves its pairs out; repeated times are merged first, and
// the fixes are put in time order.
TEST(Variogram, GapsRepeatsAndOrder) {
    const std::optional<Variogram> v =
        empirical_variogram({{4, 0, 1, 3, 5}, {0, 0, 0, 0, 0}}, std::vector<double>{3, 0, 1, 4, 4});
    ASSERT_TRUE(v);
    // Merged: t 0, 1, 3, 4 with x 0, 1, 4, 4 (the mean of 3 and 5 at t = 4).
    EXPECT_EQ(v->fixes, 4u);
    ASSERT_GE(v->lags.size(), 4u);
    EXPECT_EQ(v->lags[1].pairs, 2.0);  // (0, 1) and (3, 4)
    EXPECT_NEAR(v->lags[1].semivariance_m2, (1.0 + 0.0) / 4.0 / 2.0, 1e-9);
    EXPECT_EQ(v->lags[2].pairs, 1.0);  // (1, 3)
    EXPECT_NEAR(v->lags[2].semivariance_m2, 9.0 / 4.0, 1e-9);
    EXPECT_FALSE(empirical_variogram({{1, 2}, {1, 2}}, std::vector<double>{5, 5}));
}

// n fixes an hour apart (jitter: each time moved by up to that many seconds), from white noise of variance
// sigma2 per axis or from a random walk with that variance per step and axis.
struct Track {
    FixesMetres fixes;
    std::vector<double> t;
};
Track simulated(std::size_t n, double sigma2, bool walk, double jitter_s, unsigned seed) {
    std::mt19937_64 random(seed);
    std::normal_distribution<double> normal(0.0, std::sqrt(sigma2));
    std::uniform_real_distribution<double> shift(-jitter_s, jitter_s);
    Track track;
    double x = 0.0, y = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        if (walk) {
            x += normal(random);
            y += normal(random);
        } else {
            x = normal(random);
            y = normal(random);
        }
        track.fixes.x.push_back(500000.0 + x);
        track.fixes.y.push_back(7000000.0 + y);
        track.t.push_back(1.0e9 + 3600.0 * static_cast<double>(k) + (jitter_s > 0.0 ? shift(random) : 0.0));
    }
    return track;
}

// White noise: the semi-variance is sigma^2 at every lag > 0; a random walk: sigma^2 / 2 per step of lag (half
// the square step over two axes... E[(dx^2 + dy^2) / 4] = 2 k sigma^2 / 4). Regular times take the FFT, jittered
// ones the pairs binned to hours. 4000 fixes: each early lag holds thousands of pairs, so a white-noise lag is
// within a few per cent of sigma^2 and a walk's within about 10 % of its line.
TEST(Variogram, WhiteNoiseIsFlatAndARandomWalkLinear) {
    struct Case {
        bool walk;
        double jitter_s;
        VariogramMethod method;
    };
    const Case cases[] = {{false, 0.0, VariogramMethod::fft},
                          {false, 120.0, VariogramMethod::pairs},
                          {true, 0.0, VariogramMethod::fft},
                          {true, 120.0, VariogramMethod::pairs}};
    const double sigma2 = 2500.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.walk ? "walk" : "noise") + (c.jitter_s > 0 ? ", jittered" : ", regular"));
        const Track track = simulated(4000, sigma2, c.walk, c.jitter_s, c.walk ? 3u : 5u);
        const std::optional<Variogram> v = empirical_variogram(track.fixes, track.t);
        ASSERT_TRUE(v);
        EXPECT_EQ(v->method, c.method);
        EXPECT_NEAR(v->dt_s, 3600.0, c.jitter_s);
        EXPECT_EQ(v->lags[0].semivariance_m2, 0.0);
        for (std::size_t k = 1; k <= 20; ++k) {
            SCOPED_TRACE(k);
            ASSERT_LT(k, v->lags.size());
            const VariogramLag& lag = v->lags[k];
            EXPECT_NEAR(lag.lag_s, static_cast<double>(k) * v->dt_s, 1e-6);
            const double expected = c.walk ? sigma2 / 2.0 * static_cast<double>(k) : sigma2;
            EXPECT_NEAR(lag.semivariance_m2 / expected, 1.0, c.walk ? 0.12 : 0.05);
        }
    }
}

// The pair sums do not depend on the thread count.
TEST(Variogram, SameBitsForAnyThreadCount) {
    const Track track = simulated(1500, 100.0, true, 300.0, 9);
    const std::optional<Variogram> one = empirical_variogram(track.fixes, track.t, 1);
    const std::optional<Variogram> four = empirical_variogram(track.fixes, track.t, 4);
    ASSERT_TRUE(one && four);
    ASSERT_EQ(one->lags.size(), four->lags.size());
    for (std::size_t k = 0; k < one->lags.size(); ++k) {
        EXPECT_EQ(one->lags[k].semivariance_m2, four->lags[k].semivariance_m2);
        EXPECT_EQ(one->lags[k].dof, four->lags[k].dof);
    }
}

}  // namespace
}  // namespace zavel::estimators
