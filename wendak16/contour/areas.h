// The signed area of one level's polygons.
#pragma once

#include "wendak16/contour/polys.h"

namespace wendak16::contour {

// Sets polygons.area to the signed area of all polygons (counterclockwise positive), every
// polygon counted whatever its number of points; closed loops get their closing side, open
// chains already end with their first point.
void batch_polygon_area(BatchPolygonSet& polygons);

}  // namespace wendak16::contour
