// The outlines of the estimate layer: contour loops nested into polygons with their holes and the rule for short
// loops, the area-true ellipse, the hull.
#include "zavel/estimates/outlines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <utility>
#include <vector>

namespace zavel::estimates {
namespace {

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

geometry::Ring in_metres(const Points& points, double unit_size) {
    geometry::Ring ring;
    for (const auto& [x, y] : points)
        ring.push_back({static_cast<double>(x) * unit_size, static_cast<double>(y) * unit_size});
    return ring;
}

bool same_ring(const geometry::Ring& a, const geometry::Ring& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    return true;
}

// Shoelace area of a ring, positive counterclockwise.
double ring_area(const geometry::Ring& ring) {
    double sum = 0.0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const geometry::Point& a = ring[i];
        const geometry::Point& b = ring[(i + 1) % ring.size()];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum / 2.0;
}

TEST(ContourOutline, HolesGoToTheSmallestOuterRingThatHoldsThem) {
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

    const std::vector<geometry::Polygon> polygons = contour_outline(c.result, 10.0f);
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

TEST(ContourOutline, AHoleOnAVertexLevelWithAnEdgeIsStillFound) {
    // The hole's first vertex lies at the height of the outer ring's vertices: the even-odd test must count
    // the crossing once.
    HandContour c;
    c.add({{0, 0}, {50, 10}, {100, 0}, {100, 100}, {50, 90}, {0, 100}});
    c.add({{20, 10}, {20, 50}, {80, 50}, {80, 10}});
    const std::vector<geometry::Polygon> polygons = contour_outline(c.result, 1.0f);
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_EQ(polygons[0].holes.size(), 1u);
}

TEST(ContourOutline, ShortLoopsAndRepeatedEndsFollowTheContoursArea) {
    // The contour's area counts the polygons of four points or more, a closed loop's repeated end adding nothing;
    // the outline holds exactly those rings, without the repeated end, so its area is the contour's.
    HandContour c;
    c.add({{0, 0}, {40, 0}, {0, 30}});                              // three points: counted, no area, no ring
    c.add({{100, 0}, {140, 0}, {100, 30}, {100, 0}});               // a triangle with its first point repeated
    c.add({{200, 0}, {260, 0}, {260, 60}, {200, 60}, {200, 0}});     // a square likewise
    c.add({{300, 0}, {330, 0}, {330, 30}, {300, 30}}, true);        // an open chain, closed by its chord
    c.result.area = 600.0f + 3600.0f + 900.0f;
    const geometry::MultiPolygon outline = contour_outline(c.result, 2.0L);
    ASSERT_EQ(outline.size(), 3u);
    EXPECT_EQ(outline[0].outer.size(), 3u);
    EXPECT_EQ(outline[1].outer.size(), 4u);
    EXPECT_EQ(outline[2].outer.size(), 4u);
    EXPECT_EQ(outline[0].outer[0], (geometry::Point{200.0, 0.0}));
    // Exact: small whole numbers.
    EXPECT_EQ(geometry::area(outline), 4.0L * static_cast<long double>(c.result.area));
}

TEST(ContourOutline, ARingThatMeetsItselfGivesSimpleRingsOfTheContoursArea) {
    // Crossings rounded onto one vertex: a loop that touches itself there, its inner part running clockwise, is
    // an outer ring with a hole meeting it at that vertex; a loop through a vertex twice, both parts anticlockwise,
    // is two outer rings meeting there.
    HandContour c;
    c.add({{0, 0}, {20, 0}, {10, 10}, {20, 20}, {30, 10}, {20, 0}, {40, 0}, {40, 40}, {0, 40}});
    c.add({{100, 0}, {110, 0}, {110, 10}, {120, 10}, {120, 20}, {110, 20}, {110, 10}, {100, 10}});
    c.result.area = 1600.0f - 200.0f + 200.0f;
    const geometry::MultiPolygon outline = contour_outline(c.result, 1.0L);
    ASSERT_EQ(outline.size(), 3u);
    EXPECT_TRUE(same_ring(outline[0].outer, in_metres({{0, 0}, {20, 0}, {40, 0}, {40, 40}, {0, 40}}, 1.0)));
    ASSERT_EQ(outline[0].holes.size(), 1u);
    EXPECT_TRUE(same_ring(outline[0].holes[0], in_metres({{20, 0}, {10, 10}, {20, 20}, {30, 10}}, 1.0)));
    EXPECT_TRUE(same_ring(outline[1].outer, in_metres(square(110, 10, 10, true), 1.0)));
    EXPECT_TRUE(same_ring(outline[2].outer, in_metres(square(100, 0, 10, true), 1.0)));
    for (const geometry::Polygon& polygon : outline) EXPECT_GT(ring_area(polygon.outer), 0.0);
    // Exact: small whole numbers.
    EXPECT_EQ(geometry::area(outline), static_cast<long double>(c.result.area));
}

TEST(EllipseOutline, AreaIsTheEllipsesAndTheVerticesLieOnIt) {
    estimators::JtEllipse e;
    e.mean_x = 40000.0L;
    e.mean_y = 450000.0L;
    e.semi_a = 800.0f;
    e.semi_b = 300.0f;
    e.angle = 0.6f;
    const std::vector<geometry::Polygon> polygons = ellipse_outline(e, 10.0f);
    ASSERT_EQ(polygons.size(), 1u);
    const geometry::Ring& ring = polygons[0].outer;
    ASSERT_EQ(ring.size(), static_cast<std::size_t>(ellipse_vertices));
    const double area = std::numbers::pi * 8000.0 * 3000.0;
    EXPECT_NEAR(std::fabs(ring_area(ring)), area, 1e-9 * area);
    const double c = std::cos(0.6), s = std::sin(0.6);
    for (const geometry::Point& v : ring) {
        const double dx = v.x - 400000.0;
        const double dy = v.y - 4500000.0;
        const double u = dx * c + dy * s;
        const double w = -dx * s + dy * c;
        // On the ellipse scaled by sqrt(t / sin t), t = 2 pi / 360: 1 + 2.5e-5.
        EXPECT_NEAR(std::sqrt(u * u / (8000.0 * 8000.0) + w * w / (3000.0 * 3000.0)), 1.0, 3e-5);
    }
    e.semi_b = 0.0f;
    EXPECT_TRUE(ellipse_outline(e, 10.0f).empty());
}

TEST(HullOutline, TheRingWithoutItsRepeatedVertexAndNoneWithoutArea) {
    data::PointArray x, y;
    const float ring_x[] = {0, 0, 4, 4, 0};
    const float ring_y[] = {0, 3, 3, 0, 0};
    for (std::size_t k = 1; k <= 5; ++k) {
        x[k] = ring_x[k - 1];
        y[k] = ring_y[k - 1];
    }
    const geometry::MultiPolygon hull = hull_outline({5, 12.0f}, x, y, 10.0L);
    ASSERT_EQ(hull.size(), 1u);
    EXPECT_EQ(hull[0].outer, (geometry::Ring{{0, 0}, {0, 30}, {40, 30}, {40, 0}}));
    EXPECT_EQ(geometry::area(hull), 1200.0L);
    EXPECT_TRUE(hull_outline({3, 0.0f}, x, y).empty());
}

}  // namespace
}  // namespace zavel::estimates
