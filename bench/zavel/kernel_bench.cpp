// Timings of the adaptive kernel grid and of its contours at the five standard levels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>

#include "zavel/data/point_array.h"
#include "zavel/estimators/contours.h"
#include "zavel/estimators/kernel_grid.h"

namespace {

using zavel::data::PointArray;
using namespace zavel::estimators;

constexpr float standard_levels[] = {0.95f, 0.90f, 0.75f, 0.50f, 0.20f};

// A reproducible set of n fixes in three clusters of different spread, at UTM-sized coordinates.
struct Fixes {
    std::uint32_t n;
    std::unique_ptr<PointArray> x = std::make_unique<PointArray>();
    std::unique_ptr<PointArray> y = std::make_unique<PointArray>();

    explicit Fixes(std::uint32_t count) : n(count) {
        x->reserve_fixes(n);
        y->reserve_fixes(n);
        std::mt19937 gen(count);
        auto unit = [&] { return (static_cast<double>(gen()) + 0.5) / 4294967296.0; };
        const double centres[3][3] = {{612000.0, 5123000.0, 250.0}, {611300.0, 5122500.0, 90.0}, {612600.0, 5122300.0, 150.0}};
        for (std::uint32_t i = 1; i <= n; ++i) {
            const double* c = centres[i % 3];
            const double r = std::sqrt(-2.0 * std::log(unit()));
            const double a = 2.0 * std::numbers::pi * unit();
            (*x)[i] = static_cast<float>(c[0] + c[2] * r * std::cos(a));
            (*y)[i] = static_cast<float>(c[1] + c[2] * r * std::sin(a));
        }
    }
};

// A collar study of n fixes: one animal per 2890 fixes (a year of three-hourly fixes), each wandering about a
// home centre of its own (a mean-reverting walk with a spread of 2 to 5 km), the centres spread over a
// landscape that grows with the number of animals (30 km across for six).
struct CollarFixes {
    std::uint32_t n;
    std::unique_ptr<PointArray> x = std::make_unique<PointArray>();
    std::unique_ptr<PointArray> y = std::make_unique<PointArray>();

    explicit CollarFixes(std::uint32_t count) : n(count) {
        x->reserve_fixes(n);
        y->reserve_fixes(n);
        std::mt19937 gen(count);
        std::normal_distribution<double> normal(0.0, 1.0);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        const std::uint32_t animals = std::max<std::uint32_t>(1, (count + 1445) / 2890);
        const double side = 30000.0 * std::sqrt(animals / 6.0);
        std::uint32_t i = 1;
        for (std::uint32_t a = 0; a < animals; ++a) {
            const double cx = 350000.0 + side * unit(gen);
            const double cy = 7300000.0 + side * unit(gen);
            const double spread = 2000.0 + 3000.0 * unit(gen);
            const std::uint32_t last = a + 1 == animals ? n : std::min(n, i + count / animals - 1);
            double px = cx, py = cy;
            for (; i <= last; ++i) {
                // Ornstein-Uhlenbeck steps: a tenth of the way home and a random stride.
                px += 0.1 * (cx - px) + 0.45 * spread * normal(gen);
                py += 0.1 * (cy - py) + 0.45 * spread * normal(gen);
                (*x)[i] = static_cast<float>(px);
                (*y)[i] = static_cast<float>(py);
            }
        }
    }
};

// The whole estimate on a collar study.
void BM_WholeEstimateCollar(benchmark::State& state) {
    zavel::data::set_fix_limit(std::max<std::uint32_t>(zavel::data::max_points, static_cast<std::uint32_t>(state.range(0))));
    const CollarFixes fixes(static_cast<std::uint32_t>(state.range(0)));
    auto x = std::make_unique<PointArray>();
    auto y = std::make_unique<PointArray>();
    auto grid = std::make_unique<KernelGrid>();
    auto result = std::make_unique<ContourResult>();
    for (auto _ : state) {
        *x = *fixes.x;
        *y = *fixes.y;
        compute_kernel_grid(fixes.n, *x, *y, *grid);
        prepare_contours(fixes.n, *x, *y, *grid);
        for (float level : standard_levels) {
            contour_at_level(fixes.n, level, *result, *grid);
            benchmark::DoNotOptimize(result->area);
        }
        release_contour_work();
    }
}

// compute_kernel_grid alone, on fresh working copies each time (it sorts them).
void BM_KernelGrid(benchmark::State& state) {
    const Fixes fixes(static_cast<std::uint32_t>(state.range(0)));
    auto x = std::make_unique<PointArray>();
    auto y = std::make_unique<PointArray>();
    auto grid = std::make_unique<KernelGrid>();
    for (auto _ : state) {
        *x = *fixes.x;
        *y = *fixes.y;
        benchmark::DoNotOptimize(compute_kernel_grid(fixes.n, *x, *y, *grid));
        benchmark::ClobberMemory();
    }
}

// One level of contour_at_level on a prepared grid, without window narrowing.
void BM_ContourLevel(benchmark::State& state) {
    const Fixes fixes(static_cast<std::uint32_t>(state.range(0)));
    const float level = standard_levels[state.range(1)];
    auto grid = std::make_unique<KernelGrid>();
    compute_kernel_grid(fixes.n, *fixes.x, *fixes.y, *grid);
    auto result = std::make_unique<ContourResult>();
    set_narrow_scan_window(false);
    prepare_contours(fixes.n, *fixes.x, *fixes.y, *grid);
    for (auto _ : state) {
        contour_at_level(fixes.n, level, *result, *grid);
        benchmark::DoNotOptimize(result->area);
    }
    state.counters["segments"] = segment_count();
    state.counters["polygons"] = result->polygon_count;
    release_contour_work();
    set_narrow_scan_window(true);
}

// The whole estimate as the statistics page runs it: grid, preparation, the five levels narrowing, release.
void BM_WholeEstimate(benchmark::State& state) {
    // Sets beyond the default limit need the contour capacities of a raised limit.
    zavel::data::set_fix_limit(std::max<std::uint32_t>(zavel::data::max_points, static_cast<std::uint32_t>(state.range(0))));
    const Fixes fixes(static_cast<std::uint32_t>(state.range(0)));
    auto x = std::make_unique<PointArray>();
    auto y = std::make_unique<PointArray>();
    auto grid = std::make_unique<KernelGrid>();
    auto result = std::make_unique<ContourResult>();
    set_narrow_scan_window(true);
    for (auto _ : state) {
        *x = *fixes.x;
        *y = *fixes.y;
        compute_kernel_grid(fixes.n, *x, *y, *grid);
        prepare_contours(fixes.n, *x, *y, *grid);
        for (float level : standard_levels) {
            contour_at_level(fixes.n, level, *result, *grid);
            benchmark::DoNotOptimize(result->area);
        }
        release_contour_work();
    }
}

BENCHMARK(BM_KernelGrid)->Arg(100)->Arg(1000)->Arg(2300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContourLevel)
    ->ArgsProduct({{100, 1000, 2300}, {0, 1, 2, 3, 4}})
    ->ArgNames({"n", "level"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeEstimate)->Arg(100)->Arg(1000)->Arg(2300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeEstimateCollar)
    ->Arg(2300)
    ->Arg(17342)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
