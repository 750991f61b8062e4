// Minimum convex polygon of a set of fixes: the hull ring by gift wrapping on bearings, and its area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "zavel/data/point_array.h"

namespace zavel::estimators {

// Working copies for the hull: a PointArray has room for the ring of the largest set.
using RingArray = data::PointArray;

// Result of min_convex_polygon: ring entries written back, and the area in squared coordinate units.
struct HullResult {
    std::uint32_t ring_count = 0;
    float area = 0.0f;
};

// Hull of the n fixes (x[1..n], y[1..n]; element 0 of each span is fix 1). Overwrites x[1..ring_count]
// and y[1..ring_count] with the ring, clockwise from the fix of smallest northing (first in array order)
// with that vertex repeated last; entries behind the ring are left as they were. Pass working copies
// holding at least n + 1 entries (a PointArray does). All fixes at one place give the ring of that place twice and area 0; n = 0 gives an empty
// ring. The area is never negative.
HullResult min_convex_polygon(std::uint32_t n, std::span<float> x, std::span<float> y);

// Whether the march skips fixes deep inside the hull and screens each step's bearings in double precision
// (on by default): it then builds the same ring, bit for bit, from far fewer bearings and extended
// arctangents. Off, every fix's held bearing is computed at every step.
void set_hull_prefilter(bool on);

}  // namespace zavel::estimators
