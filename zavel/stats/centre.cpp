// Centre of activity: mean or grid mode.
#include "zavel/stats/centre.h"

#include <array>
#include <cassert>
#include <cmath>
#include <vector>
#include <cstdint>
#include <string>

#include "zavel/data/real_arrays.h"
#include "zavel/data/reals.h"
#include "zavel/format/number_format.h"

namespace zavel::stats {

bool centre_is_mode = false;
thread_local float mode_cell_size = 20.0f;

namespace {

// One opened cell of the mode grid.
struct ModeGridCell {
    std::int64_t i = 0;
    std::int64_t j = 0;
    std::uint32_t count = 0;
};

// A coordinate's cell index: the product truncated toward zero. Products beyond the 64-bit range
// (absurdly small cells for the coordinates) saturate rather than overflow.
std::int64_t cell_index(float coordinate, float f) {
    const long double product = std::trunc(static_cast<long double>(coordinate) * f);
    constexpr long double limit = 4.0e18L;
    if (product >= limit) return static_cast<std::int64_t>(limit);
    if (product <= -limit) return -static_cast<std::int64_t>(limit);
    return static_cast<std::int64_t>(product);
}

}  // namespace

ModeCell grid_mode(std::uint32_t n, const data::PointArray& x, const data::PointArray& y, float s) {
    assert(n >= 1 && n <= x.size() && n <= y.size());
    assert(s > 0.0f);
    const float f = data::to_single(1.0L / s);

    // Local working storage: at most one cell per fix.
    std::vector<ModeGridCell> cells(n);
    std::size_t opened = 0;
    for (std::size_t k = 1; k <= n; ++k) {
        const std::int64_t i = cell_index(x[k], f);
        const std::int64_t j = cell_index(y[k], f);
        std::size_t c = 0;
        while (c < opened && (cells[c].i != i || cells[c].j != j)) ++c;
        if (c == opened) cells[opened++] = ModeGridCell{i, j, 0};
        ++cells[c].count;
    }

    // Strictly greater: a tie stays with the cell opened first.
    std::size_t best = 0;
    for (std::size_t c = 1; c < opened; ++c)
        if (cells[c].count > cells[best].count) best = c;

    ModeCell result;
    result.max_count = cells[best].count;
    result.centre.cx = static_cast<long double>(cells[best].i) * s + static_cast<long double>(s) * 0.5L;
    result.centre.cy = static_cast<long double>(cells[best].j) * s + static_cast<long double>(s) * 0.5L;
    return result;
}

std::uint32_t mode_note_limit(std::uint32_t n) {
    return static_cast<std::uint32_t>(std::nearbyint(static_cast<long double>(n) / 20.0L));
}

std::string mode_note_text(std::uint32_t max_count) {
    return "Note : Mode poorly defined = " + format::format_integer(max_count, 1);
}

Centre compute_centre(std::uint32_t n, const data::PointArray& x, const data::PointArray& y) {
    return checked_centre(n, x, y).centre;
}

CentreCheck checked_centre(std::uint32_t n, const data::PointArray& x, const data::PointArray& y) {
    if (!centre_is_mode) return {Centre{data::array_mean(n, x), data::array_mean(n, y)}, false, 0};
    const ModeCell mode = grid_mode(n, x, y, mode_cell_size);
    return {mode.centre, mode.max_count < mode_note_limit(n), mode.max_count};
}

bool set_mode_cell_size(std::uint32_t n, const data::PointArray& x, const data::PointArray& y) {
    float range = data::to_single(data::array_max(n, x) - data::array_min(n, x));
    const float y_range = data::to_single(data::array_max(n, y) - data::array_min(n, y));
    if (y_range > range) range = y_range;
    const float size = data::to_single(range / 40.0L);
    // All fixes on one spot give no cell size (and 1 / size would not exist): keep the last one.
    if (!(size > 0.0f) || !std::isfinite(data::to_single(1.0L / size))) return false;
    mode_cell_size = size;
    return true;
}

}  // namespace zavel::stats
