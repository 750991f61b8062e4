// Minimum convex polygon of a set of fixes: the hull ring by gift wrapping on bearings, and its area.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>

#include "zavel/data/point_array.h"

namespace zavel::estimators {

// The longest ring: every fix a hull vertex, plus the start vertex repeated at the end.
inline constexpr std::size_t max_ring_entries = data::max_points + 1;

// A block of singles, indexed from 1, large enough for the ring of the largest data set.
struct RingArray {
    std::array<float, max_ring_entries> cells{};

    // Element i, 1-based.
    float& operator[](std::size_t i) {
        assert(i >= 1 && i <= max_ring_entries);
        return cells[i - 1];
    }
    const float& operator[](std::size_t i) const {
        assert(i >= 1 && i <= max_ring_entries);
        return cells[i - 1];
    }
    // The whole block as a span whose element 0 is entry 1, for the array operations.
    operator std::span<float>() { return cells; }
    operator std::span<const float>() const { return cells; }
};

// Result of min_convex_polygon: ring entries written back, and the area in squared coordinate units.
struct HullResult {
    std::uint16_t ring_count = 0;
    float area = 0.0f;
};

// Hull of the n fixes (x[1..n], y[1..n]; element 0 of each span is fix 1). Overwrites x[1..ring_count]
// and y[1..ring_count] with the ring, clockwise from the fix of smallest northing (first in array order)
// with that vertex repeated last; entries behind the ring are left as they were. Pass working copies
// holding at least n + 1 entries (a RingArray holds the largest set; a PointArray serves up to 2299
// fixes). All fixes at one place give the ring of that place twice and area 0; n = 0 gives an empty
// ring. The area is never negative.
HullResult min_convex_polygon(std::uint16_t n, std::span<float> x, std::span<float> y);

}  // namespace zavel::estimators
