// The numbered messages, the message box, the busy box and the numeric-entry error box.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "zavel/ui/windows.h"

namespace zavel::ui {

// The text of a numbered message; an unknown code gives "DOS Error # " and the code.
std::string error_text(std::uint8_t code);
// Shows the message of the code in a box for one second; reads no key.
void show_error(std::uint8_t code);
// The refusal of the estimates that need a spread of fixes (a bandwidth, an extent).
inline constexpr const char* all_fixes_at_one_place_text = "Error - All fixes at one place";
// The answer to a settings file that could not be written (the new settings still hold for the run).
inline constexpr const char* settings_not_saved_text = "Error - Settings not saved";

// Most characters a message box holds: with its frame and shadow it then fits the 80 columns.
inline constexpr std::size_t message_text_max = 75;
// Shows a text in the box of the numbered messages for one second; reads no key. A text longer than
// message_text_max is shortened in the middle with "~" (shorten_for_display).
void show_message(std::string_view text);
// Shows a UTF-8 text (a message from a file reader, a note) in PC characters as show_message does; a
// character the PC set lacks becomes "?".
void show_utf8_message(std::string_view utf8_text);
// Opens a double-line box at (x, y) holding one line of text; handle is none when the box did
// not fit. The caller closes it with close_window.
void message_box(SavedRect& handle, int x, int y, std::uint8_t frame_attr, std::uint8_t text_attr,
                 std::string_view text, bool shadow);
// Opens the busy box: a blinking "WAIT" at column 70, row 3.
void show_wait_box(SavedRect& handle);

// The kinds of numeric-entry error.
enum class NumericErrorKind : std::uint8_t { Format = 1, Bounds = 2 };
// Shows the numeric-entry error box and waits for a key; true when it was escape.
bool numeric_error(long double low, long double high, NumericErrorKind kind);

}  // namespace zavel::ui
