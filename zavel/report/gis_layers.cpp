// The estimates as GIS features: the estimate layer's outlines in metres, with the page's areas.
#include "zavel/report/gis_layers.h"

#include <cmath>

#include "zavel/estimates/estimates.h"
#include "zavel/estimates/outlines.h"
#include "zavel/estimators/jennrich_turner.h"

namespace zavel::report {
namespace {

// The level as the menus write it (0.95, not the single's 0.949999988).
double shown_level(float level) { return std::nearbyint(static_cast<double>(level) * 100.0) / 100.0; }

// Fills in what the three estimates share and leaves geometry and polygons to the caller, since
// each estimate counts its polygons in its own way. The area arrives as an extended value and is
// narrowed to double here.
gis::OutlineFeature feature_of(const char* estimator, double level, long double area_ha, std::uint32_t n) {
    gis::OutlineFeature feature;
    feature.estimator = estimator;
    feature.level = level;
    feature.area_ha = static_cast<double>(area_ha);
    feature.fixes = n;
    return feature;
}

}  // namespace

gis::OutlineFeature mcp_feature(std::uint32_t n, data::PointArray& x, data::PointArray& y, float unit_size) {
    // Has to run before hull_outline: it overwrites x and y, and the outline is then read from
    // those same arrays together with the hull.
    const estimators::HullResult hull = estimates::page_hull(n, x, y);
    gis::OutlineFeature feature =
        feature_of(estimates::mcp_estimator, 1.0, estimates::area_in_hectares(hull.area), n);
    feature.geometry = estimates::hull_outline(hull, x, y, unit_size);
    // Counted from the outline just built, so a hull without area gives 0 polygons.
    feature.polygons = static_cast<std::uint32_t>(feature.geometry.size());
    return feature;
}

gis::OutlineFeature jennrich_turner_feature(std::uint32_t n, const data::PointArray& x, const data::PointArray& y,
                                            int choice, float unit_size) {
    // Choice 1, 2, 3 is level index 3, 2, 1 (0.95, 0.90, 0.75), as in the outline of the text file.
    const int level = 4 - choice;
    // Ordered by level index, lowest probability first: choice 1 gives level 3 and levels[2] =
    // 0.95, choice 3 gives level 1 and levels[0] = 0.75. A choice outside 1..3 would index past
    // the array.
    constexpr double levels[] = {0.75, 0.90, 0.95};
    gis::OutlineFeature feature = feature_of(estimates::jennrich_turner_estimator, levels[level - 1],
                                             estimates::area_in_hectares(estimators::jt_area(n, level, x, y)), n);
    feature.geometry = estimates::ellipse_outline(estimators::jt_ellipse(n, level, x, y), unit_size);
    feature.polygons = static_cast<std::uint32_t>(feature.geometry.size());
    return feature;
}

gis::OutlineFeature kernel_feature(std::uint32_t n, float level, const estimators::ContourResult& contour,
                                   float unit_size) {
    gis::OutlineFeature feature = feature_of(estimates::adaptive_kernel_estimator, shown_level(level),
                                             estimates::area_in_hectares(contour.area), n);
    // Taken from the contour and not from the geometry's size, because the statistics page counts
    // holes as polygons too and the two numbers may differ.
    feature.polygons = contour.polygon_count;
    feature.geometry = estimates::contour_outline(contour, unit_size);
    return feature;
}

}  // namespace zavel::report
