// The empirical semi-variogram: time order, merged repeats, the FFT sums for regular sampling, binned pairs
// otherwise.
#include "zavel/estimators/variogram.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numeric>

#include <omp.h>

#include "zavel/estimators/fft.h"

namespace zavel::estimators {
namespace {

// The track in time order with one fix per time.
struct Track {
    std::vector<double> t, x, y;
};

Track ordered_track(const FixesMetres& fixes, std::span<const double> times) {
    std::vector<std::size_t> order;
    for (std::size_t k = 0; k < fixes.size() && k < times.size(); ++k)
        if (std::isfinite(times[k])) order.push_back(k);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return times[a] < times[b]; });
    Track track;
    for (std::size_t start = 0; start < order.size();) {
        std::size_t end = start;
        double sx = 0.0, sy = 0.0;
        while (end < order.size() && times[order[end]] == times[order[start]]) {
            sx += fixes.x[order[end]];
            sy += fixes.y[order[end]];
            ++end;
        }
        const auto count = static_cast<double>(end - start);
        track.t.push_back(times[order[start]]);
        track.x.push_back(sx / count);
        track.y.push_back(sy / count);
        start = end;
    }
    return track;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 == 1 ? v[m] : (v[m - 1] + v[m]) / 2.0;
}

// The smallest power of two at least n (ctmm's composite).
std::size_t power_of_two(std::size_t n) {
    std::size_t p = 1;
    while (p < n) p *= 2;
    return p;
}

Variogram fft_variogram(const Track& track, double dt) {
    const std::size_t n = track.t.size();
    std::vector<std::size_t> index(n);
    for (std::size_t k = 0; k < n; ++k)
        index[k] = static_cast<std::size_t>(std::llround((track.t[k] - track.t[0]) / dt));
    const std::size_t length = index.back() + 1;
    std::vector<double> present(length, 0.0), x(length, 0.0), y(length, 0.0), squares(length, 0.0);
    for (std::size_t k = 0; k < n; ++k) {
        // About the first fix, so that large coordinates lose no digits in the squares.
        const double dx = track.x[k] - track.x[0], dy = track.y[k] - track.y[0];
        present[index[k]] = 1.0;
        x[index[k]] = dx;
        y[index[k]] = dy;
        squares[index[k]] = dx * dx + dy * dy;
    }
    const std::size_t size = power_of_two(2 * length);
    const std::vector<std::complex<double>> fp = real_fft(present, size);
    const std::vector<std::complex<double>> fx = real_fft(x, size);
    const std::vector<std::complex<double>> fy = real_fft(y, size);
    const std::vector<std::complex<double>> fs = real_fft(squares, size);
    // Pairs: the indicator's autocorrelation. Sums: over the grid points s, (I_s zz_{s+k} + zz_s I_{s+k}) / 2 -
    // z_s z_{s+k}, which is (z_{s+k} - z_s)^2 / 2 where both points hold a fix and 0 elsewhere, for both axes.
    std::vector<std::complex<double>> pair_spectrum(fp.size()), sum_spectrum(fp.size());
    for (std::size_t k = 0; k < fp.size(); ++k) {
        pair_spectrum[k] = std::norm(fp[k]);
        sum_spectrum[k] = (std::conj(fp[k]) * fs[k]).real() - std::norm(fx[k]) - std::norm(fy[k]);
    }
    const std::vector<double> pairs = inverse_real_fft(pair_spectrum, size);
    const std::vector<double> sums = inverse_real_fft(sum_spectrum, size);

    Variogram out;
    out.dt_s = dt;
    out.method = VariogramMethod::fft;
    out.fixes = n;
    const double span = track.t.back() - track.t.front();
    for (std::size_t k = 0; k < length; ++k) {
        const double count = std::round(pairs[k]);
        if (count <= 0.0) continue;
        const double lag = static_cast<double>(k) * dt;
        const double semivariance = k == 0 ? 0.0 : sums[k] / (2.0 * count);
        const double non_overlapping = k == 0 ? static_cast<double>(n) : span / lag;
        out.lags.push_back({lag, semivariance, count, 2.0 * std::min(count, non_overlapping)});
    }
    return out;
}

