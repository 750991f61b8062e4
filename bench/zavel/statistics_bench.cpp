// Timings of the statistics page's computation (Schoener ratio, ellipses, kernel grid and contours, hull) and
// of reading coordinates.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "bench/zavel/bench_fixes.h"
#include "zavel/data/decimal_text.h"
#include "zavel/data/point_array.h"
#include "zavel/estimators/mcp.h"
#include "zavel/estimates/estimates.h"

namespace {

using zavel::data::PointArray;

using zavel::bench::CollarFixes;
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

// The hull alone, on fresh copies of the fixture's fixes (it overwrites them with the ring).
template <typename FixtureFixes>
void hull_of(benchmark::State& state) {
    const FixtureFixes fixes(static_cast<std::uint32_t>(state.range(0)));
    PointArray x;
    PointArray y;
    for (auto _ : state) {
        x = *fixes.x;
        y = *fixes.y;
        benchmark::DoNotOptimize(zavel::estimators::min_convex_polygon(fixes.n, x, y));
    }
}

void BM_Hull(benchmark::State& state) { hull_of<Fixes>(state); }

BENCHMARK(BM_Statistics)->Arg(100)->Arg(1000)->Arg(2300)->Unit(benchmark::kMillisecond);
// The hull of a collar study (bench_fixes.h), whose animals' ranges leave many fixes near the hull.
void BM_HullCollar(benchmark::State& state) { hull_of<CollarFixes>(state); }
BENCHMARK(BM_HullCollar)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hull)->Arg(100)->Arg(1000)->Arg(2300)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A coordinate as the readers take it, 10^5 of them a round: range(0) 0 reads with std::from_chars,
// 1 with read_extended (the same values).
void BM_ReadCoordinates(benchmark::State& state) {
    std::mt19937 gen(5);
    std::vector<std::string> texts;
    for (int k = 0; k < 100000; ++k)
        texts.push_back(std::to_string(300000 + gen() % 500000) + "." + std::to_string(gen() % 10));
    const bool fast = state.range(0) == 1;
    for (auto _ : state) {
        long double sum = 0.0L;
        for (const std::string& text : texts) {
            if (fast) {
                sum += *zavel::data::read_extended(text);
            } else {
                long double value = 0.0L;
                std::from_chars(text.data(), text.data() + text.size(), value);
                sum += value;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ReadCoordinates)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
