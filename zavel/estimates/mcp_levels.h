// The fixes of an MCP at a percent level.
#pragma once

#include <cstdint>
#include <vector>

#include "zavel/data/point_array.h"

namespace zavel::estimates {

// The fixes of an MCP at fraction p: those whose distance from the mean centre is at most the p-quantile of
// all n distances (R's type 7: linear interpolation between order statistics, the position (n - 1) p taken in
// double with R's fuzz), as 1-based numbers in the data set's order. p = 1 keeps every fix; fixes at an equal
// distance are kept or dropped together.
std::vector<std::uint32_t> mcp_level_fixes(std::uint32_t n, const data::PointArray& x, const data::PointArray& y,
                                           long double p);

}  // namespace zavel::estimates
