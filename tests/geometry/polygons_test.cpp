// The geometry of the outlines: signed areas, the even-odd test, and the hole rule on nested rings.
#include "zavel/geometry/polygons.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <numbers>
#include <string>
#include <vector>

namespace zavel::geometry {
namespace {

// An axis-aligned square, anticlockwise.
Ring square(double low_x, double low_y, double side) {
    // The ring starts at the low corner and runs along the bottom side first, which the probe
    // point expectations rely on. The closing side is implied, as the first vertex is not
    // repeated.
    return {{low_x, low_y}, {low_x + side, low_y}, {low_x + side, low_y + side}, {low_x, low_y + side}};
}

// Takes the ring by value, so the caller's ring keeps its direction while the copy is turned round
// in place.
Ring reversed(Ring ring) {
    reverse(ring);
    return ring;
}

struct AreaCase {
    const char* name;
    Ring ring;
    // The point the sum is taken about. It does not change the area of a closed ring in exact
    // arithmetic, but products of northings near 9.8 million need far more digits than products of
    // offsets from a nearby corner.
    Point origin;
    long double twice;  // exact: every product and sum below is exact in extended precision
};

TEST(TwiceSignedArea, PositiveAnticlockwiseExactFarFromZero) {
    const AreaCase cases[] = {
        {"unit square anticlockwise", square(0, 0, 1), {}, 2.0L},
        {"unit square clockwise", reversed(square(0, 0, 1)), {}, -2.0L},
        {"triangle", {{0, 0}, {4, 0}, {0, 3}}, {}, 12.0L},
        {"degenerate line", {{0, 0}, {1, 1}, {2, 2}}, {}, 0.0L},
        {"empty", {}, {}, 0.0L},
        // A UTM-sized square: relative to its corner the sum is exact.
        {"UTM northings", square(255316.25, 9856220.5, 0.5), {255316.0, 9856220.0}, 0.5L},
    };
    for (const AreaCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Compared without a tolerance. In the UTM case the offsets from the origin lie between
        // 0.25 and 1, so twice the area of the square of side 0.5 is exactly 2 x 0.25 = 0.5.
        EXPECT_EQ(twice_signed_area(c.ring, c.origin), c.twice);
    }
}

TEST(PolygonArea, HolesSubtractWhateverTheirWinding) {
    const Polygon anticlockwise_hole{square(0, 0, 10), {square(1, 1, 2), square(5, 5, 1)}};
    // The outer ring is turned as well and one hole keeps its direction, so a sum that trusted the
    // signs of the rings would not give the same area here.
    const Polygon clockwise_hole{reversed(square(0, 0, 10)), {reversed(square(1, 1, 2)), square(5, 5, 1)}};
    // The outer square has an area of 100 and the holes 4 and 1, which leaves 95.
    EXPECT_EQ(polygon_area(anticlockwise_hole), 95.0L);
    EXPECT_EQ(polygon_area(clockwise_hole), 95.0L);
    // The areas of the parts add up: 95 + 3 x 3 = 104. No parts at all give zero.
    EXPECT_EQ(area(MultiPolygon{anticlockwise_hole, {square(20, 0, 3), {}}}), 104.0L);
    EXPECT_EQ(area(MultiPolygon{}), 0.0L);
}

struct ContainsCase {
    const char* name;
    Ring ring;
    Point p;
    bool inside;
};

TEST(Contains, EvenOddRule) {
    // A ring that winds twice around the middle: even-odd counts the doubly wound part as outside.
    const Ring twice_round = {{0, 0}, {4, 0}, {4, 4}, {1, 4}, {1, 1}, {3, 1}, {3, 3}, {2, 3}, {2, 2}, {0, 2}};
    // In the concave ring a ray to the right from (1.5, 2) crosses the sides at x = 2 and x = 3,
    // an even count, so the point is outside; from (0.5, 2) it also crosses x = 1 and the count is
    // odd. In the diamond the ray passes through vertices where two sides meet. Such a meeting
    // must count once: from (1, 0) it meets one vertex and is inside, from (-1, 0) it meets two
    // and is outside.
    const ContainsCase cases[] = {
        {"inside a square", square(0, 0, 2), {1, 1}, true},
        {"outside to the right", square(0, 0, 2), {3, 1}, false},
        {"outside above", square(0, 0, 2), {1, 3}, false},
        {"clockwise square", reversed(square(0, 0, 2)), {1, 1}, true},
        {"in the notch of a concave ring", {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}},
         {1.5, 2}, false},
        {"in an arm of the concave ring", {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}},
         {0.5, 2}, true},
        {"ray through a vertex", {{0, 0}, {2, -1}, {4, 0}, {2, 1}}, {1, 0}, true},
        {"ray through a vertex, outside", {{0, 0}, {2, -1}, {4, 0}, {2, 1}}, {-1, 0}, false},
        {"empty ring", {}, {0, 0}, false},
        {"twice wound, once", twice_round, {0.5, 0.5}, true},
    };
    for (const ContainsCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(contains(c.ring, c.p), c.inside);
    }
}

