// The centre of activity of a set of fixes: the arithmetic mean, or the mode of a square grid.
#pragma once

#include <cstdint>
#include <string>

#include "zavel/data/point_array.h"

namespace zavel::stats {

// Which centre is used: the mode when true, the arithmetic mean otherwise. Lasts for one run.
extern bool centre_is_mode;
// Side of the grid cells of the mode, in coordinate units (held as a single); one per thread.
extern thread_local float mode_cell_size;

// A centre in extended precision.
struct Centre {
    long double cx = 0.0L;
    long double cy = 0.0L;
};

// The mode cell's centre and how many fixes it holds.
struct ModeCell {
    Centre centre;
    std::uint32_t max_count = 0;
};

// The most populated cell of side s (s > 0) of the grid aligned to the origin, over fixes 1..n
// (n >= 1); cell indices truncate toward zero and ties go to the cell opened first in file order.
ModeCell grid_mode(std::uint32_t n, const data::PointArray& x, const data::PointArray& y, float s);

// The fewest fixes the mode cell must hold before it counts as well defined: n / 20, ties to even.
std::uint32_t mode_note_limit(std::uint32_t n);

// The note's text: "Note : Mode poorly defined = " and the count in decimal.
std::string mode_note_text(std::uint32_t max_count);

// The current centre of fixes 1..n: the mean, or the mode with mode_cell_size.
Centre compute_centre(std::uint32_t n, const data::PointArray& x, const data::PointArray& y);

// The current centre, and whether it is a mode poorly defined: its cell holds fewer than mode_note_limit(n)
// fixes (the pages then show mode_note_text(mode_count) for a second).
struct CentreCheck {
    Centre centre;
    bool mode_poorly_defined = false;
    std::uint32_t mode_count = 0;  // the fixes in the mode's cell; 0 for the mean
};
CentreCheck checked_centre(std::uint32_t n, const data::PointArray& x, const data::PointArray& y);

// mode_cell_size := the larger of the X and Y ranges of fixes 1..n, divided by 40. When every fix
// lies on one spot that size would be 0, and mode_cell_size is kept instead; returns whether it was set.
bool set_mode_cell_size(std::uint32_t n, const data::PointArray& x, const data::PointArray& y);

}  // namespace zavel::stats
