// The number formats of the text pages, entry fields and files: fixed w.d and integer w.
#pragma once

#include <cstdint>
#include <string>

namespace zavel::format {

// The value rounded to `decimals` digits after the point, right-aligned in `width` characters,
// a leading minus sign for negative values; a value that needs more room is written in full.
std::string format_fixed(long double value, int width, int decimals);

// A decimal integer right-aligned in `width` characters, growing when it needs more room.
std::string format_integer(std::int64_t value, int width);

}  // namespace zavel::format
