// The rule sets of the movement-based estimators (Brownian bridge, liker, biased random bridges).
#pragma once

#include <cstdint>

namespace zavel::estimators {

// standard: the sound computation (the default). adehabitathr: that package's arithmetic, quirks included,
// so that its published numbers can be reproduced; each quirk is written down beside the code that has it.
enum class MovementRules : std::uint8_t { standard, adehabitathr };

}  // namespace zavel::estimators
