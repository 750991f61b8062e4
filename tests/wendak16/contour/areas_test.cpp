// Tests of the area rule: every polygon counts, holes subtract, open chains close themselves.
#include "wendak16/contour/areas.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace wendak16::contour {
namespace {

using Ring = std::vector<std::pair<float, float>>;

// Fills the set by the layout the area code reads: indices start at 1, and polygon m owns the
// points first_point[m] to last_point[m], both inclusive. Rings go in one after another, so the
// ranges never overlap.
std::unique_ptr<BatchPolygonSet> polygons_of(const std::vector<std::pair<Ring, bool>>& rings) {
    auto p = std::make_unique<BatchPolygonSet>();
    for (const auto& [ring, closed] : rings) {
        const int m = ++p->polygon_count;
        // Taken before the ring's points are added: after a four-point square the next ring starts
        // at 5. An empty ring would get a last index one below its first.
        p->first_point[m] = p->point_count + 1;
        for (const auto& [x, y] : ring) {
            ++p->point_count;
            p->point_x[p->point_count] = x;
            p->point_y[p->point_count] = y;
        }
        p->last_point[m] = p->point_count;
        p->is_closed[m] = closed;
    }
    return p;
}

TEST(BatchPolygonArea, SignedSumOverAllPolygons) {
    const Ring square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};             // counterclockwise: +100
    const Ring hole = {{2, 2}, {2, 4}, {4, 4}, {4, 2}};                   // clockwise: -4
    const Ring triangle = {{20, 0}, {21, 0}, {20, 1}};                    // three points: +0.5
    // Shoelace over (30,0), (36,0), (36,2) gives 6 * 2 / 2 = 6; the repeated point adds a side of
    // zero length and so no area.
    const Ring open_chain = {{30, 0}, {36, 0}, {36, 2}, {30, 0}};         // first point repeated: +6
    const Ring two_points = {{5, 5}, {5, 5}};                             // nothing
    struct Case { const char* name; std::vector<std::pair<Ring, bool>> rings; float area; };
    const Case cases[] = {
        {"square", {{square, true}}, 100.0f},
        {"square with hole", {{square, true}, {hole, true}}, 96.0f},
        {"three points count", {{triangle, true}}, 0.5f},
        {"open chain", {{open_chain, false}}, 6.0f},
        {"two identical points", {{two_points, true}}, 0.0f},
        {"all", {{square, true}, {hole, true}, {triangle, true}, {open_chain, false}}, 102.5f},
        {"none", {}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = polygons_of(c.rings);
        // A value no case expects, so the "none" case passes only if the function writes 0 itself
        // when there are no polygons.
        p->area = -1.0f;
        batch_polygon_area(*p);
        EXPECT_FLOAT_EQ(p->area, c.area);
    }
}

TEST(BatchPolygonArea, KeepsPrecisionFarFromTheOrigin) {
    // A 3 x 2 rectangle at UTM-sized coordinates: the double sum keeps it exact.
    const Ring r = {{600000.0f, 5200000.0f}, {600003.0f, 5200000.0f}, {600003.0f, 5200002.0f},
                    {600000.0f, 5200002.0f}};
    auto p = polygons_of({{r, true}});
    batch_polygon_area(*p);
    // Exact comparison is possible because the coordinates are whole numbers below 2^24, which a
    // float holds exactly. Their products, near 3e12, would lose the last units in single
    // precision.
    EXPECT_EQ(p->area, 6.0f);
}

}  // namespace
}  // namespace wendak16::contour
