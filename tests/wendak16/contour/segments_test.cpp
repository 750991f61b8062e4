// Tests of the contour threshold and the segments cut from the grid.
#include "wendak16/contour/segments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "wendak16/contour/areas.h"
#include "wendak16/contour/polys.h"

namespace wendak16::contour {
namespace {

TEST(ThresholdRank, CeilingOfCountTimesTheSingleLevel) {
    struct Case { int n; float p; int k; };
    const Case cases[] = {{10, 0.95f, 10}, {10, 0.9f, 9}, {10, 0.75f, 8}, {10, 0.5f, 5},
                          {10, 0.2f, 3},  // 0.2 as a single lies just above 0.2
                          {100, 0.95f, 95}, {100, 0.9f, 90}, {100, 0.75f, 75}, {100, 0.5f, 50},
                          {100, 0.2f, 21}, {37, 1.0f, 37}, {2500, 1.0f, 2500}, {2500, 1e-6f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + " " + std::to_string(c.p));
        EXPECT_EQ(threshold_rank(c.n, c.p), c.k);
    }
}

class NoHooks : public kernel::RunHooks {
public:
    std::int64_t stage_start() override { return 0; }
    void stage_report(std::int64_t, std::string_view) override {}
    void write_line(std::string_view text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

// A grid at origin (1000, 2000), cell 10, with node values from f, and one fix of density
// `threshold` so that every level cuts at that value.
struct Surface {
    std::unique_ptr<kernel::GridStore> grid = std::make_unique<kernel::GridStore>();
    kernel::DensityStore densities;
    kernel::ScanWindow window;
    std::unique_ptr<SegmentStore> segments = std::make_unique<SegmentStore>();

    template <class F>
    Surface(F f, float threshold) {
        grid->grid_origin_x = 1000.0f;
        grid->grid_origin_y = 2000.0f;
        grid->grid_cell_size = 10.0f;
        for (int j = 0; j <= 100; ++j)
            for (int i = 0; i <= 100; ++i) grid->at(i, j) = f(i, j);
        densities.count = 1;
        densities.fix_density[1] = threshold;
    }
    SegmentStatus cut(bool narrow = false) {
        return generate_batch_segments(1.0f, densities, *grid, narrow, window, *segments);
    }
};

// A cone of height 1 and radius 20 cells around node (50, 50).
float cone(int i, int j) {
    const double r = std::hypot(i - 50.0, j - 50.0) / 20.0;
    return r >= 1.0 ? 0.0f : static_cast<float>(1.0 - r);
}

TEST(GenerateBatchSegments, APeakGivesOneExactlyLinkedCounterclockwiseLoop) {
    Surface s(cone, 0.5f);
    ASSERT_EQ(s.cut(), SegmentStatus::done);
    const SegmentStore& seg = *s.segments;
    ASSERT_GT(seg.segment_count, 40);
    // Shared sides give identical crossings: every end is exactly some other segment's start.
    std::set<std::pair<float, float>> starts;
    for (int i = 1; i <= seg.segment_count; ++i) starts.insert({seg.start_x[i], seg.start_y[i]});
    for (int i = 1; i <= seg.segment_count; ++i) {
        EXPECT_EQ(starts.count({seg.end_x[i], seg.end_y[i]}), 1u) << i;
    }
    // Higher values on the left: the point a little to the left of each midpoint is higher.
    for (int i = 1; i <= seg.segment_count; ++i) {
        const double sx = seg.start_x[i], sy = seg.start_y[i];
        const double ex = seg.end_x[i], ey = seg.end_y[i];
        const double mx = (sx + ex) / 2.0, my = (sy + ey) / 2.0;
        const double dx = ex - sx, dy = ey - sy;
        const double cx = 1500.0, cy = 2500.0;  // the peak
        EXPECT_LT(std::hypot(mx - dy * 0.1 - cx, my + dx * 0.1 - cy),
                  std::hypot(mx + dy * 0.1 - cx, my - dx * 0.1 - cy)) << i;
    }
    auto polygons = std::make_unique<BatchPolygonSet>();
    NoHooks hooks;
    ASSERT_EQ(assemble_batch_polygons(*s.segments, *polygons, hooks), PolysStatus::done);
    ASSERT_EQ(polygons->polygon_count, 1);
    EXPECT_TRUE(polygons->is_closed[1]);
    EXPECT_TRUE(hooks.lines.empty());
    batch_polygon_area(*polygons);
    // The level 0.5 circle has radius 10 cells = 100 units; the triangulated cone cuts it as
    // a polygon inscribed within a few percent.
    EXPECT_NEAR(polygons->area, 3.14159265 * 100.0 * 100.0, 0.03 * 31415.9);
    EXPECT_GT(polygons->area, 0.0f);
}

// A diamond pyramid: 10 - |i - 50| - |j - 50|, at least 0; integer values on every node.
float diamond(int i, int j) {
    const int v = 10 - std::abs(i - 50) - std::abs(j - 50);
    return v > 0 ? static_cast<float>(v) : 0.0f;
}

TEST(GenerateBatchSegments, NodesAndCentresOnTheLevelEndTheSegments) {
    // Level 7 passes through the nodes with |di| + |dj| = 3 and the centres of the cells
    // between them (rows 3, 6, 8, 10 and 12).
    Surface s(diamond, 7.0f);
    ASSERT_EQ(s.cut(), SegmentStatus::done);
    const SegmentStore& seg = *s.segments;
    ASSERT_GT(seg.segment_count, 0);
    for (int i = 1; i <= seg.segment_count; ++i) {
        for (const auto& [x, y] : {std::pair{seg.start_x[i], seg.start_y[i]},
                                   std::pair{seg.end_x[i], seg.end_y[i]}}) {
            // Every end lies on the diamond |dx| + |dy| = 30 units around (1500, 2500).
            EXPECT_FLOAT_EQ(std::fabs(x - 1500.0f) + std::fabs(y - 2500.0f), 30.0f) << i;
        }
    }
    auto polygons = std::make_unique<BatchPolygonSet>();
    NoHooks hooks;
    ASSERT_EQ(assemble_batch_polygons(*s.segments, *polygons, hooks), PolysStatus::done);
    ASSERT_EQ(polygons->polygon_count, 1);
    batch_polygon_area(*polygons);
    EXPECT_FLOAT_EQ(polygons->area, 2.0f * 30.0f * 30.0f);  // the diamond's area
}

TEST(GenerateBatchSegments, CornersThatOnlyTouchTheLevelGiveNothing) {
    // Columns 0..50 hold 1, the rest 2: at level 2 no corner lies above, at level 1 none below.
    for (float level : {1.0f, 2.0f}) {
        SCOPED_TRACE(level);
        Surface s([](int i, int) { return i <= 50 ? 1.0f : 2.0f; }, level);
        ASSERT_EQ(s.cut(), SegmentStatus::done);
        EXPECT_EQ(s.segments->segment_count, 0);
    }
}

// Single raised nodes: each inside node gives 8 segments, a node on the bottom border 4.
float spikes(int i, int j, int inside, bool border) {
    if (border && j == 0 && i == 1) return 1.0f;
    if (i % 2 == 0 && j % 2 == 0 && i >= 2 && i <= 98 && j >= 2 && j <= 98) {
        const int index = (j / 2 - 1) * 49 + (i / 2 - 1);
        return index < inside ? 1.0f : 0.0f;
    }
    return 0.0f;
}

TEST(GenerateBatchSegments, TwoThousandFiveHundredSegmentsAndNoMore) {
    Surface fits([](int i, int j) { return spikes(i, j, 312, true); }, 0.5f);
    EXPECT_EQ(fits.cut(), SegmentStatus::done);
    EXPECT_EQ(fits.segments->segment_count, 2500);

    Surface over([](int i, int j) { return spikes(i, j, 313, false); }, 0.5f);  // 2504
    EXPECT_EQ(over.cut(), SegmentStatus::too_many_segments);
    EXPECT_EQ(over.segments->segment_count, 2500);  // the 2501st was refused
}

TEST(GridContourCapacity, HoldsEveryLevelAGridCanGive) {
    // A checkerboard cut below its cell centres: four segments in every one of the 10,000 cells,
    // the most a grid can give.
    Surface board([](int i, int j) { return (i + j) % 2 == 0 ? 1.0f : 0.0f; }, 0.25f);
    EXPECT_EQ(board.cut(), SegmentStatus::too_many_segments);  // the default store: 2500
    const ContourCapacity grid = grid_contour_capacity();
    board.segments = std::make_unique<SegmentStore>(grid.segments);
    ASSERT_EQ(board.cut(), SegmentStatus::done);
    EXPECT_EQ(board.segments->segment_count, 40000);
    NoHooks hooks;
    auto polygons = std::make_unique<BatchPolygonSet>(grid);
    ASSERT_EQ(assemble_batch_polygons(*board.segments, *polygons, hooks), PolysStatus::done);
    EXPECT_GT(polygons->polygon_count, max_polygons);
    EXPECT_GE(polygons->point_count, 40000);

    // 2401 raised nodes: 19,208 segments in 2401 loops, far beyond the default capacities.
    Surface spiked([](int i, int j) { return spikes(i, j, 49 * 49, false); }, 0.5f);
    spiked.segments = std::make_unique<SegmentStore>(grid.segments);
    ASSERT_EQ(spiked.cut(), SegmentStatus::done);
    EXPECT_EQ(spiked.segments->segment_count, 2401 * 8);
    auto loops = std::make_unique<BatchPolygonSet>(grid);
    ASSERT_EQ(assemble_batch_polygons(*spiked.segments, *loops, hooks), PolysStatus::done);
    EXPECT_EQ(loops->polygon_count, 2401);
    EXPECT_EQ(loops->point_count, 2401 * 8);
    batch_polygon_area(*loops);
    EXPECT_GT(loops->area, 0.0f);
    auto small = std::make_unique<BatchPolygonSet>();
    EXPECT_EQ(assemble_batch_polygons(*spiked.segments, *small, hooks), PolysStatus::too_many_polygons);
}

TEST(GenerateBatchSegments, NarrowingShrinksTheWindowToTheStraddlingCells) {
    Surface s(diamond, 7.0f);
    ASSERT_EQ(s.cut(true), SegmentStatus::done);
    EXPECT_EQ(s.window.first_column, 48);  // cells 48..53 hold the diamond of radius 3 nodes
    EXPECT_EQ(s.window.last_column, 53);
    EXPECT_EQ(s.window.first_row, 48);
    EXPECT_EQ(s.window.last_row, 53);
    const int count = s.segments->segment_count;

    s.densities.fix_density[1] = 20.0f;  // above the peak: nothing straddles
    ASSERT_EQ(s.cut(true), SegmentStatus::done);
    EXPECT_EQ(s.segments->segment_count, 0);
    EXPECT_GT(s.window.first_column, s.window.last_column);  // empty from now on

    s.densities.fix_density[1] = 7.0f;
    ASSERT_EQ(s.cut(true), SegmentStatus::done);
    EXPECT_EQ(s.segments->segment_count, 0);
    EXPECT_GT(count, 0);

    Surface wide(diamond, 7.0f);
    ASSERT_EQ(wide.cut(false), SegmentStatus::done);
    EXPECT_EQ(wide.window.first_column, 1);  // without narrowing the window stays whole
    EXPECT_EQ(wide.window.last_column, 100);
}

}  // namespace
}  // namespace wendak16::contour
