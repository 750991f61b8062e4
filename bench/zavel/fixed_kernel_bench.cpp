// Timings of the fixed kernel estimate: href on 17,342 fixes and LSCV on 5,766, with 1 thread and all cores.
#include <benchmark/benchmark.h>

#include <omp.h>

#include <cmath>
#include <cstdint>
#include <numbers>

#include "zavel/estimators/fixed_kernel.h"

namespace {

using namespace zavel::estimators;

// A reproducible collar-like track in UTM metres: hourly fixes of an animal that wanders between four
// activity centres a few kilometres apart (an Ornstein-Uhlenbeck pull towards the current centre, which
// changes about every hundred fixes), rounded to whole metres as GPS collars report them.
FixesMetres collar_track(std::uint32_t n) {
    std::uint64_t state = 20240601;
    auto next = [&] {  // splitmix64
        state += 0x9e3779b97f4a7c15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    };
    auto unit = [&] { return (static_cast<double>(next() >> 11) + 0.5) * 0x1p-53; };
    auto normal = [&] { return std::sqrt(-2.0 * std::log(unit())) * std::cos(2.0 * std::numbers::pi * unit()); };
    const double centres[4][2] = {{362000, 7801000}, {366500, 7803500}, {359000, 7806000}, {364000, 7808500}};
    FixesMetres fixes;
    fixes.x.resize(n);
    fixes.y.resize(n);
    std::uint64_t centre = 0;
    double x = centres[0][0];
    double y = centres[0][1];
    for (std::uint32_t k = 0; k < n; ++k) {
        if (unit() < 0.01) centre = next() % 4;
        x += 0.08 * (centres[centre][0] - x) + 180.0 * normal();
        y += 0.08 * (centres[centre][1] - y) + 180.0 * normal();
        fixes.x[k] = std::round(x);
        fixes.y[k] = std::round(y);
    }
    return fixes;
}

// The whole estimate with the default options (grid 60, extent 1, levels 50 to 95) and the given bandwidth
// method; range(0) fixes, range(1) threads (0: all cores).
void run_estimate(benchmark::State& state, FixedBandwidth bandwidth) {
    const FixesMetres fixes = collar_track(static_cast<std::uint32_t>(state.range(0)));
    FixedKernelOptions options;
    options.bandwidth = bandwidth;
    options.threads = static_cast<std::uint32_t>(state.range(1));
    for (auto _ : state) benchmark::DoNotOptimize(estimate_fixed_kernel(fixes, options));
    state.counters["threads"] = options.threads == 0 ? omp_get_max_threads() : options.threads;
}

void BM_FixedKernelHref(benchmark::State& state) { run_estimate(state, FixedBandwidth::href); }
void BM_FixedKernelLscv(benchmark::State& state) { run_estimate(state, FixedBandwidth::lscv); }

// The LSCV criterion alone, the part that grows with the square of the fixes.
void BM_LscvScores(benchmark::State& state) {
    const FixesMetres fixes = collar_track(static_cast<std::uint32_t>(state.range(0)));
    const auto candidates = lscv_candidates(fixed_kernel_href(fixes, FixedKernelShape::normal), 0.1, 1.5);
    const auto threads = static_cast<std::uint32_t>(state.range(1));
    for (auto _ : state)
        benchmark::DoNotOptimize(lscv_scores(fixes, candidates, FixedKernelRules::standard, threads));
}

BENCHMARK(BM_FixedKernelHref)->Args({17342, 1})->Args({17342, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FixedKernelLscv)->Args({5766, 1})->Args({5766, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LscvScores)->Args({5766, 1})->Args({5766, 0})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
