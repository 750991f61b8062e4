// The program-wide key reader with its print hot keys (Alt+P, Alt+W).
#pragma once

#include <cstdint>
#include <functional>

namespace zavel::ui {

// Prints the graphics page for a print hot key (ext 25 Alt+P upright, 17 Alt+W rotated);
// returns true when it printed, false when printing does not apply (no graphics page open,
// no printer set) and the key goes to the caller.
using PrintHandler = std::function<bool(std::uint8_t ext)>;

// Installs the print handler; an empty one makes the print keys ordinary keys.
void set_print_handler(PrintHandler handler);

// Calls the installed print handler for a print hot key, for displays that read their keys
// themselves; false when none is installed or it did not print.
bool call_print_handler(std::uint8_t ext);

// Reads a key: ch its character upper-cased (ASCII letters), ext 0 or, when ch is 0, the
// extended code. A print hot key that the print handler printed with is swallowed and the
// next key is read.
void read_key_with_print(std::uint8_t& ch, std::uint8_t& ext);

// Writes "Any key to continue" at (col, row) in col_message and waits for one key with
// read_key_with_print.
void wait_any_key(int col, int row);

}  // namespace zavel::ui
