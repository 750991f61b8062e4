// The home range estimates as GIS features: the polygons File output writes to a GIS layer, in metres, from the
// estimate layer's outlines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zavel/data/point_array.h"
#include "zavel/estimators/contours.h"
#include "zavel/gis/outline_layers.h"

namespace zavel::report {

// The feature of the MCP of fixes 1..n: the hull the statistics page measures (page_hull) and its area.
// x and y are working copies and are overwritten. No polygon when the hull has no area.
gis::OutlineFeature mcp_feature(std::uint32_t n, data::PointArray& x, data::PointArray& y, float unit_size);

// The feature of the Jennrich-Turner ellipse of choice 1, 2 or 3 (0.95, 0.90, 0.75) of fixes 1..n, with
// the area the statistics page shows for that level and its area-true outline (estimates::ellipse_outline).
// x and y are only read.
gis::OutlineFeature jennrich_turner_feature(std::uint32_t n, const data::PointArray& x, const data::PointArray& y,
                                            int choice, float unit_size);

// The feature of a kernel contour of n fixes at level: its polygons (estimates::contour_outline), its area and its
// polygon count as the statistics page gives them (every polygon of the contour, holes included).
gis::OutlineFeature kernel_feature(std::uint32_t n, float level, const estimators::ContourResult& contour,
                                   float unit_size);

}  // namespace zavel::report
