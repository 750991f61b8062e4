// Tests of the fixed kernel estimator: grids, href and the LSCV criterion worked out by hand, densities and
// volumes by hand, contours of hand-built grids, and whole estimates against an independent script.
#include "zavel/estimators/fixed_kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "zavel/estimators/fixed_kernel_exp.h"
#include "zavel/estimators/vector_unit.h"

namespace zavel::estimators {
namespace {

constexpr double pi = std::numbers::pi;

FixesMetres make_fixes(std::initializer_list<std::pair<double, double>> points) {
    FixesMetres f;
    for (const auto& [x, y] : points) {
        f.x.push_back(x);
        f.y.push_back(y);
    }
    return f;
}

FixesMetres make_fixes(const std::vector<double>& x, const std::vector<double>& y) { return FixesMetres{x, y}; }

// A grid of spacing 1 at the origin whose node (i, j) holds rows[j][i] (rows listed from j = 0 up).
struct HandGrid {
    FixedKernelGrid grid;
    std::vector<double> volume;
};
HandGrid hand_grid(const std::vector<std::vector<double>>& rows) {
    HandGrid g;
    g.grid.spacing_m = 1.0;
    g.grid.nodes_y = static_cast<std::uint32_t>(rows.size());
    g.grid.nodes_x = static_cast<std::uint32_t>(rows[0].size());
    g.volume.resize(g.grid.node_count());
    for (std::uint32_t j = 0; j < g.grid.nodes_y; ++j)
        for (std::uint32_t i = 0; i < g.grid.nodes_x; ++i) g.volume[g.grid.index(i, j)] = rows[j][i];
    return g;
}

double ring_signed_area(const FixedKernelRing& r) {
    double twice = 0.0;
    for (std::size_t k = 0; k < r.size(); ++k) {
        const std::size_t l = (k + 1) % r.size();
        twice += r[k].x * r[l].y - r[l].x * r[k].y;
    }
    return twice / 2.0;
}

// --- Grid ---

struct GridCase {
    const char* name;
    std::vector<FixesMetres> sets;
    std::uint32_t nodes;
    double extent;
    FixedKernelRules rules;
    FixedKernelGrid expected;
};

TEST(FixedKernelGrid, NodeCountsAndSpacingWorkedByHand) {
    const GridCase cases[] = {
        // x [0, 10] widens to [-10, 20] (span 30), y [0, 4] to [-4, 8] (span 12). x is long: c = 30 / 4 = 7.5;
        // y has floor(12 / 7.5) + 1 = 2 nodes, the last at 3.5, short of its edge at 8.
        {"x long, short axis short of its edge", {make_fixes({{0, 0}, {10, 4}})}, 5, 1.0,
         FixedKernelRules::standard, {-10, -4, 7.5, 5, 2}},
        // x [0, 2] to [-1, 3] (span 4), y [0, 8] to [-4, 12] (span 16). y is long: c = 16 / 8 = 2;
        // x has 4 / 2 + 1 = 3 nodes and reaches its edge.
        {"y long", {make_fixes({{0, 0}, {2, 8}})}, 9, 0.5, FixedKernelRules::standard, {-1, -4, 2, 3, 9}},
        // Equal spans: x is the long axis; c = 12 / 2 = 6, y 12 / 6 + 1 = 3.
        {"equal spans", {make_fixes({{0, 0}, {4, 4}})}, 3, 1.0, FixedKernelRules::standard, {-4, -4, 6, 3, 3}},
        // A common grid: the box of both sets, x [0, 12] to [-3, 15] (18), y [0, 8] to [-2, 10] (12);
        // c = 18 / 3 = 6, y 12 / 6 + 1 = 3.
        {"same grid for two data sets",
         {make_fixes({{0, 0}, {4, 2}}), make_fixes({{10, 6}, {12, 8}})},
         4,
         0.25,
         FixedKernelRules::standard,
         {-3, -2, 6, 4, 3}},
        // A square of 200 m at easting 500000 with no widening: c = 200 / 59. The package steps the short
        // axis by (500000 + c) - 500000 = 3.3898305085022 m, a little more than c, so 200 m hold
        // 58.9999999995 steps and the short axis gets 59 nodes (R: length(seq(7000000, 7000200,
        // by = diff(seq(500000, 500200, length = 60))[1])) is 59); the standard rules give 60.
        {"square, standard", {make_fixes({{500000, 7000000}, {500200, 7000200}})}, 60, 0.0,
         FixedKernelRules::standard, {500000, 7000000, 200.0 / 59.0, 60, 60}},
        {"square, adehabitathr", {make_fixes({{500000, 7000000}, {500200, 7000200}})}, 60, 0.0,
         FixedKernelRules::adehabitathr, {500000, 7000000, 200.0 / 59.0, 60, 59}},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto grid = fixed_kernel_grid(c.sets, c.nodes, c.extent, c.rules);
        ASSERT_TRUE(grid.has_value());
        EXPECT_EQ(grid->nodes_x, c.expected.nodes_x);
        EXPECT_EQ(grid->nodes_y, c.expected.nodes_y);
        EXPECT_DOUBLE_EQ(grid->spacing_m, c.expected.spacing_m);
        EXPECT_DOUBLE_EQ(grid->origin_x, c.expected.origin_x);
        EXPECT_DOUBLE_EQ(grid->origin_y, c.expected.origin_y);
    }
}

TEST(FixedKernelGrid, NoFixesOrAllAtOnePlaceGiveNoGrid) {
    EXPECT_FALSE(fixed_kernel_grid({}, 60, 1.0, FixedKernelRules::standard).has_value());
    const FixesMetres one_place = make_fixes({{5, 5}, {5, 5}, {5, 5}});
    EXPECT_FALSE(fixed_kernel_grid(std::span(&one_place, 1), 60, 1.0, FixedKernelRules::standard).has_value());
}

TEST(FixedKernelGrid, EstimateUsesAGivenGrid) {
    const FixesMetres fixes = make_fixes({{0, 0}, {10, 0}, {0, 10}, {10, 10}, {5, 5}});
    const FixedKernelGrid given{-40, -30, 5, 21, 17};
    const FixedKernelEstimate e = estimate_fixed_kernel(fixes, FixedKernelOptions{}, given);
    EXPECT_EQ(e.grid, given);
    EXPECT_EQ(e.density.size(), given.node_count());
}

// --- Bandwidths ---

// x = 0, 2, 4, 6, 8 (mean 4, sample variance 40 / 4 = 10); y = 1, 1, 4, 4, 0 (mean 2, deviations -1, -1, 2,
// 2, -2, sample variance 14 / 4 = 3.5). sigma = sqrt((10 + 3.5) / 2) = sqrt(6.75);
// href = sqrt(6.75) * 5^(-1/6) = 1.98681250916823281...
const FixesMetres five = make_fixes({{0, 1}, {2, 1}, {4, 4}, {6, 4}, {8, 0}});

TEST(FixedKernelHref, FiveFixesWorkedByHand) {
    EXPECT_NEAR(fixed_kernel_href(five, FixedKernelShape::normal), 1.98681250916823281, 1e-15);
    EXPECT_NEAR(fixed_kernel_href(five, FixedKernelShape::epanechnikov), 1.98681250916823281 * 1.77, 1e-14);
    EXPECT_EQ(fixed_kernel_href(make_fixes({{3, 3}, {3, 3}}), FixedKernelShape::normal), 0.0);
}

TEST(FixedKernelLscv, FiveFixCriterionUnderBothPairSets) {
    // The ten pairs in file order have squared distances 4, 25, 45, 65, 13, 25, 50, 4, 20, 20.
    // CV(h) = 1 / (pi h^2 n) + (2S - 3n) / (4 pi h^2 n^2), S = sum of exp(-d2 / 4h^2) - 4 exp(-d2 / 2h^2).
    // The adehabitathr set adds the "distance" n(n - 1) = 20 (d2 = 400), drops the last pair (d2 = 20)
    // and takes pi = 3.14159265359. Values from mpmath at 40 digits:
    //   from mpmath import mp, mpf, exp, pi; mp.dps = 40
    //   x = [0, 2, 4, 6, 8]; y = [1, 1, 4, 4, 0]; n = 5
    //   d2 = [mpf((x[j]-x[i])**2 + (y[j]-y[i])**2) for i in range(n) for j in range(i+1, n)]
    //   t = lambda D, h: exp(-D/(4*h*h)) - 4*exp(-D/(2*h*h))
    //   cv = lambda S, h, P: 1/(P*h*h*n) + (2*S - 3*n)/(4*P*h*h*n*n)
    //   standard: cv(sum(t(D, h) for D in d2), h, pi)
    //   adehabitathr: cv(t(400, h) + sum(t(D, h) for D in d2[:-1]), h, mpf('3.14159265359'))
    // (R's dist() pairs in the same order give the same values to 16 digits.)
    const std::vector<double> h = {1.0, 2.0, 4.0};
    const double standard[] = {0.013984427222158555664, -0.0014787551957024946135, -0.0041614189168977911287};
    const double adehabitathr[] = {0.013942688219027847749, -0.0014121724106912874245, -0.0035998623322779023927};
    const std::vector<double> s = lscv_scores(five, h, FixedKernelRules::standard);
    const std::vector<double> a = lscv_scores(five, h, FixedKernelRules::adehabitathr);
    for (std::size_t k = 0; k < h.size(); ++k) {
        SCOPED_TRACE(h[k]);
        // A few ulps: the exp used is within 1 ulp and exp(-d2 / 2h^2) is its square.
        EXPECT_NEAR(s[k], standard[k], 1e-16);
        EXPECT_NEAR(a[k], adehabitathr[k], 1e-16);
    }
}

TEST(FixedKernelLscv, CandidatesSpanTheRangeEvenly) {
    const std::vector<double> c = lscv_candidates(200.0, 0.1, 1.5);
    ASSERT_EQ(c.size(), lscv_candidate_count);
    EXPECT_EQ(c.front(), 20.0);
    EXPECT_EQ(c.back(), 300.0);
    for (std::size_t k = 1; k < c.size(); ++k) EXPECT_NEAR(c[k] - c[k - 1], 280.0 / 99.0, 1e-12);
    EXPECT_EQ(first_minimum(std::vector<double>{3, 1, 2, 1}), 1u);
}

// --- Densities ---

TEST(FixedKernelDensity, NormalKernelCountsFixesStrictlyInsideTheSquare) {
    // One node at the origin, h = 1: fixes at 4 (= 4h) on either axis add nothing, those at 3.5 add
    // exp(-3.5^2 / 2) each; the sum is divided by 2 pi n h^2 with n = 5.
    const FixedKernelGrid node{0, 0, 1, 1, 1};
    const FixesMetres fixes = make_fixes({{4, 0}, {3.5, 0}, {0, -4}, {0, 3.5}, {1, 1}});
    const std::vector<double> d =
        fixed_kernel_density(fixes, node, 1.0, FixedKernelShape::normal, FixedKernelRules::standard);
    const double expected = (2 * std::exp(-3.5 * 3.5 / 2) + std::exp(-1.0)) / (2 * pi * 5);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_NEAR(d[0], expected, 1e-17);
}

TEST(FixedKernelDensity, EpanechnikovWithAndWithoutTheEdgeRule) {
    // Five fixes on the diagonal, 0 to 40; E = 0.5 widens both axes to [-20, 60], N = 9 gives c = 10 and
    // nodes at -20, -10, ..., 60 (index 2 is 0, index 6 is 40). Radius H = 25, n = 5: a fix adds
    // 2 (1 - t) / (pi 5 625), t = (dx^2 + dy^2) / 625, where t < 1. A fix 10 m off on both axes has t = 0.32.
    // The last node column and row lie at 60: the fix at (40, 40) is 20 <= 25 from them, so under the
    // adehabitathr rules it adds nothing; the fix at (30, 30) is 30 from them and counts.
    const FixesMetres diagonal = make_fixes({{0, 0}, {10, 10}, {20, 20}, {30, 30}, {40, 40}});
    const auto grid = fixed_kernel_grid(std::span(&diagonal, 1), 9, 0.5, FixedKernelRules::standard);
    ASSERT_TRUE(grid.has_value());
    ASSERT_EQ(grid->nodes_x, 9u);
    ASSERT_EQ(grid->nodes_y, 9u);
    const double p = adehabitathr_pi;
    struct NodeCase {
        std::uint32_t i, j;
        double standard, adehabitathr;
    };
    const NodeCase cases[] = {
        // (40, 40): its own fix (t = 0) and the one at (30, 30); only the latter under the edge rule.
        {6, 6, (2.0 + 2 * (1 - 0.32)) / (pi * 5 * 625), 2 * (1 - 0.32) / (p * 5 * 625)},
        // (50, 50): only the fix at (40, 40) is within 25.
        {7, 7, 2 * (1 - 0.32) / (pi * 5 * 625), 0.0},
        // (0, 0): its own fix and the one at (10, 10), under both rules.
        {2, 2, (2.0 + 2 * (1 - 0.32)) / (pi * 5 * 625), (2.0 + 2 * (1 - 0.32)) / (p * 5 * 625)},
        // (10, 0): t = 0.16 for (0, 0) and (10, 10), t = 0.8 for (20, 20).
        {3, 2, (2 * 0.84 + 2 * 0.84 + 2 * 0.2) / (pi * 5 * 625), (2 * 0.84 + 2 * 0.84 + 2 * 0.2) / (p * 5 * 625)},
        // (-20, -20): 20 m off on both axes from the nearest fix, t = 1.28.
        {0, 0, 0.0, 0.0},
    };
    const auto standard =
        fixed_kernel_density(diagonal, *grid, 25.0, FixedKernelShape::epanechnikov, FixedKernelRules::standard);
    const auto adehabitathr =
        fixed_kernel_density(diagonal, *grid, 25.0, FixedKernelShape::epanechnikov, FixedKernelRules::adehabitathr);
    for (const NodeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.i) + "," + std::to_string(c.j));
        EXPECT_NEAR(standard[grid->index(c.i, c.j)], c.standard, 1e-18);
        EXPECT_NEAR(adehabitathr[grid->index(c.i, c.j)], c.adehabitathr, 1e-18);
    }
}

