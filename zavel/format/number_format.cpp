// Number formats of the text pages: fixed w.d and integer w, right-aligned and growing when needed.
#include "zavel/format/number_format.h"

#include <cassert>
#include <cstdio>

namespace zavel::format {

std::string format_fixed(long double value, int width, int decimals) {
    assert(width >= 0 && decimals >= 0);
    // A zero has no sign on the page, whatever its bit pattern.
    if (value == 0.0L) value = 0.0L;
    // The conversion rounds the exact extended value to the decimals (halves to even); the first
    // call measures, so that a value of any size is written in full.
    const int length = std::snprintf(nullptr, 0, "%*.*Lf", width, decimals, value);
    assert(length >= 0);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%*.*Lf", width, decimals, value);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::string format_integer(std::int64_t value, int width) {
    assert(width >= 0);
    const int length = std::snprintf(nullptr, 0, "%*lld", width, static_cast<long long>(value));
    assert(length >= 0);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%*lld", width, static_cast<long long>(value));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

}  // namespace zavel::format
