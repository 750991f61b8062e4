// The home range estimates as GIS features: the polygons File output writes to a GIS layer, in metres.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zavel/data/point_array.h"
#include "zavel/estimators/contours.h"
#include "zavel/estimators/jennrich_turner.h"
#include "zavel/gis/outline_layers.h"

namespace zavel::report {

// Vertices of the polygon that stands for a Jennrich-Turner ellipse.
inline constexpr int ellipse_vertices = 360;

// The polygons of a kernel contour, coordinates times unit_size. The contour keeps the higher density on
// the left of each loop, so a loop of positive signed area (counterclockwise: around a peak) is an outer
// ring and one of negative area (clockwise: around a hollow) a hole; an open chain is closed by the chord
// from its last point to its first, as the contour's area sums it. Each hole goes to the outer ring of
// least area that holds its first vertex (even-odd test on the stored coordinates); a hole that no outer
// ring holds is left out, and so is a loop of no area. Outer rings keep the contour's order.
std::vector<gis::OutlinePolygon> contour_polygons(const estimators::ContourResult& contour, float unit_size);

// The ellipse as a polygon of ellipse_vertices vertices, coordinates times unit_size. The vertices lie on
// the ellipse scaled by sqrt(t / sin t), t = 2 pi / ellipse_vertices, so that the polygon's area is the
// ellipse's, pi * semi_a * semi_b. None when the ellipse has no area.
std::vector<gis::OutlinePolygon> ellipse_polygons(const estimators::JtEllipse& ellipse, float unit_size);

// The feature of the MCP of fixes 1..n: the hull the statistics page measures (page_hull) and its area.
// x and y are working copies and are overwritten. No polygon when the hull has no area.
gis::OutlineFeature mcp_feature(std::uint32_t n, data::PointArray& x, data::PointArray& y, float unit_size);

// The feature of the Jennrich-Turner ellipse of choice 1, 2 or 3 (0.95, 0.90, 0.75) of fixes 1..n, with
// the area the statistics page shows for that level. x and y are only read.
gis::OutlineFeature jennrich_turner_feature(std::uint32_t n, const data::PointArray& x, const data::PointArray& y,
                                            int choice, float unit_size);

// The feature of a kernel contour of n fixes at level: its polygons (contour_polygons), its area and its
// polygon count as the statistics page gives them (every polygon of the contour, holes included).
gis::OutlineFeature kernel_feature(std::uint32_t n, float level, const estimators::ContourResult& contour,
                                   float unit_size);

}  // namespace zavel::report