// --- Volumes and cells ---

TEST(FixedKernelVolumes, LargestMassFirstTiesInNodeOrder) {
    // Masses 1, 3, 3, 0, 1 (c = 1): order node 1, node 2 (the tie in node order), node 0, node 4, node 3.
    // Standard: running sums 3, 6, 7, 8, 8 of 8, in percent.
    const std::vector<double> density = {1, 3, 3, 0, 1};
    const std::vector<double> standard = volume_percents(density, 1.0, FixedKernelRules::standard);
    EXPECT_EQ(standard, (std::vector<double>{87.5, 37.5, 75.0, 100.0, 100.0}));
    // adehabitathr with c = 0.5: masses 0.25, 0.75, 0.75, 0, 0.25, not rescaled.
    const std::vector<double> raw = volume_percents(density, 0.5, FixedKernelRules::adehabitathr);
    EXPECT_EQ(raw, (std::vector<double>{175.0, 75.0, 150.0, 200.0, 200.0}));
    EXPECT_TRUE(volume_percents(std::vector<double>{0, 0, 0}, 1.0, FixedKernelRules::standard).empty());

    // Cells at or below a level, times c^2 (a 5 x 1 grid of spacing 2).
    const FixedKernelGrid row{0, 0, 2, 5, 1};
    EXPECT_EQ(cells_area(row, standard, 75.0), 2 * 4.0);
    EXPECT_EQ(cells_area(row, standard, 74.9), 1 * 4.0);
    EXPECT_EQ(cells_area(row, standard, 100.0), 5 * 4.0);
}

