// Timings of the statistics page's computation (Schoener ratio, ellipses, kernel grid and contours, hull).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>

#include "bench/zavel/bench_fixes.h"
#include "zavel/data/point_array.h"
#include "zavel/estimators/mcp.h"
#include "zavel/estimates/estimates.h"

namespace {

using zavel::data::PointArray;

using zavel::bench::Fixes;

// compute_statistics: every number of the statistics page.
void BM_Statistics(benchmark::State& state) {
    if (state.range(0) > zavel::data::max_points) zavel::data::set_fix_limit(static_cast<std::uint32_t>(state.range(0)));
    const Fixes fixes(static_cast<std::uint32_t>(state.range(0)));
    zavel::estimates::StatisticsValues values;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zavel::estimates::compute_statistics(fixes.n, *fixes.x, *fixes.y, values));
        benchmark::ClobberMemory();
    }
    zavel::data::set_fix_limit(zavel::data::max_points);
}

// The hull alone, on fresh copies (it overwrites them with the ring).
void BM_Hull(benchmark::State& state) {
    const Fixes fixes(static_cast<std::uint32_t>(state.range(0)));
    PointArray x;
    PointArray y;
    for (auto _ : state) {
        x = *fixes.x;
        y = *fixes.y;
        benchmark::DoNotOptimize(zavel::estimators::min_convex_polygon(fixes.n, x, y));
    }
}

BENCHMARK(BM_Statistics)->Arg(100)->Arg(1000)->Arg(2300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hull)->Arg(100)->Arg(1000)->Arg(2300)->Unit(benchmark::kMillisecond);

}  // namespace
