// The program-wide key reader with its page hot keys (Alt+P, Alt+W print, Alt+S saves a picture).
#pragma once

#include <cstdint>
#include <functional>

namespace zavel::ui {

// Acts on the graphics page for a page hot key (ext 25 Alt+P prints upright, 17 Alt+W rotated,
// 31 Alt+S saves a picture); returns true when it acted, false when the key does not apply (no
// graphics page open, no printer set for a print key) and the key goes to the caller.
using PrintHandler = std::function<bool(std::uint8_t ext)>;

// Installs the print handler; an empty one makes the print keys ordinary keys.
void set_print_handler(PrintHandler handler);

// Calls the installed print handler for a page hot key, for displays that read their keys
// themselves; false when none is installed or it did not act.
bool call_print_handler(std::uint8_t ext);

// Reads a key: ch its character upper-cased (ASCII letters), ext 0 or, when ch is 0, the
// extended code. A page hot key that the print handler acted on is swallowed and the next key
// is read.
void read_key_with_print(std::uint8_t& ch, std::uint8_t& ext);

// Writes "Any key to continue" at (col, row) in col_message and waits for one key with
// read_key_with_print.
void wait_any_key(int col, int row);

}  // namespace zavel::ui