// --- Contours ---

struct SaddleCase {
    const char* name;
    double node_21;
    double area;
    std::uint32_t rings;
};

TEST(FixedKernelContour, FourWayCutCellJoinsItsTwoLeftMostAndTwoRightMostPoints) {
    // A 4 x 4 grid of spacing 1, border 100; inside (1,1) = 10, (2,2) = 10, (1,2) = 90 and (2,1) as given.
    // At 50 the centre cell (1,1)-(2,2) is cut on all four sides.
    // - (2,1) = 90: its cut points are bottom (1.5, 1), left (1, 1.5), right (2, 1.5), top (1.5, 2). Sorted
    //   by x the tie between bottom and top keeps the later slot last: left, bottom, top, right. Joining
    //   left-bottom and top-right leaves the two low nodes in two diamonds, each with diagonals from
    //   5/9 to 3/2 (around (1,1)) or 3/2 to 22/9 (around (2,2)): 2 * (17/18)^2 / 2 = 289/324.
    // - (2,1) = 80: bottom moves to 1 + 40/70 = 11/7 while top stays at 1.5, so the left pair is left-top
    //   and the right pair bottom-right: one ring through (5/9, 1), (1, 5/9), (11/7, 1), (2, 10/7),
    //   (22/9, 2), (2, 22/9), (3/2, 2), (1, 3/2), whose shoelace area is 46259/31752.
    // (R's contourLines on the same matrices gives 0.891975308641975 and 1.45688460569413.)
    const SaddleCase cases[] = {{"tie between bottom and top", 90, 289.0 / 324.0, 2},
                                {"bottom right of top", 80, 46259.0 / 31752.0, 1}};
    for (const SaddleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const HandGrid g = hand_grid({{100, 100, 100, 100},
                                      {100, 10, c.node_21, 100},
                                      {100, 90, 10, 100},
                                      {100, 100, 100, 100}});
        ASSERT_FALSE(grid_too_small(g.grid, g.volume, 50));
        const FixedKernelOutline o = contour_outline(g.grid, g.volume, 50);
        EXPECT_NEAR(o.area_m2, c.area, 1e-15);
        EXPECT_EQ(o.outer_rings, c.rings);
        ASSERT_EQ(o.polygons.size(), c.rings);
        for (const FixedKernelPolygon& polygon : o.polygons) {
            EXPECT_GT(ring_signed_area(polygon.outer), 0.0);  // counterclockwise
            EXPECT_TRUE(polygon.holes.empty());
        }
        EXPECT_EQ(cells_area(g.grid, g.volume, 50), 2.0);
    }
}

TEST(FixedKernelContour, NodeEqualToTheLevelIsRaised) {
    // (2,1) equals the level 50 and is raised by 1e-3 * (100 - 10) = 0.09, so it lies outside: the ring
    // goes round (1,1) alone, from x = 5/9 to 1 + 40/40.09 and y = 5/9 to 1 + 4/9. Its diagonals cross
    // at right angles: area (1 + 40/40.09 - 5/9) * (8/9) / 2.
    const HandGrid g = hand_grid({{100, 100, 100, 100}, {100, 10, 50, 100}, {100, 100, 100, 100}});
    const FixedKernelOutline o = contour_outline(g.grid, g.volume, 50);
    EXPECT_NEAR(o.area_m2, (1 + 40 / 40.09 - 5.0 / 9.0) * (8.0 / 9.0) / 2, 1e-15);
    EXPECT_EQ(o.outer_rings, 1u);
    ASSERT_EQ(o.polygons.size(), 1u);
    EXPECT_EQ(o.polygons[0].outer.size(), 4u);
}

