// Tests of the stage timer's arithmetic and line layout.
#include "wendak16/driver/stage_timer.h"

#include <gtest/gtest.h>

namespace wendak16::driver {
namespace {

TEST(ElapsedSeconds, HundredthsBelowOneHundredthAreZero) {
    struct Case { std::int64_t start, now; float seconds; };
    // A reading one hundredth before the start has to give 0, not -0.01. The last case starts at
    // 5'000'000'000, beyond 32 bits and where neighbouring singles are 512 apart, so the
    // difference 123 must be taken in 64-bit integers before it becomes 1.23.
    const Case cases[] = {{100, 100, 0.0f},   {100, 101, 0.01f}, {100, 99, 0.0f},
                          {0, 250, 2.5f},
                          {0, 10LL * 3600 * 100, 36000.0f},  // ten hours: no overflow
                          {5'000'000'000LL, 5'000'000'123LL, 1.23f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now - c.start);
        EXPECT_FLOAT_EQ(elapsed_seconds(c.start, c.now), c.seconds);
    }
}

TEST(StageTimerLine, LabelRightAlignedInTwentyThenSecondsInTen) {
    EXPECT_EQ(stage_timer_line("Stats", 0.0f), "                Stats        .00");
    // The five trailing blanks count towards the label width, so Total ends five columns further
    // left than Stats.
    EXPECT_EQ(stage_timer_line("Total     ", 1.25f), "           Total            1.25");
    EXPECT_EQ(stage_timer_line("GenSegs", 36000.0f), "              GenSegs   36000.00");
}

TEST(MonotonicHundredths, NeverGoesBack) {
    const std::int64_t a = monotonic_hundredths();
    const std::int64_t b = monotonic_hundredths();
    // Two readings within the same hundredth are equal, hence LE and not LT.
    EXPECT_LE(a, b);
}

}  // namespace
}  // namespace wendak16::driver
