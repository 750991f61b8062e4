// Tests of the contouring on hand-built grids (cones, rings, single cells) and on kernel output.
#include "zavel/estimators/contours.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace zavel::estimators {
namespace {

using data::PointArray;

struct Point {
    double x;
    double y;
};

// A grid of the given cells whose node (i, j) holds value(i, j) at world (x0 + i * cell, y0 + j * cell).
std::unique_ptr<KernelGrid> make_grid(int cells_x, int cells_y, double x0, double y0, double cell,
                                      const std::function<double(int, int)>& value) {
    auto grid = std::make_unique<KernelGrid>();
    grid->geometry.grid_origin_x = static_cast<float>(x0);
    grid->geometry.grid_origin_y = static_cast<float>(y0);
    grid->geometry.grid_cell_size = static_cast<float>(cell);
    grid->geometry.grid_cells_x = static_cast<std::uint16_t>(cells_x);
    grid->geometry.grid_cells_y = static_cast<std::uint16_t>(cells_y);
    for (int i = 0; i <= cells_x; ++i)
        for (int j = 0; j <= cells_y; ++j) grid->at(i, j) = static_cast<float>(value(i, j));
    return grid;
}

// The corners of a one-cell grid on the unit square: c1 at (1, 1), c2 at (0, 1), c3 at (1, 0), c4 at (0, 0).
std::unique_ptr<KernelGrid> one_cell(double c1, double c2, double c3, double c4) {
    return make_grid(1, 1, 0.0, 0.0, 1.0, [=](int i, int j) { return i == 1 ? (j == 1 ? c1 : c3) : (j == 1 ? c2 : c4); });
}

// Fixes for a preparation; the tests that cut at a given threshold need only one.
struct Fixes {
    std::uint32_t n = 0;
    std::unique_ptr<PointArray> x = std::make_unique<PointArray>();
    std::unique_ptr<PointArray> y = std::make_unique<PointArray>();
    void add(double px, double py) {
        ++n;
        (*x)[n] = static_cast<float>(px);
        (*y)[n] = static_cast<float>(py);
    }
};

// Prepares on grid with one fix at its origin, narrowing off unless asked for.
void prepare_for(const KernelGrid& grid, bool narrow = false) {
    Fixes f;
    f.add(grid.geometry.grid_origin_x, grid.geometry.grid_origin_y);
    set_narrow_scan_window(narrow);
    prepare_contours(f.n, *f.x, *f.y, grid);
}

std::vector<Point> polygon_points(const ContourResult& r, std::size_t p) {
    std::vector<Point> points;
    for (std::size_t i = r.first_point[p]; i <= r.last_point[p]; ++i) points.push_back({r.point_x[i], r.point_y[i]});
    return points;
}

// Shoelace area of a ring given by its points (the last joined back to the first), counterclockwise positive.
double ring_area(const std::vector<Point>& pts) {
    double twice = 0.0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const Point& a = pts[i];
        const Point& b = pts[(i + 1) % pts.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return twice / 2.0;
}

// Winding number of the closed rings of r around (px, py).
int winding_number(const ContourResult& r, double px, double py) {
    int wn = 0;
    for (std::size_t p = 1; p <= r.polygon_count; ++p) {
        const std::vector<Point> pts = polygon_points(r, p);
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const Point& a = pts[i];
            const Point& b = pts[(i + 1) % pts.size()];
            const double side = (b.x - a.x) * (py - a.y) - (px - a.x) * (b.y - a.y);
            if (a.y <= py && b.y > py && side > 0) ++wn;
            if (a.y > py && b.y <= py && side < 0) --wn;
        }
    }
    return wn;
}

// Distance from (px, py) to the nearest edge of the closed rings of r.
double distance_to_rings(const ContourResult& r, double px, double py) {
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t p = 1; p <= r.polygon_count; ++p) {
        const std::vector<Point> pts = polygon_points(r, p);
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const Point& a = pts[i];
            const Point& b = pts[(i + 1) % pts.size()];
            const double dx = b.x - a.x, dy = b.y - a.y;
            const double length2 = dx * dx + dy * dy;
            const double t = length2 > 0 ? std::clamp(((px - a.x) * dx + (py - a.y) * dy) / length2, 0.0, 1.0) : 0.0;
            best = std::min(best, std::hypot(px - (a.x + t * dx), py - (a.y + t * dy)));
        }
    }
    return best;
}

class ContoursTest : public ::testing::Test {
protected:
    void TearDown() override {
        release_contour_work();
        set_narrow_scan_window(true);
    }
    std::unique_ptr<ContourResult> result = std::make_unique<ContourResult>();
};

// A cone of height 30 over the cells, centred off the nodes, on a grid placed away from the origin.
constexpr double cone_x = 50.3, cone_y = 49.7;
std::unique_ptr<KernelGrid> cone_grid() {
    return make_grid(100, 100, 500.0, 300.0, 2.0,
                     [](int i, int j) { return std::max(0.0, 30.0 - std::hypot(i - cone_x, j - cone_y)); });
}

