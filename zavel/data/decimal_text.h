// Decimal text to extended precision, as std::from_chars reads it, with a fast exact path for the short
// numbers of coordinate files.
#pragma once

#include <optional>
#include <string_view>

namespace zavel::data {

// The value of text, a decimal number [-]digits[.digits][(e|E)[+|-]digits] (at least one digit before any
// exponent), correctly rounded to extended precision: the value std::from_chars gives, bit for bit. None when
// from_chars would not read the whole text or the value is beyond the extended range.
//
// Numbers of at most 19 significant digits whose decimal exponent lies within 27 of the digits are formed as
// one multiplication or division of two exactly held extended values (the digits as an integer, and a power of
// ten, exact in extended precision up to 10^27), which rounds once, to the same value; all others go to
// std::from_chars.
std::optional<long double> read_extended(std::string_view text);

}  // namespace zavel::data
