// Tests of the minimum convex polygon: the ring the march builds, its tie rules, and the area.
#include "zavel/estimators/mcp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "zavel/data/point_array.h"

namespace zavel::estimators {
namespace {

struct Fix {
    float x;
    float y;
    bool operator==(const Fix&) const = default;
};

void PrintTo(const Fix& f, std::ostream* os) { *os << "(" << f.x << ", " << f.y << ")"; }

// Convex hull by Andrew's monotone chain in long double, anticlockwise, collinear points dropped.
std::vector<Fix> reference_hull(std::vector<Fix> fixes) {
    std::sort(fixes.begin(), fixes.end(),
              [](const Fix& a, const Fix& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    fixes.erase(std::unique(fixes.begin(), fixes.end()), fixes.end());
    if (fixes.size() < 3) return fixes;
    const auto cross = [](const Fix& o, const Fix& a, const Fix& b) {
        return (static_cast<long double>(a.x) - o.x) * (static_cast<long double>(b.y) - o.y) -
               (static_cast<long double>(a.y) - o.y) * (static_cast<long double>(b.x) - o.x);
    };
    std::vector<Fix> hull(2 * fixes.size());
    std::size_t k = 0;
    for (const Fix& p : fixes) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0) --k;
        hull[k++] = p;
    }
    const std::size_t lower = k + 1;
    for (std::size_t i = fixes.size() - 1; i-- > 0;) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], fixes[i]) <= 0) --k;
        hull[k++] = fixes[i];
    }
    hull.resize(k - 1);
    return hull;
}

// Area of a simple polygon (no repeated closing vertex) by the shoelace formula, in long double.
long double shoelace_area(const std::vector<Fix>& polygon) {
    long double twice = 0.0L;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Fix& a = polygon[i];
        const Fix& b = polygon[(i + 1) % polygon.size()];
        twice += static_cast<long double>(a.x) * b.y - static_cast<long double>(b.x) * a.y;
    }
    return std::fabs(twice) / 2.0L;
}

// Runs the march on the fixes in the given order and returns the ring; checks on the way that the
// entries behind the ring keep their values.
std::vector<Fix> run_hull(const std::vector<Fix>& fixes, HullResult& result) {
    RingArray x;
    RingArray y;
    const auto n = static_cast<std::uint32_t>(fixes.size());
    x.reserve_fixes(n + 1);
    y.reserve_fixes(n + 1);
    for (std::size_t i = 1; i <= n; ++i) {
        x[i] = fixes[i - 1].x;
        y[i] = fixes[i - 1].y;
    }
    // Marks behind the fixes, to see that nothing past the ring is written.
    x[n + 1] = -777.0f;
    y[n + 1] = -777.0f;
    const RingArray before_x = x;
    const RingArray before_y = y;
    result = min_convex_polygon(n, x, y);
    std::vector<Fix> ring;
    for (std::size_t k = 1; k <= result.ring_count; ++k) ring.push_back({x[k], y[k]});
    for (std::size_t k = std::size_t{result.ring_count} + 1; k <= std::size_t{n} + 1; ++k) {
        EXPECT_EQ(x[k], before_x[k]) << "entry " << k;
        EXPECT_EQ(y[k], before_y[k]) << "entry " << k;
    }
    return ring;
}

struct HullCase {
    const char* name;
    std::vector<Fix> fixes;
    std::vector<Fix> ring;  // worked out by hand from the tie rules
};