struct EllipseCase {
    // Centre and half-axes are given before scaling. The angle is in radians and turns the a-axis
    // anticlockwise from the x-axis.
    long double cx, cy, a, b, angle;
    int vertices;
    // Multiplies the centre as well as the half-axes, so lengths grow by it and the area by its
    // square.
    long double scale;
};

TEST(EllipseRing, AreaTrueAnticlockwiseFromTheEndOfTheAAxis) {
    const EllipseCase cases[] = {
        {0, 0, 3, 1, 0, 360, 1},
        {255316.25L, 9856220.5L, 800, 300, 0.6L, 360, 1},
        {4000, 45000, 80, 30, -1.2L, 256, 10},
        {0, 0, 1, 1, 0, 8, 1},
    };
    for (const EllipseCase& c : cases) {
        SCOPED_TRACE(c.vertices);
        const Ring ring = ellipse_ring(c.cx, c.cy, c.a, c.b, c.angle, c.vertices, c.scale);
        // Stops the test here on a wrong count, because ring[0] is read below and an empty ring
        // has none.
        ASSERT_EQ(ring.size(), static_cast<std::size_t>(c.vertices));
        // The area of the true ellipse, not of a polygon inscribed in it. For the case with scale
        // 10 it is pi x 80 x 30 x 100.
        const long double area = std::numbers::pi_v<long double> * c.a * c.b * c.scale * c.scale;
        // Relative to the first vertex: the doubles of the vertices keep 1e-12 of the area at UTM sizes.
        const long double twice = twice_signed_area(ring, ring[0]);
        EXPECT_GT(twice, 0.0L);
        EXPECT_NEAR(static_cast<double>(twice / 2.0L), static_cast<double>(area), 1e-11 * static_cast<double>(area));
        // The first vertex: the end of the a-axis, widened.
        const long double t = 2.0L * std::numbers::pi_v<long double> / c.vertices;
        // A polygon with n vertices on the ellipse has the area n/2 sin(t) a b, less than pi a b.
        // Widening both half-axes by sqrt(t / sin t) makes up for it, since n/2 x t is pi. With 8
        // vertices t is 0.7854 and sin t 0.7071, so the half-axes grow by a factor of about 1.054.
        const long double wide = c.a * std::sqrt(t / std::sin(t));
        // Neighbouring doubles near 9.8 million are about 2e-9 apart, so a tolerance of 1e-6
        // leaves room for rounding at UTM sizes.
        EXPECT_NEAR(ring[0].x, static_cast<double>((c.cx + wide * std::cos(c.angle)) * c.scale), 1e-6);
        EXPECT_NEAR(ring[0].y, static_cast<double>((c.cy + wide * std::sin(c.angle)) * c.scale), 1e-6);
    }
}

TEST(ProbePoint, MiddleOfTheFirstSideOfSomeLength) {
    EXPECT_EQ(probe_point(square(0, 0, 2)), (Point{1, 0}));
    // The first side has no length, so the probe comes from the second, (1, 1) to (3, 1). A ring
    // without such a side, as the single point below, gives its vertex back.
    EXPECT_EQ(probe_point({{1, 1}, {1, 1}, {3, 1}, {3, 3}}), (Point{2, 1}));
    EXPECT_EQ(probe_point({{5, 5}}), (Point{5, 5}));
}

// A nesting case: the rings in input order, and per expected polygon the index of its outer ring and of its
// holes in their order.
struct Expected {
    // Both members index NestCase::rings, so a case states its rings once.
    std::size_t outer;
    std::vector<std::size_t> holes;
};
struct NestCase {
    const char* name;
    std::vector<Ring> rings;
    std::vector<Expected> polygons;
};

// Copies the rings just as the case lists them. Comparing with the result therefore also checks
// that nesting keeps the first vertex and the winding of a ring.
MultiPolygon expected_polygons(const NestCase& c) {
    MultiPolygon out;
    for (const Expected& e : c.polygons) {
        Polygon polygon{c.rings[e.outer], {}};
        for (std::size_t h : e.holes) polygon.holes.push_back(c.rings[h]);
        out.push_back(polygon);
    }
    return out;
}