TEST_F(ContoursTest, ConeGivesOneCounterclockwiseLoopCloseToItsCircle) {
    auto grid = cone_grid();
    prepare_for(*grid);
    // Level 10 is the circle of radius 20 cells = 40 units round (500 + 2 * 50.3, 300 + 2 * 49.7).
    contour_at_threshold(10.0f, *result, *grid);
    ASSERT_EQ(result->polygon_count, 1);
    EXPECT_FALSE(result->is_open[1]);
    const double radius = 40.0;
    const double cx = 500.0 + 2.0 * cone_x, cy = 300.0 + 2.0 * cone_y;
    for (const Point& p : polygon_points(*result, 1))
        EXPECT_NEAR(std::hypot(p.x - cx, p.y - cy), radius, 0.1);  // the triangle surface sags below the cone
    const double circle = std::numbers::pi * radius * radius;
    EXPECT_GT(result->area, 0.0f);
    // Interpolating a cone linearly puts the contour slightly inside its circle: within 0.2 % of its area.
    EXPECT_NEAR(result->area, circle, 0.002 * circle);
    EXPECT_LT(result->area, circle);
    EXPECT_NEAR(ring_area(polygon_points(*result, 1)), result->area, 1e-3 * circle);
    EXPECT_EQ(join_counts().gap_joins, 0);
    EXPECT_EQ(join_counts().open_ends, 0);
}

// Distinct positions among the points of polygon p (3 means "three or more").
int distinct_positions(const ContourResult& r, std::size_t p) {
    std::vector<Point> seen;
    for (const Point& q : polygon_points(r, p)) {
        if (std::none_of(seen.begin(), seen.end(), [&](const Point& s) { return s.x == q.x && s.y == q.y; }))
            seen.push_back(q);
        if (seen.size() == 3) break;
    }
    return static_cast<int>(seen.size());
}

// Two cones cut at level 10 on a grid at UTM magnitudes (611000, 5122000; 10-unit cells), and with
// a one-node spike just above the level far from both: its tiny loop lies within a millionth of a
// unit of the node, so every crossing rounds to the node's own stored position, half a unit apart
// at these northings. That loop of copies of one point encloses nothing and is left out: two
// polygons as without the spike, with the same outlines and area.
TEST_F(ContoursTest, ContourThroughAGridNodeGivesNoPhantomPolygon) {
    const auto cones = [](int i, int j) {
        return std::max({0.0, 30.0 - std::hypot(i - 30.3, j - 40.7), 30.0 - std::hypot(i - 70.2, j - 60.4)});
    };
    const float level = 10.0f;
    auto plain = make_grid(100, 100, 611000.0, 5122000.0, 10.0, cones);
    auto spiked = make_grid(100, 100, 611000.0, 5122000.0, 10.0, cones);
    spiked->at(50, 20) = std::nextafter(level, 11.0f);
    ASSERT_LT(spiked->at(49, 20), level);

    prepare_for(*plain);
    contour_at_threshold(level, *result, *plain);
    ASSERT_EQ(result->polygon_count, 2);
    const float plain_area = result->area;
    std::vector<std::vector<Point>> plain_rings = {polygon_points(*result, 1), polygon_points(*result, 2)};
    release_contour_work();

    prepare_for(*spiked);
    contour_at_threshold(level, *result, *spiked);
    const JoinCounts joins = join_counts();
    // The spike's segments are there, but make no polygon of their own.
    EXPECT_GE(joins.phantom_chains + joins.phantom_loops, 1);
    EXPECT_GT(segment_count(), 0);
    ASSERT_EQ(result->polygon_count, 2);
    for (std::size_t p = 1; p <= 2; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(distinct_positions(*result, p), 3);
        EXPECT_FALSE(result->is_open[p]);
        const std::vector<Point> ring = polygon_points(*result, p);
        EXPECT_TRUE(ring.size() == plain_rings[0].size() || ring.size() == plain_rings[1].size());
        for (const Point& q : ring) {
            EXPECT_FALSE(q.x == 611500.0 && q.y == 5122200.0);
        }
    }
    EXPECT_FLOAT_EQ(result->area, plain_area);
    EXPECT_GT(result->area, 0.0f);
}

TEST_F(ContoursTest, HollowGivesASecondClockwiseLoopThatIsSubtracted) {
    // A ring-shaped ridge of height 10 at radius 25 cells: level 5 is cut at radii 20 and 30.
    auto grid = make_grid(100, 100, 0.0, 0.0, 1.0,
                          [](int i, int j) { return std::max(0.0, 10.0 - std::abs(std::hypot(i - 50.4, j - 49.8) - 25.0)); });
    prepare_for(*grid);
    contour_at_threshold(5.0f, *result, *grid);
    ASSERT_EQ(result->polygon_count, 2);
    double outer = 0.0, inner = 0.0;
    for (std::size_t p = 1; p <= 2; ++p) {
        EXPECT_FALSE(result->is_open[p]);
        const double a = ring_area(polygon_points(*result, p));
        (a > 0.0 ? outer : inner) = a;
    }
    const double pi = std::numbers::pi;
    // The ridge's sides are planes along each ray, so the cut stays within 0.3 % of the true circles.
    EXPECT_NEAR(outer, pi * 900.0, 0.003 * pi * 900.0);
    EXPECT_NEAR(inner, -pi * 400.0, 0.003 * pi * 400.0);
    EXPECT_NEAR(result->area, outer + inner, 1e-3 * pi * 500.0);
    EXPECT_EQ(join_counts().gap_joins, 0);
}