TEST(FixedKernelContour, LevelAtOrAboveTheSmallestBorderVolumeIsTooSmall) {
    const HandGrid g = hand_grid({{100, 100, 100}, {60, 10, 100}, {100, 100, 100}});
    EXPECT_TRUE(grid_too_small(g.grid, g.volume, 60.0));
    EXPECT_TRUE(grid_too_small(g.grid, g.volume, 95.0));
    EXPECT_FALSE(grid_too_small(g.grid, g.volume, 59.9));
}

// The outline of the cells at level 50 of grids whose cells are in (10) or out (100), rows from j = 0 up.
struct CellsCase {
    const char* name;
    std::vector<std::vector<double>> rows;
    std::uint32_t outer_rings;
    std::vector<std::size_t> hole_counts;  // per polygon
    double low;                            // the vertices' bounding box, both axes
    double high;
};

TEST(FixedKernelCells, OutlineFollowsTheCellSidesWithSimpleRings) {
    const CellsCase cases[] = {
        {"one cell", {{100, 100}, {100, 10}}, 1, {0}, 0.5, 1.5},
        {"two cells touching at a corner", {{10, 100}, {100, 10}}, 2, {0, 0}, -0.5, 1.5},
        {"a ring of eight cells", {{10, 10, 10}, {10, 100, 10}, {10, 10, 10}}, 1, {1}, -0.5, 2.5},
        // The hole meets the outside at a corner: the boundary touching itself there is split into an outer
        // ring and a hole.
        {"a hole open at a corner", {{10, 10, 10}, {10, 100, 10}, {10, 10, 100}}, 1, {1}, -0.5, 2.5},
        {"a chequer board", {{10, 100, 10}, {100, 10, 100}, {10, 100, 10}}, 5, {0, 0, 0, 0, 0}, -0.5, 2.5},
    };
    for (const CellsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const HandGrid g = hand_grid(c.rows);
        const FixedKernelOutline o = cells_outline(g.grid, g.volume, 50);
        EXPECT_EQ(o.area_m2, cells_area(g.grid, g.volume, 50));
        EXPECT_EQ(o.outer_rings, c.outer_rings);
        ASSERT_EQ(o.polygons.size(), c.hole_counts.size());
        double low = 1e9;
        double high = -1e9;
        double summed = 0.0;
        for (std::size_t p = 0; p < o.polygons.size(); ++p) {
            const FixedKernelPolygon& polygon = o.polygons[p];
            EXPECT_EQ(polygon.holes.size(), c.hole_counts[p]);
            EXPECT_GT(ring_signed_area(polygon.outer), 0.0);
            summed += ring_signed_area(polygon.outer);
            for (const FixedKernelRing& hole : polygon.holes) {
                EXPECT_LT(ring_signed_area(hole), 0.0);
                summed += ring_signed_area(hole);
                // A unit cell: four corners.
                EXPECT_EQ(hole.size(), 4u);
            }
            std::vector<const FixedKernelRing*> rings = {&polygon.outer};
            for (const FixedKernelRing& hole : polygon.holes) rings.push_back(&hole);
            for (const FixedKernelRing* ring : rings) {
                const FixedKernelRing& r = *ring;
                for (std::size_t k = 0; k < r.size(); ++k) {
                    low = std::min({low, r[k].x, r[k].y});
                    high = std::max({high, r[k].x, r[k].y});
                    // Simple: no vertex twice, and every side along an axis.
                    const std::size_t l = (k + 1) % r.size();
                    EXPECT_TRUE(r[k].x == r[l].x || r[k].y == r[l].y);
                    for (std::size_t m = k + 1; m < r.size(); ++m)
                        EXPECT_FALSE(r[k] == r[m]) << k << " " << m;
                }
            }
        }
        EXPECT_EQ(summed, o.area_m2);
        EXPECT_EQ(low, c.low);
        EXPECT_EQ(high, c.high);
    }
    const HandGrid g = hand_grid({{100, 100}, {100, 10}});
    const FixedKernelOutline none = cells_outline(g.grid, g.volume, 5);
    EXPECT_TRUE(none.polygons.empty());
    EXPECT_EQ(none.area_m2, 0.0);
}

// --- Whole estimates against an independent script ---
//
// The expected values come from R 4.2 with this script, which follows the package's steps with R's own
// seq, var, dist, order, cumsum and contourLines (exp from the C library, so the last digits may differ):
//   mkgrid <- function(x, y, N, E) { xl <- range(x); yl <- range(y)
//     xl <- c(xl[1] - E*diff(xl), xl[2] + E*diff(xl)); yl <- c(yl[1] - E*diff(yl), yl[2] + E*diff(yl))
//     if (diff(yl) > diff(xl)) { yg <- seq(yl[1], yl[2], length = N); xg <- seq(xl[1], xl[2], by = diff(yg[1:2])) }
//     else { xg <- seq(xl[1], xl[2], length = N); yg <- seq(yl[1], yl[2], by = diff(xg[1:2])) }; list(x = xg, y = yg) }
//   href <- function(x, y) sqrt(0.5 * (var(x) + var(y))) * length(x)^(-1/6)
//   cv <- function(x, y, h, ade) { n <- length(x); d <- as.vector(dist(cbind(x, y)))
//     if (ade) d <- c(n * (n - 1), d[-length(d)]); P <- if (ade) 3.14159265359 else pi
//     sapply(h, function(s) { S <- sum(exp(-d^2/(4*s^2)) - 4*exp(-d^2/(2*s^2)))
//       1/(P*s^2*n) + (2*S - 3*n)/(P*4*s^2*n^2) }) }
//   dens <- function(x, y, g, h, P) { z <- matrix(0, length(g$x), length(g$y))
//     for (i in seq_along(g$x)) for (j in seq_along(g$y)) { X <- g$x[i]; Y <- g$y[j]
//       k <- x < X + 4*h & x > X - 4*h & y < Y + 4*h & y > Y - 4*h
//       z[i, j] <- sum(exp(-((x[k] - X)^2 + (y[k] - Y)^2)/(2*h*h))) / (length(x)*h*h*2*P) }; z }
//   vols <- function(z, cs, rescale) { v <- as.vector(t(z)) * cs * cs; if (rescale) v <- v/sum(v)
//     o <- order(v, decreasing = TRUE); r <- numeric(length(v)); r[o] <- cumsum(v[o]) * 100
//     t(matrix(r, ncol(z), nrow(z))) }
//   then per level p: sum(vol <= p) * cs^2; the rings of contourLines(g$x, g$y, vol, levels = p), each with
//   its shoelace area, a ring inside an odd number of others counting as a hole. The shoelace there runs on
//   the absolute UTM coordinates, so its areas carry rounding of about 0.01 m^2.