std::vector<NestCase> nest_cases() {
    // A hole meeting its outer ring at two vertices of both, its first vertex one of them: the probe is the
    // middle of its first side, inside the outer ring.
    const Ring touching_outer = {{0, 0}, {2, 0}, {4, 0}, {4, 4}, {2, 4}, {0, 4}};
    const Ring touching_hole = {{2, 0}, {1, 2}, {2, 4}, {3, 2}};
    // A ring inside an even number of others is an outer ring, inside an odd number a hole. In the
    // third case the depths are 0, 1, 2, 3 and 1, so rings 0 and 2 are outer rings; ring 3 lies in
    // both and goes to the smaller, ring 2, while ring 4 lies in ring 0 alone. Polygons are
    // expected in the input order of their outer rings, and holes in their own input order.
    return {
        {"one square", {square(0, 0, 1)}, {{0, {}}}},
        {"island in a hole in an island",
         {square(0, 0, 10), reversed(square(2, 2, 6)), square(4, 4, 2)},
         {{0, {1}}, {2, {}}}},
        {"hole in the island goes to the island, not to the outer ring",
         {square(0, 0, 10), reversed(square(2, 2, 6)), square(3, 3, 4), reversed(square(4, 4, 1)),
          reversed(square(8.5, 8.5, 1))},
         {{0, {1, 4}}, {2, {3}}}},
        {"a hole listed before its shell", {reversed(square(1, 1, 1)), square(0, 0, 4)}, {{1, {0}}}},
        {"holes listed before their shells, two shells",
         {reversed(square(11, 1, 1)), reversed(square(1, 1, 1)), square(0, 0, 4), square(10, 0, 4)},
         {{2, {1}}, {3, {0}}}},
        {"two cells meeting at a corner", {square(0, 0, 1), square(1, 1, 1)}, {{0, {}}, {1, {}}}},
        {"a hole meeting its outer ring at vertices", {touching_outer, touching_hole}, {{0, {1}}}},
        {"two outer rings meeting at a corner, the hole in the second",
         {square(0, 0, 2), square(2, 2, 2), {{2, 2}, {2.5, 3}, {3.5, 3.5}, {3, 2.5}}},
         {{0, {}}, {1, {2}}}},
        {"shells and holes in a muddle, windings mixed",
         {square(4, 4, 2), square(21, 1, 1), square(0, 0, 10), reversed(square(2, 2, 6)), reversed(square(20, 0, 5))},
         {{0, {}}, {2, {3}}, {4, {1}}}},
        {"an L of cells with a hole at its inner corner, both starting there",
         {{{1.5, 1.5}, {1.5, 2.5}, {-0.5, 2.5}, {-0.5, -0.5}, {2.5, -0.5}, {2.5, 1.5}},
          {{1.5, 1.5}, {1.5, 0.5}, {0.5, 0.5}, {0.5, 1.5}}},
         {{0, {1}}}},
        {"no rings", {}, {}},
    };
}

TEST(NestRings, EachHoleGoesToTheSmallestOuterRingAroundIt) {
    for (const NestCase& c : nest_cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nest_rings(c.rings), expected_polygons(c));
    }
}

TEST(AssignHoles, GivenOutersAndHolesAsNestRingsSortsThem) {
    for (const NestCase& c : nest_cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint32_t> depths = ring_depths(c.rings);
        std::vector<Ring> outers;
        std::vector<Ring> holes;
        // Even depths go to the outers and odd ones to the holes, both in input order. That order
        // is what makes the result comparable with the polygons expected of nest_rings.
        for (std::size_t r = 0; r < c.rings.size(); ++r) (depths[r] % 2 == 0 ? outers : holes).push_back(c.rings[r]);
        EXPECT_EQ(assign_holes(outers, holes), expected_polygons(c));
    }
}

TEST(AssignHoles, AHoleNoOuterRingHoldsIsLeftOut) {
    // The hole at (5, 5) lies outside the one outer ring and is dropped without an error. The hole
    // listed after it must still be assigned.
    const MultiPolygon polygons = assign_holes({square(0, 0, 2)}, {square(5, 5, 1), square(0.5, 0.5, 1)});
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_EQ(polygons[0].holes, std::vector<Ring>{square(0.5, 0.5, 1)});
}

