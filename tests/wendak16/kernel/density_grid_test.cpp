// Tests of the density grid and of the densities interpolated at the fixes.
#include "wendak16/kernel/density_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "wendak16/kernel/bandwidth.h"
#include "wendak16/kernel/heapsorts.h"
#include "wendak16/kernel/summary.h"

namespace wendak16::kernel {
namespace {

constexpr double two_over_pi = 0.6366197723675814;

// Fixes sorted by easting with their summary, reference bandwidth and factors, as the engine
// has them when it builds the grid.
struct Prepared {
    FixStore fixes;
    Summary summary;
    float h = 0.0f;
};

Prepared prepare(std::vector<float> x, std::vector<float> y) {
    Prepared p;
    p.fixes.fix_count = static_cast<int>(x.size());
    for (int i = 1; i <= p.fixes.fix_count; ++i) {
        p.fixes.fix_x[i] = x[static_cast<std::size_t>(i - 1)];
        p.fixes.fix_y[i] = y[static_cast<std::size_t>(i - 1)];
    }
    p.summary = compute_summary(p.fixes);
    heap_sort_pair(p.fixes.fix_x.data(), p.fixes.fix_y.data(), p.fixes.fix_count);
    p.h = reference_bandwidth(p.summary);
    DensityStore pilot;
    pilot_densities(p.fixes, p.h, pilot);
    bandwidth_factors(pilot, p.fixes);
    return p;
}

Prepared clustered(int n, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<float> a(0.0f, 50.0f);
    std::normal_distribution<float> b(0.0f, 20.0f);
    std::vector<float> x, y;
    for (int i = 0; i < n; ++i) {
        const bool second = i % 3 == 0;
        x.push_back((second ? 620300.0f : 620000.0f) + a(random));
        y.push_back((second ? 4500100.0f : 4500000.0f) + b(random));
    }
    return prepare(x, y);
}

TEST(AccumulateGrid, SquareGridOfOneAndAHalfTheLargerRangeCentredOnTheFixes) {
    std::vector<float> x, y;
    for (int i = 0; i < 30; ++i) {
        x.push_back(static_cast<float>((i * 37) % 31) * 1000.0f / 30.0f);
        y.push_back(static_cast<float>((i * 11) % 7) * 200.0f / 6.0f);
    }
    x[0] = 0.0f;
    x[1] = 1000.0f;
    y[0] = 0.0f;
    y[1] = 200.0f;
    const Prepared p = prepare(x, y);
    auto grid = std::make_unique<GridStore>();
    ScanWindow window{5, 4, 7, 6};
    accumulate_grid(p.fixes, p.summary, p.h, *grid, window);
    EXPECT_EQ(grid->grid_cells_x, 100);
    EXPECT_EQ(grid->grid_cells_y, 100);
    EXPECT_FLOAT_EQ(grid->grid_cell_size, 15.0f);
    EXPECT_FLOAT_EQ(grid->grid_origin_x, 500.0f - 750.0f);
    EXPECT_FLOAT_EQ(grid->grid_origin_y, 100.0f - 750.0f);
    EXPECT_EQ(window.first_column, 1);
    EXPECT_EQ(window.last_column, 100);
    EXPECT_EQ(window.first_row, 1);
    EXPECT_EQ(window.last_row, 100);
}

TEST(AccumulateGrid, EveryNodeIsTheSumOfTheAdaptiveKernels) {
    const Prepared p = clustered(120, 21);
    auto grid = std::make_unique<GridStore>();
    ScanWindow window;
    accumulate_grid(p.fixes, p.summary, p.h, *grid, window);
    const int n = p.fixes.fix_count;
    double peak = 0.0;
    for (int k = 1; k <= n; ++k) {
        const double hk = static_cast<double>(p.fixes.bandwidth_factor[k]) * static_cast<double>(p.h);
        peak = std::max(peak, two_over_pi / (n * hk * hk));
    }
    double mass = 0.0;
    for (int j = 0; j <= 100; ++j) {
        for (int i = 0; i <= 100; ++i) {
            // Node coordinates are held as singles (half a unit apart at these northings).
            const double gx = static_cast<double>(static_cast<float>(
                static_cast<double>(grid->grid_origin_x) + i * static_cast<double>(grid->grid_cell_size)));
            const double gy = static_cast<double>(static_cast<float>(
                static_cast<double>(grid->grid_origin_y) + j * static_cast<double>(grid->grid_cell_size)));
            double expected = 0.0;
            for (int k = 1; k <= n; ++k) {
                const double hk = static_cast<double>(p.fixes.bandwidth_factor[k]) * static_cast<double>(p.h);
                const double dx = gx - static_cast<double>(p.fixes.fix_x[k]);
                const double dy = gy - static_cast<double>(p.fixes.fix_y[k]);
                const double d2 = dx * dx + dy * dy;
                if (d2 < hk * hk) expected += two_over_pi / (n * hk * hk) * (1.0 - d2 / (hk * hk));
            }
            const float value = grid->at(i, j);
            ASSERT_GE(value, 0.0f);
            if (expected == 0.0) {
                ASSERT_EQ(value, 0.0f) << i << "," << j;  // no kernel reaches this node
            } else {
                // Node sums of singles: relative 1e-5. A kernel may also end within a node's
                // rounding distance (1/16 unit at these eastings) outside its index window:
                // up to 1e-3 of the largest peak.
                ASSERT_NEAR(value, expected, 1e-5 * expected + 1e-3 * peak) << i << "," << j;
            }
            mass += static_cast<double>(value);
        }
    }
    const double cell = static_cast<double>(grid->grid_cell_size);
    // A Riemann sum of kernels about 16 cells wide: within 2 percent of 1.
    EXPECT_NEAR(mass * cell * cell, 1.0, 0.02);
}

TEST(ClampIndex, LimitsToOneAndTheLimit) {
    const int cases[][2] = {{-5, 1}, {0, 1}, {1, 1}, {50, 50}, {100, 100}, {101, 100}, {102, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        int i = c[0];
        clamp_index(i, 100);
        EXPECT_EQ(i, c[1]);
    }
}

TEST(TriangleValue, CornersAndCentre) {
    EXPECT_EQ(triangle_value(0.0f, 0.0f, 2.0f, 6.0f, 9.0f), 2.0f);
    EXPECT_EQ(triangle_value(1.0f, 0.0f, 2.0f, 6.0f, 9.0f), 6.0f);
    EXPECT_EQ(triangle_value(0.5f, 0.5f, 2.0f, 6.0f, 9.0f), 9.0f);
}

// A grid with origin (100, 200), cell 10 and node values from f.
template <class F>
std::unique_ptr<GridStore> grid_of(F f) {
    auto g = std::make_unique<GridStore>();
    g->grid_origin_x = 100.0f;
    g->grid_origin_y = 200.0f;
    g->grid_cell_size = 10.0f;
    for (int j = 0; j <= 100; ++j)
        for (int i = 0; i <= 100; ++i) g->at(i, j) = f(i, j);
    return g;
}

TEST(DensitiesAtFixes, ReproduceAPlaneInsideAndOutsideTheGrid) {
    // A plane is reproduced exactly by every triangle, and extrapolated beyond the border.
    auto g = grid_of([](int i, int j) { return static_cast<float>(3 * i + 5 * j + 7); });
    struct Case { float x, y; };
    const Case cases[] = {{100.0f, 200.0f}, {155.0f, 243.0f}, {157.5f, 242.5f}, {152.5f, 247.5f},
                          {1100.0f, 1200.0f}, {95.0f, 260.0f}, {450.0f, 1204.0f}, {133.0f, 231.0f}};
    FixStore f;
    f.fix_count = static_cast<int>(std::size(cases));
    for (int k = 1; k <= f.fix_count; ++k) {
        f.fix_x[k] = cases[k - 1].x;
        f.fix_y[k] = cases[k - 1].y;
    }
    DensityStore d;
    densities_at_fixes(f, *g, d);
    EXPECT_EQ(d.count, f.fix_count);
    for (int k = 1; k <= f.fix_count; ++k) {
        SCOPED_TRACE(k);
        const double u = (static_cast<double>(cases[k - 1].x) - 100.0) / 10.0;
        const double v = (static_cast<double>(cases[k - 1].y) - 200.0) / 10.0;
        EXPECT_NEAR(d.fix_density[k], 3.0 * u + 5.0 * v + 7.0, 2e-4);  // singles near 100..800
    }
}

TEST(DensitiesAtFixes, PickTheTriangleOfTheFix) {
    // One raised node (5, 5) = 8: the cell (5..6, 5..6) has corners 8, 0, 0, 0 and centre 2.
    auto g = grid_of([](int i, int j) { return i == 5 && j == 5 ? 8.0f : 0.0f; });
    // Position (fx, fy) in that cell and the surface value there, from the four triangles
    // drawn by hand: bottom (corners 8 at (0,0), 0 at (1,0)), left, top and right.
    struct Case { float fx, fy, value; };
    const Case cases[] = {
        {0.0f, 0.0f, 8.0f},    // on the node itself
        {0.5f, 0.5f, 2.0f},    // centre
        {0.5f, 0.25f, 3.0f},   // bottom: 8 + (0 - 8)*0.5 + (2*2 - 8 - 0)*0.25
        {0.25f, 0.5f, 3.0f},   // left, the mirror image
        {0.5f, 0.75f, 1.0f},   // top: 0 + 0 + (4 - 0)*(1 - fy)
        {0.75f, 0.5f, 1.0f},   // right
        {0.25f, 0.25f, 5.0f},  // on the diagonal fx = fy
    };
    FixStore f;
    f.fix_count = static_cast<int>(std::size(cases));
    for (int k = 1; k <= f.fix_count; ++k) {
        f.fix_x[k] = 150.0f + 10.0f * cases[k - 1].fx;
        f.fix_y[k] = 250.0f + 10.0f * cases[k - 1].fy;
    }
    DensityStore d;
    densities_at_fixes(f, *g, d);
    for (int k = 1; k <= f.fix_count; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(d.fix_density[k], cases[k - 1].value);
    }
}

}  // namespace
}  // namespace wendak16::kernel
