// The PC character set (code page 437) and its Unicode equivalents, for presenters and snaps, and
// the two forms of a name: UTF-8 on disk and in the terminal, PC characters on the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// Decodes the UTF-8 character at text[at] (at < text.size()); its length in bytes goes to length.
// nullopt for a malformed or overlong sequence, a surrogate or a value beyond U+10FFFF (length 1).
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t at, std::size_t& length);

// A name typed on the screen (PC character bytes) as the UTF-8 name it stands for on disk: bytes
// below 128 stay, the upper half becomes its glyph's UTF-8 (130 becomes "é").
std::string pc_name_to_utf8(std::string_view pc_text);

// A UTF-8 name (of a file on disk) as PC character bytes for the screen: ASCII stays, other
// characters become their PC character, and a character the set does not have, a control
// character or a byte that is not UTF-8 becomes "?". One character per character of the name.
std::string utf8_name_to_pc(std::string_view utf8);

}  // namespace zavel::platform
