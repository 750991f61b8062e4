// Fixed kernel home range: grid, bandwidths, density, volume percents, contour outlines and areas.
#include "zavel/estimators/fixed_kernel.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>
#include <numeric>

#include "zavel/estimators/fixed_kernel_exp.h"
#include "zavel/estimators/notes.h"
#include "zavel/estimators/thread_count.h"
#include "zavel/estimators/vector_unit.h"
#include "zavel/geometry/polygons.h"

// The hot loops are built once per vector unit (vector_unit.h) and chosen at run time. The arithmetic is the
// same IEEE operations in the same order on every unit (no contraction into fused multiply-adds, which the
// whole program is built without), so every unit gives the same bits.

namespace zavel::estimators {
namespace {

using detail::exp_nonpositive;

// Rows of pairs whose LSCV terms are summed together; a fixed block size keeps the order of every sum
// independent of the thread count.
constexpr std::size_t lscv_rows_per_block = 32;
// Exponents at or beyond this give exp() == 0 exactly, so those terms are skipped without changing a bit.
constexpr double exp_zero_exponent = 746.0;

double rules_pi(FixedKernelRules rules) {
    return rules == FixedKernelRules::adehabitathr ? adehabitathr_pi : std::numbers::pi;
}

// The mean as R's var() forms it: an extended sum, then one correction pass, rounded to double.
double mean_of(const std::vector<double>& v) {
    // An empty vector would give 0 / 0 here. The path from fixed_kernel_href asserts at least two
    // fixes.
    const long double n = static_cast<long double>(v.size());
    long double sum = 0.0L;
    for (double value : v) sum += static_cast<long double>(value);
    long double mean = sum / n;
    // An infinite or NaN mean skips the correction pass, because subtracting it from the values
    // would only produce NaN.
    if (std::isfinite(static_cast<double>(mean))) {
        sum = 0.0L;
        for (double value : v) sum += static_cast<long double>(value) - mean;
        // In exact arithmetic the residuals sum to zero, so what is left is the rounding error of
        // the first pass, and its mean is added back.
        mean += sum / n;
    }
    return static_cast<double>(mean);
}

// Sample variance (divisor n - 1): double deviations, their squares summed in extended precision.
double sample_variance(const std::vector<double>& v) {
    const double mean = mean_of(v);
    long double sum = 0.0L;
    for (double value : v) {
        const double deviation = value - mean;
        sum += static_cast<long double>(deviation * deviation);
    }
    // The divisor is 0 for a single value, so callers must pass at least two.
    return static_cast<double>(sum / static_cast<long double>(v.size() - 1));
}

// --- LSCV ---

// Adds the criterion terms of one pair at squared distance d2 to acc[k], for the candidates with
// inv4h2[k] = 1 / 4h^2. exp(-d^2 / 2h^2) is formed as the square of exp(-d^2 / 4h^2).
[[gnu::always_inline]] inline void add_lscv_terms(double d2, const double* inv4h2, double* acc, std::size_t count) {
#pragma omp simd
    for (std::size_t k = 0; k < count; ++k) {
        const double u = exp_nonpositive(-(d2 * inv4h2[k]));
        acc[k] += u - 4.0 * (u * u);
    }
}

// The candidates go through the terms in groups of as many as the unit's vectors hold (2, 4 or 8), so that a
// pair's loop over its live candidates has no remainder. The groups end at the last candidate: the first
// group is made up in front with places that gather terms of no candidate, and the dead candidates, the
// narrowest, lead. How the candidates are grouped changes no bit (below).
// The pairs of a row go through in runs of this many: first their squared distances and their first live
// groups, side by side in vector lanes, then their terms.
constexpr std::size_t lscv_run = 64;

// One block of rows of the LSCV pairs.
struct LscvBlock {
    const double* x;
    const double* y;
    std::size_t n;
    std::size_t first_row;
    std::size_t end_row;
    const double* inv4h2;      // groups x group places, the candidates' 1 / 4h^2 at the end
    const double* group_last;  // each group's last place of inv4h2 (its widest candidate) when the candidates
                               // rise; else null
    std::size_t groups;
    bool via_distance;    // the squared distance as the square of the rounded distance, as a buffer holds it
    bool skip_last_pair;  // the pair (n - 2, n - 1) is left out
};

// Sums the terms of the pairs (i, j), first_row <= i < end_row, i < j < n, into acc[0..groups x group).
// A pair skips the groups before its first live one: those whose widest candidate's exponent d2 / 4h^2 is
// beyond exp's range, or not a number (group_last falls with g, so they lead). Every term they hold is
// exactly 0, and so is every term before the first live candidate of the group it starts with: adding those
// zeros, as it does, changes no bit.
template <std::size_t group>
[[gnu::always_inline]] inline void lscv_block_body(const LscvBlock& b, double* acc) {
    const std::size_t places = b.groups * group;
    alignas(64) double d2_run[lscv_run];
    alignas(64) std::int64_t dead_run[lscv_run];
    for (std::size_t i = b.first_row; i < b.end_row; ++i) {
        const double xi = b.x[i];
        const double yi = b.y[i];
        const std::size_t end = (b.skip_last_pair && i == b.n - 2) ? b.n - 1 : b.n;
        for (std::size_t from = i + 1; from < end; from += lscv_run) {
            const std::size_t m = std::min(lscv_run, end - from);
            const double* xs = b.x + from;
            const double* ys = b.y + from;
#pragma omp simd
            for (std::size_t t = 0; t < m; ++t) {
                const double dx = xs[t] - xi;
                const double dy = ys[t] - yi;
                d2_run[t] = dx * dx + dy * dy;
                dead_run[t] = 0;
            }
            if (b.via_distance)
                for (std::size_t t = 0; t < m; ++t) {
                    const double d = std::sqrt(d2_run[t]);
                    d2_run[t] = d * d;
                }
            if (b.group_last)
                for (std::size_t g = 0; g < b.groups; ++g) {
                    const double last = b.group_last[g];
#pragma omp simd
                    for (std::size_t t = 0; t < m; ++t) dead_run[t] += d2_run[t] * last <= exp_zero_exponent ? 0 : 1;
                }
            for (std::size_t t = 0; t < m; ++t) {
                const auto k0 = static_cast<std::size_t>(dead_run[t]) * group;
                add_lscv_terms(d2_run[t], b.inv4h2 + k0, acc + k0, places - k0);
            }
        }
    }
}

// One column of nodes of the density, and the fixes.
struct DensityColumn {
    double* column;        // the column's nodes, y ascending
    const double* node_y;  // their northings
    std::size_t nodes_y;
    const double* fx;
    const double* fy;
    std::size_t n;
    double node_x;
};

// Normal kernel: adds exp(-(dx^2 + dy^2) / 2h^2) of every fix strictly inside the square of half side reach
// around a node; row_high and row_low are the nodes' northings plus and minus reach.
[[gnu::always_inline]] inline void normal_column_body(const DensityColumn& c, const double* row_high,
                                                      const double* row_low, double reach, double two_h2) {
    const double high_x = c.node_x + reach;
    const double low_x = c.node_x - reach;
    for (std::size_t f = 0; f < c.n; ++f) {
        if (!(c.fx[f] < high_x && c.fx[f] > low_x)) continue;
        const double fix_y = c.fy[f];
        // Both bounds rise with j, so the rows that hold the fix are one run.
        const auto first = static_cast<std::size_t>(std::upper_bound(row_high, row_high + c.nodes_y, fix_y) - row_high);
        const auto end = static_cast<std::size_t>(std::lower_bound(row_low, row_low + c.nodes_y, fix_y) - row_low);
        const double dx = c.fx[f] - c.node_x;
#pragma omp simd
        for (std::size_t j = first; j < end; ++j) {
            const double dy = fix_y - c.node_y[j];
            const double d2 = dx * dx + dy * dy;
            c.column[j] += exp_nonpositive(-d2 / two_h2);
        }
    }
}

// Epanechnikov kernel: adds 2 (1 - t) / denominator, t = (dx/h)^2 + (dy/h)^2, wherever t < 1, for the fixes
// whose counts entry is set.
[[gnu::always_inline]] inline void epanechnikov_column_body(const DensityColumn& c, const char* counts, double h,
                                                            double denominator) {
    for (std::size_t f = 0; f < c.n; ++f) {
        const double xgap = std::fabs(c.node_x - c.fx[f]);
        if (!counts[f] || !(xgap < h)) continue;
        const double tx = (xgap / h) * (xgap / h);
        const double fix_y = c.fy[f];
#pragma omp simd
        for (std::size_t j = 0; j < c.nodes_y; ++j) {
            const double ygap = std::fabs(c.node_y[j] - fix_y);
            const double t = tx + (ygap / h) * (ygap / h);
            c.column[j] += t < 1.0 ? 2.0 * (1.0 - t) / denominator : 0.0;
        }
    }
}

// The loops of one vector unit.
struct HotLoops {
    void (*lscv_block)(const LscvBlock& b, double* acc);
    std::size_t lscv_group;  // candidates a group of the LSCV loop
    void (*normal_column)(const DensityColumn& c, const double* row_high, const double* row_low, double reach,
                          double two_h2);
    void (*epanechnikov_column)(const DensityColumn& c, const char* counts, double h, double denominator);
};

void lscv_block_baseline(const LscvBlock& b, double* acc) { lscv_block_body<2>(b, acc); }
void normal_column_baseline(const DensityColumn& c, const double* row_high, const double* row_low, double reach,
                            double two_h2) {
    normal_column_body(c, row_high, row_low, reach, two_h2);
}
void epanechnikov_column_baseline(const DensityColumn& c, const char* counts, double h, double denominator) {
    epanechnikov_column_body(c, counts, h, denominator);
}

#if ZAVEL_HAS_VECTOR_UNITS
ZAVEL_TARGET_AVX2 void lscv_block_avx2(const LscvBlock& b, double* acc) { lscv_block_body<4>(b, acc); }
ZAVEL_TARGET_AVX2 void normal_column_avx2(const DensityColumn& c, const double* row_high, const double* row_low,
                                          double reach, double two_h2) {
    normal_column_body(c, row_high, row_low, reach, two_h2);
}
ZAVEL_TARGET_AVX2 void epanechnikov_column_avx2(const DensityColumn& c, const char* counts, double h,
                                                double denominator) {
    epanechnikov_column_body(c, counts, h, denominator);
}
ZAVEL_TARGET_AVX512 void lscv_block_avx512(const LscvBlock& b, double* acc) { lscv_block_body<8>(b, acc); }
ZAVEL_TARGET_AVX512 void normal_column_avx512(const DensityColumn& c, const double* row_high, const double* row_low,
                                              double reach, double two_h2) {
    normal_column_body(c, row_high, row_low, reach, two_h2);
}
ZAVEL_TARGET_AVX512 void epanechnikov_column_avx512(const DensityColumn& c, const char* counts, double h,
                                                    double denominator) {
    epanechnikov_column_body(c, counts, h, denominator);
}
#endif

// The loops of the unit in force.
HotLoops hot_loops() {
#if ZAVEL_HAS_VECTOR_UNITS
    switch (vector_unit()) {
        case VectorUnit::avx512: return {lscv_block_avx512, 8, normal_column_avx512, epanechnikov_column_avx512};
        case VectorUnit::avx2: return {lscv_block_avx2, 4, normal_column_avx2, epanechnikov_column_avx2};
        case VectorUnit::baseline: break;
    }
#endif
    return {lscv_block_baseline, 2, normal_column_baseline, epanechnikov_column_baseline};
}

}  // namespace

FixedKernelOptionsError check_fixed_kernel_options(const FixedKernelOptions& options) {
    if (options.bandwidth == FixedBandwidth::lscv && options.kernel == FixedKernelShape::epanechnikov)
        return FixedKernelOptionsError::lscv_with_epanechnikov;
    if (options.grid_nodes < fixed_grid_min_nodes || options.grid_nodes > fixed_grid_max_nodes)
        return FixedKernelOptionsError::grid_nodes_out_of_range;
    if (!std::isfinite(options.extent) || options.extent < 0.0) return FixedKernelOptionsError::extent_not_valid;
    if (!std::isfinite(options.lscv_low) || !std::isfinite(options.lscv_high) || !(options.lscv_low > 0.0) ||
        !(options.lscv_low < options.lscv_high))
        return FixedKernelOptionsError::lscv_range_not_valid;
    if (options.bandwidth == FixedBandwidth::given &&
        (!std::isfinite(options.given_bandwidth_m) || !(options.given_bandwidth_m > 0.0)))
        return FixedKernelOptionsError::bandwidth_not_valid;
    if (options.levels_percent.empty()) return FixedKernelOptionsError::level_not_valid;
    for (double level : options.levels_percent)
        if (!std::isfinite(level) || !(level > 0.0) || level > 100.0) return FixedKernelOptionsError::level_not_valid;
    if (options.lscv_binned && options.rules == FixedKernelRules::adehabitathr)
        return FixedKernelOptionsError::binned_with_adehabitathr;
    return FixedKernelOptionsError::none;
}

std::optional<FixedKernelGrid> fixed_kernel_grid(std::span<const FixesMetres> data_sets, std::uint32_t grid_nodes,
                                                 double extent, FixedKernelRules rules) {
    assert(grid_nodes >= fixed_grid_min_nodes);
    double min_x = std::numeric_limits<double>::infinity();
    double max_x = -min_x;
    double min_y = min_x;
    double max_y = -min_x;
    bool any = false;
    for (const FixesMetres& set : data_sets) {
        assert(set.x.size() == set.y.size());
        for (std::size_t k = 0; k < set.size(); ++k) {
            min_x = std::min(min_x, set.x[k]);
            max_x = std::max(max_x, set.x[k]);
            min_y = std::min(min_y, set.y[k]);
            max_y = std::max(max_y, set.y[k]);
            any = true;
        }
    }
    if (!any) return std::nullopt;
    return ud_grid({min_x, max_x, min_y, max_y}, grid_nodes, extent,
                   rules == FixedKernelRules::adehabitathr ? UdGridStep::package : UdGridStep::exact);
}

// Root of the mean of the two variances, times n^(-1/6). With both variances 10000 and 64 fixes,
// sigma is 100, the factor is 0.5 and the result is 50 m, or 88.5 m for Epanechnikov. Fixes
// without spread give 0, which estimate_fixed_kernel turns into a refusal.
double fixed_kernel_href(const FixesMetres& fixes, FixedKernelShape kernel) {
    assert(fixes.size() >= 2 && fixes.x.size() == fixes.y.size());
    const double sigma = std::sqrt(0.5 * (sample_variance(fixes.x) + sample_variance(fixes.y)));
    const double href = sigma * std::pow(static_cast<double>(fixes.size()), -1.0 / 6.0);
    return kernel == FixedKernelShape::epanechnikov ? href * 1.77 : href;
}

std::vector<double> lscv_candidates(double href_m, double low, double high) {
    const double from = low * href_m;
    const double to = high * href_m;
    const double step = (to - from) / static_cast<double>(lscv_candidate_count - 1);
    std::vector<double> candidates(lscv_candidate_count);
    // Evenly spaced from low * href to high * href; href 100 with 0.1 and 1.5 runs from 10 to 150
    // m. The loop stops one short so that the last candidate is the upper end itself, not a sum
    // with rounding in it.
    for (std::uint32_t k = 0; k + 1 < lscv_candidate_count; ++k) candidates[k] = from + static_cast<double>(k) * step;
    candidates.back() = to;
    return candidates;
}

std::uint64_t lscv_pair_count(std::size_t fixes) {
    const auto n = static_cast<std::uint64_t>(fixes);
    return n < 2 ? 0 : n * (n - 1) / 2;
}

std::vector<double> lscv_scores(const FixesMetres& fixes, std::span<const double> candidates_m, FixedKernelRules rules,
                                std::uint32_t threads,
                                const std::function<void(std::uint64_t pairs_done, std::uint64_t pairs_total)>& progress) {
    const std::size_t n = fixes.size();
    assert(n >= 2 && fixes.x.size() == fixes.y.size());
    const std::size_t count = candidates_m.size();
    const HotLoops loops = hot_loops();
    const std::size_t group = loops.lscv_group;
    const std::size_t groups = (count + group - 1) / group;
    const std::size_t places = groups * group;
    const std::size_t lead = places - count;  // the made-up places in front of the candidates
    // Each block's sums, and the candidates' factors, lie in 128-byte lines of their own (a pair of cache
    // lines, as the processor fetches them): a block's accumulators are written for every pair, and a line
    // shared with the block another thread runs at the same time would pass to and fro between their caches
    // (it cost a third of the time).
    constexpr std::size_t span = 128 / sizeof(double);
    const std::size_t stride = (places + span - 1) / span * span;
    const auto aligned = [](std::vector<double>& storage) {
        const std::size_t offset = reinterpret_cast<std::uintptr_t>(storage.data()) / sizeof(double) % span;
        return storage.data() + (span - offset) % span;
    };
    std::vector<double> factor_storage(stride + span, 0.0);
    double* const factors = aligned(factor_storage);  // the places of the groups
    const double* const inv4h2 = factors + lead;       // the candidates'
    for (std::size_t k = 0; k < count; ++k) {
        const double h = candidates_m[k];
        factors[lead + k] = 1.0 / (4.0 * (h * h));
    }
    // The made-up places repeat the first candidate's factor; their sums are never read.
    for (std::size_t k = 0; k < lead; ++k) factors[k] = inv4h2[0];
    // The candidates rise (their factors fall), so the dead ones lead and can be skipped.
    const bool ascending = std::is_sorted(std::reverse_iterator(inv4h2 + count), std::reverse_iterator(inv4h2));
    std::vector<double> group_last(groups);
    for (std::size_t g = 0; g < groups; ++g) group_last[g] = factors[(g + 1) * group - 1];
    const bool adehabitathr = rules == FixedKernelRules::adehabitathr;

    const std::size_t rows = n - 1;
    const std::size_t blocks = (rows + lscv_rows_per_block - 1) / lscv_rows_per_block;
    std::vector<double> block_storage(blocks * stride + span, 0.0);
    double* const block_sums = aligned(block_storage);
    // Pairs summed so far, for the progress: row i has n - 1 - i pairs.
    const std::uint64_t total_pairs = lscv_pair_count(n);
    std::atomic<std::uint64_t> pairs_done{0};
#pragma omp parallel for schedule(dynamic, 1) num_threads(thread_count(threads))
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t first = b * lscv_rows_per_block;
        const std::size_t end = std::min(rows, first + lscv_rows_per_block);
        const LscvBlock block{fixes.x.data(), fixes.y.data(), n,      first,        end,
                              factors,        ascending ? group_last.data() : nullptr,
                              groups,         adehabitathr,   adehabitathr};
        loops.lscv_block(block, block_sums + b * stride);
        if (progress) {
            // Rows first..end - 1 hold (end - first) (n - 1) - (first + ... + end - 1) pairs.
            const std::uint64_t rows_here = end - first;
            const std::uint64_t pairs = rows_here * (n - 1) - (std::uint64_t{first} + end - 1) * rows_here / 2;
            const std::uint64_t now = pairs_done.fetch_add(pairs, std::memory_order_relaxed) + pairs;
            if (omp_get_thread_num() == 0) progress(now, total_pairs);
        }
    }
    if (progress) progress(total_pairs, total_pairs);

