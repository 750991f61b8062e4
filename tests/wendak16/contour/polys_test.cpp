// Polygon assembly on hand-made segment sets.
#include "wendak16/contour/polys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "wendak16/contour/areas.h"

namespace wendak16::contour {
namespace {

using Point = std::pair<float, float>;
using Segment = std::pair<Point, Point>;

// Captures the lines the assembly announces, so that tests can check both their text and their
// absence. The stage calls are required by the interface and have no effect here.
class LineHooks : public kernel::RunHooks {
public:
    std::int64_t stage_start() override { return 0; }
    void stage_report(std::int64_t, std::string_view) override {}
    // The text is copied into a string, because a view need not outlive the call.
    void write_line(std::string_view text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

// Result of one assembly. A test should check status before it reads the polygons, since assemble
// returns a failed run just as it returns a finished one.
struct Assembled {
    PolysStatus status;
    std::unique_ptr<BatchPolygonSet> polygons;
    std::vector<std::string> lines;

    // Both ends of the range are inclusive and start at 1, matching the way the set stores its
    // polygons.
    std::vector<Point> points(int m) const {
        std::vector<Point> out;
        for (int i = polygons->first_point[m]; i <= polygons->last_point[m]; ++i) {
            out.emplace_back(polygons->point_x[i], polygons->point_y[i]);
        }
        return out;
    }
};

// Copies the segments to indices 1 to n, as the store counts from 1, and runs the assembly on an
// empty polygon set with its own hooks, so calls share nothing.
Assembled assemble(const std::vector<Segment>& list) {
    auto segments = std::make_unique<SegmentStore>();
    segments->segment_count = static_cast<int>(list.size());
    for (int i = 1; i <= segments->segment_count; ++i) {
        const Segment& s = list[static_cast<std::size_t>(i - 1)];
        segments->start_x[i] = s.first.first;
        segments->start_y[i] = s.first.second;
        segments->end_x[i] = s.second.first;
        segments->end_y[i] = s.second.second;
    }
    // The status is a placeholder until the call below replaces it.
    Assembled a{PolysStatus::done, std::make_unique<BatchPolygonSet>(), {}};
    LineHooks hooks;
    a.status = assemble_batch_polygons(*segments, *a.polygons, hooks);
    a.lines = hooks.lines;
    return a;
}

// True when b is a cyclic rotation of a.
bool same_cycle(const std::vector<Point>& a, const std::vector<Point>& b) {
    // Tries each shift of b against a. Direction counts, so a reversed ring does not match, and
    // two empty lists give false because no shift is tried.
    if (a.size() != b.size()) return false;
    for (std::size_t shift = 0; shift < a.size(); ++shift) {
        bool all = true;
        for (std::size_t k = 0; k < a.size() && all; ++k) all = a[k] == b[(k + shift) % b.size()];
        if (all) return true;
    }
    return false;
}

TEST(AssembleBatchPolygons, OneClosedContour) {
    const std::vector<Point> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Given out of order: the sort and the exact links restore the contour order.
    const Assembled a = assemble({{square[2], square[3]}, {square[0], square[1]},
                                  {square[3], square[0]}, {square[1], square[2]}});
    ASSERT_EQ(a.status, PolysStatus::done);
    ASSERT_EQ(a.polygons->polygon_count, 1);
    EXPECT_TRUE(a.polygons->is_closed[1]);
    // The starting corner depends on how the segments were sorted, so only the cyclic order is
    // compared.
    EXPECT_TRUE(same_cycle(a.points(1), square));
    EXPECT_TRUE(a.lines.empty());
    batch_polygon_area(*a.polygons);
    EXPECT_FLOAT_EQ(a.polygons->area, 1.0f);
}

// Polygons of closed chains hold the start of each segment; the last end, here (0, 1.2), is not
// kept and the closing side runs from the last start. For that end the start (1, 1) is nearer,
// about 1.02 against 1.2 for (0, 0), but an exact link has already taken it. The free start left
// nearby is the chain's own.
TEST(AssembleBatchPolygons, BorderCutChainIsBridgedToItsOwnStart) {
    // A chain whose last end stops short of its first start; a second, far chain the same.
    const Assembled a = assemble({{{0, 0}, {1, 0}}, {{1, 0}, {1, 1}}, {{1, 1}, {0, 1.2f}},
                                  {{100, 100}, {104, 100}}, {{104, 100}, {100.5f, 103}}});
    ASSERT_EQ(a.status, PolysStatus::done);
    ASSERT_EQ(a.polygons->polygon_count, 2);
    EXPECT_TRUE(a.polygons->is_closed[1]);
    EXPECT_TRUE(a.polygons->is_closed[2]);
    EXPECT_EQ(a.points(1), (std::vector<Point>{{0, 0}, {1, 0}, {1, 1}}));
    EXPECT_EQ(a.points(2), (std::vector<Point>{{100, 100}, {104, 100}}));
    EXPECT_TRUE(a.lines.empty());
}

// From (10, 2) the start of b itself is nearer, 9 against about 10.2 for (0, 0), but a segment is
// not joined to itself. The end of c then gets the last start, (1, 2), which closes the ring a, c,
// b.
TEST(AssembleBatchPolygons, TwoEndsCompeteForOneStart) {
    // Ends (10, 0) and (10, 2) are both nearest to the start (10.5, 0.5). The first end in list
    // order (segment a) takes it; b's end takes the nearest start still free, a's own start.
    const Segment a{{0, 0}, {10, 0}};
    const Segment b{{1, 2}, {10, 2}};
    const Segment c{{10.5f, 0.5f}, {20, 0.5f}};
    const Assembled r = assemble({c, b, a});
    ASSERT_EQ(r.status, PolysStatus::done);
    ASSERT_EQ(r.polygons->polygon_count, 1);
    EXPECT_TRUE(r.polygons->is_closed[1]);
    // Three joined segments give three points, the starts in ring order; the ends that were
    // bridged do not appear.
    EXPECT_EQ(r.points(1), (std::vector<Point>{{0, 0}, {10.5f, 0.5f}, {1, 2}}));
    EXPECT_TRUE(r.lines.empty());
}

// The end of j matches two starts at (4, 0), that of m and that of h. Linking j straight to m
// would leave h as a separate loop, so h has to go between them. Several input orders are tried
// because the choice must not depend on them.
TEST(AssembleBatchPolygons, ZeroLengthSegmentIsSplicedIntoTheChain) {
    const Segment j{{0, 0}, {4, 0}};
    const Segment m{{4, 0}, {0, 3}};
    const Segment c{{0, 3}, {0, 0}};
    const Segment h{{4, 0}, {4, 0}};  // zero length at the end of j
    const std::vector<std::vector<Segment>> orders = {{j, m, c, h}, {h, c, m, j}, {m, h, j, c},
                                                      {c, j, h, m}};
    for (std::size_t k = 0; k < orders.size(); ++k) {
        SCOPED_TRACE(k);
        const Assembled a = assemble(orders[k]);
        ASSERT_EQ(a.status, PolysStatus::done);
        ASSERT_EQ(a.polygons->polygon_count, 1);
        EXPECT_TRUE(a.polygons->is_closed[1]);
        // The point (4, 0) appears twice, once as the start of h and once as the start of m. The
        // repeat encloses nothing, so the area stays 4 * 3 / 2 = 6.
        EXPECT_TRUE(same_cycle(a.points(1), {{0, 0}, {4, 0}, {4, 0}, {0, 3}}));
        EXPECT_TRUE(a.lines.empty());
        batch_polygon_area(*a.polygons);
        EXPECT_FLOAT_EQ(a.polygons->area, 6.0f);
    }
}

// An open chain stores its starts, then its last end, then its first start again, so one segment
// yields three points. A closed chain stores its starts alone, two for two segments.
TEST(AssembleBatchPolygons, ChainLeftOpenIsAnnouncedAndClosedExplicitly) {
    // The two-segment chain takes its own start; the lone segment finds no free start but its
    // own and stays open.
    const Assembled a =
        assemble({{{50, 50}, {51, 50}}, {{1, 0}, {0, 0.5f}}, {{0, 0}, {1, 0}}});
    ASSERT_EQ(a.status, PolysStatus::done);
    ASSERT_EQ(a.polygons->polygon_count, 2);
    EXPECT_TRUE(a.polygons->is_closed[1]);
    EXPECT_EQ(a.points(1), (std::vector<Point>{{0, 0}, {1, 0}}));
    EXPECT_FALSE(a.polygons->is_closed[2]);
    EXPECT_EQ(a.points(2), (std::vector<Point>{{50, 50}, {51, 50}, {50, 50}}));
    // One line is written for the one open chain; the closed one is not announced.
    EXPECT_EQ(a.lines, (std::vector<std::string>{" open"}));
    // Ranges follow on without a gap: the closed chain fills points 1 and 2, the open one 3 to 5.
    EXPECT_EQ(a.polygons->first_point[2], 3);
    EXPECT_EQ(a.polygons->last_point[2], 5);
}

// No segment or a single one is not an error: the status is done, the set stays empty and nothing
// is announced, not even an open chain.
TEST(AssembleBatchPolygons, FewerThanTwoSegmentsGiveNoPolygon) {
    for (const std::vector<Segment>& list :
         {std::vector<Segment>{}, std::vector<Segment>{{{0, 0}, {1, 1}}}}) {
        SCOPED_TRACE(list.size());
        const Assembled a = assemble(list);
        EXPECT_EQ(a.status, PolysStatus::done);
        EXPECT_EQ(a.polygons->polygon_count, 0);
        EXPECT_TRUE(a.lines.empty());
    }
}

// A closed loop of k segments around a circle centred at (cx, 0).
std::vector<Segment> loop(int k, float cx) {
    std::vector<Point> p;
    for (int i = 0; i < k; ++i) {
        // Neighbouring points lie about 2.5 apart for the sizes used below, far more than the
        // float spacing at this radius, so they stay distinct.
        const double a = 2.0 * 3.141592653589793 * i / k;
        p.emplace_back(static_cast<float>(static_cast<double>(cx) + 1000.0 * std::cos(a)),
                       static_cast<float>(1000.0 * std::sin(a)));
    }
    std::vector<Segment> s;
    // The last segment ends at p[0] itself through the modulo. Computing the angle for a full turn
    // instead could miss the first point by a rounding error and break the exact link.
    for (int i = 0; i < k; ++i) s.emplace_back(p[static_cast<std::size_t>(i)], p[static_cast<std::size_t>((i + 1) % k)]);
    return s;
}

// The limit is 2500 points: 2497 from the loop and 3 from the open segment just fit, while 2498
// and 3 make 2501 and are refused. The segment count is 2499 in the refused case, so counting
// segments alone would not notice.
TEST(AssembleBatchPolygons, PointCapacityCountsTheClosingPointsOfOpenChains) {
    // A lone open segment adds three points to the loop's one per segment.
    std::vector<Segment> fits = loop(2497, 0.0f);
    fits.push_back({{5000, 5000}, {5001, 5000}});
    const Assembled ok = assemble(fits);
    ASSERT_EQ(ok.status, PolysStatus::done);
    EXPECT_EQ(ok.polygons->point_count, 2500);
    EXPECT_EQ(ok.polygons->polygon_count, 2);

    std::vector<Segment> over = loop(2498, 0.0f);
    over.push_back({{5000, 5000}, {5001, 5000}});
    EXPECT_EQ(assemble(over).status, PolysStatus::too_many_points);
}

TEST(AssembleBatchPolygons, PolygonAndListCapacities) {
    std::vector<Segment> hundred;
    // Each triangle closes exactly and stands 10 units from the next, so 300 segments give 100
    // polygons. One more triangle is one too many.
    for (int k = 0; k < 100; ++k) {
        const float x = static_cast<float>(10 * k);
        hundred.push_back({{x, 0}, {x + 1, 0}});
        hundred.push_back({{x + 1, 0}, {x, 1}});
        hundred.push_back({{x, 1}, {x, 0}});
    }
    const Assembled ok = assemble(hundred);
    ASSERT_EQ(ok.status, PolysStatus::done);
    EXPECT_EQ(ok.polygons->polygon_count, 100);
    std::vector<Segment> more = hundred;
    more.push_back({{5000, 0}, {5001, 0}});
    more.push_back({{5001, 0}, {5000, 1}});
    more.push_back({{5000, 1}, {5000, 0}});
    EXPECT_EQ(assemble(more).status, PolysStatus::too_many_polygons);

    // No end coincides with a start, so all 101 ends remain for the nearest-start step. Its list
    // has a limit of its own, reported by a different status from the polygon limit.
    std::vector<Segment> loose;
    for (int k = 0; k < 101; ++k) {
        const float x = static_cast<float>(10 * k);
        loose.push_back({{x, 0}, {x + 1, 5}});  // no end meets a start
    }
    EXPECT_EQ(assemble(loose).status, PolysStatus::too_many_unmatched_ends);
}

TEST(DropPhantomPolygons, LoopsOfFewerThanThreePositionsGoAndTheAreaStays) {
    // Where a contour meets grid nodes exactly, zero-length segments form loops of one point
    // repeated, and a side run both ways forms a loop of two points.
    const Point p{500010.0f, 4100010.0f};
    const Point a{500020.0f, 4100000.0f};
    const Point b{500021.0f, 4100000.0f};
    const std::vector<Segment> segments = {
        {{500000, 4100000}, {500004, 4100000}}, {{500004, 4100000}, {500000, 4100003}},
        {{500000, 4100003}, {500000, 4100000}},  // a real triangle, area 6
        {p, p}, {p, p},                          // one position twice
        {a, b}, {b, a},                          // two positions
        {{500030, 4100000}, {500031, 4100000}}, {{500031, 4100000}, {500031, 4100002}},
        {{500031, 4100002}, {500030, 4100000}},  // a second real triangle, area 1
    };
    Assembled r = assemble(segments);
    ASSERT_EQ(r.status, PolysStatus::done);
    // Two triangles and two phantoms: the pair of zero-length segments links into a loop of two
    // equal points, and the side run both ways into another.
    ASSERT_EQ(r.polygons->polygon_count, 4);
    batch_polygon_area(*r.polygons);
    // Saved before the drop to show below that the stored area, 6 + 1 = 7, is left untouched.
    const float area = r.polygons->area;
    EXPECT_FLOAT_EQ(area, 7.0f);

    drop_phantom_polygons(*r.polygons);
    ASSERT_EQ(r.polygons->polygon_count, 2);
    EXPECT_EQ(r.polygons->area, area);
    EXPECT_TRUE(same_cycle(r.points(1), {{500000, 4100000}, {500004, 4100000}, {500000, 4100003}}));
    EXPECT_TRUE(same_cycle(r.points(2), {{500030, 4100000}, {500031, 4100000}, {500031, 4100002}}));
    // The points are packed as well as the polygons: the surviving ranges are moved together to 1
    // to 3 and 4 to 6, and the point count shrinks to match.
    EXPECT_EQ(r.polygons->first_point[1], 1);
    EXPECT_EQ(r.polygons->last_point[1], 3);
    EXPECT_EQ(r.polygons->first_point[2], 4);
    EXPECT_EQ(r.polygons->last_point[2], 6);
    EXPECT_EQ(r.polygons->point_count, 6);
    EXPECT_TRUE(r.polygons->is_closed[2]);
    batch_polygon_area(*r.polygons);
    EXPECT_EQ(r.polygons->area, area);  // the dropped loops added nothing
}

// What counts is the number of different positions, not of points: the first polygon has four
// points and still goes.
TEST(DropPhantomPolygons, ThreePositionsAreEnoughAndOpenChainsKeepTheirFlag) {
    auto p = std::make_unique<BatchPolygonSet>();
    const Point pts[] = {{0, 0}, {0, 0}, {1, 0}, {0, 0}, {1, 0}, {1, 1}, {0, 0}, {5, 5}, {5, 5}};
    p->point_count = 9;
    for (int i = 1; i <= 9; ++i) {
        p->point_x[i] = pts[i - 1].first;
        p->point_y[i] = pts[i - 1].second;
    }
    p->polygon_count = 3;
    p->first_point[1] = 1;  // (0,0) (0,0) (1,0) (0,0): two positions
    p->last_point[1] = 4;
    p->is_closed[1] = true;
    p->first_point[2] = 5;  // (1,0) (1,1) (0,0): three positions, an open chain
    p->last_point[2] = 7;
    p->is_closed[2] = false;
    p->first_point[3] = 8;  // (5,5) (5,5)
    p->last_point[3] = 9;
    p->is_closed[3] = true;
    // Removing the first and third polygons makes the second one number 1. Its points 5 to 7 move
    // to 1 to 3, and its open flag must move with it instead of the closed flag of the polygon it
    // replaces.
    drop_phantom_polygons(*p);
    ASSERT_EQ(p->polygon_count, 1);
    EXPECT_EQ(p->first_point[1], 1);
    EXPECT_EQ(p->last_point[1], 3);
    EXPECT_FALSE(p->is_closed[1]);
    // Spot checks that the coordinates moved too: point 3 is now (0, 0) and point 2 is (1, 1).
    EXPECT_EQ(p->point_x[3], 0.0f);
    EXPECT_EQ(p->point_y[2], 1.0f);
}

}  // namespace
}  // namespace wendak16::contour