constexpr double outline_tolerance_m2 = 0.05;

struct LevelExpectation {
    double level;
    double cells_m2;
    double outline_m2;
    std::uint32_t outer_rings;
    std::size_t holes;
};

void expect_levels(const FixedKernelEstimate& e, const std::vector<LevelExpectation>& expected) {
    ASSERT_EQ(e.levels.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(expected[k].level);
        const FixedKernelLevel& row = e.levels[k];
        EXPECT_EQ(row.level_percent, expected[k].level);
        EXPECT_FALSE(row.grid_too_small);
        // The script's cell side is the difference of the first two nodes, within 1e-11 of ours.
        EXPECT_NEAR(row.cells_area_m2, expected[k].cells_m2, expected[k].cells_m2 * 1e-10);
        EXPECT_NEAR(row.outline.area_m2, expected[k].outline_m2, outline_tolerance_m2);
        EXPECT_EQ(row.outline.outer_rings, expected[k].outer_rings);
        std::size_t holes = 0;
        for (const FixedKernelPolygon& polygon : row.outline.polygons) {
            holes += polygon.holes.size();
            EXPECT_GT(ring_signed_area(polygon.outer), 0.0);
            for (const FixedKernelRing& hole : polygon.holes) EXPECT_LT(ring_signed_area(hole), 0.0);
        }
        EXPECT_EQ(holes, expected[k].holes);
    }
}

// Twelve fixes round a circle of radius about 100 m at easting 500000, northing 7000000, irregular enough
// that no two nodes share a density by symmetry (ties would leave the order of their volumes to rounding).
const FixesMetres ring_of_fixes =
    make_fixes({500095, 500086, 500040, 499984, 499950, 499914, 499897, 499922, 499952, 500005, 500058, 500089},
               {7000000, 7000056, 7000090, 7000104, 7000087, 7000044, 6999989, 6999937, 6999917, 6999897, 6999920,
                6999966});

TEST(FixedKernelEstimate, RingOfFixesHasAHoleInItsOutline) {
    // Normal kernel, H = 35 m, N = 40, E = 1: y is the long axis (40 nodes), x has 38. The density dips at
    // the centre: from the 50 % level up the outline is one outer ring with one hole; at 30 % it is three
    // separate pieces of the ring.
    FixedKernelOptions options;
    options.bandwidth = FixedBandwidth::given;
    options.given_bandwidth_m = 35.0;
    options.grid_nodes = 40;
    options.levels_percent = {30, 50, 80, 95};
    const FixedKernelEstimate standard = estimate_fixed_kernel(ring_of_fixes, options);
    ASSERT_EQ(standard.refusal, FixedKernelRefusal::none);
    EXPECT_EQ(standard.grid.nodes_x, 38u);
    EXPECT_EQ(standard.grid.nodes_y, 40u);
    EXPECT_NEAR(standard.href_m, 48.642005591803503, 1e-12);
    EXPECT_EQ(standard.bandwidth_m, 35.0);
    expect_levels(standard, {{30, 15973.295857844432, 14364.275146484375, 3, 0},
                             {50, 28143.426035249715, 28758.41748046875, 1, 1},
                             {80, 54004.952662235941, 54706.30419921875, 1, 1},
                             {95, 82401.9230761816, 83456.756591796875, 1, 1}});

    // Unscaled masses (their sum is below 1) move the contours outwards a little.
    options.rules = FixedKernelRules::adehabitathr;
    const FixedKernelEstimate adehabitathr = estimate_fixed_kernel(ring_of_fixes, options);
    expect_levels(adehabitathr, {{30, 15973.295857844432, 14366.661865234375, 3, 0},
                                 {50, 28143.426035249715, 28762.54833984375, 1, 1},
                                 {80, 54004.952662235941, 54718.28271484375, 1, 1},
                                 {95, 82401.9230761816, 83498.025146484375, 1, 1}});
}

// Thirty fixes in two clusters near easting 350000, northing 7800000.
const FixesMetres thirty = make_fixes(
    {351153, 350208, 349656, 351097, 349652, 350087, 351055, 350206, 349805, 351082, 349857, 350243, 350989, 349984,
     350559, 351302, 350008, 349677, 351284, 349941, 350455, 351130, 350177, 349715, 351304, 350202, 350293, 351362,
     349779, 350193},
    {7800830, 7800165, 7800022, 7800810, 7800352, 7800164, 7800517, 7799984, 7800045, 7800582,
     7799521, 7799969, 7800775, 7799751, 7800055, 7800727, 7800304, 7799969, 7800886, 7799726,
     7799918, 7800757, 7800178, 7799909, 7800628, 7799645, 7800030, 7800833, 7800235, 7799448});

TEST(FixedKernelEstimate, ThirtyFixesWithLscvUnderBothRules) {
    FixedKernelOptions options;
    options.bandwidth = FixedBandwidth::lscv;
    options.levels_percent = {50, 95};
    const FixedKernelEstimate standard = estimate_fixed_kernel(thirty, options);
    ASSERT_EQ(standard.refusal, FixedKernelRefusal::none);
    EXPECT_EQ(standard.grid.nodes_x, 60u);
    EXPECT_EQ(standard.grid.nodes_y, 50u);
    EXPECT_NEAR(standard.grid.spacing_m, 86.949152542394586, 1e-9);
    EXPECT_NEAR(standard.href_m, 292.28138442932106, 1e-12);
    // The 33rd candidate (index 32) in both.
    EXPECT_EQ(standard.bandwidth_m, standard.lscv_candidates_m[32]);
    EXPECT_NEAR(standard.bandwidth_m, 161.49284574024102, 1e-12);
    EXPECT_FALSE(standard.lscv_at_range_end);
    expect_levels(standard, {{50, 597252.25509940763, 597539.89477539062, 2, 0},
                             {95, 2147084.0563067314, 2171622.6552734375, 2, 0}});

    options.rules = FixedKernelRules::adehabitathr;
    const FixedKernelEstimate adehabitathr = estimate_fixed_kernel(thirty, options);
    EXPECT_NEAR(adehabitathr.bandwidth_m, 161.49284574024102, 1e-12);
    expect_levels(adehabitathr, {{50, 597252.25509940763, 597641.876953125, 2, 0},
                                 {95, 2147084.0563067314, 2173083.3681640625, 2, 0}});

    options.bandwidth = FixedBandwidth::href;
    const FixedKernelEstimate href = estimate_fixed_kernel(thirty, options);
    EXPECT_EQ(href.bandwidth_m, href.href_m);
    EXPECT_TRUE(href.lscv_candidates_m.empty());
    expect_levels(href, {{50, 1088662.3384090469, 1076544.4348144531, 2, 0},
                         {95, 4052243.1485225633, 4063669.5178222656, 1, 0}});
}

