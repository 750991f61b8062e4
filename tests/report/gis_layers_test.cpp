// Tests of the estimates as GIS features: areas and counts that are the statistics page's own, and outlines
// whose areas are those areas.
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
#include "zavel/geometry/polygons.h"

namespace zavel::report {
namespace {

using estimates::compute_statistics;
using estimates::StatisticsStatus;
using estimates::StatisticsValues;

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

double polygons_area(const std::vector<gis::OutlinePolygon>& polygons) {
    double area = 0.0;
    for (const gis::OutlinePolygon& p : polygons) {
        area += std::fabs(ring_area(p.outer));
        for (const gis::Ring& hole : p.holes) area -= std::fabs(ring_area(hole));
    }
    return area;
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

TEST(KernelFeature, KernelContoursOfARingKeepThePagesAreaAndCount) {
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
        // The polygons' area in metres is the page's in hectares, up to the page's running sum in singles: half
        // an ulp of the largest partial sum per ring, which the rings' summed areas bound.
        double summed_m2 = 0.0;
        for (const gis::OutlinePolygon& p : feature.geometry) {
            summed_m2 += std::fabs(ring_area(p.outer));
            for (const gis::Ring& hole : p.holes) summed_m2 += std::fabs(ring_area(hole));
        }
        EXPECT_NEAR(polygons_area(feature.geometry) / 10000.0, feature.area_ha,
                    static_cast<double>(rings) * summed_m2 / 10000.0 * std::ldexp(1.0, -24));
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
            EXPECT_TRUE(geometry::contains(annulus.holes[0], island.outer[0]));
            EXPECT_TRUE(geometry::contains(annulus.holes[0], {400000.0, 4500000.0}));
            EXPECT_FALSE(geometry::contains(island.outer, annulus.outer[0]));
        }
    }
    EXPECT_GE(holes_seen, 2u);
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
            // Area-true: the semi-axes are singles, the area the page shows is formed from them.
            EXPECT_NEAR(std::fabs(ring_area(jt.geometry[0].outer)) / 10000.0, jt.area_ha, 1e-7 * jt.area_ha);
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
