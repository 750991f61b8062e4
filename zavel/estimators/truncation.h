// Truncation of extended values to small integer indices without x87 integer conversions.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace zavel::estimators {

// Truncates toward zero and clamps to [low, high] (small bounds about 0): the integer that converting
// std::trunc(value) gives after the clamp. Values beyond the bounds by a whole unit are clamped before any
// conversion; the others are rounded to double, whose truncation (an SSE conversion) lies within one of the
// value's, and exact comparisons with the value settle it. No x87 conversion to an integer: each switches the
// rounding mode twice, which stalls the processor.
inline int truncated_index(long double value, int low, int high) {
    // A NaN converts to the integer indefinite, as the plain conversion gives.
    if (std::isnan(value)) return std::numeric_limits<int>::min();
    if (value >= static_cast<long double>(high) + 1.0L) return high;
    if (value <= static_cast<long double>(low) - 1.0L) return low;
    int t = static_cast<int>(static_cast<double>(value));
    if (value >= 0.0L) {
        if (static_cast<long double>(t) > value) --t;
        else if (static_cast<long double>(t) + 1.0L <= value) ++t;
    } else {
        if (static_cast<long double>(t) < value) ++t;
        else if (static_cast<long double>(t) - 1.0L >= value) --t;
    }
    return std::clamp(t, low, high);
}

}  // namespace zavel::estimators
