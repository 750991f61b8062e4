// Tests of the adaptive kernel density grid against a direct double-precision evaluation of the estimator.
#include "zavel/estimators/kernel_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

namespace zavel::estimators {
namespace {

using data::PointArray;

// The estimator written out directly in double precision, with no windows, no sorting and no early exits.
struct ReferenceEstimate {
    std::vector<double> x, y, bandwidth;
    double h = 0.0;

    double at(double px, double py) const {
        double sum = 0.0;
        const double n = static_cast<double>(x.size());
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double hi2 = bandwidth[i] * bandwidth[i];
            const double d2 = (x[i] - px) * (x[i] - px) + (y[i] - py) * (y[i] - py);
            if (d2 < hi2) sum += 2.0 / std::numbers::pi / (n * hi2) * (1.0 - d2 / hi2);
        }
        return sum;
    }
};

ReferenceEstimate reference_estimate(const std::vector<double>& x, const std::vector<double>& y, bool adaptive) {
    ReferenceEstimate r{x, y, {}, 0.0};
    const double n = static_cast<double>(x.size());
    double mx = 0.0, my = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        mx += x[i];
        my += y[i];
    }
    mx /= n;
    my /= n;
    double vx = 0.0, vy = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        vx += (x[i] - mx) * (x[i] - mx);
        vy += (y[i] - my) * (y[i] - my);
    }
    vx /= n - 1.0;
    vy /= n - 1.0;
    r.h = 1.77 * std::sqrt((vx + vy) / 2.0) / std::pow(n, 1.0 / 6.0);
    r.bandwidth.assign(x.size(), r.h);
    if (!adaptive) return r;
    const ReferenceEstimate pilot = r;
    std::vector<double> f(x.size());
    // The running sum of the logarithms is held as a single after every addition, as the estimator defines.
    float log_sum = 0.0f;
    for (std::size_t i = 0; i < x.size(); ++i) {
        f[i] = pilot.at(x[i], y[i]);
        log_sum = static_cast<float>(static_cast<double>(log_sum) + std::log(f[i]));
    }
    const double g = std::exp(static_cast<double>(log_sum) / n);
    for (std::size_t i = 0; i < x.size(); ++i) r.bandwidth[i] = std::sqrt(g / f[i]) * r.h;
    return r;
}

// Fixes held both as the program's point arrays and as doubles for the reference.
struct Fixes {
    std::uint32_t n = 0;
    std::unique_ptr<PointArray> x = std::make_unique<PointArray>();
    std::unique_ptr<PointArray> y = std::make_unique<PointArray>();

    void add(float px, float py) {
        ++n;
        (*x)[n] = px;
        (*y)[n] = py;
    }
    std::vector<double> xs() const { return column(*x); }
    std::vector<double> ys() const { return column(*y); }

private:
    std::vector<double> column(const PointArray& a) const {
        std::vector<double> v;
        for (std::size_t i = 1; i <= n; ++i) v.push_back(a[i]);
        return v;
    }
};

// A reproducible cloud: two clusters of different spread, so that the bandwidth factors differ.
Fixes clustered_fixes(std::uint32_t n, std::uint32_t seed) {
    std::mt19937 gen(seed);
    auto unit = [&] { return (static_cast<double>(gen()) + 0.5) / 4294967296.0; };
    Fixes f;
    for (std::uint16_t i = 0; i < n; ++i) {
        // Box-Muller from two uniforms, so the cloud does not depend on the library's distributions.
        const double r = std::sqrt(-2.0 * std::log(unit()));
        const double a = 2.0 * std::numbers::pi * unit();
        const bool wide = i % 3 == 0;
        const double cx = wide ? 612000.0 : 611400.0;
        const double cy = wide ? 5123000.0 : 5122600.0;
        const double s = wide ? 300.0 : 80.0;
        f.add(static_cast<float>(cx + s * r * std::cos(a)), static_cast<float>(cy + s * r * std::sin(a)));
    }
    return f;
}