    const double pi = rules_pi(rules);
    const double nd = static_cast<double>(n);
    std::vector<double> scores(count);
    for (std::size_t k = 0; k < count; ++k) {
        long double sum = 0.0L;
        if (adehabitathr) {
            // The slot read before the first distance holds the buffer's length, n(n - 1), squared like
            // every distance in the sum.
            const double extra = nd * (nd - 1.0);
            double term = 0.0;
            add_lscv_terms(extra * extra, &inv4h2[k], &term, 1);
            sum += static_cast<long double>(term);
        }
        for (std::size_t b = 0; b < blocks; ++b) sum += static_cast<long double>(block_sums[b * stride + lead + k]);
        const double s = static_cast<double>(sum);
        const double h2 = candidates_m[k] * candidates_m[k];
        scores[k] = 1.0 / (pi * h2 * nd) + (2.0 * s - 3.0 * nd) / (pi * 4.0 * h2 * (nd * nd));
    }
    return scores;
}

std::vector<double> lscv_scores_binned(const FixesMetres& fixes, std::span<const double> candidates_m, double href_m,
                                       std::uint32_t threads) {
    const std::size_t n = fixes.size();
    assert(n >= 2 && fixes.x.size() == fixes.y.size() && href_m > 0.0);
    constexpr std::size_t m = lscv_bin_nodes;
    // The grid points as ks binning places them: m points from min - 3.7 h to max + 3.7 h on each axis.
    const auto [min_x, max_x] = std::minmax_element(fixes.x.begin(), fixes.x.end());
    const auto [min_y, max_y] = std::minmax_element(fixes.y.begin(), fixes.y.end());
    const double support = 3.7 * href_m;
    const double low_x = *min_x - support;
    const double low_y = *min_y - support;
    const double step_x = (*max_x + support - low_x) / static_cast<double>(m - 1);
    const double step_y = (*max_y + support - low_y) / static_cast<double>(m - 1);

    // Linear binning (ks massdist2d): each fix's weight goes to the four points of its cell, in proportion to
    // the area of the opposite part of the cell.
    std::vector<double> counts(m * m, 0.0);  // point (i, j) at i * m + j
    for (std::size_t f = 0; f < n; ++f) {
        const double gx = (fixes.x[f] - low_x) / step_x;
        const double gy = (fixes.y[f] - low_y) / step_y;
        const auto i = std::min(static_cast<std::size_t>(gx), m - 2);
        const auto j = std::min(static_cast<std::size_t>(gy), m - 2);
        const double fx = gx - static_cast<double>(i);
        const double fy = gy - static_cast<double>(j);
        counts[i * m + j] += (1.0 - fx) * (1.0 - fy);
        counts[(i + 1) * m + j] += fx * (1.0 - fy);
        counts[i * m + j + 1] += (1.0 - fx) * fy;
        counts[(i + 1) * m + j + 1] += fx * fy;
    }

    // The pairs of points counted by offset (p, q), p >= 0, q from -(m - 1) to m - 1: C(p, q) =
    // sum over (i, j) of c(i, j) c(i + p, j + q). Each offset's sum runs in one order (i, then j), whatever
    // the threads. Offsets with p < 0 mirror those with p > 0; for p = 0 the q < 0 half mirrors q > 0.
    const std::size_t width = 2 * m - 1;  // q + m - 1
    std::vector<double> pair_counts(m * width, 0.0);
#pragma omp parallel for schedule(dynamic, 1) num_threads(thread_count(threads))
    for (std::size_t p = 0; p < m; ++p) {
        double* row = &pair_counts[p * width];
        for (std::size_t i = 0; i + p < m; ++i) {
            const double* a = &counts[i * m];
            const double* b = &counts[(i + p) * m];
            for (std::size_t j = 0; j < m; ++j) {
                const double cj = a[j];
                if (cj == 0.0) continue;
                // q = l - j for every point l of column i + p.
                double* out = row + (m - 1) - j;
#pragma omp simd
                for (std::size_t l = 0; l < m; ++l) out[l] += cj * b[l];
            }
        }
    }

    const double pi = std::numbers::pi;
    const double nd = static_cast<double>(n);
    std::vector<double> scores(candidates_m.size());
#pragma omp parallel for schedule(dynamic, 1) num_threads(thread_count(threads))
    for (std::size_t k = 0; k < candidates_m.size(); ++k) {
        const double h = candidates_m[k];
        const double inv4h2 = 1.0 / (4.0 * (h * h));
        // Sum over all ordered pairs of points: every offset with p > 0 twice (its mirror), p = 0 with q > 0
        // twice, (0, 0) once.
        long double all = 0.0L;
        for (std::size_t p = 0; p < m; ++p) {
            const double dx = static_cast<double>(p) * step_x;
            const double* row = &pair_counts[p * width];
            double sum = 0.0;
            for (std::size_t c = (p == 0 ? m - 1 : 0); c < width; ++c) {
                if (row[c] == 0.0) continue;
                const double dy = (static_cast<double>(c) - static_cast<double>(m - 1)) * step_y;
                const double u = exp_nonpositive(-((dx * dx + dy * dy) * inv4h2));
                const double term = row[c] * (u - 4.0 * (u * u));
                sum += (p == 0 && c == m - 1) ? term : 2.0 * term;
            }
            all += static_cast<long double>(sum);
        }
        // The pairs of distinct fixes: take away each fix with itself (f(0) = 1 - 4), halve for unordered pairs.
        const double s = static_cast<double>((all + 3.0L * static_cast<long double>(nd)) / 2.0L);
        const double h2 = h * h;
        scores[k] = 1.0 / (pi * h2 * nd) + (2.0 * s - 3.0 * nd) / (pi * 4.0 * h2 * (nd * nd));
    }
    return scores;
}