TEST(FixedKernelEstimate, LscvMinimumAtTheRangeEndIsNoted) {
    // The criterion's minimum lies near 0.55 href; searched over 1.0 to 1.5 href it rises throughout, so the
    // first candidate wins and the rows say so.
    FixedKernelOptions options;
    options.bandwidth = FixedBandwidth::lscv;
    options.lscv_low = 1.0;
    options.levels_percent = {50};
    const FixedKernelEstimate e = estimate_fixed_kernel(thirty, options);
    EXPECT_TRUE(e.lscv_at_range_end);
    EXPECT_EQ(e.bandwidth_m, e.href_m);
    EXPECT_EQ(fixed_kernel_note(e, e.levels[0]), "lscv at range end");
}

TEST(FixedKernelEstimate, LevelsBeyondTheGridAreTooSmall) {
    // With no widening (E = 0) the outermost fixes lie on the border, whose nodes carry much of the mass:
    // the 95 % contour would leave the grid; the cells are still counted.
    FixedKernelOptions options;
    options.extent = 0.0;
    options.levels_percent = {10, 95};
    const FixedKernelEstimate e = estimate_fixed_kernel(thirty, options);
    ASSERT_EQ(e.levels.size(), 2u);
    EXPECT_FALSE(e.levels[0].grid_too_small);
    EXPECT_GT(e.levels[0].outline.area_m2, 0.0);
    EXPECT_TRUE(e.levels[1].grid_too_small);
    EXPECT_GT(e.levels[1].cells_area_m2, 0.0);
    EXPECT_TRUE(e.levels[1].outline.polygons.empty());
    EXPECT_EQ(e.levels[1].outline.area_m2, 0.0);
    EXPECT_EQ(fixed_kernel_note(e, e.levels[0]), "");
    EXPECT_EQ(fixed_kernel_note(e, e.levels[1]), "grid too small");
}

TEST(FixedKernelEstimate, DataSetsWithoutAnEstimateSayWhy) {
    struct RefusalCase {
        const char* name;
        FixesMetres fixes;
        FixedKernelOptions options;
        FixedKernelRefusal refusal;
        const char* text;
    };
    FixedKernelOptions tiny_bandwidth;
    tiny_bandwidth.bandwidth = FixedBandwidth::given;
    tiny_bandwidth.given_bandwidth_m = 0.01;
    tiny_bandwidth.kernel = FixedKernelShape::epanechnikov;
    tiny_bandwidth.grid_nodes = 5;
    FixedKernelOptions huge_bandwidth;
    huge_bandwidth.bandwidth = FixedBandwidth::given;
    huge_bandwidth.given_bandwidth_m = 1e300;
    const RefusalCase cases[] = {
        {"four fixes", make_fixes({{0, 0}, {1, 0}, {0, 1}, {1, 1}}), {}, FixedKernelRefusal::too_few_fixes,
         "fewer than 5 fixes"},
        {"one place", make_fixes({{7, 7}, {7, 7}, {7, 7}, {7, 7}, {7, 7}}), {}, FixedKernelRefusal::no_spread,
         "all fixes at one place"},
        // Nodes at -1, -0.25, 0.5, 1.25, 2 on both axes: every fix is at least 0.05 from the nearest node on
        // one axis, beyond the radius 0.01.
        {"no node in any kernel", make_fixes({{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0.5, 0.55}}),
         tiny_bandwidth, FixedKernelRefusal::no_density, "no grid node within the kernel of a fix"},
        // 1 / (2 pi h^2) is far below the smallest double: every node is within the kernel, the density 0.
        {"bandwidth far above the grid", make_fixes({{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0.5, 0.55}}),
         huge_bandwidth, FixedKernelRefusal::density_underflow,
         "the density underflowed to 0 at every node: the bandwidth is far above the grid's extent"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const FixedKernelEstimate e = estimate_fixed_kernel(c.fixes, c.options);
        EXPECT_EQ(e.refusal, c.refusal);
        EXPECT_EQ(refusal_text(e.refusal), c.text);
        EXPECT_TRUE(e.levels.empty());
    }
}

TEST(FixedKernelOptions, BadOptionsAreUsageErrors) {
    struct OptionCase {
        const char* name;
        void (*change)(FixedKernelOptions&);
        FixedKernelOptionsError error;
    };
    const OptionCase cases[] = {
        {"defaults", [](FixedKernelOptions&) {}, FixedKernelOptionsError::none},
        {"lscv with epanechnikov",
         [](FixedKernelOptions& o) {
             o.bandwidth = FixedBandwidth::lscv;
             o.kernel = FixedKernelShape::epanechnikov;
         },
         FixedKernelOptionsError::lscv_with_epanechnikov},
        {"href with epanechnikov", [](FixedKernelOptions& o) { o.kernel = FixedKernelShape::epanechnikov; },
         FixedKernelOptionsError::none},
        {"one node", [](FixedKernelOptions& o) { o.grid_nodes = 1; }, FixedKernelOptionsError::grid_nodes_out_of_range},
        {"too many nodes", [](FixedKernelOptions& o) { o.grid_nodes = 2001; },
         FixedKernelOptionsError::grid_nodes_out_of_range},
        {"negative extent", [](FixedKernelOptions& o) { o.extent = -0.5; }, FixedKernelOptionsError::extent_not_valid},
        {"reversed lscv range", [](FixedKernelOptions& o) { o.lscv_low = 2.0; },
         FixedKernelOptionsError::lscv_range_not_valid},
        {"zero lscv start", [](FixedKernelOptions& o) { o.lscv_low = 0.0; },
         FixedKernelOptionsError::lscv_range_not_valid},
        {"zero bandwidth",
         [](FixedKernelOptions& o) {
             o.bandwidth = FixedBandwidth::given;
             o.given_bandwidth_m = 0.0;
         },
         FixedKernelOptionsError::bandwidth_not_valid},
        {"level 0", [](FixedKernelOptions& o) { o.levels_percent = {0.0}; }, FixedKernelOptionsError::level_not_valid},
        {"level above 100", [](FixedKernelOptions& o) { o.levels_percent = {50, 100.5}; },
         FixedKernelOptionsError::level_not_valid},
        {"no level", [](FixedKernelOptions& o) { o.levels_percent.clear(); },
         FixedKernelOptionsError::level_not_valid},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.name);
        FixedKernelOptions options;
        c.change(options);
        EXPECT_EQ(check_fixed_kernel_options(options), c.error);
    }
}