// Node positions as the estimator holds them: singles, which at UTM northings are 0.5 units apart.
// Fixes spread evenly over a disc around (cx, cy): no fix is much sparser than the rest.
Fixes disc_fixes(std::uint32_t n, double cx, double cy, double radius, std::uint32_t seed) {
    std::mt19937 gen(seed);
    auto unit = [&] { return (static_cast<double>(gen()) + 0.5) / 4294967296.0; };
    Fixes f;
    for (std::uint16_t i = 0; i < n; ++i) {
        const double r = radius * std::sqrt(unit());
        const double a = 2.0 * std::numbers::pi * unit();
        f.add(static_cast<float>(cx + r * std::cos(a)), static_cast<float>(cy + r * std::sin(a)));
    }
    return f;
}

double node_x(const GridGeometry& g, int i) {
    return static_cast<float>(static_cast<double>(g.grid_origin_x) + i * static_cast<double>(g.grid_cell_size));
}
double node_y(const GridGeometry& g, int j) {
    return static_cast<float>(static_cast<double>(g.grid_origin_y) + j * static_cast<double>(g.grid_cell_size));
}

TEST(ComputeKernelGrid, MarginFactorFollowsTheFixCount) {
    struct MarginCase {
        std::uint32_t n;
        double margin;
    };
    constexpr MarginCase cases[] = {{49, 1.8}, {50, 1.5}, {199, 1.5}, {200, 1.2}};
    for (const MarginCase& c : cases) {
        SCOPED_TRACE(c.n);
        // Eastings 0 .. n-1 (the larger range), northings within 0..12.
        Fixes f;
        for (std::uint16_t i = 0; i < c.n; ++i) f.add(static_cast<float>(i), static_cast<float>((i * 7) % 13));
        auto grid = std::make_unique<KernelGrid>();
        ASSERT_EQ(compute_kernel_grid(f.n, *f.x, *f.y, *grid), KernelStatus::computed);
        const double side = c.margin * (c.n - 1);
        EXPECT_FLOAT_EQ(grid->geometry.grid_cell_size, static_cast<float>(side / 100.0));
        EXPECT_FLOAT_EQ(grid->geometry.grid_origin_x, static_cast<float>((c.n - 1) / 2.0 - side / 2.0));
        EXPECT_FLOAT_EQ(grid->geometry.grid_origin_y, static_cast<float>(6.0 - side / 2.0));
        EXPECT_EQ(grid->geometry.grid_cells_x, 100);
        EXPECT_EQ(grid->geometry.grid_cells_y, 100);
    }
}

TEST(ComputeKernelGrid, WideExtentGivesASquareGridCentredOnTheFixes) {
    // 100 fixes over 1000 units east-west and 200 north-south: side 1.5 * 1000, cell 15.
    Fixes f;
    for (int i = 0; i < 100; ++i)
        f.add(static_cast<float>(1000.0 * i / 99.0), static_cast<float>(200.0 * ((i * 37 + 37) % 100) / 99.0));
    auto grid = std::make_unique<KernelGrid>();
    const ReferenceEstimate ref = reference_estimate(f.xs(), f.ys(), true);
    ASSERT_EQ(compute_kernel_grid(f.n, *f.x, *f.y, *grid), KernelStatus::computed);
    const GridGeometry& g = grid->geometry;
    EXPECT_FLOAT_EQ(g.grid_cell_size, 15.0f);
    EXPECT_FLOAT_EQ(g.grid_origin_x, -250.0f);
    EXPECT_FLOAT_EQ(g.grid_origin_y, -650.0f);
    // The fixes' north-south band (rows 43 to 57) plus the widest bandwidth holds every non-zero node.
    const double reach = *std::max_element(ref.bandwidth.begin(), ref.bandwidth.end());
    ASSERT_LT(reach, 600.0);
    int rows_with_mass = 0;
    for (int j = 0; j <= 100; ++j) {
        bool any = false;
        for (int i = 0; i <= 100; ++i) any = any || grid->at(i, j) > 0.0f;
        rows_with_mass += any ? 1 : 0;
        if (node_y(g, j) < -reach || node_y(g, j) > 200.0 + reach) {
            SCOPED_TRACE(j);
            EXPECT_FALSE(any);
        }
    }
    EXPECT_LT(rows_with_mass, 101);
    EXPECT_GT(rows_with_mass, 14);
}