std::size_t first_minimum(std::span<const double> scores) {
    assert(!scores.empty());
    std::size_t best = 0;
    // The strict comparison keeps the earliest of equal scores, which is the smallest bandwidth
    // when the candidates rise.
    for (std::size_t k = 1; k < scores.size(); ++k)
        if (scores[k] < scores[best]) best = k;
    return best;
}

std::vector<double> fixed_kernel_density(const FixesMetres& fixes, const FixedKernelGrid& grid, double h_m,
                                         FixedKernelShape kernel, FixedKernelRules rules, std::uint32_t threads) {
    const std::size_t n = fixes.size();
    assert(n >= 1 && fixes.x.size() == fixes.y.size() && h_m > 0.0);
    const std::uint32_t nodes_x = grid.nodes_x;
    const std::uint32_t nodes_y = grid.nodes_y;
    std::vector<double> density(grid.node_count(), 0.0);
    std::vector<double> node_y(nodes_y);
    for (std::uint32_t j = 0; j < nodes_y; ++j) node_y[j] = grid.node_y(j);
    const double* fx = fixes.x.data();
    const double* fy = fixes.y.data();
    const double pi = rules_pi(rules);
    const double nd = static_cast<double>(n);
    const double h = h_m;

    if (kernel == FixedKernelShape::normal) {
        // A fix counts for a node when it lies strictly inside the square from node - 4h to node + 4h.
        const double reach = 4.0 * h;
        std::vector<double> row_high(nodes_y);
        std::vector<double> row_low(nodes_y);
        for (std::uint32_t j = 0; j < nodes_y; ++j) {
            row_high[j] = node_y[j] + reach;
            row_low[j] = node_y[j] - reach;
        }
        const double two_h2 = 2.0 * h * h;
        const double scale = 1.0 / (nd * h * h * 2.0 * pi);
        const HotLoops loops = hot_loops();
#pragma omp parallel for schedule(dynamic, 1) num_threads(thread_count(threads))
        for (std::uint32_t i = 0; i < nodes_x; ++i) {
            double* column = &density[grid.index(i, 0)];
            const DensityColumn c{column, node_y.data(), nodes_y, fx, fy, n, grid.node_x(i)};
            loops.normal_column(c, row_high.data(), row_low.data(), reach, two_h2);
            for (std::uint32_t j = 0; j < nodes_y; ++j) column[j] *= scale;
        }
    } else {
        // The package's loop over a fix's nodes ends at the last node beyond its radius; when the radius
        // reaches the last column or row there is none, and the fix adds nothing.
        std::vector<char> counts(n, 1);
        if (rules == FixedKernelRules::adehabitathr) {
            const double last_x = grid.node_x(nodes_x - 1);
            const double last_y = grid.node_y(nodes_y - 1);
            for (std::size_t f = 0; f < n; ++f)
                if (!(std::fabs(last_x - fx[f]) > h) || !(std::fabs(last_y - fy[f]) > h)) counts[f] = 0;
        }
        const double denominator = pi * nd * h * h;
        const HotLoops loops = hot_loops();
#pragma omp parallel for schedule(dynamic, 1) num_threads(thread_count(threads))
        for (std::uint32_t i = 0; i < nodes_x; ++i) {
            const DensityColumn c{&density[grid.index(i, 0)], node_y.data(), nodes_y, fx, fy, n, grid.node_x(i)};
            loops.epanechnikov_column(c, counts.data(), h, denominator);
        }
    }
    return density;
}