Variogram pair_variogram(const Track& track, double dt, std::uint32_t threads) {
    const std::size_t n = track.t.size();
    // Each fix's weight: the mean of its intervals before and after over dt, clamped to [0, 1]; 1 past the ends.
    std::vector<double> w(n);
    for (std::size_t k = 0; k < n; ++k) {
        const double before = k == 0 ? 1.0 : std::clamp((track.t[k] - track.t[k - 1]) / dt, 0.0, 1.0);
        const double after = k + 1 == n ? 1.0 : std::clamp((track.t[k + 1] - track.t[k]) / dt, 0.0, 1.0);
        w[k] = (before + after) / 2.0;
    }
    const std::size_t bins = static_cast<std::size_t>(std::ceil((track.t.back() - track.t.front()) / dt)) + 2;
    // The pairs in a fixed number of chunks of first fixes, each summed on its own and the chunks added in order:
    // the same bits for any thread count.
    constexpr std::size_t chunk_count = 64;
    std::vector<double> svf(chunk_count * bins, 0.0), dof(chunk_count * bins, 0.0), dof2(chunk_count * bins, 0.0);
    const int team = threads > 0 ? static_cast<int>(threads) : omp_get_max_threads();
#pragma omp parallel for schedule(dynamic, 1) num_threads(team)
    for (std::int64_t c = 0; c < static_cast<std::int64_t>(chunk_count); ++c) {
        double* s = svf.data() + static_cast<std::size_t>(c) * bins;
        double* d = dof.data() + static_cast<std::size_t>(c) * bins;
        double* d2 = dof2.data() + static_cast<std::size_t>(c) * bins;
        // Chunks of first fixes interleaved, so that each holds long and short rows alike.
        for (std::size_t i = static_cast<std::size_t>(c); i < n; i += chunk_count) {
            for (std::size_t j = i; j < n; ++j) {
                // Times in order: the lag is never negative, so truncation is the floor.
                const double position = (track.t[j] - track.t[i]) / dt;
                const auto bin = static_cast<std::size_t>(position);
                const double upper = position - static_cast<double>(bin);
                const double dx = track.x[j] - track.x[i], dy = track.y[j] - track.y[i];
                const double semi = (dx * dx + dy * dy) / 4.0;
                const double weight = w[i] * w[j];
                const double w1 = weight * (1.0 - upper), w2 = weight * upper;
                s[bin] += w1 * semi;
                d[bin] += w1;
                d2[bin] += w1 * w1;
                s[bin + 1] += w2 * semi;
                d[bin + 1] += w2;
                d2[bin + 1] += w2 * w2;
            }
        }
    }
    std::vector<double> total_s(bins, 0.0), total_d(bins, 0.0), total_d2(bins, 0.0);
    for (std::size_t c = 0; c < chunk_count; ++c)
        for (std::size_t b = 0; b < bins; ++b) {
            total_s[b] += svf[c * bins + b];
            total_d[b] += dof[c * bins + b];
            total_d2[b] += dof2[c * bins + b];
        }

    // Non-overlapping lags: the sum of the sorted intervals up to the largest not above the lag, over the lag.
    std::vector<double> intervals(n - 1);
    for (std::size_t k = 1; k < n; ++k) intervals[k - 1] = track.t[k] - track.t[k - 1];
    std::sort(intervals.begin(), intervals.end());
    std::vector<double> cumulative(intervals.size());
    std::partial_sum(intervals.begin(), intervals.end(), cumulative.begin());

    Variogram out;
    out.dt_s = dt;
    out.method = VariogramMethod::pairs;
    out.fixes = n;
    for (std::size_t b = 0; b < bins; ++b) {
        if (!(total_d[b] > 0.0)) continue;
        const double lag = static_cast<double>(b) * dt;
        double non_overlapping = static_cast<double>(n);
        if (b > 0) {
            const auto fit =
                static_cast<std::size_t>(std::upper_bound(intervals.begin(), intervals.end(), lag) - intervals.begin());
            non_overlapping = fit == 0 ? 0.0 : cumulative[fit - 1] / lag;
        }
        const double effective = std::min(total_d[b], total_d[b] * total_d[b] / total_d2[b]);
        // A lag shorter than every interval has no non-overlapping pairs: ctmm drops it.
        if (!(non_overlapping > 0.0)) continue;
        out.lags.push_back(
            {lag, b == 0 ? 0.0 : total_s[b] / total_d[b], total_d[b], 2.0 * std::min(effective, non_overlapping)});
    }
    return out;
}

}  // namespace

std::optional<Variogram> empirical_variogram(const FixesMetres& fixes, std::span<const double> times_s,
                                             std::uint32_t threads) {
    const Track track = ordered_track(fixes, times_s);
    const std::size_t n = track.t.size();
    if (n < variogram_min_times) return std::nullopt;
    std::vector<double> intervals(n - 1);
    for (std::size_t k = 1; k < n; ++k) intervals[k - 1] = track.t[k] - track.t[k - 1];
    const double dt = median(intervals);
    const bool regular = std::all_of(intervals.begin(), intervals.end(), [&](double d) {
        const double multiple = std::round(d / dt);
        return multiple >= 1.0 && std::abs(d - multiple * dt) <= 1e-6 * dt;
    });
    return regular ? fft_variogram(track, dt) : pair_variogram(track, dt, threads);
}

}  // namespace zavel::estimators
