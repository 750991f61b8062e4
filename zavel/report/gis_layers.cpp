// The estimates as GIS features: rings in metres, contour loops nested into polygons with their holes.
#include "zavel/report/gis_layers.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "zavel/report/statistics_page.h"

namespace zavel::report {
namespace {

// A ring of the contour: its points and its signed area in squared coordinate units.
struct ContourLoop {
    std::size_t first = 0;
    std::size_t last = 0;
    long double area = 0.0L;
};

// Twice the signed area of points first..last, closed from the last back to the first, by the
// contour's own trapezoid sums (positive counterclockwise).
long double twice_signed_area(const estimators::ContourResult& c, std::size_t first, std::size_t last) {
    long double sum = 0.0L;
    for (std::size_t i = first; i < last; ++i)
        sum += (static_cast<long double>(c.point_x[i]) - c.point_x[i + 1]) *
               (static_cast<long double>(c.point_y[i]) + c.point_y[i + 1]);
    sum += (static_cast<long double>(c.point_x[last]) - c.point_x[first]) *
           (static_cast<long double>(c.point_y[last]) + c.point_y[first]);
    return sum;
}

// Whether (x, y) lies inside the loop, by the even-odd rule on the stored coordinates.
bool loop_holds(const estimators::ContourResult& c, const ContourLoop& loop, float x, float y) {
    bool inside = false;
    std::size_t j = loop.last;
    for (std::size_t i = loop.first; i <= loop.last; j = i++) {
        const long double xi = c.point_x[i];
        const long double yi = c.point_y[i];
        const long double xj = c.point_x[j];
        const long double yj = c.point_y[j];
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

double metres(long double units, float unit_size) { return static_cast<double>(units * unit_size); }

gis::Ring contour_ring(const estimators::ContourResult& c, const ContourLoop& loop, float unit_size) {
    gis::Ring ring;
    ring.reserve(loop.last - loop.first + 1);
    for (std::size_t i = loop.first; i <= loop.last; ++i)
        ring.push_back({metres(c.point_x[i], unit_size), metres(c.point_y[i], unit_size)});
    return ring;
}

// The level as the menus write it (0.95, not the single's 0.949999988).
double shown_level(float level) { return std::nearbyint(static_cast<double>(level) * 100.0) / 100.0; }

gis::OutlineFeature feature_of(const char* estimator, double level, long double area_ha, std::uint32_t n) {
    gis::OutlineFeature feature;
    feature.estimator = estimator;
    feature.level = level;
    feature.area_ha = static_cast<double>(area_ha);
    feature.fixes = n;
    return feature;
}

}  // namespace

std::vector<gis::OutlinePolygon> contour_polygons(const estimators::ContourResult& contour, float unit_size) {
    std::vector<ContourLoop> outers;
    std::vector<ContourLoop> holes;
    for (std::size_t p = 1; p <= contour.polygon_count; ++p) {
        ContourLoop loop{contour.first_point[p], contour.last_point[p], 0.0L};
        if (loop.last < loop.first + 2) continue;
        loop.area = twice_signed_area(contour, loop.first, loop.last) / 2.0L;
        if (loop.area > 0.0L) outers.push_back(loop);
        if (loop.area < 0.0L) holes.push_back(loop);
    }
    std::vector<gis::OutlinePolygon> polygons;
    polygons.reserve(outers.size());
    for (const ContourLoop& outer : outers) polygons.push_back({contour_ring(contour, outer, unit_size), {}});
    for (const ContourLoop& hole : holes) {
        const float x = contour.point_x[hole.first];
        const float y = contour.point_y[hole.first];
        std::size_t best = outers.size();
        long double best_area = std::numeric_limits<long double>::infinity();
        for (std::size_t k = 0; k < outers.size(); ++k) {
            if (outers[k].area < best_area && loop_holds(contour, outers[k], x, y)) {
                best = k;
                best_area = outers[k].area;
            }
        }
        if (best < outers.size()) polygons[best].holes.push_back(contour_ring(contour, hole, unit_size));
    }
    return polygons;
}

std::vector<gis::OutlinePolygon> ellipse_polygons(const estimators::JtEllipse& ellipse, float unit_size) {
    if (!(ellipse.semi_a > 0.0f && ellipse.semi_b > 0.0f)) return {};
    constexpr long double pi = std::numbers::pi_v<long double>;
    const long double step = 2.0L * pi / ellipse_vertices;
    // A polygon inscribed in the ellipse has sin(t) / t of its area; scaled by the root of the inverse
    // it has all of it, and lies within a few millionths of the ellipse's size of its outline.
    const long double scale = std::sqrt(step / std::sin(step));
    const long double a = ellipse.semi_a * scale;
    const long double b = ellipse.semi_b * scale;
    const long double c = std::cos(static_cast<long double>(ellipse.angle));
    const long double s = std::sin(static_cast<long double>(ellipse.angle));
    gis::Ring ring;
    ring.reserve(ellipse_vertices);
    for (int k = 0; k < ellipse_vertices; ++k) {
        const long double t = step * k;
        const long double u = a * std::cos(t);
        const long double v = b * std::sin(t);
        ring.push_back(
            {metres(ellipse.mean_x + u * c - v * s, unit_size), metres(ellipse.mean_y + v * c + u * s, unit_size)});
    }
    return {{std::move(ring), {}}};
}

gis::OutlineFeature mcp_feature(std::uint32_t n, data::PointArray& x, data::PointArray& y, float unit_size) {
    const estimators::HullResult hull = page_hull(n, x, y);
    gis::OutlineFeature feature = feature_of("mcp", 1.0, area_in_hectares(hull.area), n);
    if (hull.area > 0.0f) {
        gis::Ring ring;
        ring.reserve(hull.ring_count);
        for (std::size_t i = 1; i <= hull.ring_count; ++i)
            ring.push_back({metres(x[i], unit_size), metres(y[i], unit_size)});
        feature.geometry.push_back({std::move(ring), {}});
    }
    feature.polygons = static_cast<std::uint32_t>(feature.geometry.size());
    return feature;
}

gis::OutlineFeature jennrich_turner_feature(std::uint32_t n, const data::PointArray& x, const data::PointArray& y,
                                            int choice, float unit_size) {
    // Choice 1, 2, 3 is level index 3, 2, 1 (0.95, 0.90, 0.75), as in the outline of the text file.
    const int level = 4 - choice;
    constexpr double levels[] = {0.75, 0.90, 0.95};
    gis::OutlineFeature feature =
        feature_of("jennrich_turner", levels[level - 1], area_in_hectares(estimators::jt_area(n, level, x, y)), n);
    feature.geometry = ellipse_polygons(estimators::jt_ellipse(n, level, x, y), unit_size);
    feature.polygons = static_cast<std::uint32_t>(feature.geometry.size());
    return feature;
}

gis::OutlineFeature kernel_feature(std::uint32_t n, float level, const estimators::ContourResult& contour,
                                   float unit_size) {
    gis::OutlineFeature feature = feature_of("adaptive_kernel", shown_level(level), area_in_hectares(contour.area), n);
    feature.polygons = contour.polygon_count;
    feature.geometry = contour_polygons(contour, unit_size);
    return feature;
}

}  // namespace zavel::report
