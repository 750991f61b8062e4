// Jennrich-Turner home range: the bivariate normal ellipse of the fixes at a chi-square level.
#pragma once

#include <cstdint>

#include "zavel/data/point_array.h"

namespace zavel::estimators {

// Number of entries jt_outline writes.
inline constexpr std::uint16_t jt_outline_points = 101;

// The ellipse of jt_ellipse.
struct JtEllipse {
    long double area = 0.0L;    // squared coordinate units
    long double mean_x = 0.0L;  // centre
    long double mean_y = 0.0L;
    long double r = 0.0L;       // correlation of easting and northing
    float semi_a = 0.0f;        // semi-axis along the major direction
    float semi_b = 0.0f;        // semi-axis along the minor direction
    float angle = 0.0f;         // direction of semi_a, radians anticlockwise from east
};

// Level indexes 1..7 stand for confidence 0.75, 0.90, 0.95, 0.975, 0.99, 0.995 and 0.999. Any other
// index writes an error line at the text cursor and counts as 3 (0.95).

// Ellipse area at the level index for fixes x[1..n], y[1..n] (n >= 3); reads only.
long double jt_area(std::uint32_t n, int level, const data::PointArray& x, const data::PointArray& y);

// Full ellipse at the level index for fixes x[1..n], y[1..n] (n >= 3); reads only. Fixes on one line
// give area and semi_b 0; an undefined correlation (no spread along an axis) is 0.
JtEllipse jt_ellipse(std::uint32_t n, int level, const data::PointArray& x, const data::PointArray& y);

// Outline of the ellipse at level index 4 - choice (choice 1, 2, 3: 0.95, 0.90, 0.75): overwrites
// x[1..101] and y[1..101] with points going twice round the ellipse and sets n to 101. Pass working copies.
void jt_outline(std::uint32_t& n, data::PointArray& x, data::PointArray& y, int choice);

}  // namespace zavel::estimators
