// MCP percent levels: the fixes nearest the mean centre, up to a quantile of the distances.
#include "zavel/estimates/mcp_levels.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <limits>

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
    // R's type 7 (quantile.default): position h = (n - 1) p in double, 0-based, its whole part taken with a
    // fuzz of 4 DBL_EPSILON, so that a level meant to land on an order statistic takes that statistic itself
    // and keeps every fix at its distance (42.85714285714285 % of 8 fixes: h = 2.9999999999999996 is 3).
    const double h = static_cast<double>(n - 1) * static_cast<double>(p);
    const double lo = std::floor(h + 4.0 * std::numeric_limits<double>::epsilon());
    const auto below = static_cast<std::size_t>(std::min(lo, static_cast<double>(n - 1)));
    long double quantile = sorted[below];
    // Between two order statistics that differ: R's (1 - g) a + g b.
    if (h > lo && below + 1 < n && sorted[below + 1] != sorted[below]) {
        const long double g = static_cast<long double>(h - lo);
        quantile = (1.0L - g) * sorted[below] + g * sorted[below + 1];
    }
    std::vector<std::uint32_t> kept;
    for (std::uint32_t i = 1; i <= n; ++i)
        if (distance[i - 1] <= quantile) kept.push_back(i);
    return kept;
}

}  // namespace zavel::estimates
