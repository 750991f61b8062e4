// The clock: time-of-day seeds for the random generator.
#pragma once

#include <cstdint>

namespace zavel::platform {

// A seed from the time of day, different from one call to the next within a run.
std::uint32_t clock_seed();

}  // namespace zavel::platform
