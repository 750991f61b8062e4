// The Range submenu of the home range estimates and its kernel view submenu.
#pragma once

#include <cstdint>
#include <string>

#include "zavel/data/point_array.h"

namespace zavel::shell {

// Opens the Range submenu at column 50, row 3 and runs the chosen estimate for fixes 1..n.
void run_range_menu(std::uint32_t n, const data::PointArray& x, const data::PointArray& y, const std::string& title);

}  // namespace zavel::shell
