// PointArray: the fixed block of singles, indexed from 1, that holds one coordinate of the fixes.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zavel::data {

inline constexpr std::uint16_t max_points = 2300;
// One entry more than the largest set: a hull ring repeats its first vertex, so a ring of 2300
// vertices needs 2301 entries in the caller's working copies.
inline constexpr std::size_t point_array_entries = max_points + 1;

struct PointArray {
    std::array<float, point_array_entries> cells{};

    // Element i, 1-based.
    float& operator[](std::size_t i) {
        assert(i >= 1 && i <= point_array_entries);
        return cells[i - 1];
    }
    const float& operator[](std::size_t i) const {
        assert(i >= 1 && i <= point_array_entries);
        return cells[i - 1];
    }
    // The whole block as a span whose element 0 is fix 1, for the array operations.
    operator std::span<float>() { return cells; }
    operator std::span<const float>() const { return cells; }
};

}  // namespace zavel::data
