// PointArray: the block of singles, indexed from 1, that holds one coordinate of the fixes; the fix limit.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zavel::data {

// The largest data set a points file may hold unless the fix limit is raised (--max-fixes).
inline constexpr std::uint32_t max_points = 2300;
// One entry more than the largest set: a hull ring repeats its first vertex, so a ring of 2300
// vertices needs 2301 entries in the caller's working copies.
inline constexpr std::size_t point_array_entries = max_points + 1;

// The fix limit of field data in the interactive program when the user sets none: as good as none, while a
// count of fixes and the entry behind them still fit 32 bits.
inline constexpr std::uint32_t no_fix_limit = 0xFFFFFFFEu;

// The largest data set a load accepts: max_points unless set otherwise at start-up.
std::uint32_t fix_limit();
// Sets the fix limit (at least 1).
void set_fix_limit(std::uint32_t limit);
// Whether the limit was raised above max_points, so capacities that follow it grow too.
inline bool beyond_default_limit() { return fix_limit() > max_points; }

// Fix counts are 32-bit; a block starts with room for max_points fixes and grows with the set.
struct PointArray {
    std::vector<float> cells = std::vector<float>(point_array_entries);

    // Grows the block to hold n fixes and the entry behind them (a ring's repeated vertex); never shrinks.
    void reserve_fixes(std::size_t n) {
        if (cells.size() < n + 1) cells.resize(n + 1);
    }
    // Number of entries.
    std::size_t size() const { return cells.size(); }

    // Element i, 1-based.
    float& operator[](std::size_t i) {
        assert(i >= 1 && i <= cells.size());
        return cells[i - 1];
    }
    const float& operator[](std::size_t i) const {
        assert(i >= 1 && i <= cells.size());
        return cells[i - 1];
    }
    // The whole block as a span whose element 0 is fix 1, for the array operations.
    operator std::span<float>() { return cells; }
    operator std::span<const float>() const { return cells; }
};

}  // namespace zavel::data