TEST_F(ContoursTest, ContourLeavingTheGridIsAnOpenChainListedBeforeTheLoops) {
    // A cone in the bottom-right corner and a small peak near the left edge, whose segments sort first.
    auto grid = make_grid(100, 100, 0.0, 0.0, 1.0, [](int i, int j) {
        return std::max({0.0, 100.0 - std::hypot(i - 100.0, j), 69.5 - std::hypot(i - 15.2, j - 80.1)});
    });
    prepare_for(*grid);
    contour_at_threshold(60.5f, *result, *grid);  // radius 39.5 round the corner, 9 round the peak
    ASSERT_EQ(result->polygon_count, 2);
    EXPECT_TRUE(result->is_open[1]);
    EXPECT_FALSE(result->is_open[2]);
    const std::vector<Point> chain = polygon_points(*result, 1);
    // Counterclockwise round the corner peak: from the right edge down to the bottom edge.
    EXPECT_EQ(chain.front().x, 100.0);
    EXPECT_NEAR(chain.front().y, 39.5, 1e-4);
    EXPECT_EQ(chain.back().y, 0.0);
    EXPECT_NEAR(chain.back().x, 60.5, 1e-4);
    // Area of the open chain with its closing chord: a quarter disc less the triangle under the chord.
    const double r = 39.5, r_small = 9.0;
    const double segment_area = std::numbers::pi * r * r / 4.0 - r * r / 2.0;
    EXPECT_NEAR(ring_area(chain), segment_area, 0.01 * segment_area);  // sag of the cut, as for the cone
    const double loop = std::numbers::pi * r_small * r_small;
    EXPECT_NEAR(ring_area(polygon_points(*result, 2)), loop, 0.01 * loop);
    EXPECT_NEAR(result->area, ring_area(chain) + ring_area(polygon_points(*result, 2)), 1e-3);
    EXPECT_EQ(join_counts().open_ends, 1);
    EXPECT_EQ(join_counts().gap_joins, 0);
}

TEST_F(ContoursTest, ContourRunningOffTheWestEdgeStaysOneChain) {
    // A cone on the south-west corner: the contour runs counterclockwise from the south edge to the west edge,
    // so in easting order each segment ends where the one before it starts, and the first end, on the west edge,
    // has no start. The search for the next end must still find the start it has just passed.
    auto grid = make_grid(100, 100, 0.0, 0.0, 1.0, [](int i, int j) { return 100.0 - std::hypot(i + 0.3, j + 0.2); });
    prepare_for(*grid);
    contour_at_threshold(60.5f, *result, *grid);
    ASSERT_EQ(result->polygon_count, 1);
    EXPECT_TRUE(result->is_open[1]);
    EXPECT_EQ(join_counts().open_ends, 1);
    EXPECT_EQ(join_counts().exact_links, segment_count() - 1);
    const std::vector<Point> chain = polygon_points(*result, 1);
    // The circle of radius 39.5 round (-0.3, -0.2) meets the south edge at a and the west edge at b.
    const double r = 39.5;
    const double a = std::sqrt(r * r - 0.04) - 0.3, b = std::sqrt(r * r - 0.09) - 0.2;
    EXPECT_EQ(chain.front().y, 0.0);
    EXPECT_NEAR(chain.front().x, a, 1e-2);  // the cut lies a little inside the cone's circle
    EXPECT_EQ(chain.back().x, 0.0);
    EXPECT_NEAR(chain.back().y, b, 1e-2);
    // The arc with its closing chord: the disc's part in the grid, integrated along the easting, less the
    // triangle under the chord.
    const auto primitive = [r](double u) { return (u * std::sqrt(r * r - u * u) + r * r * std::asin(u / r)) / 2.0; };
    const double inside = primitive(a + 0.3) - primitive(0.3) - 0.2 * a;
    const double expected = inside - a * b / 2.0;
    EXPECT_NEAR(result->area, expected, 0.002 * expected);  // sag of the cut, as for the cone
}

struct Segment {
    Point start;
    Point end;
};

struct CellCase {
    const char* name;
    double c1, c2, c3, c4;
    std::vector<Segment> segments;  // in emission order
};