const std::vector<HullCase> hull_cases = {
    {"square in the documented order",
     {{0, 0}, {10, 0}, {10, 10}, {0, 10}},
     {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}},
    // (10,0) comes before (0,0) in the array, so the ring starts there and heads west.
    {"square with an interior fix and the corners shuffled",
     {{10, 10}, {4, 3}, {0, 10}, {10, 0}, {0, 0}},
     {{10, 0}, {0, 0}, {0, 10}, {10, 10}, {10, 0}}},
    // Lowest northing shared by (10,0), (0,0) and (5,0): the first of them is the start; from it
    // (0,0) and (5,0) turn alike and (0,0), earlier in the array, wins.
    {"shared lowest northing, start at an end",
     {{10, 0}, {0, 0}, {5, 0}, {5, 8}},
     {{10, 0}, {0, 0}, {5, 8}, {10, 0}}},
    {"shared lowest northing, start inside the bottom edge",
     {{5, 0}, {10, 0}, {0, 0}, {5, 8}},
     {{5, 0}, {0, 0}, {5, 8}, {10, 0}, {5, 0}}},
    // Out along the line, taking (2,2) before (4,4) by index, and straight back to the start,
    // which is earlier in the array than (1,1) and (3,3).
    {"collinear fixes on a diagonal",
     {{2, 2}, {0, 0}, {4, 4}, {1, 1}, {3, 3}},
     {{0, 0}, {2, 2}, {4, 4}, {0, 0}}},
    {"collinear fixes in order",
     {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}},
     {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {0, 0}}},
    {"collinear fixes on a horizontal line",
     {{0, 5}, {3, 5}, {1, 5}, {2, 5}, {4, 5}},
     {{0, 5}, {3, 5}, {4, 5}, {0, 5}}},
    // Copies of a vertex never follow it, and the copy of the start is never taken.
    {"coincident fixes",
     {{0, 0}, {10, 0}, {0, 0}, {5, 8}, {5, 8}, {10, 0}},
     {{0, 0}, {5, 8}, {10, 0}, {0, 0}}},
    {"all fixes at one place",
     {{3, 4}, {3, 4}, {3, 4}, {3, 4}, {3, 4}},
     {{3, 4}, {3, 4}}},
    {"a single fix", {{7, -2}}, {{7, -2}, {7, -2}}},
    {"two places, the start place twice",
     {{0, 0}, {0, 0}, {5, 5}},
     {{0, 0}, {5, 5}, {0, 0}}},
    // (5,10) lies on the top edge whose far vertex is (10,10).
    {"fix on an edge, before the far vertex in the array",
     {{0, 0}, {5, 10}, {10, 0}, {10, 10}, {0, 10}},
     {{0, 0}, {0, 10}, {5, 10}, {10, 10}, {10, 0}, {0, 0}}},
    {"fix on an edge, after the far vertex in the array",
     {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 10}},
     {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}},
    {"vertical edge on the east side",
     {{0, 0}, {10, 0}, {10, 10}, {6, 2}},
     {{0, 0}, {10, 10}, {10, 0}, {0, 0}}},
    // At these magnitudes the vertical bearings from the 1e-7 replacement round to the same single,
    // so the fix on the west edge behaves as a fix on any edge: in the ring because of its index.
    {"vertical edges at grid-reference magnitudes",
     {{500000, 4000000}, {500000, 4000100}, {500100, 4000000}, {500100, 4000200}, {500000, 4000200},
      {500050, 4000050}},
     {{500000, 4000000}, {500000, 4000100}, {500000, 4000200}, {500100, 4000200}, {500100, 4000000},
      {500000, 4000000}}},
};

TEST(MinConvexPolygon, HullCasesGiveTheWorkedRingAndTheShoelaceArea) {
    for (const HullCase& c : hull_cases) {
        SCOPED_TRACE(c.name);
        HullResult result;
        const std::vector<Fix> ring = run_hull(c.fixes, result);
        EXPECT_EQ(result.ring_count, c.ring.size());
        EXPECT_EQ(ring, c.ring);
        const long double expected = shoelace_area(reference_hull(c.fixes));
        // The area is held as a single.
        EXPECT_FLOAT_EQ(result.area, static_cast<float>(expected));
        EXPECT_GE(result.area, 0.0f);
        EXPECT_FALSE(std::signbit(result.area));
    }
}

