// MCP percent levels: the fixes nearest the mean centre, up to a quantile of the distances.
#include "zavel/estimates/mcp_levels.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>

#include "zavel/data/real_arrays.h"

namespace zavel::estimates {

std::vector<std::uint32_t> mcp_level_fixes(std::uint32_t n, const data::PointArray& x, const data::PointArray& y,
                                           long double p) {
    assert(n >= 1 && p > 0.0L && p <= 1.0L);
    const long double mean_x = data::array_mean(n, x);
    const long double mean_y = data::array_mean(n, y);
    std::vector<long double> distance(n);
    for (std::uint32_t i = 1; i <= n; ++i) {
        const long double dx = x[i] - mean_x;
        const long double dy = y[i] - mean_y;
        distance[i - 1] = std::sqrt(dx * dx + dy * dy);
    }
    std::vector<long double> sorted = distance;
    std::sort(sorted.begin(), sorted.end());
    // Type 7: position h = (n - 1) p between the order statistics, 0-based.
    const long double h = static_cast<long double>(n - 1) * p;
    const auto below = static_cast<std::size_t>(std::floor(h));
    long double quantile = sorted[below];
    if (below + 1 < n) quantile += (h - static_cast<long double>(below)) * (sorted[below + 1] - sorted[below]);
    std::vector<std::uint32_t> kept;
    for (std::uint32_t i = 1; i <= n; ++i)
        if (distance[i - 1] <= quantile) kept.push_back(i);
    return kept;
}

}  // namespace zavel::estimates