TEST(RingDepths, CountsTheRingsAround) {
    const std::vector<Ring> rings = {square(4, 4, 1), square(0, 0, 10), square(3, 3, 4), square(20, 0, 1)};
    // The square at (4, 4) lies in the one from 3 to 7 and in the one from 0 to 10, hence 2. The
    // list has the smallest first, so depths cannot depend on containers coming before their
    // contents.
    EXPECT_EQ(ring_depths(rings), (std::vector<std::uint32_t>{2, 0, 1, 0}));
}

struct FrameCase {
    const char* name;
    // Metres per unit, then the x and y of the origin in metres.
    UnitFrame frame;
    Point metres;
    Point units;  // as the literal gives it: each mapping below is exact or rounds once
};

TEST(UnitFrame, MapsMetresToUnitsAndBackAboutTheOrigin) {
    const FrameCase cases[] = {
        {"metres, no origin", {1.0, 0.0, 0.0}, {12.5, -3.0}, {12.5, -3.0}},
        {"10 m units", {10.0, 0.0, 0.0}, {125.0, -30.0}, {12.5, -3.0}},
        {"UTM false origin", {10.0, 255000.0, 9856000.0}, {255316.25, 9856220.5}, {31.625, 22.05}},
        {"origin only", {1.0, 255000.0, 9856000.0}, {255316.25, 9856220.5}, {316.25, 220.5}},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The origin is taken off before dividing: (255316.25 - 255000) / 10 = 31.625 and
        // (9856220.5 - 9856000) / 10 = 22.05.
        const Point units = to_units(c.metres, c.frame);
        // Values such as 22.05 have no exact binary form, so the comparison allows a few units in
        // the last place.
        EXPECT_DOUBLE_EQ(units.x, c.units.x);
        EXPECT_DOUBLE_EQ(units.y, c.units.y);
        const Point metres = to_metres(units, c.frame);
        EXPECT_DOUBLE_EQ(metres.x, c.metres.x);
        EXPECT_DOUBLE_EQ(metres.y, c.metres.y);
    }
}

TEST(UnitFrame, KeepsPartsHolesOrderAndWinding) {
    const UnitFrame frame{10.0, 1000.0, 2000.0};
    const MultiPolygon metres = {{square(1000, 2000, 100), {reversed(square(1020, 2020, 20))}},
                                 {square(1200, 2000, 50), {}}};
    const MultiPolygon units = to_units(metres, frame);
    const MultiPolygon expected = {{square(0, 0, 10), {reversed(square(2, 2, 2))}}, {square(20, 0, 5), {}}};
    // The corners are whole numbers in both frames, for example (1020 - 1000) / 10 = 2, so whole
    // polygons can be compared exactly, there and back.
    EXPECT_EQ(units, expected);
    EXPECT_EQ(to_metres(units, frame), metres);
}

// A ring that may touch or cross itself, and the simple loops expected of it in their order.
struct SimpleCase {
    const char* name;
    Ring ring;
    std::vector<Ring> loops;
};

TEST(SimpleRings, SplitsWhereARingMeetsItselfKeepingEachLoopsDirection) {
    // A loop is expected where the walk returns to a point, so inner loops come before the rest of
    // the ring. In the two cells the walk returns to (1, 1) and yields the upper cell first. The
    // bow tie meets itself at (1, 1), which is no vertex of the input and must be added to both
    // loops. Spikes enclose nothing and disappear.
    const SimpleCase cases[] = {
        {"a simple ring comes back as it is", square(0, 0, 2), {square(0, 0, 2)}},
        {"a repeated vertex", {{0, 0}, {2, 0}, {2, 0}, {2, 2}, {0, 2}}, {square(0, 0, 2)}},
        {"a spike out of a side", {{0, 0}, {2, 0}, {2, 2}, {1, 2}, {1, 3}, {1, 2}, {0, 2}},
         {{{0, 0}, {2, 0}, {2, 2}, {1, 2}, {0, 2}}}},
        {"a spike over the closing side", {{1, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}, {-1, 0}},
         {{{1, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}}},
        {"two cells touching at a corner in one walk", {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}, {0, 1}},
         {square(1, 1, 1), square(0, 0, 1)}},
        {"a loop turned inside, clockwise, from a vertex of the bottom side",
         {{0, 0}, {2, 0}, {1, 1}, {2, 2}, {3, 1}, {2, 0}, {4, 0}, {4, 4}, {0, 4}},
         {{{2, 0}, {1, 1}, {2, 2}, {3, 1}}, {{0, 0}, {2, 0}, {4, 0}, {4, 4}, {0, 4}}}},
        {"a vertex on another side", {{0, 0}, {4, 0}, {4, 4}, {3, 4}, {2, 0}, {1, 4}, {0, 4}},
         {{{2, 0}, {4, 0}, {4, 4}, {3, 4}}, {{0, 0}, {2, 0}, {1, 4}, {0, 4}}}},
        {"two sides crossing: a bow tie, one loop each way", {{0, 0}, {2, 2}, {2, 0}, {0, 2}},
         {{{1, 1}, {2, 2}, {2, 0}}, {{0, 0}, {1, 1}, {0, 2}}}},
        {"nothing but a line there and back", {{0, 0}, {1, 0}, {2, 0}, {1, 0}}, {}},
        {"a loop of no area left out", {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}, {1, 1}, {0, 0}, {1, 1}}, {square(0, 0, 2)}},
    };
    for (const SimpleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Ring> loops = simple_rings(c.ring);
        EXPECT_EQ(loops, c.loops);
        // The loops enclose what the ring does, each part with its own sign: exact, small whole numbers.
        long double twice = 0.0L;
        // For the bow tie the loops give -2 and 2, matching the 0 of the whole ring.
        for (const Ring& loop : loops) twice += twice_signed_area(loop);
        EXPECT_EQ(twice, twice_signed_area(c.ring));
    }
}