// --- Threads ---

// 900 fixes of a wandering track: splitmix64 steps, drawn toward three centres.
FixesMetres wandering_track(std::uint32_t n) {
    std::uint64_t state = 7;
    auto next = [&] {
        state += 0x9e3779b97f4a7c15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    };
    auto step = [&] { return static_cast<double>(next() >> 11) * 0x1p-53 - 0.5; };
    const double centres[3][2] = {{412000, 6100000}, {414500, 6101500}, {411000, 6103000}};
    FixesMetres f;
    double x = centres[0][0];
    double y = centres[0][1];
    for (std::uint32_t k = 0; k < n; ++k) {
        const double* c = centres[(k / 150) % 3];
        x += 0.1 * (c[0] - x) + 400 * step();
        y += 0.1 * (c[1] - y) + 400 * step();
        f.x.push_back(x);
        f.y.push_back(y);
    }
    return f;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// Every vector unit the processor has (forced narrower as ZAVEL_VECTOR_UNIT would) and every thread count
// give the bits of the baseline unit on one thread.
TEST(FixedKernelThreads, EveryVectorUnitAndThreadCountGivesTheSameBits) {
    const FixesMetres track = wandering_track(900);
    struct ThreadCase {
        FixedKernelShape kernel;
        FixedBandwidth bandwidth;
        FixedKernelRules rules;
    };
    const ThreadCase cases[] = {{FixedKernelShape::normal, FixedBandwidth::lscv, FixedKernelRules::standard},
                                {FixedKernelShape::normal, FixedBandwidth::lscv, FixedKernelRules::adehabitathr},
                                {FixedKernelShape::epanechnikov, FixedBandwidth::href, FixedKernelRules::adehabitathr},
                                {FixedKernelShape::epanechnikov, FixedBandwidth::href, FixedKernelRules::standard}};
    const VectorUnit widest = widest_vector_unit();
    for (const ThreadCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.rules) * 10 + static_cast<int>(c.kernel));
        FixedKernelOptions options;
        options.kernel = c.kernel;
        options.bandwidth = c.bandwidth;
        options.rules = c.rules;
        options.threads = 1;
        set_vector_unit(VectorUnit::baseline);
        const FixedKernelEstimate one = estimate_fixed_kernel(track, options);
        ASSERT_EQ(one.refusal, FixedKernelRefusal::none);
        for (const VectorUnit unit : {VectorUnit::baseline, VectorUnit::avx2, VectorUnit::avx512}) {
            if (unit > widest) continue;
            ASSERT_EQ(set_vector_unit(unit), unit);
            for (std::uint32_t threads : {1u, 3u, 8u}) {
                SCOPED_TRACE(std::string(vector_unit_name(unit)) + ", threads " + std::to_string(threads));
                options.threads = threads;
                const FixedKernelEstimate many = estimate_fixed_kernel(track, options);
                EXPECT_EQ(std::bit_cast<std::uint64_t>(many.bandwidth_m),
                          std::bit_cast<std::uint64_t>(one.bandwidth_m));
                EXPECT_TRUE(same_bits(many.lscv_scores, one.lscv_scores));
                EXPECT_TRUE(same_bits(many.density, one.density));
                EXPECT_TRUE(same_bits(many.volume_percent, one.volume_percent));
                ASSERT_EQ(many.levels.size(), one.levels.size());
                for (std::size_t k = 0; k < one.levels.size(); ++k) {
                    EXPECT_EQ(std::bit_cast<std::uint64_t>(many.levels[k].outline.area_m2),
                              std::bit_cast<std::uint64_t>(one.levels[k].outline.area_m2));
                    EXPECT_EQ(many.levels[k].cells_area_m2, one.levels[k].cells_area_m2);
                }
            }
        }
    }
    set_vector_unit(widest);
}

// A candidate's score is its own sum over the pairs: the same bits whatever candidates come with it, in
// whatever order (falling candidates, where none can be skipped, against rising ones, where the narrow ones
// skip the far pairs), how many (not a whole number of vectors, fewer than one), on every unit. The range
// reaches narrow enough that most pairs skip several candidates, and the track is long enough that a row
// of pairs runs past one batch.
TEST(FixedKernelLscv, ACandidatesScoreDoesNotDependOnTheOthers) {
    const FixesMetres track = wandering_track(700);
    const std::vector<double> all = lscv_candidates(fixed_kernel_href(track, FixedKernelShape::normal), 0.01, 1.5);
    const VectorUnit widest = widest_vector_unit();
    for (const FixedKernelRules rules : {FixedKernelRules::standard, FixedKernelRules::adehabitathr}) {
        set_vector_unit(VectorUnit::baseline);
        const std::vector<double> scores = lscv_scores(track, all, rules, 1);
        for (const VectorUnit unit : {VectorUnit::baseline, VectorUnit::avx2, VectorUnit::avx512}) {
            if (unit > widest) continue;
            ASSERT_EQ(set_vector_unit(unit), unit);
            const char* rules_name = rules == FixedKernelRules::standard ? ", standard" : ", adehabitathr";
            SCOPED_TRACE(std::string(vector_unit_name(unit)) + rules_name);
            // Falling.
            const std::vector<double> falling(all.rbegin(), all.rend());
            std::vector<double> expected(scores.rbegin(), scores.rend());
            EXPECT_TRUE(same_bits(lscv_scores(track, falling, rules, 3), expected));
            struct Subset {
                std::size_t first;
                std::size_t step;
                std::size_t count;
            };
            // Every third (34), the first 41, the last five, one from the middle.
            for (const Subset& subset : {Subset{0, 3, 34}, Subset{0, 1, 41}, Subset{95, 1, 5}, Subset{50, 1, 1}}) {
                std::vector<double> some;
                expected.clear();
                for (std::size_t c = 0; c < subset.count; ++c) {
                    some.push_back(all[subset.first + c * subset.step]);
                    expected.push_back(scores[subset.first + c * subset.step]);
                }
                SCOPED_TRACE(std::to_string(some.size()) + " candidates from " + std::to_string(subset.first));
                EXPECT_TRUE(same_bits(lscv_scores(track, some, rules, 2), expected));
            }
        }
    }
    set_vector_unit(widest);
}

