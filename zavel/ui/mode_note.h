// The note of a poorly defined mode, shown over a page for one second.
#pragma once

#include <cstdint>

#include "zavel/data/point_array.h"
#include "zavel/stats/centre.h"

namespace zavel::ui {

// Shows stats::mode_note_text(max_count) in a message box at column 20, row 18 for one second, then
// restores the screen.
void show_mode_note(std::uint32_t max_count);

// The current centre of fixes 1..n (stats::compute_centre); when it is the mode and its cell holds fewer than
// stats::mode_note_limit(n) fixes, shows the note first.
stats::Centre centre_with_mode_note(std::uint32_t n, const data::PointArray& x, const data::PointArray& y);

}  // namespace zavel::ui