// Cells whose vertices or centre lie exactly on level 1.
const std::vector<CellCase> at_level_cases = {
    // Centre on the level: the side crossings join at the centre (row 3), running south with the high east side on the left.
    {"centre on the level", 2, 0, 2, 0, {{{0.5, 1.0}, {0.5, 0.5}}, {{0.5, 0.5}, {0.5, 0.0}}}},
    // Vertices 2 and 3 and the centre on the level: vertex to centre (row 12 in triangles 5 and 8).
    {"diagonal through the centre", 2, 1, 1, 0, {{{0.0, 1.0}, {0.5, 0.5}}, {{0.5, 0.5}, {1.0, 0.0}}}},
    // Vertex 2 on the level: diagonal crossing to vertex 2 (row 6), then side 6 crossing (row 2).
    {"vertex on the level", 2, 1, 0, 0, {{{0.0, 1.0}, {0.6, 0.6}}, {{0.6, 0.6}, {1.0, 0.5}}}},
};

TEST_F(ContoursTest, LevelThroughVerticesAndCentreEndsSegmentsThere) {
    for (const CellCase& c : at_level_cases) {
        SCOPED_TRACE(c.name);
        auto grid = one_cell(c.c1, c.c2, c.c3, c.c4);
        prepare_for(*grid);
        contour_at_threshold(1.0f, *result, *grid);
        EXPECT_EQ(result->polygon_count, 0);  // fewer than three segments
        EXPECT_EQ(result->area, 0.0f);
        const ContourSegments s = contour_segments();
        ASSERT_EQ(s.start_x.size(), c.segments.size());
        for (std::size_t k = 0; k < c.segments.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_FLOAT_EQ(s.start_x[k], static_cast<float>(c.segments[k].start.x));
            EXPECT_FLOAT_EQ(s.start_y[k], static_cast<float>(c.segments[k].start.y));
            EXPECT_FLOAT_EQ(s.end_x[k], static_cast<float>(c.segments[k].end.x));
            EXPECT_FLOAT_EQ(s.end_y[k], static_cast<float>(c.segments[k].end.y));
        }
    }
}

TEST_F(ContoursTest, SideOnTheLevelJoinsVertexAndDiagonalSegmentsIntoAChain) {
    // Vertices 1 and 2 on the level, centre 1.25: the top side (row 10), vertex 2 to the crossing on
    // diagonal 4 (row 8), then on to the crossing on the bottom side (row 1).
    auto grid = one_cell(1, 1, 3, 0);
    prepare_for(*grid);
    contour_at_threshold(1.0f, *result, *grid);
    ASSERT_EQ(segment_count(), 3);
    ASSERT_EQ(result->polygon_count, 1);
    EXPECT_TRUE(result->is_open[1]);
    const std::vector<Point> expected = {{1.0, 1.0}, {0.0, 1.0}, {0.4, 0.4}, {1.0 / 3.0, 0.0}};
    const std::vector<Point> got = polygon_points(*result, 1);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(static_cast<float>(got[k].x), static_cast<float>(expected[k].x));
        EXPECT_FLOAT_EQ(static_cast<float>(got[k].y), static_cast<float>(expected[k].y));
    }
    // Shoelace of the four points by hand: (2 - 0.56 + 0.4/15 - 2/3) / 2.
    EXPECT_FLOAT_EQ(result->area, 0.4f);
}

TEST_F(ContoursTest, CellTouchingTheLevelFromOneSideGivesNothing) {
    struct Touch {
        const char* name;
        double c1, c2, c3, c4;
    };
    const Touch cases[] = {{"all on the level", 1, 1, 1, 1},
                           {"two on, two above", 1, 1, 2, 2},
                           {"one on, three below", 1, 0, 0, 0},
                           {"all above", 2, 3, 4, 5}};
    for (const Touch& c : cases) {
        SCOPED_TRACE(c.name);
        auto grid = one_cell(c.c1, c.c2, c.c3, c.c4);
        prepare_for(*grid);
        contour_at_threshold(1.0f, *result, *grid);
        EXPECT_EQ(segment_count(), 0);
        EXPECT_EQ(result->polygon_count, 0);
        EXPECT_EQ(result->area, 0.0f);
    }
}

TEST_F(ContoursTest, PolygonsOfThreePointsAddNoArea) {
    // Bottom cell: a chain of two segments (three points, not in a line); top cell: a straight chain of
    // three segments. The middle cell only touches the level.
    auto grid = make_grid(1, 3, 0.0, 0.0, 1.0, [](int i, int j) {
        const double rows[4][2] = {{0, 0}, {1, 2}, {1.5, 1.5}, {0, 0}};
        return rows[j][i];
    });
    prepare_for(*grid);
    contour_at_threshold(1.0f, *result, *grid);
    ASSERT_EQ(result->polygon_count, 2);
    std::size_t short_one = 0;
    for (std::size_t p = 1; p <= 2; ++p)
        if (result->last_point[p] - result->first_point[p] == 2) short_one = p;
    ASSERT_NE(short_one, 0u);
    EXPECT_NEAR(std::abs(ring_area(polygon_points(*result, short_one))), 0.05, 1e-6);  // the triangle it would add
    EXPECT_EQ(result->area, 0.0f);
}

