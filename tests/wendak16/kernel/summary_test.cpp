// Tests of the summary: ranges, population standard deviations and the Schoener ratio.
#include "wendak16/kernel/summary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace wendak16::kernel {
namespace {

// Writes the slots directly instead of appending: element k of the vectors goes to slot k + 1,
// because the fixes are counted from 1. y must be at least as long as x.
FixStore make_fixes(const std::vector<float>& x, const std::vector<float>& y) {
    FixStore f;
    f.fix_count = static_cast<int>(x.size());
    for (std::size_t k = 0; k < x.size(); ++k) {
        f.fix_x[static_cast<int>(k) + 1] = x[k];
        f.fix_y[static_cast<int>(k) + 1] = y[k];
    }
    return f;
}

// Population standard deviation computed directly in double precision.
double population_sd(const std::vector<float>& a) {
    // Two passes, the mean first and then the squared deviations, divided by n and not n - 1: {0,
    // 1, 2, 7} has mean 2.5 and squares summing to 29, so the result is sqrt(7.25), about 2.69.
    double mean = 0.0;
    for (float v : a) mean += static_cast<double>(v);
    mean /= static_cast<double>(a.size());
    double sum = 0.0;
    for (float v : a) sum += (static_cast<double>(v) - mean) * (static_cast<double>(v) - mean);
    return std::sqrt(sum / static_cast<double>(a.size()));
}

TEST(UpdateRange, LowerValueMovesOnlyTheLowEnd) {
    struct Case { float v, low, high, new_low, new_high; };
    // Below the range, above it, inside it and exactly on its low end; the last two leave both
    // ends as they were.
    const Case cases[] = {
        {1.0f, 2.0f, 5.0f, 1.0f, 5.0f},
        {7.0f, 2.0f, 5.0f, 2.0f, 7.0f},
        {3.0f, 2.0f, 5.0f, 2.0f, 5.0f},
        {2.0f, 2.0f, 5.0f, 2.0f, 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        float low = c.low;
        float high = c.high;
        update_range(c.v, low, high);
        EXPECT_EQ(low, c.new_low);
        EXPECT_EQ(high, c.new_high);
    }
}

TEST(ComputeSummary, RangesAndPopulationDeviations) {
    // The squared deviations from the mean 500016 sum to 1070, so the population deviation is
    // sqrt(214), about 14.63; a divisor of 4 would give 16.36, far outside the tolerance below.
    const std::vector<float> x = {500010.0f, 500000.0f, 500040.0f, 500025.0f, 500005.0f};
    const std::vector<float> y = {4100003.0f, 4100001.0f, 4100000.0f, 4100012.0f, 4100007.0f};
    const Summary s = compute_summary(make_fixes(x, y));
    EXPECT_EQ(s.fix_count, 5);
    // Range ends are copies of input values, and these whole numbers are exact in single
    // precision, so they are compared exactly.
    EXPECT_EQ(s.min_x, 500000.0f);
    EXPECT_EQ(s.max_x, 500040.0f);
    EXPECT_EQ(s.min_y, 4100000.0f);
    EXPECT_EQ(s.max_y, 4100012.0f);
    // Scaled sums in single precision keep about 6 digits of a deviation near 15.
    EXPECT_NEAR(s.sd_x, population_sd(x), 1e-4);
    EXPECT_NEAR(s.sd_y, population_sd(y), 1e-4);
}

TEST(ComputeSummary, FixesOnOneLineHaveZeroCrossDeviation) {
    const Summary s = compute_summary(make_fixes({3.0f, 3.0f, 3.0f, 3.0f}, {0.0f, 1.0f, 2.0f, 7.0f}));
    EXPECT_EQ(s.sd_x, 0.0f);
    EXPECT_FLOAT_EQ(s.sd_y, static_cast<float>(population_sd({0.0f, 1.0f, 2.0f, 7.0f})));
}

// t^2 / r^2 with divisor n - 1 for both, computed here from its definition.
double schoener(const std::vector<float>& x, const std::vector<float>& y) {
    auto terms = [](const std::vector<float>& a, double& t2, double& r2) {
        const double n = static_cast<double>(a.size());
        double mean = 0.0;
        for (float v : a) mean += static_cast<double>(v);
        mean /= n;
        t2 = 0.0;
        r2 = 0.0;
        // Written as i + 1 < size so that an empty vector does not wrap the unsigned size below
        // zero; n values give n - 1 steps.
        for (std::size_t i = 0; i + 1 < a.size(); ++i) {
            const double d = static_cast<double>(a[i + 1]) - static_cast<double>(a[i]);
            t2 += d * d;
        }
        for (float v : a) r2 += (static_cast<double>(v) - mean) * (static_cast<double>(v) - mean);
        t2 /= n - 1.0;
        r2 /= n - 1.0;
    };
    double tx = 0, rx = 0, ty = 0, ry = 0;
    terms(x, tx, rx);
    terms(y, ty, ry);
    return (tx + ty) / (rx + ry);
}

TEST(ComputeSummary, SchoenerRatioDependsOnTheFileOrder) {
    const std::vector<float> x = {0.0f, 10.0f, 20.0f, 30.0f, 40.0f, 50.0f};
    const std::vector<float> y = {0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f};
    // The same six points in another order, so r^2 stays at 350.3 while t^2 rises from 101 to
    // 1100.6; the ratio goes from about 0.29 to about 3.14.
    const std::vector<float> xs = {0.0f, 50.0f, 10.0f, 40.0f, 20.0f, 30.0f};
    const std::vector<float> ys = {0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f};
    const float ordered = compute_summary(make_fixes(x, y)).schoener_ratio;
    const float shuffled = compute_summary(make_fixes(xs, ys)).schoener_ratio;
    EXPECT_FLOAT_EQ(ordered, static_cast<float>(schoener(x, y)));
    EXPECT_FLOAT_EQ(shuffled, static_cast<float>(schoener(xs, ys)));
    EXPECT_GT(shuffled, ordered * 5.0f);  // jumping back and forth raises t^2
}

}  // namespace
}  // namespace wendak16::kernel
