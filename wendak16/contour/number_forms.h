// The number forms of the batch program's console lines and contour files.
#pragma once

#include <cstdint>
#include <string>

namespace wendak16::contour {

// "batch fixed w.d": the value's first 7 significant digits (rounded half away from zero, further
// digit positions 0), rounded to `decimals` places, right-aligned in `width` characters; no 0
// before the point when the magnitude is below 1, "-" for negatives, all "*" when it does not fit
// (or is not finite). The digits are those of the exact decimal expansion of the binary value.
std::string batch_fixed(long double value, int width, int decimals);

// "free-form real": batch fixed with 6 decimals when 1 <= |x| < 10,000,000 after rounding to 7
// significant digits, otherwise d.ddddddE+xx; right-aligned in `width` characters.
std::string free_form_real(long double value, int width);

// The integer right-aligned in `width` characters, wider when it needs more room.
std::string integer_form(std::int64_t value, int width);

}  // namespace wendak16::contour
