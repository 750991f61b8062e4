// Timings of the statistics page's computation (Schoener ratio, ellipses, kernel grid and contours, hull).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>

#include "zavel/data/point_array.h"
#include "zavel/estimators/mcp.h"
#include "zavel/report/statistics_page.h"

namespace {

using zavel::data::PointArray;

// A reproducible set of n fixes in three clusters of different spread, at UTM-sized coordinates.
struct Fixes {
    std::uint32_t n;
    PointArray x;
    PointArray y;

    explicit Fixes(std::uint32_t count) : n(count) {
        x.reserve_fixes(n);
        y.reserve_fixes(n);
        std::mt19937 gen(count);
        auto unit = [&] { return (static_cast<double>(gen()) + 0.5) / 4294967296.0; };
        const double centres[3][3] = {{612000.0, 5123000.0, 250.0}, {611300.0, 5122500.0, 90.0}, {612600.0, 5122300.0, 150.0}};
        for (std::uint32_t i = 1; i <= n; ++i) {
            const double* c = centres[i % 3];
            const double r = std::sqrt(-2.0 * std::log(unit()));
            const double a = 2.0 * std::numbers::pi * unit();
            x[i] = static_cast<float>(c[0] + c[2] * r * std::cos(a));
            y[i] = static_cast<float>(c[1] + c[2] * r * std::sin(a));
        }
    }
};

// compute_statistics: every number of the statistics page.
void BM_Statistics(benchmark::State& state) {
    if (state.range(0) > zavel::data::max_points) zavel::data::set_fix_limit(static_cast<std::uint32_t>(state.range(0)));
    const Fixes fixes(static_cast<std::uint32_t>(state.range(0)));
    zavel::report::StatisticsValues values;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zavel::report::compute_statistics(fixes.n, fixes.x, fixes.y, values));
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
        x = fixes.x;
        y = fixes.y;
        benchmark::DoNotOptimize(zavel::estimators::min_convex_polygon(fixes.n, x, y));
    }
}

BENCHMARK(BM_Statistics)->Arg(100)->Arg(1000)->Arg(2300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hull)->Arg(100)->Arg(1000)->Arg(2300)->Unit(benchmark::kMillisecond);

}  // namespace