// A polygon whose rings meet, and what its parts must be: their count, each part's holes, the area kept.
struct PartsCase {
    const char* name;
    Polygon polygon;
    // Its length is also the expected number of parts, and its order the expected order of the
    // parts.
    std::vector<std::size_t> holes_per_part;
    long double area;  // exact: small whole numbers
};

TEST(SeparateParts, RingsThatMeetAreTracedIntoPartsOfTheSameArea) {
    const Ring shell = square(0, 0, 4);
    // The area expected is the shell less what the holes cover inside it: the diamond through (2,
    // 0) and (2, 4) covers 4 of 16, leaving 12. Where two holes meet at two vertices, their joint
    // outline encloses 4, leaving 32 of 36 outside, and the part between them adds 2, which gives
    // 34.
    const PartsCase cases[] = {
        {"rings that share no vertex stay as they are", {shell, {reversed(square(1, 1, 2))}}, {1}, 12.0L},
        {"a hole meeting its outer ring at two vertices cuts it in two",
         {shell, {{{2, 0}, {1, 2}, {2, 4}, {3, 2}}}}, {0, 0}, 12.0L},
        {"a hole meeting its outer ring at one vertex stays a hole", {shell, {{{2, 0}, {1, 1}, {2, 2}, {3, 1}}}}, {1},
         14.0L},
        {"a hole along a side of the outer ring is a notch in it", {shell, {{{1, 0}, {1, 1}, {3, 1}, {3, 0}}}}, {0},
         14.0L},
        {"two holes meeting at two vertices enclose a part between them",
         {square(0, 0, 6), {{{2, 1}, {1, 3}, {2, 5}, {1.5, 3}}, {{2, 1}, {2.5, 3}, {2, 5}, {3, 3}}}}, {1, 0},
         36.0L - 1.0L - 1.0L},
        {"a hole partly outside its outer ring takes away only what lies inside",
         {shell, {{{3, 1}, {3, 3}, {5, 3}, {5, 1}}}}, {0}, 14.0L},
    };
    for (const PartsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const MultiPolygon parts = separate_parts(c.polygon);
        ASSERT_EQ(parts.size(), c.holes_per_part.size());
        for (std::size_t k = 0; k < parts.size(); ++k) {
            EXPECT_EQ(parts[k].holes.size(), c.holes_per_part[k]) << "part " << k;
            // Parts come out with one winding, outer rings anticlockwise and holes clockwise,
            // whatever the input had.
            EXPECT_GT(twice_signed_area(parts[k].outer), 0.0L);
            for (const Ring& hole : parts[k].holes) EXPECT_LT(twice_signed_area(hole), 0.0L);
            // Simple rings: no vertex twice.
            std::vector<Ring> rings = parts[k].holes;
            // Joins the outer ring to a copy of the holes so that one pair of loops can check them
            // together.
            rings.push_back(parts[k].outer);
            for (const Ring& ring : rings)
                for (std::size_t i = 0; i < ring.size(); ++i)
                    for (std::size_t j = i + 1; j < ring.size(); ++j) EXPECT_FALSE(ring[i] == ring[j]);
        }
        EXPECT_EQ(area(parts), c.area);
    }
}

}  // namespace
}  // namespace zavel::geometry
