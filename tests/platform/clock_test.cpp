// Tests of the clock seeds.
#include "zavel/platform/clock.h"

#include <gtest/gtest.h>

namespace zavel::platform {
namespace {

TEST(ClockSeed, SuccessiveCallsDiffer) {
    // Far more calls than hundredths of a second pass: the time alone would repeat.
    std::uint32_t last = clock_seed();
    for (int i = 0; i < 10000; ++i) {
        const std::uint32_t seed = clock_seed();
        ASSERT_NE(seed, last) << "call " << i;
        last = seed;
    }
}

}  // namespace
}  // namespace zavel::platform
