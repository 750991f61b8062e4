// The centre-of-activity choice.
#include "zavel/shell/centre_choice.h"

#include "zavel/data/real_arrays.h"
#include "zavel/data/reals.h"

namespace zavel::shell {

// Holds the centre choice and derives the mode's cell size from the spread of the fixes.
CentreChoice centre_choice;

void set_mode_cell_size(std::uint16_t n, const data::PointArray& x, const data::PointArray& y) {
    float xr = data::to_single(data::array_max(n, x) - data::array_min(n, x));
    const float yr = data::to_single(data::array_max(n, y) - data::array_min(n, y));
    if (yr > xr) xr = yr;
    // An X range of 1200 and a Y range of 800 give 30.
    centre_choice.mode_cell_size = data::to_single(static_cast<long double>(xr) / 40.0L);
}

}  // namespace zavel::shell
