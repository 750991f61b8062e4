// Tests of the estimates as GIS features: contour loops nested into polygons with their holes, the ellipse's
// polygon, and areas and counts that are the statistics page's own.
#include "zavel/report/gis_layers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "zavel/data/real_arrays.h"
#include "zavel/data/settings.h"
#include "zavel/estimators/contour_levels.h"
#include "zavel/estimators/contours.h"
#include "zavel/estimators/kernel_grid.h"
#include "zavel/estimates/estimates.h"
#include "zavel/estimates/outlines.h"

namespace zavel::report {
namespace {

using estimates::compute_statistics;
using estimates::ellipse_vertices;
using estimates::StatisticsStatus;
using estimates::StatisticsValues;

// The File output's polygons are the estimate layer's outlines, in metres.
std::vector<gis::OutlinePolygon> contour_polygons(const estimators::ContourResult& contour, float unit_size) {
    return estimates::contour_outline(contour, unit_size);
}
std::vector<gis::OutlinePolygon> ellipse_polygons(const estimators::JtEllipse& ellipse, float unit_size) {
    return estimates::ellipse_outline(ellipse, unit_size);
}

using Points = std::vector<std::pair<float, float>>;

// A contour built by hand: loops and chains appended in order.
struct HandContour {
    estimators::ContourResult result;
    std::size_t points = 0;

