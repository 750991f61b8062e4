// Hull, ellipse and contour outlines as polygons.
#include "zavel/estimates/outlines.h"

#include <utility>
#include <vector>

namespace zavel::estimates {
namespace {

geometry::Point scaled(long double x, long double y, long double scale) {
    return {static_cast<double>(x * scale), static_cast<double>(y * scale)};
}

}  // namespace

geometry::MultiPolygon ellipse_outline(const estimators::JtEllipse& ellipse, long double scale) {
    if (!(ellipse.semi_a > 0.0f && ellipse.semi_b > 0.0f)) return {};
    return {{geometry::ellipse_ring(ellipse.mean_x, ellipse.mean_y, ellipse.semi_a, ellipse.semi_b, ellipse.angle,
                                    ellipse_vertices, scale),
             {}}};
}

geometry::MultiPolygon contour_outline(const estimators::ContourResult& contour, long double scale) {
    std::vector<geometry::Ring> outers;
    std::vector<geometry::Ring> holes;
    for (std::uint32_t p = 1; p <= contour.polygon_count; ++p) {
        const std::uint32_t first = contour.first_point[p];
        std::uint32_t last = contour.last_point[p];
        if (last < first + 3) continue;
        if (contour.point_x[last] == contour.point_x[first] && contour.point_y[last] == contour.point_y[first]) --last;
        geometry::Ring ring;
        ring.reserve(last - first + 1);
        for (std::uint32_t i = first; i <= last; ++i) ring.push_back(scaled(contour.point_x[i], contour.point_y[i], scale));
        // Where a crossing rounds onto a node or a gap join closes a chain, the ring may touch or cross itself:
        // its simple loops each take their own sign, on the stored coordinates relative to their first point.
        for (geometry::Ring& loop : geometry::simple_rings(ring)) {
            const long double twice = geometry::twice_signed_area(loop, loop[0]);
            if (twice > 0.0L) outers.push_back(std::move(loop));
            if (twice < 0.0L) holes.push_back(std::move(loop));
        }
    }
    // Holes that meet their outer ring at two vertices or more cut the polygon into parts: one polygon each.
    geometry::MultiPolygon parts;
    for (geometry::Polygon& polygon : geometry::assign_holes(std::move(outers), std::move(holes)))
        for (geometry::Polygon& part : geometry::separate_parts(std::move(polygon))) parts.push_back(std::move(part));
    return parts;
}

geometry::MultiPolygon hull_outline(const estimators::HullResult& hull, const data::PointArray& x,
                                    const data::PointArray& y, long double scale) {
    if (!(hull.area > 0.0f)) return {};
    geometry::Ring ring;
    const std::uint32_t count = hull.ring_count > 1 ? hull.ring_count - 1 : hull.ring_count;
    ring.reserve(count);
    for (std::uint32_t k = 1; k <= count; ++k) ring.push_back(scaled(x[k], y[k], scale));
    return {{std::move(ring), {}}};
}

}  // namespace zavel::estimates