TEST(ThresholdRank, FollowsTheSinglePrecisionLevels) {
    struct RankCase {
        std::uint32_t n;
        float p;
        std::uint16_t k;
    };
    // 0.95f and 0.90f lie just below their decimals, 0.20f just above.
    const RankCase cases[] = {{10, 0.95f, 10}, {10, 0.90f, 9},  {10, 0.75f, 8},  {10, 0.50f, 5},  {10, 0.20f, 3},
                              {100, 0.95f, 95}, {100, 0.90f, 90}, {100, 0.75f, 75}, {100, 0.50f, 50}, {100, 0.20f, 21},
                              {10, 1.0f, 10},  {7, 1.0f, 7},     {2300, 0.5f, 1150}};
    for (const RankCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " at " << c.p);
        EXPECT_EQ(threshold_rank(c.n, c.p), c.k);
    }
}

TEST_F(ContoursTest, ThresholdIsTheDensityOfTheRankedFix) {
    // On a plane the triangle surface is the plane itself, so a fix at a node has exactly that node's value.
    auto grid = make_grid(100, 100, 0.0, 0.0, 1.0, [](int i, int j) { return 1000.0 - 3.0 * i - 7.0 * j; });
    const float levels[] = {0.95f, 0.90f, 0.75f, 0.50f, 0.20f};
    for (std::uint32_t n : {std::uint16_t{10}, std::uint16_t{100}}) {
        SCOPED_TRACE(n);
        Fixes f;
        std::vector<float> values;
        for (std::uint32_t k = 0; k < n; ++k) {
            const int i = (k * 37) % 97 + 1, j = (k * 53) % 89 + 3;
            f.add(i, j);
            values.push_back(static_cast<float>(1000.0 - 3.0 * i - 7.0 * j));
        }
        std::sort(values.begin(), values.end(), std::greater<>());
        prepare_contours(f.n, *f.x, *f.y, *grid);
        const std::span<const float> ranked = fix_density();
        ASSERT_EQ(ranked.size(), n);
        EXPECT_TRUE(std::equal(values.begin(), values.end(), ranked.begin()));
        const int ranks10[] = {10, 9, 8, 5, 3}, ranks100[] = {95, 90, 75, 50, 21};
        for (int l = 0; l < 5; ++l) {
            const int k = n == 10 ? ranks10[l] : ranks100[l];
            EXPECT_EQ(level_threshold(n, levels[l]), values[static_cast<std::size_t>(k - 1)]);
        }
    }
}

// The triangle surface written as planes through each triangle's three corners.
double plane_value(Point p, Point a, double va, Point b, double vb, Point c, double vc) {
    const double det = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    const double wb = ((p.x - a.x) * (c.y - a.y) - (c.x - a.x) * (p.y - a.y)) / det;
    const double wc = ((b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y)) / det;
    return va + wb * (vb - va) + wc * (vc - va);
}

TEST_F(ContoursTest, FixDensityIsReadFromTheTriangleHoldingTheFix) {
    // One cell: 4 at (1, 1), 2 at (0, 1), 1 at (1, 0), 0 at (0, 0), centre 1.75.
    auto grid = one_cell(4, 2, 1, 0);
    const Point c00{0, 0}, c10{1, 0}, c11{1, 1}, c01{0, 1}, centre{0.5, 0.5};
    struct FixCase {
        const char* name;
        Point p;
        double expected;
    };
    const FixCase cases[] = {
        {"lower", {0.5, 0.2}, plane_value({0.5, 0.2}, c00, 0, c10, 1, centre, 1.75)},
        {"right", {0.8, 0.4}, plane_value({0.8, 0.4}, c10, 1, c11, 4, centre, 1.75)},
        {"upper", {0.3, 0.9}, plane_value({0.3, 0.9}, c11, 4, c01, 2, centre, 1.75)},
        {"left", {0.1, 0.6}, plane_value({0.1, 0.6}, c01, 2, c00, 0, centre, 1.75)},
        {"outside, east", {1.5, 0.5}, plane_value({1.5, 0.5}, c10, 1, c11, 4, centre, 1.75)},
    };
    for (const FixCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fixes f;
        f.add(c.p.x, c.p.y);
        prepare_contours(f.n, *f.x, *f.y, *grid);
        EXPECT_NEAR(fix_density()[0], c.expected, 1e-6);  // singles of order 1
    }
}