    void add(const Points& loop, bool open = false) {
        const std::uint32_t p = ++result.polygon_count;
        result.first_point[p] = static_cast<std::uint32_t>(points + 1);
        for (const auto& [x, y] : loop) {
            ++points;
            result.point_x[points] = x;
            result.point_y[points] = y;
        }
        result.last_point[p] = static_cast<std::uint32_t>(points);
        result.is_open[p] = open ? 1 : 0;
    }
};

// An axis-parallel square from (x0, y0) with side s, counterclockwise (an outer ring of the contour) or
// clockwise (a hole).
Points square(float x0, float y0, float s, bool counterclockwise) {
    Points ccw = {{x0, y0}, {x0 + s, y0}, {x0 + s, y0 + s}, {x0, y0 + s}};
    if (!counterclockwise) return {ccw[0], ccw[3], ccw[2], ccw[1]};
    return ccw;
}

gis::Ring in_metres(const Points& points, double unit_size) {
    gis::Ring ring;
    for (const auto& [x, y] : points)
        ring.push_back({static_cast<double>(x) * unit_size, static_cast<double>(y) * unit_size});
    return ring;
}

bool same_ring(const gis::Ring& a, const gis::Ring& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    return true;
}

// Shoelace area of a ring, positive counterclockwise.
double ring_area(const gis::Ring& ring) {
    double sum = 0.0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const gis::Vertex& a = ring[i];
        const gis::Vertex& b = ring[(i + 1) % ring.size()];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum / 2.0;
}

// Whether a point lies inside a ring (even-odd).
bool ring_holds(const gis::Ring& ring, gis::Vertex p) {
    bool inside = false;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const gis::Vertex& a = ring[i];
        const gis::Vertex& b = ring[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside;
}

double polygons_area(const std::vector<gis::OutlinePolygon>& polygons) {
    double area = 0.0;
    for (const gis::OutlinePolygon& p : polygons) {
        area += std::fabs(ring_area(p.outer));
        for (const gis::Ring& hole : p.holes) area -= std::fabs(ring_area(hole));
    }
    return area;
}

TEST(ContourPolygons, HolesGoToTheSmallestOuterRingThatHoldsThem) {
    const Points chain = {{300, 0}, {350, 0}, {350, 50}, {300, 50}};  // open, closed by its chord
    const Points a = square(0, 0, 100, true);
    const Points h1 = square(10, 10, 80, false);     // in A
    const Points island = square(30, 30, 40, true);  // in H1
    const Points h2 = square(40, 40, 20, false);     // in the island, and in A too
    const Points b = square(200, 0, 50, true);
    const Points h3 = square(210, 10, 10, false);  // in B
    const Points orphan = square(400, 0, 10, false);
    const Points flat = {{0, 500}, {10, 500}, {20, 500}};  // no area
    HandContour c;
    // Holes ahead of their outer rings and after them: the order decides nothing.
    c.add(chain, true);
    c.add(h2);
    c.add(a);
    c.add(h1);
    c.add(island);
    c.add(flat);
    c.add(b);
    c.add(orphan);
    c.add(h3);

    const std::vector<gis::OutlinePolygon> polygons = contour_polygons(c.result, 10.0f);
    ASSERT_EQ(polygons.size(), 4u);
    // The outer rings in the contour's order, each with exactly its holes, coordinates in metres.
    EXPECT_TRUE(same_ring(polygons[0].outer, in_metres(chain, 10.0)));
    EXPECT_TRUE(polygons[0].holes.empty());
    EXPECT_TRUE(same_ring(polygons[1].outer, in_metres(a, 10.0)));
    ASSERT_EQ(polygons[1].holes.size(), 1u);
    EXPECT_TRUE(same_ring(polygons[1].holes[0], in_metres(h1, 10.0)));
    EXPECT_TRUE(same_ring(polygons[2].outer, in_metres(island, 10.0)));
    ASSERT_EQ(polygons[2].holes.size(), 1u);
    EXPECT_TRUE(same_ring(polygons[2].holes[0], in_metres(h2, 10.0)));
    EXPECT_TRUE(same_ring(polygons[3].outer, in_metres(b, 10.0)));
    ASSERT_EQ(polygons[3].holes.size(), 1u);
    EXPECT_TRUE(same_ring(polygons[3].holes[0], in_metres(h3, 10.0)));
}

TEST(ContourPolygons, AHoleOnAVertexLevelWithAnEdgeIsStillFound) {
    // The hole's first vertex lies at the height of the outer ring's vertices: the even-odd test must count
    // the crossing once.
    HandContour c;
    c.add({{0, 0}, {50, 10}, {100, 0}, {100, 100}, {50, 90}, {0, 100}});
    c.add({{20, 10}, {20, 50}, {80, 50}, {80, 10}});
    const std::vector<gis::OutlinePolygon> polygons = contour_polygons(c.result, 1.0f);
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_EQ(polygons[0].holes.size(), 1u);
}

// Fixes on a ring of radius about 1000 units round (40000, 450000), and a small cluster at its centre: the
// kernel contours of the lower levels are annuli with an island in their hollow.
void ring_fixes(std::uint32_t n, data::PointArray& x, data::PointArray& y) {
    for (std::uint32_t i = 1; i <= n; ++i) {
        const bool centre = i % 10 == 0;
        const double t = 2.0 * std::numbers::pi * ((i * 37) % n) / n + 0.013 * (i % 7);
        const double r = centre ? 10.0 * (i % 7) : 1000.0 + 15.0 * ((i * 13) % 9);
        x[i] = static_cast<float>(40000.0 + r * std::cos(t));
        y[i] = static_cast<float>(450000.0 + r * std::sin(t));
    }
}

TEST(ContourPolygons, KernelContoursOfARingKeepThePagesAreaAndCount) {
    constexpr std::uint32_t n = 240;
    data::set_area_divisor(10.0f);
    data::PointArray x, y;
    ring_fixes(n, x, y);
    StatisticsValues values;
    ASSERT_EQ(compute_statistics(n, x, y, values), StatisticsStatus::shown);

    auto grid = std::make_unique<estimators::KernelGrid>();
    auto contour = std::make_unique<estimators::ContourResult>();
    data::PointArray cx, cy;
    data::copy_array(x, cx, n);
    data::copy_array(y, cy, n);
    ASSERT_EQ(estimators::compute_kernel_grid(n, cx, cy, *grid), estimators::KernelStatus::computed);
    std::size_t holes_seen = 0;
    for (std::size_t row = 0; row < estimators::kernel_contour_levels.size(); ++row) {
        const float level = estimators::kernel_contour_levels[row];
        SCOPED_TRACE(level);
        // One level alone, as File output contours it.
        estimators::prepare_contours(n, cx, cy, *grid);
        estimators::contour_at_level(n, level, *contour, *grid);
        estimators::release_contour_work();
        const gis::OutlineFeature feature = kernel_feature(n, level, *contour, 10.0f);
        EXPECT_EQ(feature.area_ha, static_cast<double>(values.kernel_area_ha[row]));
        EXPECT_EQ(feature.polygons, values.kernel_polygons[row]);
        EXPECT_EQ(feature.level, std::nearbyint(static_cast<double>(level) * 100.0) / 100.0);
        EXPECT_EQ(feature.estimator, "adaptive_kernel");
        EXPECT_EQ(feature.fixes, n);
        std::size_t rings = 0;
        for (const gis::OutlinePolygon& p : feature.geometry) rings += 1 + p.holes.size();
        for (const gis::OutlinePolygon& p : feature.geometry) holes_seen += p.holes.size();
        EXPECT_EQ(rings, feature.polygons);
        // The polygons' area in metres is the page's in hectares (up to the single-precision sums).
        EXPECT_NEAR(polygons_area(feature.geometry) / 10000.0, feature.area_ha, 1e-4 * feature.area_ha + 1e-6);
        if (row == 0) {
            // 0.95: the annulus with its hollow as a hole, and the centre's island in the hollow as a part of
            // its own, not a hole of anything.
            ASSERT_EQ(feature.geometry.size(), 2u);
            const gis::OutlinePolygon& annulus =
                feature.geometry[0].holes.empty() ? feature.geometry[1] : feature.geometry[0];
            const gis::OutlinePolygon& island =
                &annulus == &feature.geometry[0] ? feature.geometry[1] : feature.geometry[0];
            ASSERT_EQ(annulus.holes.size(), 1u);
            EXPECT_TRUE(island.holes.empty());
            EXPECT_TRUE(ring_holds(annulus.holes[0], island.outer[0]));
            EXPECT_TRUE(ring_holds(annulus.holes[0], {400000.0, 4500000.0}));
            EXPECT_FALSE(ring_holds(island.outer, annulus.outer[0]));
        }
    }
    EXPECT_GE(holes_seen, 2u);
}

TEST(EllipsePolygons, AreaIsTheEllipsesAndTheVerticesLieOnIt) {
    estimators::JtEllipse e;
    e.mean_x = 40000.0L;
    e.mean_y = 450000.0L;
    e.semi_a = 800.0f;
    e.semi_b = 300.0f;
    e.angle = 0.6f;
    const std::vector<gis::OutlinePolygon> polygons = ellipse_polygons(e, 10.0f);
    ASSERT_EQ(polygons.size(), 1u);
    const gis::Ring& ring = polygons[0].outer;
    ASSERT_EQ(ring.size(), static_cast<std::size_t>(ellipse_vertices));
    const double area = std::numbers::pi * 8000.0 * 3000.0;
    EXPECT_NEAR(std::fabs(ring_area(ring)), area, 1e-9 * area);
    const double c = std::cos(0.6), s = std::sin(0.6);
    for (const gis::Vertex& v : ring) {
        const double dx = v.x - 400000.0;
        const double dy = v.y - 4500000.0;
        const double u = dx * c + dy * s;
        const double w = -dx * s + dy * c;
        // On the ellipse scaled by sqrt(t / sin t), t = 2 pi / 360: 1 + 2.5e-5.
        EXPECT_NEAR(std::sqrt(u * u / (8000.0 * 8000.0) + w * w / (3000.0 * 3000.0)), 1.0, 3e-5);
    }
    e.semi_b = 0.0f;
    EXPECT_TRUE(ellipse_polygons(e, 10.0f).empty());
}

// Two clusters with several fixes at equal eastings: the hull must be the page's, whatever the order.
void clustered_fixes(std::uint32_t n, data::PointArray& x, data::PointArray& y) {
    for (std::uint32_t i = 1; i <= n; ++i) {
        x[i] = static_cast<float>(34000 + (i * 37) % 300 + (i % 3 == 0 ? 500 : 0));
        y[i] = static_cast<float>(451000 + (i * 53) % 250);
    }
}

TEST(EstimateFeatures, McpAndEllipseAreasAreThePagesOwn) {
    constexpr std::uint32_t n = 60;
    for (const float unit_size : {10.0f, 2.5f}) {
        SCOPED_TRACE(unit_size);
        data::set_area_divisor(unit_size);
        data::PointArray x, y;
        clustered_fixes(n, x, y);
        StatisticsValues values;
        ASSERT_EQ(compute_statistics(n, x, y, values), StatisticsStatus::shown);

        data::PointArray cx, cy;
        data::copy_array(x, cx, n);
        data::copy_array(y, cy, n);
        const gis::OutlineFeature mcp = mcp_feature(n, cx, cy, unit_size);
        EXPECT_EQ(mcp.area_ha, static_cast<double>(values.mcp_area_ha));
        EXPECT_EQ(mcp.estimator, "mcp");
        EXPECT_EQ(mcp.level, 1.0);
        EXPECT_EQ(mcp.polygons, 1u);
        ASSERT_EQ(mcp.geometry.size(), 1u);
        EXPECT_NEAR(std::fabs(ring_area(mcp.geometry[0].outer)) / 10000.0, mcp.area_ha, 1e-6 * mcp.area_ha);

        // Choice 1, 2, 3 are the page's rows 0.95, 0.90, 0.75.
        const double levels[] = {0.95, 0.90, 0.75};
        for (int choice = 1; choice <= 3; ++choice) {
            SCOPED_TRACE(choice);
            const gis::OutlineFeature jt = jennrich_turner_feature(n, x, y, choice, unit_size);
            EXPECT_EQ(jt.area_ha, static_cast<double>(values.jt_area_ha[static_cast<std::size_t>(choice - 1)]));
            EXPECT_EQ(jt.level, levels[choice - 1]);
            EXPECT_EQ(jt.estimator, "jennrich_turner");
            EXPECT_EQ(jt.fixes, n);
            ASSERT_EQ(jt.geometry.size(), 1u);
            EXPECT_NEAR(std::fabs(ring_area(jt.geometry[0].outer)) / 10000.0, jt.area_ha, 1e-5 * jt.area_ha);
        }
    }
}

TEST(EstimateFeatures, FixesOnALineGiveNoPolygon) {
    data::set_area_divisor(10.0f);
    data::PointArray x, y;
    for (std::uint32_t i = 1; i <= 10; ++i) {
        x[i] = 34000.0f + 10.0f * static_cast<float>(i);
        y[i] = 451000.0f + 20.0f * static_cast<float>(i);
    }
    data::PointArray cx, cy;
    data::copy_array(x, cx, 10);
    data::copy_array(y, cy, 10);
    const gis::OutlineFeature mcp = mcp_feature(10, cx, cy, 10.0f);
    EXPECT_TRUE(mcp.geometry.empty());
    EXPECT_EQ(mcp.polygons, 0u);
    EXPECT_EQ(mcp.area_ha, 0.0);
    const gis::OutlineFeature jt = jennrich_turner_feature(10, x, y, 1, 10.0f);
    EXPECT_TRUE(jt.geometry.empty());
    EXPECT_EQ(jt.polygons, 0u);
}

}  // namespace
}  // namespace zavel::report
