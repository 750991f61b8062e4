// Timings of the adaptive kernel grid and of its contours at the five standard levels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>

#include "bench/zavel/bench_fixes.h"
#include "zavel/data/point_array.h"
#include "zavel/estimators/contours.h"
#include "zavel/estimators/kernel_grid.h"

namespace {

using zavel::data::PointArray;
using zavel::bench::CollarFixes;
using zavel::bench::Fixes;
using namespace zavel::estimators;

constexpr float standard_levels[] = {0.95f, 0.90f, 0.75f, 0.50f, 0.20f};

// The whole estimate as the statistics page runs it: grid, preparation, the five levels narrowing, release.
template <typename Set>
void run_whole_estimate(benchmark::State& state) {
    // Sets beyond the default limit need the contour capacities of a raised limit.
    zavel::data::set_fix_limit(std::max<std::uint32_t>(zavel::data::max_points, static_cast<std::uint32_t>(state.range(0))));
    const Set fixes(static_cast<std::uint32_t>(state.range(0)));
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

void BM_WholeEstimate(benchmark::State& state) { run_whole_estimate<Fixes>(state); }
void BM_WholeEstimateCollar(benchmark::State& state) { run_whole_estimate<CollarFixes>(state); }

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
