// The centre-of-activity choice of the Mode/mean command: mean or mode, and the mode's cell size.
#pragma once

#include <cstdint>

#include "zavel/data/point_array.h"

namespace zavel::shell {

// Which centre is used, and the side of the mode's grid cells in coordinate units.
struct CentreChoice {
    bool centre_is_mode = false;
    float mode_cell_size = 20.0f;
};
extern CentreChoice centre_choice;

// mode_cell_size := the larger of the X and Y ranges of fixes 1..n (each held as a single) / 40.
void set_mode_cell_size(std::uint16_t n, const data::PointArray& x, const data::PointArray& y);

}  // namespace zavel::shell
