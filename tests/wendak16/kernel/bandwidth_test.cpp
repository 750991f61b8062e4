// Tests of the reference bandwidth, the pilot densities and the bandwidth factors.
#include "wendak16/kernel/bandwidth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "wendak16/kernel/heapsorts.h"
#include "wendak16/kernel/summary.h"

namespace wendak16::kernel {
namespace {

constexpr double two_over_pi = 0.6366197723675814;

TEST(KernelHeight, IsTwoOverTheSinglePi) {
    // The single-precision pi is widened, the division is done in double and the result is rounded
    // once. The exact comparison pins the height to the last bit, while the next check only asks
    // for agreement with the true 2/pi within 4 units in the last place.
    EXPECT_EQ(kernel_height(), static_cast<float>(2.0 / static_cast<double>(3.14159274f)));
    EXPECT_FLOAT_EQ(kernel_height(), static_cast<float>(two_over_pi));
}

TEST(ReferenceBandwidth, FollowsTheFormula) {
    Summary s;
    s.fix_count = 64;
    s.sd_x = 30.0f;
    s.sd_y = 40.0f;
    // sqrt((900 + 1600) / 2) * 1.77 / 64^(1/6) = 35.3553 * 1.77 / 2.
    EXPECT_FLOAT_EQ(reference_bandwidth(s), static_cast<float>(std::sqrt(1250.0) * 1.77 / 2.0));
}

TEST(ReferenceBandwidth, IsTheSampleBandwidthScaledByThePopulationFactor) {
    std::mt19937 random(3);
    std::normal_distribution<float> spread(0.0f, 100.0f);
    FixStore f;
    f.fix_count = 40;
    std::vector<double> x, y;
    for (int i = 1; i <= f.fix_count; ++i) {
        f.fix_x[i] = 600000.0f + spread(random);
        f.fix_y[i] = 5200000.0f + spread(random);
        // The reference works on the stored singles, the same values compute_summary reads. Near
        // 5200000 singles are half a unit apart, so unrounded draws would describe slightly
        // different fixes.
        x.push_back(static_cast<double>(f.fix_x[i]));
        y.push_back(static_cast<double>(f.fix_y[i]));
    }
    auto sample_var = [](const std::vector<double>& a) {
        double m = 0;
        for (double v : a) m += v;
        m /= static_cast<double>(a.size());
        double s = 0;
        for (double v : a) s += (v - m) * (v - m);
        return s / static_cast<double>(a.size() - 1);
    };
    const double n = f.fix_count;
    // The sample variances divide by n - 1, but the expected bandwidth rests on deviations that
    // divide by n. For 40 fixes the ratio is sqrt(39/40) = 0.9874, so confusing the two shifts h
    // by more than 1 percent, far outside the tolerance of 1e-5.
    const double sample_h =
        1.77 * std::sqrt((sample_var(x) + sample_var(y)) / 2.0) / std::pow(n, 1.0 / 6.0);
    const float h = reference_bandwidth(compute_summary(f));
    // Single-precision sums of scaled values: about 6 digits.
    EXPECT_NEAR(static_cast<double>(h) / (sample_h * std::sqrt((n - 1.0) / n)), 1.0, 1e-5);
}

// Builds a store ordered by x, with each y still beside its x. The vectors come in by value
// because the sort reorders them in place; y must be at least as long as x. The copy then shifts
// from indices starting at 0 to the store's fixes 1..fix_count.
FixStore sorted_fixes(std::vector<float> x, std::vector<float> y) {
    FixStore f;
    f.fix_count = static_cast<int>(x.size());
    heap_sort_pair(x.data(), y.data(), f.fix_count);
    for (int i = 1; i <= f.fix_count; ++i) {
        f.fix_x[i] = x[static_cast<std::size_t>(i - 1)];
        f.fix_y[i] = y[static_cast<std::size_t>(i - 1)];
    }
    return f;
}

TEST(PilotDensities, FixesFartherApartThanHSeeOnlyThemselves) {
    const FixStore f = sorted_fixes({0.0f, 100.0f, 200.0f}, {0.0f, 0.0f, 50.0f});
    DensityStore d;
    const float h = 20.0f;
    pilot_densities(f, h, d);
    for (int i = 1; i <= 3; ++i) {
        // The closest pair is 100 apart, five times h, so the only kernel reaching a fix is its
        // own, at full height: 0.63662 / (3 * 20^2) = 0.00053052.
        EXPECT_FLOAT_EQ(d.fix_density[i], static_cast<float>(two_over_pi / (3.0 * 400.0)));
    }
}

TEST(PilotDensities, MatchBruteForceEpanechnikovSums) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> pos(0.0f, 1000.0f);
    std::vector<float> x, y;
    for (int i = 0; i < 300; ++i) {
        x.push_back(pos(random));
        y.push_back(pos(random));
    }
    const FixStore f = sorted_fixes(x, y);
    const float h = 90.0f;
    DensityStore d;
    pilot_densities(f, h, d);
    const double h2 = 8100.0;
    for (int i = 1; i <= f.fix_count; ++i) {
        double sum = 0.0;
        for (int j = 1; j <= f.fix_count; ++j) {
            const double dx = static_cast<double>(f.fix_x[i]) - static_cast<double>(f.fix_x[j]);
            const double dy = static_cast<double>(f.fix_y[i]) - static_cast<double>(f.fix_y[j]);
            const double d2 = dx * dx + dy * dy;
            // A pair exactly h apart would add 0, so the strict comparison loses nothing. The term
            // j == i adds the full 2/pi, which keeps expected above 0 and the ratio below defined.
            if (d2 < h2) sum += two_over_pi * (1.0 - d2 / h2);
        }
        const double expected = sum / (f.fix_count * h2);
        // The running sum is a single after each addition: a few units in the 7th digit.
        EXPECT_NEAR(static_cast<double>(d.fix_density[i]) / expected, 1.0, 2e-6) << i;
    }
}

TEST(BandwidthFactors, GeometricMeanOverOwnDensity) {
    FixStore f;
    f.fix_count = 3;
    DensityStore d;
    // The count and densities are set by hand, so this test does not depend on pilot_densities.
    d.count = 3;
    d.fix_density[1] = 1.0f;
    d.fix_density[2] = 4.0f;
    d.fix_density[3] = 16.0f;  // geometric mean 4
    bandwidth_factors(d, f);
    // Each expected factor is the square root of the geometric mean over the fix's own density:
    // sqrt(4/1) = 2, sqrt(4/4) = 1 and sqrt(4/16) = 0.5. Sparse places thus get wider kernels and
    // dense places narrower ones.
    EXPECT_FLOAT_EQ(f.bandwidth_factor[1], 2.0f);
    EXPECT_FLOAT_EQ(f.bandwidth_factor[2], 1.0f);
    EXPECT_FLOAT_EQ(f.bandwidth_factor[3], 0.5f);
}

}  // namespace
}  // namespace wendak16::kernel
