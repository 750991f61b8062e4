// The signed area of one level's polygons, summed in double precision.
#include "wendak16/contour/areas.h"

namespace wendak16::contour {

namespace {

// (xa - xb) * (ya + yb) in double precision.
double term(float xa, float xb, float ya, float yb) {
    return (static_cast<double>(xa) - static_cast<double>(xb)) *
           (static_cast<double>(ya) + static_cast<double>(yb));
}

}  // namespace

void batch_polygon_area(BatchPolygonSet& polygons) {
    const auto& x = polygons.point_x;
    const auto& y = polygons.point_y;
    double sum = 0.0;
    for (int m = 1; m <= polygons.polygon_count; ++m) {
        const int s = polygons.first_point[m];
        const int e = polygons.last_point[m];
        for (int i = s + 1; i <= e; ++i) {
            sum += term(x[i - 1], x[i], y[i - 1], y[i]);
        }
        if (polygons.is_closed[m]) {
            sum += term(x[e], x[s], y[e], y[s]);
        }
    }
    polygons.area = static_cast<float>(sum / 2.0);
}

}  // namespace wendak16::contour
