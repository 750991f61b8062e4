// Tests of the Schoener ratio computations, the random reordering and the sub-samples.
#include "zavel/stats/schoener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "zavel/data/point_array.h"
#include "zavel/stats/centre.h"

namespace zavel::stats {
namespace {

using data::PointArray;

// Fixes on a straight line at equal steps: X = 1..n, Y = slope * X.
struct Fixes {
    PointArray x;
    PointArray y;
};
// Fills cells 1 to n, since the fixes are numbered from 1. Keep n below 65535: the counter i has
// 16 bits and would wrap before it could pass a larger n, so the loop would not end.
std::unique_ptr<Fixes> line_fixes(std::uint32_t n, float slope) {
    auto f = std::make_unique<Fixes>();
    for (std::uint16_t i = 1; i <= n; ++i) {
        f->x[i] = static_cast<float>(i);
        f->y[i] = slope * static_cast<float>(i);
    }
    return f;
}

// Installs a fixed seed source for one test and counts how often it is asked.
int seeds_taken = 0;
std::uint32_t next_seed = 1;
// Gives the same seed on every call until a new FixedSeed changes it, so two draws under one
// object start alike.
std::uint32_t counting_seed() {
    ++seeds_taken;
    return next_seed;
}
struct FixedSeed {
    // Zeroing the counter here makes seeds_taken count from the newest FixedSeed, also when an
    // older one is still alive.
    explicit FixedSeed(std::uint32_t seed) {
        seeds_taken = 0;
        next_seed = seed;
        set_seed_source(counting_seed);
    }
    // Clears the source instead of putting an earlier one back, so when two objects overlap, the
    // first to end removes the seed for both.
    ~FixedSeed() { set_seed_source(nullptr); }
};

// The mean is the centre unless a test says otherwise.
struct MeanCentre {
    MeanCentre() { centre_is_mode = false; }
    ~MeanCentre() { centre_is_mode = false; }
};

TEST(SchoenerRatio, StraightLineAboutTheMean) {
    MeanCentre mean;
    const auto f = line_fixes(20, 0.0f);
    // t^2 = 19 steps of 1 over 19; r^2 = sum of (i - 10.5)^2 = 665, over 19 = 35 exactly.
    EXPECT_EQ(successive_squares(20, f->x), 1.0L);
    EXPECT_EQ(successive_squares(20, f->y), 0.0L);
    // The deviations run from -9.5 to 9.5 in whole steps. Halves and their squares are exact in
    // binary, which is why these sums are compared with plain equality.
    EXPECT_EQ(spread_squares(20, 10.5L, f->x), 35.0L);
    const Centre c = compute_centre(20, f->x, f->y);
    EXPECT_EQ(c.cx, 10.5L);
    EXPECT_EQ(c.cy, 0.0L);
    const std::optional<long double> ratio = schoener_ratio(20, c.cx, c.cy, f->x, f->y);
    ASSERT_TRUE(ratio.has_value());
    // 1 / 35 has no exact binary form, so the quotient is compared as a double with a few units of
    // tolerance.
    EXPECT_DOUBLE_EQ(static_cast<double>(*ratio), 1.0 / 35.0);
    EXPECT_EQ(ratio_line("Schoener ratio                 : ", ratio),
              "Schoener ratio                 :          0.0286");
}

TEST(SchoenerRatio, BothAxesAddUp) {
    // Y = 2X: t^2 = 1 + 4, r^2 = 35 + 4 * 35, about the mean (10.5, 21).
    const auto f = line_fixes(20, 2.0f);
    // 5 / 175 is again 1 / 35: the slope multiplies both sums by 1 + 4 and cancels. An axis left
    // out of only one of the sums would change the ratio.
    const std::optional<long double> ratio = schoener_ratio(20, 10.5L, 21.0L, f->x, f->y);
    ASSERT_TRUE(ratio.has_value());
    EXPECT_DOUBLE_EQ(static_cast<double>(*ratio), 5.0 / 175.0);
}

// The mean of equal values is exactly the value itself, so the spread is exactly zero and there is
// nothing to divide by. The result is then empty rather than a number.
TEST(SchoenerRatio, AllFixesAtTheCentreIsUndefined) {
    MeanCentre mean;
    auto f = std::make_unique<Fixes>();
    for (std::uint16_t i = 1; i <= 40; ++i) {
        f->x[i] = 500.0f;
        f->y[i] = 7.0f;
    }
    const Centre c = compute_centre(40, f->x, f->y);
    EXPECT_FALSE(schoener_ratio(40, c.cx, c.cy, f->x, f->y).has_value());
    FixedSeed seed(3);
    EXPECT_FALSE(randomized_ratio(40, c.cx, c.cy, f->x, f->y).has_value());
    const std::optional<SubSampleRatio> sub = sub_sample_ratio(40, 2, f->x, f->y);
    // Two levels of optional: the outer one is empty when the sub-sample is too small, the inner
    // one when its ratio is undefined. Here 40 div 2 = 20 fixes are enough, but all lie on the
    // centre.
    ASSERT_TRUE(sub.has_value());
    EXPECT_EQ(sub->m, 20);
    EXPECT_FALSE(sub->ratio.has_value());
    const std::optional<SubSampleRatio> random_sub = random_sub_sample_ratio(40, 4, f->x, f->y);
    ASSERT_TRUE(random_sub.has_value());
    EXPECT_FALSE(random_sub->ratio.has_value());

    EXPECT_EQ(ratio_line("Schoener ratio                 : ", std::nullopt),
              "Schoener ratio                 : undefined (all at centre)");
    EXPECT_EQ(sub_sample_line(false, *sub), "Sub-sample  20 pts.         : undefined (all at centre)");
    // The text fits the 62 columns of the page.
    EXPECT_LT(ratio_line("Randomized Schoener ratio      : ", std::nullopt).size(), 62u);
}

// Sub-sample sizes: n div k fixes, skipped below 10.
struct SizeCase {
    std::uint32_t n;
    std::uint16_t k;
    std::optional<std::uint16_t> m;
};
// Both sides of the limit are covered: 20 div 2 = 10 is kept and 19 div 2 = 9 skipped, 40 div 4 =
// 10 kept and 39 div 4 = 9 skipped. 40 div 3 = 13 shows the remainder being dropped.
const SizeCase size_cases[] = {
    {25, 2, 12}, {25, 3, std::nullopt}, {25, 4, std::nullopt},
    {40, 2, 20}, {40, 3, 13},           {40, 4, 10},
    {19, 2, std::nullopt}, {20, 2, 10}, {30, 3, 10}, {39, 4, std::nullopt},
    {2300, 4, 575},
};

TEST(SubSamples, SizesAndSkips) {
    MeanCentre mean;
    FixedSeed seed(11);
    for (const SizeCase& c : size_cases) {
        SCOPED_TRACE(testing::Message() << "n = " << c.n << ", k = " << c.k);
        const auto f = line_fixes(c.n, 3.0f);
        const std::optional<SubSampleRatio> systematic = sub_sample_ratio(c.n, c.k, f->x, f->y);
        const std::optional<SubSampleRatio> random = random_sub_sample_ratio(c.n, c.k, f->x, f->y);
        // These two must be ASSERTs: past them the results are dereferenced, which is valid only
        // when their presence matches the table.
        ASSERT_EQ(systematic.has_value(), c.m.has_value());
        ASSERT_EQ(random.has_value(), c.m.has_value());
        if (!c.m) continue;
        EXPECT_EQ(systematic->m, *c.m);
        EXPECT_EQ(random->m, *c.m);
        EXPECT_TRUE(systematic->ratio.has_value());
        EXPECT_TRUE(random->ratio.has_value());
    }
}

TEST(SubSamples, SystematicKeepsEveryKthFixInFileOrder) {
    auto f = line_fixes(40, 0.5f);
    // Works in place: the kept fixes move to cells 1 to m of the same arrays. With k = 3 these are
    // fixes 3, 6, ..., 39, and fix 40 is left out.
    const std::optional<std::uint16_t> m = systematic_sub_sample(40, 3, f->x, f->y);
    ASSERT_EQ(m, std::optional<std::uint16_t>(13));
    for (std::uint16_t t = 1; t <= 13; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(f->x[t], static_cast<float>(3 * t));
        EXPECT_EQ(f->y[t], 0.5f * static_cast<float>(3 * t));
    }
}

TEST(SubSamples, SystematicRatioOfTheStraightLine) {
    MeanCentre mean;
    // k = 2 of X = 1..20: fixes 2, 4, ..., 20; steps of 2 give t^2 = 36 / 9, the spread about 11
    // gives r^2 = 2 (81 + 49 + 25 + 9 + 1) / 9 = 330 / 9; ratio 36 / 330.
    const auto f = line_fixes(20, 0.0f);
    const std::optional<SubSampleRatio> sub = sub_sample_ratio(20, 2, f->x, f->y);
    ASSERT_TRUE(sub.has_value());
    EXPECT_EQ(sub->m, 10);
    ASSERT_TRUE(sub->ratio.has_value());
    EXPECT_DOUBLE_EQ(static_cast<double>(*sub->ratio), 36.0 / 330.0);
    EXPECT_EQ(sub_sample_line(false, *sub), "Sub-sample  10 pts.         :          0.1091");
    // The flag only selects the label. The same systematic result is printed under both, so the
    // number must not change; 36 / 330 = 0.10909 shows as 0.1091.
    EXPECT_EQ(sub_sample_line(true, *sub), "Random sub-sample  10 pts.  :          0.1091");
}

TEST(PickRandomSubSample, KeepsFileOrderAndPicksDistinctFixes) {
    for (const std::uint32_t s : {1u, 42u, 2024u}) {
        SCOPED_TRACE(s);
        FixedSeed seed(s);
        auto f = line_fixes(100, 1.0f);
        // Offsetting Y by 1000 ties each Y to its X and keeps the two ranges apart, so a pick that
        // moves one array without the other, or swaps them, is noticed.
        for (std::uint16_t i = 1; i <= 100; ++i) f->y[i] = 1000.0f + static_cast<float>(i);
        const std::optional<std::uint16_t> m = pick_random_sub_sample(100, 3, f->x, f->y);
        ASSERT_EQ(m, std::optional<std::uint16_t>(33));
        // One seed serves the whole pick of 33 fixes, not one per fix.
        EXPECT_EQ(seeds_taken, 1);
        for (std::uint16_t t = 1; t <= 33; ++t) {
            SCOPED_TRACE(t);
            // Each kept fix is one of the set, with its own Y.
            EXPECT_GE(f->x[t], 1.0f);
            EXPECT_LE(f->x[t], 100.0f);
            EXPECT_EQ(f->y[t], 1000.0f + f->x[t]);
            // Strictly increasing: file order, and no fix twice.
            if (t > 1) {
                EXPECT_LT(f->x[t - 1], f->x[t]);
            }
        }
    }
}

TEST(PickRandomSubSample, SameSeedSamePickOtherSeedOtherPick) {
    auto pick = [](std::uint32_t s) {
        FixedSeed seed(s);
        auto f = line_fixes(200, 1.0f);
        EXPECT_TRUE(pick_random_sub_sample(200, 2, f->x, f->y).has_value());
        // 200 div 2 keeps 100 fixes, hence 100 cells. They are copied into the vector because f is
        // freed on return.
        return std::vector<float>(f->x.cells.begin(), f->x.cells.begin() + 100);
    };
    EXPECT_EQ(pick(5), pick(5));
    // Different seeds need not give different picks in general; this holds for these two, and a
    // change of the random generator may call for another pair.
    EXPECT_NE(pick(5), pick(6));
}

TEST(PickRandomSubSample, TooFewFixesLeavesArraysAndTakesNoSeed) {
    FixedSeed seed(9);
    auto f = line_fixes(39, 1.0f);
    // 39 div 4 = 9 is below the limit of 10, and the refusal has to come before the seed is drawn
    // and before any cell is written.
    EXPECT_FALSE(pick_random_sub_sample(39, 4, f->x, f->y).has_value());
    EXPECT_EQ(seeds_taken, 0);
    for (std::uint16_t i = 1; i <= 39; ++i) EXPECT_EQ(f->x[i], static_cast<float>(i));
}

TEST(RandomizeOrder, KeepsPairsAndEveryFix) {
    FixedSeed seed(77);
    auto f = line_fixes(50, 2.0f);
    randomize_order(50, f->x, f->y);
    EXPECT_EQ(seeds_taken, 1);
    std::vector<float> xs;
    bool moved = false;
    for (std::uint16_t i = 1; i <= 50; ++i) {
        EXPECT_EQ(f->y[i], 2.0f * f->x[i]);
        xs.push_back(f->x[i]);
        // A shuffle may leave some fixes where they were, so a single displaced one is enough.
        if (f->x[i] != static_cast<float>(i)) moved = true;
    }
    EXPECT_TRUE(moved);
    std::sort(xs.begin(), xs.end());
    // The sorted X values must be 1 to 50 again, which rules out a lost or doubled fix. The vector
    // counts from 0, hence i - 1.
    for (std::uint16_t i = 1; i <= 50; ++i) EXPECT_EQ(xs[i - 1], static_cast<float>(i));
}

TEST(RandomizedRatio, UsesTheGivenCentreAndLeavesTheSetAlone) {
    FixedSeed seed(123);
    const auto f = line_fixes(30, 0.0f);
    const std::optional<long double> ratio = randomized_ratio(30, 15.5L, 0.0L, f->x, f->y);
    ASSERT_TRUE(ratio.has_value());
    // Same seed: reproduce the reordering independently and compute the ratio by hand.
    auto copy = line_fixes(30, 0.0f);
    FixedSeed again(123);
    randomize_order(30, copy->x, copy->y);
    long double t2 = 0.0L, r2 = 0.0L;
    for (std::uint16_t i = 1; i <= 30; ++i) {
        // 30 fixes have only 29 steps, so the last fix has no successor to read. Neither sum is
        // divided by 29, as that divisor cancels in the ratio, and Y adds nothing because it is 0
        // throughout.
        if (i < 30) t2 += (copy->x[i + 1] - copy->x[i]) * (copy->x[i + 1] - copy->x[i]);
        r2 += (copy->x[i] - 15.5L) * (copy->x[i] - 15.5L);
    }
    EXPECT_DOUBLE_EQ(static_cast<double>(*ratio), static_cast<double>(t2 / r2));
    // A shuffled line has larger steps than the ordered one (ratio 1 / 77.5 for n = 30).
    EXPECT_GT(*ratio, 1.0L / 77.5L);
    for (std::uint16_t i = 1; i <= 30; ++i) EXPECT_EQ(f->x[i], static_cast<float>(i));
}

TEST(SubSamples, WorkOnCopies) {
    MeanCentre mean;
    FixedSeed seed(8);
    const auto f = line_fixes(60, 1.5f);
    ASSERT_TRUE(sub_sample_ratio(60, 3, f->x, f->y).has_value());
    ASSERT_TRUE(random_sub_sample_ratio(60, 3, f->x, f->y).has_value());
    // The systematic sub-sample draws no seed, so the single one belongs to the random call.
    EXPECT_EQ(seeds_taken, 1);
    // The const on f protects the pointer, not the arrays behind it, so only this loop shows that
    // the set was left alone.
    for (std::uint16_t i = 1; i <= 60; ++i) {
        EXPECT_EQ(f->x[i], static_cast<float>(i));
        EXPECT_EQ(f->y[i], 1.5f * static_cast<float>(i));
    }
}

TEST(SubSamples, UseTheirOwnModeCentre) {
    // With the mode chosen, a sub-sample's centre is the mode of the sub-sample itself.
    centre_is_mode = true;
    const float saved_size = mode_cell_size;
    mode_cell_size = 10.0f;
    // 40 fixes: the even ones (the k = 2 sub-sample) cluster in cell (3, 3), the odd ones in (0, 0).
    auto f = std::make_unique<Fixes>();
    for (std::uint16_t i = 1; i <= 40; ++i) {
        // The remainders reach at most 6, so with cells of 10 the fixes vary without leaving cell
        // 3 or cell 0. A value of exactly 30 still lands in cell 3, because 1 / 10 held as a
        // single is slightly above 0.1.
        const float base = i % 2 == 0 ? 30.0f : 0.0f;
        f->x[i] = base + static_cast<float>(i % 7);
        f->y[i] = base + static_cast<float>(i % 5);
    }
    const std::optional<SubSampleRatio> sub = sub_sample_ratio(40, 2, f->x, f->y);
    ASSERT_TRUE(sub.has_value() && sub->ratio.has_value());
    auto even = std::make_unique<Fixes>();
    for (std::uint16_t t = 1; t <= 20; ++t) {
        even->x[t] = f->x[2 * t];
        even->y[t] = f->y[2 * t];
    }
    // Cell 3 has its centre at 3 * 10 + 5 = 35. In the whole set both cells hold 20 fixes and the
    // tie goes to the one opened first, by fix 1, with centre 5; using that centre would give a
    // different ratio.
    const std::optional<long double> expected = schoener_ratio(20, 35.0L, 35.0L, even->x, even->y);
    ASSERT_TRUE(expected.has_value());
    EXPECT_DOUBLE_EQ(static_cast<double>(*sub->ratio), static_cast<double>(*expected));
    mode_cell_size = saved_size;
    centre_is_mode = false;
}

}  // namespace
}  // namespace zavel::stats
