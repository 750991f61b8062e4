// The clock: time-of-day seeds.
#include "zavel/platform/clock.h"

#include <chrono>

namespace zavel::platform {
namespace {

// All of the module's state: the last seed handed out.
struct ClockState {
    std::uint32_t last_seed = 0;
    bool any = false;
};

ClockState& state() {
    static ClockState s;
    return s;
}

}  // namespace

std::uint32_t clock_seed() {
    using namespace std::chrono;
    const auto now = system_clock::now().time_since_epoch();
    // Hundredths of a second since midnight, with the microseconds mixed into the high bits so
    // that two calls within one hundredth still differ most of the time.
    const auto micros = duration_cast<microseconds>(now).count();
    const auto of_day = micros % (24LL * 3600 * 1000000);
    auto seed = static_cast<std::uint32_t>(of_day / 10000) ^ (static_cast<std::uint32_t>(of_day % 10000) << 22);
    ClockState& s = state();
    if (s.any && seed == s.last_seed) ++seed;
    s.last_seed = seed;
    s.any = true;
    return seed;
}

}  // namespace zavel::platform
