// The outlines of the interactive program's estimators as polygons: the hull, the Jennrich-Turner ellipse
// and the adaptive kernel's contour, in the data's coordinates times a scale.
#pragma once

#include <cstdint>

#include "zavel/data/point_array.h"
#include "zavel/estimators/contours.h"
#include "zavel/estimators/jennrich_turner.h"
#include "zavel/estimators/mcp.h"
#include "zavel/geometry/polygons.h"

namespace zavel::estimates {

// Vertices of the polygon that stands for a Jennrich-Turner ellipse.
inline constexpr int ellipse_vertices = 360;

// The ellipse as one polygon of ellipse_vertices vertices, anticlockwise, coordinates times scale. The
// vertices lie on the ellipse scaled by sqrt(t / sin t), t = 2 pi / ellipse_vertices, so that the polygon's
// area is the ellipse's, pi * semi_a * semi_b. Empty when the ellipse has no area.
geometry::MultiPolygon ellipse_outline(const estimators::JtEllipse& ellipse, long double scale = 1.0L);

// The polygons of a kernel contour, coordinates times scale. The rings are the polygons the contour's area
// counts, those of four points or more (a polygon of three points is in the contour's count but neither in
// its area nor in its outline); a repeated closing point is dropped and an open chain is closed by the chord
// from its last point to its first, as the area sums it. The contour keeps the higher density on the left of
// each loop, so a ring of positive signed area is an outer ring and one of negative area a hole; holes go to
// their polygons by the geometry's hole rule, and a ring of no area is left out. A ring that touches or
// crosses itself is first split into its simple loops (geometry::simple_rings), each signed on its own, and a
// polygon whose rings meet one another is traced into its parts (geometry::separate_parts), so every polygon
// is valid and may be more than the contour's count. Outer rings keep the contour's order.
geometry::MultiPolygon contour_outline(const estimators::ContourResult& contour, long double scale = 1.0L);

// The hull that min_convex_polygon wrote into x[1..ring_count] and y[1..ring_count] as one polygon (without
// its repeated last vertex), coordinates times scale. Empty when the hull has no area.
geometry::MultiPolygon hull_outline(const estimators::HullResult& hull, const data::PointArray& x,
                                    const data::PointArray& y, long double scale = 1.0L);

}  // namespace zavel::estimates
