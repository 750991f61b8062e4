// Timings of the fixed kernel estimate: href on 17,342 fixes and LSCV on 5,766, with 1 thread and all cores.
#include <benchmark/benchmark.h>

#include <omp.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>
#include <algorithm>

#include "zavel/estimators/fixed_kernel.h"
#include "zavel/estimators/fixed_kernel_exp.h"
#include "zavel/estimators/vector_unit.h"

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

// The LSCV criterion on one vector unit: range(0) fixes, range(1) threads (0: all cores), range(2) the unit
// (0 baseline, 1 AVX2, 2 AVX-512; held to what the processor has).
void BM_LscvScoresOnUnit(benchmark::State& state) {
    const FixesMetres fixes = collar_track(static_cast<std::uint32_t>(state.range(0)));
    const auto candidates = lscv_candidates(fixed_kernel_href(fixes, FixedKernelShape::normal), 0.1, 1.5);
    const auto threads = static_cast<std::uint32_t>(state.range(1));
    const VectorUnit unit = set_vector_unit(static_cast<VectorUnit>(state.range(2)));
    for (auto _ : state)
        benchmark::DoNotOptimize(lscv_scores(fixes, candidates, FixedKernelRules::standard, threads));
    state.SetLabel(std::string(vector_unit_name(unit)));
    set_vector_unit(widest_vector_unit());
}

// The compute floor of the criterion: its n(n - 1)/2 x 100 terms (one exp, its square and the sum each) and
// nothing else: no coordinates, no search for the live candidates, every term evaluated, on the widest unit
// and every thread. The squared distances are made up so that no term underflows.
#if ZAVEL_HAS_VECTOR_UNITS
ZAVEL_TARGET_AVX512
#endif
void floor_terms(std::size_t first, std::size_t end, const double* inv4h2, std::size_t count, double* acc) {
    for (std::size_t p = first; p < end; ++p) {
        const double d2 = static_cast<double>(p & 1023) * 977.0;
#pragma omp simd
        for (std::size_t k = 0; k < count; ++k) {
            const double u = zavel::estimators::detail::exp_nonpositive(-(d2 * inv4h2[k]));
            acc[k] += u - 4.0 * (u * u);
        }
    }
}

void BM_LscvFloor(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::size_t pairs = n * (n - 1) / 2;
    std::vector<double> inv4h2(lscv_candidate_count);
    for (std::size_t k = 0; k < inv4h2.size(); ++k) {
        const double h = 30.0 + 4.0 * static_cast<double>(k);
        inv4h2[k] = 1.0 / (4.0 * h * h);
    }
    const int threads = state.range(1) == 0 ? omp_get_max_threads() : static_cast<int>(state.range(1));
    constexpr std::size_t chunk = 32 * 1024;
    for (auto _ : state) {
        double total = 0.0;
#pragma omp parallel num_threads(threads) reduction(+ : total)
        {
            std::vector<double> acc(inv4h2.size(), 0.0);
#pragma omp for schedule(dynamic, 1)
            for (std::size_t c = 0; c < (pairs + chunk - 1) / chunk; ++c)
                floor_terms(c * chunk, std::min(pairs, (c + 1) * chunk), inv4h2.data(), inv4h2.size(), acc.data());
            for (double a : acc) total += a;
        }
        benchmark::DoNotOptimize(total);
    }
}

BENCHMARK(BM_FixedKernelHref)->Args({17342, 1})->Args({17342, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FixedKernelLscv)->Args({5766, 1})->Args({5766, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LscvScores)->Args({5766, 1})->Args({5766, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LscvScoresOnUnit)
    ->Args({17342, 0, 0})
    ->Args({17342, 0, 1})
    ->Args({17342, 0, 2})
    ->Args({5766, 1, 0})
    ->Args({5766, 1, 1})
    ->Args({5766, 1, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_LscvFloor)->Args({17342, 0})->Args({5766, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
