// The estimate layer against the estimators run by hand: the page's values in the page's order, the other
// levels each on the whole grid, the rows and their outlines.
#include "zavel/estimates/estimates.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "zavel/data/real_arrays.h"
#include "zavel/data/settings.h"
#include "zavel/estimators/contour_levels.h"
#include "zavel/estimators/contours.h"
#include "zavel/estimators/jennrich_turner.h"
#include "zavel/estimators/kernel_grid.h"
#include "zavel/geometry/polygons.h"

namespace zavel::estimates {
namespace {

// Two clusters of fixes at UTM-like coordinates, a lone fix between them.
struct Fixes {
    std::uint32_t n = 90;
    data::PointArray x, y;
    Fixes() {
        std::uint32_t state = 11;
        auto unit = [&] {
            state = state * 1103515245u + 12345u;
            return static_cast<double>((state >> 8) % 100000) / 100000.0;
        };
        for (std::uint32_t i = 1; i <= n; ++i) {
            const bool east = i % 3 == 0;
            x[i] = static_cast<float>((east ? 36400.0 : 35800.0) + 250.0 * unit());
            y[i] = static_cast<float>((east ? 451500.0 : 451000.0) + 200.0 * unit());
        }
        x[n] = 36150.0f;
        y[n] = 451300.0f;
    }
};

// The kernel of the fixes by hand: one level alone on a freshly prepared grid, the whole grid scanned.
struct HandKernel {
    long double area_ha = 0.0L;
    std::uint32_t polygons = 0;
};
HandKernel kernel_alone(const Fixes& f, float level) {
    data::PointArray cx, cy;
    data::copy_array(f.x, cx, f.n);
    data::copy_array(f.y, cy, f.n);
    auto grid = std::make_unique<estimators::KernelGrid>();
    auto contour = std::make_unique<estimators::ContourResult>();
    EXPECT_EQ(estimators::compute_kernel_grid(f.n, cx, cy, *grid), estimators::KernelStatus::computed);
    estimators::prepare_contours(f.n, cx, cy, *grid);
    estimators::contour_at_level(f.n, level, *contour, *grid);
    estimators::release_contour_work();
    return {area_in_hectares(contour->area), contour->polygon_count};
}

TEST(Estimate, RowsAreThePagesValuesAndEachOtherLevelIsItsOwnContour) {
    data::set_area_divisor(10.0f);
    const Fixes f;
    const EstimateRequest request{{0.95f, 0.6f, 0.5f, 0.85f, 0.2f}, {100.0L, 50.0L}, true};
    Estimates e;
    ASSERT_EQ(estimate(f.n, f.x, f.y, request, e), StatisticsStatus::shown);
    StatisticsValues page;
    ASSERT_EQ(compute_statistics(f.n, f.x, f.y, page), StatisticsStatus::shown);
    EXPECT_EQ(e.page.schoener_ratio, page.schoener_ratio);
    EXPECT_EQ(e.page.jt_area_ha, page.jt_area_ha);
    EXPECT_EQ(e.page.kernel_area_ha, page.kernel_area_ha);
    EXPECT_EQ(e.page.kernel_polygons, page.kernel_polygons);
    EXPECT_EQ(e.page.mcp_area_ha, page.mcp_area_ha);

    // Jennrich-Turner 0.95, 0.9, 0.75; the kernel levels in the order asked; the MCP levels.
    ASSERT_EQ(e.rows.size(), 3u + 5u + 2u);
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const EstimateRow& row = e.rows[k];
        EXPECT_EQ(row.estimator, jennrich_turner_estimator);
        EXPECT_EQ(row.level, jt_row_levels[k]);
        EXPECT_EQ(row.area_ha, page.jt_area_ha[k]);
        EXPECT_EQ(row.fixes_used, f.n);
        // Area-true: the outline's area is the row's, to the singles of the semi-axes.
        EXPECT_NEAR(static_cast<double>(area_in_hectares(geometry::area(row.outline))),
                    static_cast<double>(*row.area_ha), 1e-7 * static_cast<double>(*row.area_ha));
    }
    const float kernel_levels[] = {0.95f, 0.6f, 0.5f, 0.85f, 0.2f};
    for (std::size_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(kernel_levels[k]);
        const EstimateRow& row = e.rows[3 + k];
        EXPECT_EQ(row.estimator, adaptive_kernel_estimator);
        EXPECT_EQ(row.level, row_level(kernel_levels[k]));
        const HandKernel alone = kernel_alone(f, kernel_levels[k]);
        EXPECT_EQ(row.area_ha, alone.area_ha);
        EXPECT_EQ(row.polygons, alone.polygons);
        EXPECT_FALSE(row.outline.empty());
        // The outline's area is the contour's, to its sums in singles.
        EXPECT_NEAR(static_cast<double>(area_in_hectares(geometry::area(row.outline))),
                    static_cast<double>(*row.area_ha), 1e-6 * static_cast<double>(*row.area_ha));
    }
    EXPECT_EQ(e.rows[3].area_ha, page.kernel_area_ha[0]);
    EXPECT_EQ(e.rows[7].area_ha, page.kernel_area_ha[4]);