std::vector<double> volume_percents(std::span<const double> density, double spacing_m, FixedKernelRules rules) {
    return volume_percents(density, spacing_m,
                           rules == FixedKernelRules::standard ? VolumeMass::rescaled : VolumeMass::as_is);
}

std::string_view refusal_text(FixedKernelRefusal refusal) {
    switch (refusal) {
        case FixedKernelRefusal::none: return "";
        case FixedKernelRefusal::too_few_fixes: return "fewer than 5 fixes";
        case FixedKernelRefusal::no_spread: return "all fixes at one place";
        case FixedKernelRefusal::no_density: return "no grid node within the kernel of a fix";
        case FixedKernelRefusal::density_underflow:
            return "the density underflowed to 0 at every node: the bandwidth is far above the grid's extent";
    }
    return "";
}

std::string fixed_kernel_note(const FixedKernelEstimate& estimate, const FixedKernelLevel& level) {
    std::string note;
    const auto add = [&](std::string_view text) { note = join_notes(std::move(note), text); };
    if (estimate.lscv_binned) add(note_lscv_binned);
    if (estimate.lscv_at_range_end) add(note_lscv_at_range_end);
    if (level.grid_too_small) add(note_grid_too_small);
    return note;
}

FixedKernelEstimate estimate_fixed_kernel(const FixesMetres& fixes, const FixedKernelOptions& options,
                                          const std::optional<FixedKernelGrid>& given_grid) {
    assert(check_fixed_kernel_options(options) == FixedKernelOptionsError::none);
    assert(fixes.x.size() == fixes.y.size());
    FixedKernelEstimate estimate;
    if (fixes.size() < fixed_kernel_min_fixes) {
        estimate.refusal = FixedKernelRefusal::too_few_fixes;
        return estimate;
    }
    estimate.href_m = fixed_kernel_href(fixes, options.kernel);
    if (!(estimate.href_m > 0.0)) {
        estimate.refusal = FixedKernelRefusal::no_spread;
        return estimate;
    }
    if (given_grid) {
        estimate.grid = *given_grid;
    } else {
        const auto own = fixed_kernel_grid(std::span(&fixes, 1), options.grid_nodes, options.extent, options.rules);
        assert(own);
        estimate.grid = *own;
    }

    switch (options.bandwidth) {
        case FixedBandwidth::href: estimate.bandwidth_m = estimate.href_m; break;
        case FixedBandwidth::given: estimate.bandwidth_m = options.given_bandwidth_m; break;
        case FixedBandwidth::lscv: {
            estimate.lscv_candidates_m = lscv_candidates(estimate.href_m, options.lscv_low, options.lscv_high);
            estimate.lscv_binned = options.lscv_binned;
            estimate.lscv_scores =
                options.lscv_binned
                    ? lscv_scores_binned(fixes, estimate.lscv_candidates_m, estimate.href_m, options.threads)
                    : lscv_scores(fixes, estimate.lscv_candidates_m, options.rules, options.threads,
                                  options.lscv_progress);
            const std::size_t best = first_minimum(estimate.lscv_scores);
            estimate.bandwidth_m = estimate.lscv_candidates_m[best];
            // As the package tests it: the smallest value equals the first or the last candidate's.
            estimate.lscv_at_range_end =
                best == 0 || estimate.lscv_scores.back() == estimate.lscv_scores[best];
            break;
        }
    }

    estimate.density = fixed_kernel_density(fixes, estimate.grid, estimate.bandwidth_m, options.kernel, options.rules,
                                            options.threads);
    estimate.volume_percent = volume_percents(estimate.density, estimate.grid.spacing_m, options.rules);
    if (estimate.volume_percent.empty()) {
        // With h at least the spacing some node lies within every fix's kernel (the grid covers the fixes), so a
        // density of 0 everywhere is an underflow, not a kernel that misses the nodes.
        estimate.refusal = estimate.bandwidth_m >= estimate.grid.spacing_m ? FixedKernelRefusal::density_underflow
                                                                           : FixedKernelRefusal::no_density;
        return estimate;
    }
    estimate.levels = ud_levels(estimate.grid, estimate.volume_percent, options.levels_percent);
    return estimate;
}

}  // namespace zavel::estimators