// The binned criterion against the sum over all pairs. Its pair distances move by at most a grid step (the
// widened range over 150), so on tracks whose bandwidths span many steps the criterion agrees closely and
// picks the same or a neighbouring candidate.
TEST(FixedKernelLscvBinned, CloseToTheExactCriterionAndTheSameBitsOnAnyThreads) {
    for (const std::uint32_t n : {300u, 900u, 2000u}) {
        SCOPED_TRACE(n);
        const FixesMetres track = wandering_track(n);
        const double href = fixed_kernel_href(track, FixedKernelShape::normal);
        const std::vector<double> candidates = lscv_candidates(href, 0.1, 1.5);
        const std::vector<double> exact = lscv_scores(track, candidates, FixedKernelRules::standard, 0);
        const std::vector<double> binned = lscv_scores_binned(track, candidates, href, 1);
        ASSERT_EQ(binned.size(), exact.size());
        // Binning spreads each fix over a grid step (its pair with itself too, as in ks), which weighs most where
        // h spans few steps: the candidates from 0.5 href up (several steps on these tracks) agree within 2 %
        // (about 0.6 % seen).
        for (std::size_t k = 30; k < exact.size(); ++k)
            EXPECT_NEAR(binned[k], exact[k], 0.02 * std::fabs(exact[k])) << k;
        const auto best_exact = static_cast<long>(first_minimum(exact));
        const auto best_binned = static_cast<long>(first_minimum(binned));
        EXPECT_LE(std::abs(best_exact - best_binned), 2);
        for (const std::uint32_t threads : {3u, 8u})
            EXPECT_TRUE(same_bits(lscv_scores_binned(track, candidates, href, threads), binned));
    }
}

TEST(FixedKernelLscvBinned, EstimateNotesTheApproximationAndReportsNoPairs) {
    FixedKernelOptions options;
    options.bandwidth = FixedBandwidth::lscv;
    options.lscv_binned = true;
    std::uint64_t told = 0;
    options.lscv_progress = [&](std::uint64_t, std::uint64_t) { ++told; };
    const FixedKernelEstimate estimate = estimate_fixed_kernel(wandering_track(600), options);
    ASSERT_EQ(estimate.refusal, FixedKernelRefusal::none);
    EXPECT_TRUE(estimate.lscv_binned);
    EXPECT_EQ(told, 0u);
    EXPECT_EQ(fixed_kernel_note(estimate, estimate.levels[0]).rfind(note_lscv_binned, 0), 0u);
    options.rules = FixedKernelRules::adehabitathr;
    EXPECT_EQ(check_fixed_kernel_options(options), FixedKernelOptionsError::binned_with_adehabitathr);
}

TEST(FixedKernelLscv, ProgressCountsEveryPairOnce) {
    for (const FixedKernelRules rules : {FixedKernelRules::standard, FixedKernelRules::adehabitathr}) {
        const FixesMetres track = wandering_track(700);
        const std::vector<double> candidates =
            lscv_candidates(fixed_kernel_href(track, FixedKernelShape::normal), 0.1, 1.5);
        std::uint64_t last = 0;
        bool rising = true;
        std::uint64_t total_told = 0;
        const auto progress = [&](std::uint64_t done, std::uint64_t total) {
            rising = rising && done >= last && done <= total;
            last = done;
            total_told = total;
        };
        const std::vector<double> with = lscv_scores(track, candidates, rules, 1, progress);
        EXPECT_TRUE(rising);
        EXPECT_EQ(total_told, lscv_pair_count(700));
        EXPECT_EQ(last, lscv_pair_count(700));
        EXPECT_EQ(lscv_pair_count(700), 700u * 699u / 2u);
        EXPECT_TRUE(same_bits(with, lscv_scores(track, candidates, rules, 4)));
    }
}

TEST(VectorUnit, NamesAndTheProcessorsWidest) {
    for (const VectorUnit unit : {VectorUnit::baseline, VectorUnit::avx2, VectorUnit::avx512})
        EXPECT_EQ(vector_unit_named(vector_unit_name(unit)), unit);
    EXPECT_EQ(vector_unit_named("sse9"), std::nullopt);
    EXPECT_EQ(vector_unit_named(""), std::nullopt);
    // A unit wider than the processor has is held to its widest.
    EXPECT_EQ(set_vector_unit(VectorUnit::avx512), widest_vector_unit());
    EXPECT_EQ(vector_unit(), widest_vector_unit());
    EXPECT_EQ(set_vector_unit(VectorUnit::baseline), VectorUnit::baseline);
    set_vector_unit(widest_vector_unit());
}

// --- exp ---

TEST(FixedKernelExp, WithinOneUlpOfTheExtendedExp) {
    EXPECT_EQ(detail::exp_nonpositive(0.0), 1.0);
    EXPECT_EQ(detail::exp_nonpositive(-746.0), 0.0);
    EXPECT_EQ(detail::exp_nonpositive(-1e6), 0.0);
    EXPECT_GT(detail::exp_nonpositive(-745.0), 0.0);  // subnormal
    // A sweep over (-746, 0] with the step chosen to hit irregular points, against expl rounded to double:
    // the error, in ulps of the exact value, stays below 1.
    double worst = 0.0;
    for (double x = 0.0; x > -746.0; x -= 0.0123456789) {
        const long double exact = std::exp(static_cast<long double>(x));
        const double got = detail::exp_nonpositive(x);
        const double rounded = static_cast<double>(exact);
        const double ulp = rounded > 0 ? std::nextafter(rounded, 1.0) - rounded : 0x1p-1074;
        worst = std::max(worst, static_cast<double>(std::fabs(static_cast<long double>(got) - exact) / static_cast<long double>(ulp)));
    }
    EXPECT_LT(worst, 1.0);
}

}  // namespace
}  // namespace zavel::estimators