TEST(MinConvexPolygon, DocumentedSquareHasAreaHundred) {
    HullResult result;
    run_hull({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, result);
    EXPECT_EQ(result.ring_count, 5);
    EXPECT_EQ(result.area, 100.0f);
}

TEST(MinConvexPolygon, EmptySetGivesEmptyRing) {
    RingArray x;
    RingArray y;
    x[1] = 5.0f;
    const HullResult result = min_convex_polygon(0, x, y);
    EXPECT_EQ(result.ring_count, 0);
    EXPECT_EQ(result.area, 0.0f);
    EXPECT_EQ(x[1], 5.0f);
}

// Properties every ring has, checked against the reference hull of the same fixes.
void expect_sound_ring(const std::vector<Fix>& fixes, const std::vector<Fix>& ring, const HullResult& result) {
    ASSERT_GE(ring.size(), 2u);
    EXPECT_EQ(ring.front(), ring.back());
    // Start: the lowest northing, first in array order.
    const Fix lowest = *std::min_element(fixes.begin(), fixes.end(),
                                         [](const Fix& a, const Fix& b) { return a.y < b.y; });
    EXPECT_EQ(ring.front(), lowest);
    // Every ring vertex is a fix, used once (the closing entry aside).
    for (std::size_t k = 0; k + 1 < ring.size(); ++k) {
        EXPECT_NE(std::find(fixes.begin(), fixes.end(), ring[k]), fixes.end());
        EXPECT_EQ(std::count(ring.begin(), ring.end() - 1, ring[k]), 1) << "vertex " << k + 1;
    }
    // Every corner of the reference hull is on the ring.
    const std::vector<Fix> hull = reference_hull(fixes);
    for (const Fix& corner : hull) EXPECT_NE(std::find(ring.begin(), ring.end(), corner), ring.end());
    // Clockwise: the signed shoelace of the ring (without its closing entry) is not positive.
    long double twice = 0.0L;
    for (std::size_t k = 0; k + 1 < ring.size(); ++k)
        twice += static_cast<long double>(ring[k].x) * ring[k + 1].y -
                 static_cast<long double>(ring[k + 1].x) * ring[k].y;
    EXPECT_LE(twice, 0.0L);
    // The area is a single; the tolerance allows its rounding and that of the sum it comes from.
    const long double expected = shoelace_area(hull);
    EXPECT_NEAR(result.area, static_cast<double>(expected), static_cast<double>(expected) * 1e-6);
}

TEST(MinConvexPolygon, RandomSetsMatchTheReferenceHull) {
    struct RandomCase {
        unsigned seed;
        int count;
        double origin_x, origin_y, extent;
    };
    constexpr RandomCase random_cases[] = {
        {1, 5, 0, 0, 100},          {2, 50, 0, 0, 100},          {3, 500, -50, -50, 1},
        {4, 2300, 0, 0, 1000},      {5, 300, 512000, 4123000, 2000}, {6, 40, 0, 0, 10},
    };
    for (const RandomCase& c : random_cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        std::mt19937 engine(c.seed);
        std::uniform_real_distribution<double> spread(0.0, c.extent);
        std::vector<Fix> fixes;
        for (int i = 0; i < c.count; ++i)
            fixes.push_back({static_cast<float>(c.origin_x + spread(engine)),
                             static_cast<float>(c.origin_y + spread(engine))});
        HullResult result;
        const std::vector<Fix> ring = run_hull(fixes, result);
        EXPECT_EQ(result.ring_count, ring.size());
        expect_sound_ring(fixes, ring, result);
    }
}

TEST(MinConvexPolygon, LargestSetWithEveryFixOnTheHull) {
    // 2300 fixes on a circle, all hull vertices: the ring needs 2301 entries.
    constexpr std::size_t count = data::max_points;
    constexpr long double radius = 1000.0L;
    std::vector<Fix> fixes;
    for (std::size_t k = 0; k < count; ++k) {
        const long double phi = 2.0L * std::numbers::pi_v<long double> * static_cast<long double>(k) / count;
        fixes.push_back({static_cast<float>(radius * std::cos(phi)), static_cast<float>(radius * std::sin(phi))});
    }
    ASSERT_EQ(reference_hull(fixes).size(), count);
    HullResult result;
    const std::vector<Fix> ring = run_hull(fixes, result);
    EXPECT_EQ(result.ring_count, count + 1);
    expect_sound_ring(fixes, ring, result);
    // Clockwise from the lowest fix (phi = 3 pi / 2, k = 1725): k falls by one per entry.
    ASSERT_EQ(ring.size(), count + 1);
    for (std::size_t j = 0; j <= count; ++j) {
        const std::size_t k = (1725 + count - j % count) % count;
        ASSERT_EQ(ring[j], fixes[k]) << "entry " << j + 1;
    }
}

TEST(MinConvexPolygon, FixOrderDoesNotChangeTheArea) {
    // The same hull from the fixes reversed and rotated: same area, same start.
    std::vector<Fix> fixes = {{3, 1}, {9, 2}, {12, 7}, {8, 12}, {2, 9}, {0, 4}, {6, 6}, {5, 3}};
    HullResult first;
    const std::vector<Fix> ring = run_hull(fixes, first);
    std::reverse(fixes.begin(), fixes.end());
    std::rotate(fixes.begin(), fixes.begin() + 3, fixes.end());
    HullResult second;
    const std::vector<Fix> other = run_hull(fixes, second);
    EXPECT_EQ(ring, other);
    EXPECT_FLOAT_EQ(first.area, static_cast<float>(shoelace_area(reference_hull(fixes))));
    EXPECT_EQ(first.area, second.area);
}

TEST(MinConvexPolygon, SkippingDeepFixesBuildsTheSameRingBitForBit) {
    // Sets where the march meets ties and near-ties: clusters at UTM magnitudes, a lattice with many fixes on
    // the hull's sides, a circle with every fix a vertex, repeated places, a thin line, a tiny spread.
    struct PrefilterCase {
        const char* name;
        std::vector<Fix> fixes;
    };
    std::vector<PrefilterCase> cases;
    std::mt19937 engine(7);
    std::normal_distribution<double> normal(0.0, 1.0);
    for (const int count : {64, 500, 2300, 20000}) {
        std::vector<Fix> fixes;
        for (int i = 0; i < count; ++i) {
            const double centre = i % 3 == 0 ? 0.0 : 900.0;
            fixes.push_back({static_cast<float>(612000.0 + centre + 250.0 * normal(engine)),
                             static_cast<float>(5123000.0 + 0.5 * centre + 180.0 * normal(engine))});
        }
        cases.push_back({"clusters", fixes});
    }
    std::vector<Fix> lattice;
    for (int i = 0; i < 30; ++i)
        for (int j = 0; j < 20; ++j) lattice.push_back({static_cast<float>(400000 + 25 * i), static_cast<float>(7000000 + 25 * j)});
    std::shuffle(lattice.begin(), lattice.end(), engine);
    cases.push_back({"lattice", lattice});
    std::vector<Fix> circle;
    for (int k = 0; k < 400; ++k) {
        const double phi = 2.0 * std::numbers::pi * k / 400.0;
        circle.push_back({static_cast<float>(500.0 * std::cos(phi)), static_cast<float>(500.0 * std::sin(phi))});
    }
    cases.push_back({"circle", circle});
    std::vector<Fix> repeated;
    for (int i = 0; i < 300; ++i) repeated.push_back({static_cast<float>(i % 7), static_cast<float>((i * 3) % 5)});
    cases.push_back({"repeated places", repeated});
    std::vector<Fix> line;
    for (int i = 0; i < 200; ++i) line.push_back({static_cast<float>(i), static_cast<float>(2 * i + 1)});
    cases.push_back({"line", line});
    std::vector<Fix> tiny;
    for (int i = 0; i < 300; ++i)
        tiny.push_back({static_cast<float>(600000.0 + 0.5 * normal(engine)), static_cast<float>(5000000.0 + normal(engine))});
    cases.push_back({"tiny spread", tiny});

    for (const PrefilterCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.fixes.size()) + " fixes");
        HullResult all;
        set_hull_prefilter(false);
        const std::vector<Fix> every_fix = run_hull(c.fixes, all);
        set_hull_prefilter(true);
        HullResult skipped;
        const std::vector<Fix> ring = run_hull(c.fixes, skipped);
        EXPECT_EQ(ring, every_fix);
        EXPECT_EQ(skipped.ring_count, all.ring_count);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(skipped.area), std::bit_cast<std::uint32_t>(all.area));
    }
}

}  // namespace
}  // namespace zavel::estimators
