// Number formats.
#include "zavel/report/number_format.h"

#include <cstdio>

namespace zavel::report {

std::string format_fixed(long double value, int width, int decimals) {
    char text[128];
    // Rounding is done on the exact binary value, halves to even, as the extended arithmetic gives it.
    std::snprintf(text, sizeof text, "%*.*Lf", width, decimals, value);
    return text;
}

std::string format_integer(std::int64_t value, int width) {
    char text[64];
    std::snprintf(text, sizeof text, "%*lld", width, static_cast<long long>(value));
    return text;
}

}  // namespace zavel::report
