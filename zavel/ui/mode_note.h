// The note of a poorly defined mode, shown over a page for one second.
#pragma once

#include <string_view>

namespace zavel::ui {

// Shows the note's text (stats::mode_note_text) in a message box at column 20, row 18 for one second, then
// restores the screen; reads no key.
void show_mode_note(std::string_view text);

}  // namespace zavel::ui
