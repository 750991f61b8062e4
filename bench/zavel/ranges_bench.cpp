// The kernel density estimate with its Gaussian reference and the empirical variogram, in process.
#include <benchmark/benchmark.h>

#include <omp.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "zavel/estimators/gaussian_range.h"
#include "zavel/estimators/kde.h"
#include "zavel/estimators/variogram.h"

namespace {

using zavel::estimators::FixesMetres;

// n hourly fixes of an animal ranging about a home centre (a mean-reverting walk at UTM sizes), the times jittered
// by up to jitter_s seconds as GPS fixes are.
struct Track {
    FixesMetres fixes;
    std::vector<double> t;
};
Track ranging_track(std::size_t n, double jitter_s) {
    std::mt19937_64 random(20240601);
    std::normal_distribution<double> step(0.0, 250.0);
    std::uniform_real_distribution<double> shift(-jitter_s, jitter_s);
    Track track;
    double x = 0.0, y = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        x += -0.02 * x + step(random);
        y += -0.02 * y + step(random);
        track.fixes.x.push_back(362000.0 + x);
        track.fixes.y.push_back(7801000.0 + y);
        track.t.push_back(1.1e9 + 3600.0 * static_cast<double>(k) + (jitter_s > 0.0 ? shift(random) : 0.0));
    }
    return track;
}

void set_threads(benchmark::State& state) { omp_set_num_threads(static_cast<int>(state.range(1))); }

void BM_Kde(benchmark::State& state) {
    set_threads(state);
    const Track track = ranging_track(static_cast<std::size_t>(state.range(0)), 0.0);
    for (auto _ : state) {
        const auto range = zavel::estimators::fit_gaussian_range(track.fixes);
        const auto kde = zavel::estimators::estimate_kde(track.fixes, {}, zavel::estimators::kde_model(*range),
                                                         zavel::estimators::iid_bandwidth(range->n), {});
        benchmark::DoNotOptimize(zavel::estimators::kde_area(*kde, 0.95, 0.95));
    }
}
BENCHMARK(BM_Kde)->Args({3527, 1})->Args({5766, 1})->Args({5766, 15})->Unit(benchmark::kMillisecond);

// Regular times: the FFT sums; jittered times: the pairs binned.
void BM_VariogramRegular(benchmark::State& state) {
    set_threads(state);
    const Track track = ranging_track(static_cast<std::size_t>(state.range(0)), 0.0);
    for (auto _ : state) benchmark::DoNotOptimize(zavel::estimators::empirical_variogram(track.fixes, track.t));
}
BENCHMARK(BM_VariogramRegular)->Args({17342, 1})->Unit(benchmark::kMillisecond);

void BM_VariogramIrregular(benchmark::State& state) {
    set_threads(state);
    const Track track = ranging_track(static_cast<std::size_t>(state.range(0)), 90.0);
    for (auto _ : state) benchmark::DoNotOptimize(zavel::estimators::empirical_variogram(track.fixes, track.t));
}
BENCHMARK(BM_VariogramIrregular)->Args({17342, 1})->Args({17342, 15})->Unit(benchmark::kMillisecond);

}  // namespace
