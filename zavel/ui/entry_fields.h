// Line editors for integers, reals and texts, and the key and text helpers of the dialogs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zavel::ui {

// Longest edit text of the integer and real fields.
inline constexpr std::size_t numeric_field_max = 20;

// Edits an integer at (x, y) of the text window, at most width characters of "-" and digits.
// Enter on an empty field keeps value and writes it back right-aligned; a text that does not
// convert or lies outside low..high shows the error box and starts again. Changes value only on
// a successful entry; returns true when the user pressed escape.
bool read_integer_field(int x, int y, int width, std::int16_t low, std::int16_t high, std::int16_t& value);
// Edits a real as read_integer_field does, accepting "-", "." and digits; the kept value is
// written back as fixed width.decimals; the result is stored as a single.
bool read_real_field(int x, int y, int width, int decimals, std::int16_t low, std::int16_t high, float& value);
// Told by read_text_field when a character was refused because the text is at its maximum (true)
// and when a backspace makes room again (false), so that a dialog can show that the text is cut.
using TextFieldFull = std::function<void(bool full)>;
// Reads a text of at most maximum characters at (x, y) of the text window into text; true on escape.
bool read_text_field(int x, int y, std::size_t maximum, std::string& text, const TextFieldFull& on_full = {});

// The decimal 16-bit integer a field's text stands for: an optional minus sign and digits.
std::optional<std::int16_t> convert_integer_text(std::string_view text);
// The decimal real a field's text stands for: an optional minus sign, digits, and an optional
// point followed by digits.
std::optional<long double> convert_real_text(std::string_view text);

// Reads one key: ch its character, ext 0 or, when ch is 0, its extended code.
void read_key_pair(std::uint8_t& ch, std::uint8_t& ext);
// Reads keys until Y or N (either case) and returns the upper-case letter.
std::uint8_t read_yes_no();
// Writes text at the cursor after putting it at (x, y) of the text window.
void write_at(int x, int y, std::string_view text);
// Writes text directly on a screen row, starting at column 41 - length / 2.
void write_centred(int row, std::uint8_t attr, std::string_view text);
// Fills the whole screen row with spaces in the current text attribute.
void clear_row(int row);

}  // namespace zavel::ui
