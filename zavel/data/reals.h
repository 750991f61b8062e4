// Single-precision storage and extended-precision arithmetic, made visible.
#pragma once

#include <cfloat>

namespace zavel::data {

static_assert(LDBL_MANT_DIG == 64, "extended precision means the x87 80-bit format");

// Rounds an extended value to the single it is held as.
constexpr float to_single(long double value) { return static_cast<float>(value); }

}  // namespace zavel::data