TEST(ComputeKernelGrid, MatchesADirectEvaluationAtEveryNode) {
    Fixes f = clustered_fixes(300, 7);
    const ReferenceEstimate ref = reference_estimate(f.xs(), f.ys(), true);
    auto grid = std::make_unique<KernelGrid>();
    ASSERT_EQ(compute_kernel_grid(f.n, *f.x, *f.y, *grid), KernelStatus::computed);
    const GridGeometry& g = grid->geometry;
    double peak = 0.0;
    for (float v : grid->nodes) peak = std::max(peak, static_cast<double>(v));
    ASSERT_GT(peak, 0.0);
    int mismatches = 0;
    for (int i = 0; i <= 100; ++i) {
        for (int j = 0; j <= 100; ++j) {
            // Single-precision bandwidths, offsets and sums: agreement to a few parts in 1e5 of the peak.
            if (std::abs(static_cast<double>(grid->at(i, j)) - ref.at(node_x(g, i), node_y(g, j))) > 3e-5 * peak) ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(ComputeKernelGrid, NodesBeyondEveryBandwidthAreZeroAndNoneIsNegative) {
    // Two compact patches at opposite corners: the other two corners of the grid lie beyond every disc.
    Fixes f = disc_fixes(125, 1000.0, 1000.0, 100.0, 11);
    Fixes g2 = disc_fixes(125, 3000.0, 3000.0, 100.0, 12);
    for (std::size_t i = 1; i <= g2.n; ++i) f.add((*g2.x)[i], (*g2.y)[i]);
    const ReferenceEstimate ref = reference_estimate(f.xs(), f.ys(), true);
    auto grid = std::make_unique<KernelGrid>();
    ASSERT_EQ(compute_kernel_grid(f.n, *f.x, *f.y, *grid), KernelStatus::computed);
    const GridGeometry& g = grid->geometry;
    int outside = 0;
    int inside = 0;
    for (int i = 0; i <= 100; ++i) {
        for (int j = 0; j <= 100; ++j) {
            const float v = grid->at(i, j);
            EXPECT_GE(v, 0.0f);
            // 1e-4 relative slack for the bandwidths rounded to singles.
            bool reached = false;
            bool well_inside = false;
            for (std::size_t k = 0; k < ref.x.size(); ++k) {
                const double d = std::hypot(ref.x[k] - node_x(g, i), ref.y[k] - node_y(g, j));
                reached = reached || d < ref.bandwidth[k] * 1.0001;
                well_inside = well_inside || d < ref.bandwidth[k] * 0.999;
            }
            if (!reached) {
                ++outside;
                EXPECT_EQ(v, 0.0f) << "node " << i << ", " << j;
            }
            if (well_inside) {
                ++inside;
                EXPECT_GT(v, 0.0f) << "node " << i << ", " << j;
            }
        }
    }
    EXPECT_GT(outside, 1000);
    EXPECT_GT(inside, 1000);
}

TEST(ComputeKernelGrid, IntegratesToOneWhenEveryDiscLiesInsideTheGrid) {
    // 40 fixes round a circle, all about equally crowded, and a few near its centre: with fewer than 50 fixes
    // the wide margin keeps every disc inside the grid.
    Fixes f;
    for (int i = 0; i < 40; ++i) {
        const double a = 2.0 * std::numbers::pi * i / 40.0;
        const double r = 400.0 + 10.0 * (i % 3);
        f.add(static_cast<float>(5000.0 + r * std::cos(a)), static_cast<float>(7000.0 + r * std::sin(a)));
    }
    for (auto [dx, dy] : {std::pair{0.0f, 0.0f}, {30.0f, 10.0f}, {-20.0f, 25.0f}}) f.add(5000.0f + dx, 7000.0f + dy);
    const ReferenceEstimate ref = reference_estimate(f.xs(), f.ys(), true);
    auto grid = std::make_unique<KernelGrid>();
    ASSERT_EQ(compute_kernel_grid(f.n, *f.x, *f.y, *grid), KernelStatus::computed);
    const GridGeometry& g = grid->geometry;
    const double far_x = node_x(g, 100), far_y = node_y(g, 100);
    for (std::size_t k = 0; k < ref.x.size(); ++k) {
        ASSERT_GT(ref.x[k] - ref.bandwidth[k], g.grid_origin_x);
        ASSERT_LT(ref.x[k] + ref.bandwidth[k], far_x);
        ASSERT_GT(ref.y[k] - ref.bandwidth[k], g.grid_origin_y);
        ASSERT_LT(ref.y[k] + ref.bandwidth[k], far_y);
    }
    double sum = 0.0;
    for (float v : grid->nodes) sum += static_cast<double>(v);
    const double cell = g.grid_cell_size;
    // Each disc spans many cells, so the node sum is a fine quadrature of the unit mass: within 0.1 %.
    EXPECT_NEAR(sum * cell * cell, 1.0, 1e-3);
}

TEST(ComputeKernelGrid, EqualPilotDensitiesGiveTheFixedBandwidthEstimate) {
    // Two unit squares far apart: every fix sees the same three neighbours at the same distances.
    Fixes f;
    for (float ox : {0.0f, 100.0f})
        for (auto [dx, dy] : {std::pair{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}}) f.add(ox + dx, dy);
    auto sorted_x = std::make_unique<PointArray>(*f.x);
    auto sorted_y = std::make_unique<PointArray>(*f.y);
    sort_points_by_x(f.n, *sorted_x, *sorted_y);
    const float h = reference_bandwidth(f.n, *sorted_x, *sorted_y);
    std::vector<float> pilot(f.n), lambda(f.n);
    pilot_densities(f.n, *sorted_x, *sorted_y, h, pilot);
    for (float p : pilot) EXPECT_EQ(p, pilot[0]);
    bandwidth_factors(f.n, pilot, lambda);
    for (float l : lambda) EXPECT_FLOAT_EQ(l, 1.0f);

    const ReferenceEstimate fixed = reference_estimate(f.xs(), f.ys(), false);
    EXPECT_FLOAT_EQ(h, static_cast<float>(fixed.h));
    auto grid = std::make_unique<KernelGrid>();
    ASSERT_EQ(compute_kernel_grid(f.n, *f.x, *f.y, *grid), KernelStatus::computed);
    const GridGeometry& g = grid->geometry;
    double peak = 0.0;
    for (float v : grid->nodes) peak = std::max(peak, static_cast<double>(v));
    for (int i = 0; i <= 100; ++i)
        for (int j = 0; j <= 100; ++j)
            EXPECT_NEAR(grid->at(i, j), fixed.at(node_x(g, i), node_y(g, j)), 3e-5 * peak);  // single rounding
}

TEST(PilotDensities, FixesFartherApartThanTheBandwidthDoNotSeeEachOther) {
    // Bandwidth 1: fixes 1 and 2 are 0.5 apart, fix 3 stands alone.
    const std::vector<float> x = {0.0f, 0.5f, 10.0f};
    const std::vector<float> y = {0.0f, 0.0f, 0.0f};
    std::vector<float> f(3), lambda(3);
    pilot_densities(3, x, y, 1.0f, f);
    const double k = 2.0 / std::numbers::pi;
    EXPECT_FLOAT_EQ(f[0], static_cast<float>((k + k * 0.75) / 3.0));
    EXPECT_FLOAT_EQ(f[1], static_cast<float>((k + k * 0.75) / 3.0));
    EXPECT_FLOAT_EQ(f[2], static_cast<float>(k / 3.0));
    bandwidth_factors(3, f, lambda);
    EXPECT_GT(lambda[2], 1.0f);
    EXPECT_GT(lambda[2], lambda[0]);
    const double g = std::cbrt(static_cast<double>(f[0]) * static_cast<double>(f[1]) * static_cast<double>(f[2]));
    EXPECT_FLOAT_EQ(lambda[2], static_cast<float>(std::sqrt(g / static_cast<double>(f[2]))));
}

TEST(ComputeKernelGrid, LeavesTheFixesSortedByEastingInPairs) {
    Fixes f = clustered_fixes(120, 5);
    std::vector<std::pair<float, float>> before;
    for (std::size_t i = 1; i <= f.n; ++i) before.emplace_back((*f.x)[i], (*f.y)[i]);
    auto grid = std::make_unique<KernelGrid>();
    ASSERT_EQ(compute_kernel_grid(f.n, *f.x, *f.y, *grid), KernelStatus::computed);
    std::vector<std::pair<float, float>> after;
    for (std::size_t i = 1; i <= f.n; ++i) after.emplace_back((*f.x)[i], (*f.y)[i]);
    for (std::size_t i = 1; i < after.size(); ++i) EXPECT_LE(after[i - 1].first, after[i].first);
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(before, after);
}

TEST(SortFourByX, CarriesTheCompanionsAlong) {
    std::vector<float> key = {3.0f, 1.0f, 2.0f, 1.0f};
    std::vector<float> a = {30.0f, 10.0f, 20.0f, 11.0f};
    std::vector<float> b = {-3.0f, -1.0f, -2.0f, -1.5f};
    std::vector<float> c = {0.3f, 0.1f, 0.2f, 0.15f};
    sort_four_by_x(4, key, a, b, c);
    EXPECT_EQ(key, (std::vector<float>{1.0f, 1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(a[2], 20.0f);
    EXPECT_EQ(a[3], 30.0f);
    EXPECT_EQ(b[3], -3.0f);
    EXPECT_EQ(c[2], 0.2f);
    // The two equal keys keep their companions together, whichever order the Shell sort leaves them in.
    for (std::size_t i = 0; i < 2; ++i) EXPECT_TRUE((a[i] == 10.0f && b[i] == -1.0f) || (a[i] == 11.0f && b[i] == -1.5f));
}

TEST(ComputeKernelGrid, FixesOnOneNorthSouthLineStillGiveAGrid) {
    Fixes f;
    for (int i = 0; i < 20; ++i) f.add(500.0f, static_cast<float>(100 + 10 * i + (i % 3)));
    auto grid = std::make_unique<KernelGrid>();
    ASSERT_EQ(compute_kernel_grid(f.n, *f.x, *f.y, *grid), KernelStatus::computed);
    EXPECT_GT(grid->geometry.grid_cell_size, 0.0f);
    EXPECT_GT(*std::max_element(grid->nodes.begin(), grid->nodes.end()), 0.0f);
}

TEST(ComputeKernelGrid, RefusesFixesAllAtOnePlace) {
    Fixes f;
    for (int i = 0; i < 8; ++i) f.add(612345.5f, 5123456.0f);
    auto grid = std::make_unique<KernelGrid>();
    grid->nodes.fill(1.0f);
    EXPECT_EQ(compute_kernel_grid(f.n, *f.x, *f.y, *grid), KernelStatus::all_fixes_at_one_place);
    EXPECT_EQ(grid->geometry.grid_cell_size, 0.0f);
    for (float v : grid->nodes) ASSERT_EQ(v, 0.0f);
}

}  // namespace
}  // namespace zavel::estimators