TEST_F(ContoursTest, NarrowedWindowStaysEmptyAfterALevelWithNoSegments) {
    auto grid = cone_grid();
    // Two fixes: one on the cone's top node (value about 29.4), one at the node (50, 69), value about 10.
    Fixes f;
    f.add(500.0 + 2.0 * 50, 300.0 + 2.0 * 50);
    f.add(500.0 + 2.0 * 50, 300.0 + 2.0 * 69);
    set_narrow_scan_window(true);
    prepare_contours(f.n, *f.x, *f.y, *grid);
    // Level 0.5 takes the top node's value: nothing lies above it, so no cell straddles it.
    contour_at_level(f.n, 0.5f, *result, *grid);
    EXPECT_EQ(segment_count(), 0);
    EXPECT_EQ(result->polygon_count, 0);
    const ScanWindow empty = scan_window();
    EXPECT_GT(empty.lowest_x, empty.highest_x);
    EXPECT_GT(empty.lowest_y, empty.highest_y);
    contour_at_level(f.n, 1.0f, *result, *grid);
    EXPECT_EQ(result->polygon_count, 0);
    EXPECT_EQ(result->area, 0.0f);

    // A new preparation opens the window again; the level then narrows it to its straddling cells.
    prepare_contours(f.n, *f.x, *f.y, *grid);
    contour_at_level(f.n, 1.0f, *result, *grid);
    EXPECT_EQ(result->polygon_count, 1);
    const float level = level_threshold(f.n, 1.0f);
    ScanWindow box{100, 1, 100, 1};
    for (int ix = 1; ix <= 100; ++ix)
        for (int iy = 1; iy <= 100; ++iy) {
            const float c[4] = {grid->at(ix, iy), grid->at(ix - 1, iy), grid->at(ix, iy - 1), grid->at(ix - 1, iy - 1)};
            if (*std::min_element(c, c + 4) < level && *std::max_element(c, c + 4) > level) {
                box.lowest_x = std::min<std::uint16_t>(box.lowest_x, static_cast<std::uint16_t>(ix));
                box.highest_x = std::max<std::uint16_t>(box.highest_x, static_cast<std::uint16_t>(ix));
                box.lowest_y = std::min<std::uint16_t>(box.lowest_y, static_cast<std::uint16_t>(iy));
                box.highest_y = std::max<std::uint16_t>(box.highest_y, static_cast<std::uint16_t>(iy));
            }
        }
    const ScanWindow narrowed = scan_window();
    EXPECT_EQ(narrowed.lowest_x, box.lowest_x);
    EXPECT_EQ(narrowed.highest_x, box.highest_x);
    EXPECT_EQ(narrowed.lowest_y, box.lowest_y);
    EXPECT_EQ(narrowed.highest_y, box.highest_y);
    EXPECT_LT(narrowed.highest_x - narrowed.lowest_x, 50);

    // Without narrowing the window keeps the whole grid.
    set_narrow_scan_window(false);
    prepare_contours(f.n, *f.x, *f.y, *grid);
    contour_at_level(f.n, 0.5f, *result, *grid);
    contour_at_level(f.n, 1.0f, *result, *grid);
    EXPECT_EQ(result->polygon_count, 1);
    EXPECT_EQ(scan_window().lowest_x, 1);
    EXPECT_EQ(scan_window().highest_x, 100);
}

// Isolated unit peaks at level 0.5: each inner peak gives a closed octagon of 8 segments and area 2/3,
// a peak on the bottom edge an open half of 4 segments and area 1/3, a peak in a corner 2 segments.
std::unique_ptr<KernelGrid> peaks_grid(int inner_peaks, bool edge_peak, bool corner_peak) {
    auto grid = make_grid(100, 100, 0.0, 0.0, 1.0, [](int, int) { return 0.0; });
    int placed = 0;
    for (int j = 3; j <= 99 && placed < inner_peaks; j += 2)
        for (int i = 1; i <= 99 && placed < inner_peaks; i += 2, ++placed) grid->at(i, j) = 1.0f;
    if (edge_peak) grid->at(50, 0) = 1.0f;
    if (corner_peak) grid->at(100, 100) = 1.0f;
    return grid;
}

