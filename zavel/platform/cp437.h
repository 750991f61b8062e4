// The PC character set (code page 437) and its Unicode equivalents, for presenters and snaps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zavel::platform {

// The Unicode character shown for a character byte: the PC glyphs, with 0 shown as a space.
char32_t cp437_to_unicode(std::uint8_t code);

// The character byte that shows as the Unicode character; printable ASCII maps to itself,
// characters outside the set give nullopt.
std::optional<std::uint8_t> unicode_to_cp437(char32_t c);

// Appends the UTF-8 encoding of a Unicode character.
void append_utf8(std::string& out, char32_t c);

// The UTF-8 encoding of the glyph of a character byte.
std::string cp437_to_utf8(std::uint8_t code);

}  // namespace zavel::platform