    const EstimateRow& all = e.rows[8];
    EXPECT_EQ(all.estimator, mcp_estimator);
    EXPECT_EQ(all.level, 1.0);
    EXPECT_EQ(all.area_ha, page.mcp_area_ha);
    EXPECT_NEAR(static_cast<double>(area_in_hectares(geometry::area(all.outline))), static_cast<double>(*all.area_ha),
                1e-7 * static_cast<double>(*all.area_ha));
    const EstimateRow& half = e.rows[9];
    EXPECT_EQ(half.level, 0.5);
    EXPECT_LT(half.fixes_used, f.n);
    EXPECT_LT(*half.area_ha, *all.area_ha);
}

// The page's five levels by hand, in the page's order on one preparation: each level narrows the scan window of
// the next.
std::array<HandKernel, estimators::kernel_contour_levels.size()> page_by_hand(std::uint32_t n, const data::PointArray& x,
                                                                               const data::PointArray& y) {
    data::PointArray cx, cy;
    data::copy_array(x, cx, n);
    data::copy_array(y, cy, n);
    auto grid = std::make_unique<estimators::KernelGrid>();
    auto contour = std::make_unique<estimators::ContourResult>();
    EXPECT_EQ(estimators::compute_kernel_grid(n, cx, cy, *grid), estimators::KernelStatus::computed);
    estimators::prepare_contours(n, cx, cy, *grid);
    std::array<HandKernel, estimators::kernel_contour_levels.size()> levels;
    for (std::size_t row = 0; row < levels.size(); ++row) {
        estimators::contour_at_level(n, estimators::kernel_contour_levels[row], *contour, *grid);
        levels[row] = {area_in_hectares(contour->area), contour->polygon_count};
    }
    estimators::release_contour_work();
    return levels;
}

// Small data sets rank several levels at one fix, and fixes placed alike share a density: levels cut at the same
// density as the level before them take its contour, which must be the contour the level would cut itself.
TEST(Estimate, LevelsAtOneDensityAreThoseLevelsContours) {
    data::set_area_divisor(1.0f);
    struct Set {
        std::vector<float> x, y;
    };
    const Set sets[] = {
        {{0, 100, 100, 0, 50}, {0, 0, 100, 100, 40}},                   // a square's corners and a fix inside
        {{10, 20, 30, 40, 50, 60}, {5, 9, 4, 8, 3, 7}},                  // six fixes: 0.95 and 0.9 at one rank
        {{0, 0, 0, 10, 10, 10, 20, 20}, {0, 10, 20, 0, 10, 20, 0, 10}},  // a lattice
    };
    for (const Set& set : sets) {
        const auto n = static_cast<std::uint32_t>(set.x.size());
        SCOPED_TRACE(n);
        data::PointArray x, y;
        for (std::uint32_t i = 1; i <= n; ++i) {
            x[i] = set.x[i - 1];
            y[i] = set.y[i - 1];
        }
        const auto hand = page_by_hand(n, x, y);
        // The fixture shares a density between neighbouring levels, or it would not test the sharing.
        {
            data::PointArray cx, cy;
            data::copy_array(x, cx, n);
            data::copy_array(y, cy, n);
            auto grid = std::make_unique<estimators::KernelGrid>();
            ASSERT_EQ(estimators::compute_kernel_grid(n, cx, cy, *grid), estimators::KernelStatus::computed);
            estimators::prepare_contours(n, cx, cy, *grid);
            bool shared = false;
            for (std::size_t row = 1; row < estimators::kernel_contour_levels.size(); ++row)
                shared = shared || estimators::level_threshold(n, estimators::kernel_contour_levels[row]) ==
                                       estimators::level_threshold(n, estimators::kernel_contour_levels[row - 1]);
            estimators::release_contour_work();
            EXPECT_TRUE(shared);
        }
        const EstimateRequest request{{estimators::kernel_contour_levels.begin(),
                                       estimators::kernel_contour_levels.end()},
                                      {100.0L},
                                      true};
        Estimates e;
        ASSERT_EQ(estimate(n, x, y, request, e), StatisticsStatus::shown);
        for (std::size_t row = 0; row < hand.size(); ++row) {
            SCOPED_TRACE(row);
            EXPECT_EQ(e.page.kernel_area_ha[row], hand[row].area_ha);
            EXPECT_EQ(e.page.kernel_polygons[row], hand[row].polygons);
            const EstimateRow& kernel_row = e.rows[3 + row];
            EXPECT_EQ(kernel_row.area_ha, hand[row].area_ha);
            // Each level's outline holds its own area (a shared one would still be right, a stale one not).
            EXPECT_NEAR(static_cast<double>(area_in_hectares(geometry::area(kernel_row.outline))),
                        static_cast<double>(hand[row].area_ha), 1e-6 * static_cast<double>(hand[row].area_ha));
        }
    }
}

TEST(Estimate, OutlinesOnlyWhenAskedAndNoRowsWithoutSpread) {
    data::set_area_divisor(10.0f);
    const Fixes f;
    Estimates e;
    ASSERT_EQ(estimate(f.n, f.x, f.y, {{0.5f}, {100.0L}, false}, e), StatisticsStatus::shown);
    ASSERT_EQ(e.rows.size(), 5u);
    for (const EstimateRow& row : e.rows) EXPECT_TRUE(row.outline.empty()) << row.estimator;

    data::PointArray x, y;
    for (std::uint32_t i = 1; i <= 6; ++i) {
        x[i] = 36000.0f;
        y[i] = 451000.0f;
    }
    Estimates none;
    EXPECT_EQ(estimate(6, x, y, {{0.5f}, {100.0L}, true}, none), StatisticsStatus::all_fixes_at_one_place);
    EXPECT_TRUE(none.rows.empty());
}

TEST(RowLevel, TheShortestDecimalOfTheSingle) {
    EXPECT_EQ(row_level(0.9f), 0.9);
    EXPECT_EQ(row_level(0.95f), 0.95);
    EXPECT_EQ(row_level(0.2f), 0.2);
    EXPECT_EQ(row_level(1.0f), 1.0);
}

}  // namespace
}  // namespace zavel::estimates