TEST_F(ContoursTest, AcceptsExactlyTheLargestNumberOfSegments) {
    // 287 octagons and one open half: 2300 segments, 288 polygons and 2301 points.
    auto grid = peaks_grid(287, true, false);
    prepare_for(*grid);
    contour_at_threshold(0.5f, *result, *grid);
    EXPECT_EQ(segment_count(), max_contour_segments);
    ASSERT_EQ(result->polygon_count, 288);
    EXPECT_TRUE(result->is_open[1]);
    for (std::size_t p = 2; p <= 288; ++p) ASSERT_FALSE(result->is_open[p]);
    EXPECT_EQ(result->last_point[288], 2301);
    EXPECT_NEAR(result->area, 287.0 * 2.0 / 3.0 + 1.0 / 3.0, 1e-3);  // single-precision running total
    EXPECT_EQ(join_counts().gap_joins, 0);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the contouring in a child whose standard output goes to a file; returns that output.
std::string output_of_dying_contour(const KernelGrid& grid, float threshold, const std::string& file) {
    auto run = [&] {
        std::fflush(stdout);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 1);
        prepare_for(grid);
        auto r = std::make_unique<ContourResult>();
        contour_at_threshold(threshold, *r, grid);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
    return read_file(file);
}

TEST_F(ContoursTest, OneSegmentTooManyEndsTheRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto grid = peaks_grid(287, true, true);  // 2302 segments
    const std::string file = testing::TempDir() + "contours_too_many.txt";
    EXPECT_EQ(output_of_dying_contour(*grid, 0.5f, file), "Too many segments\n");
}

TEST_F(ContoursTest, RefusedGridGivesNoContours) {
    Fixes f;
    for (int i = 0; i < 6; ++i) f.add(612000.0, 5123000.0);
    auto grid = std::make_unique<KernelGrid>();
    ASSERT_EQ(compute_kernel_grid(f.n, *f.x, *f.y, *grid), KernelStatus::all_fixes_at_one_place);
    prepare_contours(f.n, *f.x, *f.y, *grid);
    for (float p : {0.95f, 0.5f, 0.2f}) {
        contour_at_level(f.n, p, *result, *grid);
        EXPECT_EQ(result->polygon_count, 0);
        EXPECT_EQ(result->area, 0.0f);
    }
}

TEST_F(ContoursTest, WorkStorageLivesFromPreparationToRelease) {
    release_contour_work();
    EXPECT_FALSE(contour_work_allocated());
    auto grid = cone_grid();
    prepare_for(*grid);
    EXPECT_TRUE(contour_work_allocated());
    release_contour_work();
    EXPECT_FALSE(contour_work_allocated());
    release_contour_work();
    EXPECT_FALSE(contour_work_allocated());
    EXPECT_TRUE(fix_density().empty());
}

// Fixes in three clusters of different spread.
Fixes cloud(std::uint32_t n, std::uint32_t seed) {
    std::mt19937 gen(seed);
    auto unit = [&] { return (static_cast<double>(gen()) + 0.5) / 4294967296.0; };
    Fixes f;
    const double centres[3][3] = {{612000.0, 5123000.0, 250.0}, {611300.0, 5122500.0, 90.0}, {612600.0, 5122300.0, 150.0}};
    for (std::uint16_t i = 0; i < n; ++i) {
        const double* c = centres[i % 3];
        const double r = std::sqrt(-2.0 * std::log(unit()));
        const double a = 2.0 * std::numbers::pi * unit();
        f.add(c[0] + c[2] * r * std::cos(a), c[1] + c[2] * r * std::sin(a));
    }
    return f;
}

TEST_F(ContoursTest, KernelContoursEncloseTheFixesAboveTheirThreshold) {
    const float levels[] = {0.95f, 0.90f, 0.75f, 0.50f, 0.20f};
    int levels_checked = 0, total_open = 0;
    for (std::uint32_t n : {std::uint16_t{60}, std::uint16_t{400}, std::uint16_t{2300}}) {
        SCOPED_TRACE(n);
        Fixes f = cloud(n, n);
        auto grid = std::make_unique<KernelGrid>();
        ASSERT_EQ(compute_kernel_grid(f.n, *f.x, *f.y, *grid), KernelStatus::computed);
        set_narrow_scan_window(true);
        prepare_contours(f.n, *f.x, *f.y, *grid);
        float previous_area = 0.0f;
        for (std::size_t l = 0; l < 5; ++l) {
            SCOPED_TRACE(levels[l]);
            contour_at_level(f.n, levels[l], *result, *grid);
            const float level = level_threshold(f.n, levels[l]);
            ASSERT_GE(result->polygon_count, 1);
            EXPECT_GT(result->area, 0.0f);
            if (l > 0) {
                EXPECT_LT(result->area, previous_area);
            }
            previous_area = result->area;
            EXPECT_EQ(join_counts().gap_joins, 0);
            // A chain is open where the contour leaves the grid, or where several contour points round to
            // the same stored single (0.0625 units apart in easting, 0.5 in northing at these coordinates)
            // and the exact linking took another segment at that point: then a start (or an end) lies there too.
            const GridGeometry& g = grid->geometry;
            const float west = g.grid_origin_x, south = g.grid_origin_y;
            const auto east = static_cast<float>(g.grid_origin_x + 100.0L * g.grid_cell_size);
            const auto north = static_cast<float>(g.grid_origin_y + 100.0L * g.grid_cell_size);
            const ContourSegments seg = contour_segments();
            auto explained = [&](std::size_t k, std::span<const float> xs, std::span<const float> ys) {
                const float x = result->point_x[k], y = result->point_y[k];
                if (x == west || x == east || y == south || y == north) return true;
                for (std::size_t m = 0; m < xs.size(); ++m)
                    if (xs[m] == x && ys[m] == y) return true;
                return false;
            };
            int open_chains = 0;
            for (std::size_t p = 1; p <= result->polygon_count; ++p) {
                if (!result->is_open[p]) continue;
                ++open_chains;
                EXPECT_TRUE(explained(result->first_point[p], seg.end_x, seg.end_y));
                EXPECT_TRUE(explained(result->last_point[p], seg.start_x, seg.start_y));
            }
            // Every open chain ends in an open end, also one left out as a phantom (a lone segment of no length).
            EXPECT_EQ(join_counts().open_ends, open_chains + join_counts().phantom_chains);
            total_open += open_chains;
            if (open_chains > 0) continue;  // the inside test below needs closed rings
            ++levels_checked;
            int inside = 0;
            // A fix within a unit of the outline may fall on either side of it: the vertices are singles
            // (0.0625 and 0.5 apart at these coordinates), and a steep surface changes by more than the
            // density tolerance across that distance.
            int near_outline = 0;
            for (std::size_t i = 1; i <= f.n; ++i) {
                inside += winding_number(*result, (*f.x)[i], (*f.y)[i]) > 0 ? 1 : 0;
                near_outline += distance_to_rings(*result, (*f.x)[i], (*f.y)[i]) <= 1.0 ? 1 : 0;
            }
            const int rank = threshold_rank(f.n, levels[l]);
            const std::span<const float> ranked = fix_density();
            const auto above = std::count_if(ranked.begin(), ranked.end(), [&](float v) { return v > level * 1.0001f; });
            const auto not_below = std::count_if(ranked.begin(), ranked.end(), [&](float v) { return v >= level * 0.9999f; });
            EXPECT_GE(inside + near_outline, above);
            EXPECT_LE(inside, not_below + near_outline);
            // A small share at most, or the outline is not where the density says.
            EXPECT_LE(near_outline, 3 + static_cast<int>(f.n) / 100);
            EXPECT_GE(not_below, rank);
        }
    }
    EXPECT_GE(levels_checked, 5);  // the inside test must have run on a good share of the 15 levels
    RecordProperty("open_chains", total_open);
    RecordProperty("levels_checked", levels_checked);
}

// The area where the grid's triangle surface is at or above level, clipped triangle by triangle in double
// precision, in squared coordinate units: the contour area computed without segments or polygons.
double area_at_or_above(const KernelGrid& grid, float level) {
    const GridGeometry& g = grid.geometry;
    const double cell = g.grid_cell_size;
    double total = 0.0;
    for (int ix = 1; ix <= g.grid_cells_x; ++ix) {
        for (int iy = 1; iy <= g.grid_cells_y; ++iy) {
            const double c1 = grid.at(ix, iy), c2 = grid.at(ix - 1, iy), c3 = grid.at(ix, iy - 1), c4 = grid.at(ix - 1, iy - 1);
            const double c5 = static_cast<float>((static_cast<long double>(grid.at(ix, iy)) + grid.at(ix - 1, iy) +
                                                  grid.at(ix, iy - 1) + grid.at(ix - 1, iy - 1)) * 0.25L);
            struct Corner {
                double x, y, v;
            };
            const Corner v1{1, 1, c1}, v2{0, 1, c2}, v3{1, 0, c3}, v4{0, 0, c4}, centre{0.5, 0.5, c5};
            const Corner triangles[4][3] = {{v1, v2, centre}, {v3, v1, centre}, {v2, v4, centre}, {v4, v3, centre}};
            for (const auto& t : triangles) {
                // Clip the triangle to value >= level; the surface is linear inside it.
                std::vector<Point> kept;
                for (int k = 0; k < 3; ++k) {
                    const Corner& a = t[k];
                    const Corner& b = t[(k + 1) % 3];
                    const double fa = a.v - static_cast<double>(level), fb = b.v - static_cast<double>(level);
                    if (fa >= 0.0) kept.push_back({a.x, a.y});
                    if ((fa > 0.0 && fb < 0.0) || (fa < 0.0 && fb > 0.0)) {
                        const double s = fa / (fa - fb);
                        kept.push_back({a.x + s * (b.x - a.x), a.y + s * (b.y - a.y)});
                    }
                }
                if (kept.size() >= 3) total += std::abs(ring_area(kept));
            }
        }
    }
    return total * cell * cell;
}

TEST_F(ContoursTest, KernelContourAreasEqualTheAreaAboveTheirThreshold) {
    const float levels[] = {0.95f, 0.90f, 0.75f, 0.50f, 0.20f};
    for (std::uint32_t n : {std::uint16_t{60}, std::uint16_t{400}, std::uint16_t{2300}}) {
        SCOPED_TRACE(n);
        Fixes f = cloud(n, n + 1);
        auto grid = std::make_unique<KernelGrid>();
        ASSERT_EQ(compute_kernel_grid(f.n, *f.x, *f.y, *grid), KernelStatus::computed);
        set_narrow_scan_window(true);
        prepare_contours(f.n, *f.x, *f.y, *grid);
        for (float p : levels) {
            SCOPED_TRACE(p);
            contour_at_level(f.n, p, *result, *grid);
            const double expected = area_at_or_above(*grid, level_threshold(f.n, p));
            ASSERT_GT(expected, 0.0);
            // Contour points are held as singles at UTM coordinates (0.0625 units apart in easting, 0.5 in
            // northing), and the total as a single: up to 1e-4 of the area was seen, 5e-4 leaves room.
            EXPECT_NEAR(result->area, expected, 5e-4 * expected);
        }
    }
}

}  // namespace
}  // namespace zavel::estimators
