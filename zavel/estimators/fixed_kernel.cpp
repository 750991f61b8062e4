// Fixed kernel home range: grid, bandwidths, density, volume percents, contour outlines and areas.
#include "zavel/estimators/fixed_kernel.h"

#include <omp.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <numeric>

#include "zavel/estimators/fixed_kernel_exp.h"

// The hot loops get a second, AVX2 version chosen at run time. The arithmetic is the same IEEE operations
// in the same order either way (no contraction into fused multiply-adds), so both give the same bits.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZAVEL_FIXED_KERNEL_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZAVEL_FIXED_KERNEL_CLONES
#endif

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

int thread_count(std::uint32_t threads) {
    return threads == 0 ? omp_get_max_threads() : static_cast<int>(std::min<std::uint32_t>(threads, 1024));
}

// The mean as R's var() forms it: an extended sum, then one correction pass, rounded to double.
double mean_of(const std::vector<double>& v) {
    const long double n = static_cast<long double>(v.size());
    long double sum = 0.0L;
    for (double value : v) sum += static_cast<long double>(value);
    long double mean = sum / n;
    if (std::isfinite(static_cast<double>(mean))) {
        sum = 0.0L;
        for (double value : v) sum += static_cast<long double>(value) - mean;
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
    return static_cast<double>(sum / static_cast<long double>(v.size() - 1));
}

// --- LSCV ---

// Adds the criterion terms of one pair at squared distance d2 to acc[k], for the candidates with
// inv4h2[k] = 1 / 4h^2. exp(-d^2 / 2h^2) is formed as the square of exp(-d^2 / 4h^2).
inline void add_lscv_terms(double d2, const double* inv4h2, double* acc, std::size_t count) {
#pragma omp simd
    for (std::size_t k = 0; k < count; ++k) {
        const double u = exp_nonpositive(-(d2 * inv4h2[k]));
        acc[k] += u - 4.0 * (u * u);
    }
}

// The first candidate whose exponent d2 / 4h^2 is within exp's range. inv4h2 falls with k (the candidates
// rise), so every candidate before it contributes exactly 0.
inline std::size_t first_live_candidate(double d2, const double* inv4h2, std::size_t count) {
    std::size_t low = 0;
    std::size_t high = count;
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (d2 * inv4h2[mid] <= exp_zero_exponent) high = mid;
        else low = mid + 1;
    }
    return low;
}

// Sums the terms of the pairs (i, j), first_row <= i < end_row, i < j < n, into acc[0..count). The pair
// (n - 2, n - 1) is left out when skip_last_pair. With via_distance the squared distance is formed as the
// square of the rounded distance, as a buffer of distances holds it.
ZAVEL_FIXED_KERNEL_CLONES
void lscv_block(const double* x, const double* y, std::size_t n, std::size_t first_row, std::size_t end_row,
                const double* inv4h2, std::size_t count, bool ascending, bool via_distance, bool skip_last_pair,
                double* acc) {
    for (std::size_t i = first_row; i < end_row; ++i) {
        const double xi = x[i];
        const double yi = y[i];
        const std::size_t end = (skip_last_pair && i == n - 2) ? n - 1 : n;
        for (std::size_t j = i + 1; j < end; ++j) {
            const double dx = x[j] - xi;
            const double dy = y[j] - yi;
            double d2 = dx * dx + dy * dy;
            if (via_distance) {
                const double d = std::sqrt(d2);
                d2 = d * d;
            }
            const std::size_t k0 = ascending ? first_live_candidate(d2, inv4h2, count) : 0;
            add_lscv_terms(d2, inv4h2 + k0, acc + k0, count - k0);
        }
    }
}

// --- Density ---

// Adds exp(-(dx^2 + dy^2) / 2h^2) to column[j] for the nodes first <= j < end of one column.
ZAVEL_FIXED_KERNEL_CLONES
void add_normal_column(double* column, const double* node_y, std::size_t first, std::size_t end, double fix_y,
                       double dx, double two_h2) {
#pragma omp simd
    for (std::size_t j = first; j < end; ++j) {
        const double dy = fix_y - node_y[j];
        const double d2 = dx * dx + dy * dy;
        column[j] += exp_nonpositive(-d2 / two_h2);
    }
}

// Adds 2 (1 - t) / denominator, t = (dx/h)^2 + (dy/h)^2, to column[j] wherever t < 1.
ZAVEL_FIXED_KERNEL_CLONES
void add_epanechnikov_column(double* column, const double* node_y, std::size_t count, double fix_y, double xgap,
                             double h, double denominator) {
    const double tx = (xgap / h) * (xgap / h);
#pragma omp simd
    for (std::size_t j = 0; j < count; ++j) {
        const double ygap = std::fabs(node_y[j] - fix_y);
        const double t = tx + (ygap / h) * (ygap / h);
        column[j] += t < 1.0 ? 2.0 * (1.0 - t) / denominator : 0.0;
    }
}

// --- Contours ---

struct PointXY {
    double x;
    double y;
};

// Twice the signed area of a ring, relative to (ox, oy) so that large coordinates keep their digits.
long double twice_signed_area(const FixedKernelRing& ring, double ox, double oy) {
    long double sum = 0.0L;
    const std::size_t count = ring.x.size();
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t l = (k + 1) % count;
        const long double xk = static_cast<long double>(ring.x[k]) - static_cast<long double>(ox);
        const long double yk = static_cast<long double>(ring.y[k]) - static_cast<long double>(oy);
        const long double xl = static_cast<long double>(ring.x[l]) - static_cast<long double>(ox);
        const long double yl = static_cast<long double>(ring.y[l]) - static_cast<long double>(oy);
        sum += xk * yl - xl * yk;
    }
    return sum;
}

// Even-odd test of a point against a ring.
bool point_in_ring(double px, double py, const FixedKernelRing& ring) {
    bool inside = false;
    const std::size_t count = ring.x.size();
    for (std::size_t k = 0, l = count - 1; k < count; l = k++) {
        const double xk = ring.x[k];
        const double yk = ring.y[k];
        const double xl = ring.x[l];
        const double yl = ring.y[l];
        if ((yk > py) != (yl > py) && px < (xl - xk) * (py - yk) / (yl - yk) + xk) inside = !inside;
    }
    return inside;
}

void reverse_ring(FixedKernelRing& ring) {
    std::reverse(ring.x.begin(), ring.x.end());
    std::reverse(ring.y.begin(), ring.y.end());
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
    const double range_x = max_x - min_x;
    const double range_y = max_y - min_y;
    const double lower_x = min_x - extent * range_x;
    const double upper_x = max_x + extent * range_x;
    const double lower_y = min_y - extent * range_y;
    const double upper_y = max_y + extent * range_y;
    const double span_x = upper_x - lower_x;
    const double span_y = upper_y - lower_y;
    const bool y_long = span_y > span_x;
    const double long_span = y_long ? span_y : span_x;
    if (!(long_span > 0.0)) return std::nullopt;

    const double spacing = long_span / static_cast<double>(grid_nodes - 1);
    const double long_lower = y_long ? lower_y : lower_x;
    const double short_span = y_long ? span_x : span_y;
    // The package steps the short axis by the difference of the long axis's first two nodes.
    const double step = rules == FixedKernelRules::adehabitathr ? (long_lower + spacing) - long_lower : spacing;
    const double short_intervals = std::floor(short_span / step + 1e-10);
    const auto short_nodes = static_cast<std::uint32_t>(short_intervals) + 1;

    FixedKernelGrid grid;
    grid.origin_x = lower_x;
    grid.origin_y = lower_y;
    grid.spacing_m = spacing;
    grid.nodes_x = y_long ? short_nodes : grid_nodes;
    grid.nodes_y = y_long ? grid_nodes : short_nodes;
    return grid;
}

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
    for (std::uint32_t k = 0; k + 1 < lscv_candidate_count; ++k) candidates[k] = from + static_cast<double>(k) * step;
    candidates.back() = to;
    return candidates;
}

std::vector<double> lscv_scores(const FixesMetres& fixes, std::span<const double> candidates_m, FixedKernelRules rules,
                                std::uint32_t threads) {
    const std::size_t n = fixes.size();
    assert(n >= 2 && fixes.x.size() == fixes.y.size());
    const std::size_t count = candidates_m.size();
    std::vector<double> inv4h2(count);
    for (std::size_t k = 0; k < count; ++k) {
        const double h = candidates_m[k];
        inv4h2[k] = 1.0 / (4.0 * (h * h));
    }
    const bool ascending = std::is_sorted(inv4h2.rbegin(), inv4h2.rend());
    const bool adehabitathr = rules == FixedKernelRules::adehabitathr;

    const std::size_t rows = n - 1;
    const std::size_t blocks = (rows + lscv_rows_per_block - 1) / lscv_rows_per_block;
    std::vector<double> block_sums(blocks * count, 0.0);
#pragma omp parallel for schedule(dynamic, 1) num_threads(thread_count(threads))
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t first = b * lscv_rows_per_block;
        const std::size_t end = std::min(rows, first + lscv_rows_per_block);
        lscv_block(fixes.x.data(), fixes.y.data(), n, first, end, inv4h2.data(), count, ascending, adehabitathr,
                   adehabitathr, &block_sums[b * count]);
    }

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
        for (std::size_t b = 0; b < blocks; ++b) sum += static_cast<long double>(block_sums[b * count + k]);
        const double s = static_cast<double>(sum);
        const double h2 = candidates_m[k] * candidates_m[k];
        scores[k] = 1.0 / (pi * h2 * nd) + (2.0 * s - 3.0 * nd) / (pi * 4.0 * h2 * (nd * nd));
    }
    return scores;
}

std::size_t first_minimum(std::span<const double> scores) {
    assert(!scores.empty());
    std::size_t best = 0;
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
#pragma omp parallel for schedule(dynamic, 1) num_threads(thread_count(threads))
        for (std::uint32_t i = 0; i < nodes_x; ++i) {
            const double node_x = grid.node_x(i);
            const double high_x = node_x + reach;
            const double low_x = node_x - reach;
            double* column = &density[grid.index(i, 0)];
            for (std::size_t f = 0; f < n; ++f) {
                if (!(fx[f] < high_x && fx[f] > low_x)) continue;
                // Both bounds rise with j, so the rows that hold the fix are one run.
                const auto first = static_cast<std::size_t>(
                    std::upper_bound(row_high.begin(), row_high.end(), fy[f]) - row_high.begin());
                const auto end = static_cast<std::size_t>(
                    std::lower_bound(row_low.begin(), row_low.end(), fy[f]) - row_low.begin());
                if (first < end) add_normal_column(column, node_y.data(), first, end, fy[f], fx[f] - node_x, two_h2);
            }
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
#pragma omp parallel for schedule(dynamic, 1) num_threads(thread_count(threads))
        for (std::uint32_t i = 0; i < nodes_x; ++i) {
            const double node_x = grid.node_x(i);
            double* column = &density[grid.index(i, 0)];
            for (std::size_t f = 0; f < n; ++f) {
                const double xgap = std::fabs(node_x - fx[f]);
                if (counts[f] && xgap < h) add_epanechnikov_column(column, node_y.data(), nodes_y, fy[f], xgap, h,
                                                                   denominator);
            }
        }
    }
    return density;
}

std::vector<double> volume_percents(std::span<const double> density, double spacing_m, FixedKernelRules rules) {
    const std::size_t count = density.size();
    std::vector<double> mass(count);
    long double total = 0.0L;
    for (std::size_t k = 0; k < count; ++k) {
        mass[k] = density[k] * spacing_m * spacing_m;
        total += static_cast<long double>(mass[k]);
    }
    if (!(total > 0.0L)) return {};
    std::vector<std::uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return mass[a] > mass[b]; });
    std::vector<double> volume(count);
    long double running = 0.0L;
    const bool rescale = rules == FixedKernelRules::standard;
    for (std::uint32_t k : order) {
        running += static_cast<long double>(mass[k]);
        volume[k] = (rescale ? static_cast<double>(running / total) : static_cast<double>(running)) * 100.0;
    }
    return volume;
}

double cells_area(const FixedKernelGrid& grid, std::span<const double> volume, double level_percent) {
    const auto inside =
        std::count_if(volume.begin(), volume.end(), [&](double v) { return v <= level_percent; });
    return static_cast<double>(inside) * (grid.spacing_m * grid.spacing_m);
}

bool grid_too_small(const FixedKernelGrid& grid, std::span<const double> volume, double level_percent) {
    assert(volume.size() == grid.node_count());
    double lowest = std::numeric_limits<double>::infinity();
    for (std::uint32_t i = 0; i < grid.nodes_x; ++i) {
        lowest = std::min(lowest, volume[grid.index(i, 0)]);
        lowest = std::min(lowest, volume[grid.index(i, grid.nodes_y - 1)]);
    }
    for (std::uint32_t j = 0; j < grid.nodes_y; ++j) {
        lowest = std::min(lowest, volume[grid.index(0, j)]);
        lowest = std::min(lowest, volume[grid.index(grid.nodes_x - 1, j)]);
    }
    return level_percent >= lowest;
}

FixedKernelOutline contour_outline(const FixedKernelGrid& grid, std::span<const double> volume, double level_percent) {
    assert(volume.size() == grid.node_count());
    assert(!grid_too_small(grid, volume, level_percent));
    FixedKernelOutline outline;
    const std::uint32_t nodes_x = grid.nodes_x;
    const std::uint32_t nodes_y = grid.nodes_y;
    if (nodes_x < 2 || nodes_y < 2) return outline;
    const double p = level_percent;

    const auto [low_it, high_it] = std::minmax_element(volume.begin(), volume.end());
    const double atom = 1e-3 * (*high_it - *low_it);
    auto z = [&](std::uint32_t i, std::uint32_t j) {
        const double v = volume[grid.index(i, j)];
        return v == p ? v + atom : v;
    };
    auto straddles = [&](double a, double b) { return (a < p && p < b) || (b < p && p < a); };

    // Cut points by grid side: side 2k runs from node k to its neighbour in x, side 2k + 1 to its neighbour
    // in y. Each is computed once, so the two cells that share a side share the point exactly.
    constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> side_point(2 * grid.node_count(), none);
    std::vector<PointXY> points;
    auto cut_x_side = [&](std::uint32_t i, std::uint32_t j) {  // from (i, j) to (i + 1, j)
        std::uint32_t& slot = side_point[2 * grid.index(i, j)];
        if (slot == none) {
            const double z0 = z(i, j);
            const double f = (p - z0) / (z(i + 1, j) - z0);
            const double xl = grid.node_x(i);
            slot = static_cast<std::uint32_t>(points.size());
            points.push_back({xl + f * (grid.node_x(i + 1) - xl), grid.node_y(j)});
        }
        return slot;
    };
    auto cut_y_side = [&](std::uint32_t i, std::uint32_t j) {  // from (i, j) to (i, j + 1)
        std::uint32_t& slot = side_point[2 * grid.index(i, j) + 1];
        if (slot == none) {
            const double z0 = z(i, j);
            const double f = (p - z0) / (z(i, j + 1) - z0);
            const double yl = grid.node_y(j);
            slot = static_cast<std::uint32_t>(points.size());
            points.push_back({grid.node_x(i), yl + f * (grid.node_y(j + 1) - yl)});
        }
        return slot;
    };

    struct Segment {
        std::uint32_t a;
        std::uint32_t b;
    };
    std::vector<Segment> segments;
    for (std::uint32_t i = 0; i + 1 < nodes_x; ++i) {
        for (std::uint32_t j = 0; j + 1 < nodes_y; ++j) {
            const double zll = z(i, j);
            const double zhl = z(i + 1, j);
            const double zlh = z(i, j + 1);
            const double zhh = z(i + 1, j + 1);
            std::uint32_t cut[4];
            int cuts = 0;
            // Bottom, left, right, top.
            if (straddles(zll, zhl)) cut[cuts++] = cut_x_side(i, j);
            if (straddles(zll, zlh)) cut[cuts++] = cut_y_side(i, j);
            if (straddles(zhl, zhh)) cut[cuts++] = cut_y_side(i + 1, j);
            if (straddles(zlh, zhh)) cut[cuts++] = cut_x_side(i, j + 1);
            if (cuts == 2) {
                segments.push_back({cut[0], cut[1]});
            } else if (cuts == 4) {
                // Sort the four by x (a selection sort, ties keeping the later slot), then join the two
                // left-most and the two right-most.
                for (int k = 3; k >= 1; --k) {
                    int m = k;
                    double largest = points[cut[k]].x;
                    for (int l = 0; l < k; ++l) {
                        if (points[cut[l]].x > largest) {
                            largest = points[cut[l]].x;
                            m = l;
                        }
                    }
                    std::swap(cut[k], cut[m]);
                }
                segments.push_back({cut[0], cut[1]});
                segments.push_back({cut[2], cut[3]});
            } else {
                assert(cuts == 0);
            }
        }
    }

    // Every cut side lies inside the grid and belongs to two cells, so every point ends two segments.
    std::vector<std::uint32_t> first_segment(points.size(), none);
    std::vector<std::uint32_t> second_segment(points.size(), none);
    for (std::uint32_t s = 0; s < segments.size(); ++s) {
        for (std::uint32_t end : {segments[s].a, segments[s].b}) {
            if (first_segment[end] == none) first_segment[end] = s;
            else second_segment[end] = s;
        }
    }
    std::vector<FixedKernelRing> rings;
    std::vector<char> used(segments.size(), 0);
    for (std::uint32_t s = 0; s < segments.size(); ++s) {
        if (used[s]) continue;
        FixedKernelRing ring;
        const std::uint32_t start = segments[s].a;
        std::uint32_t at = segments[s].b;
        std::uint32_t via = s;
        used[s] = 1;
        ring.x.push_back(points[start].x);
        ring.y.push_back(points[start].y);
        while (at != start) {
            ring.x.push_back(points[at].x);
            ring.y.push_back(points[at].y);
            const std::uint32_t next = first_segment[at] == via ? second_segment[at] : first_segment[at];
            assert(next != none && !used[next]);
            used[next] = 1;
            at = segments[next].a == at ? segments[next].b : segments[next].a;
            via = next;
        }
        rings.push_back(std::move(ring));
    }

    // Nesting: rings never cross, so one vertex tells whether a ring lies inside another. A ring inside an
    // odd number of others is a hole of the ring one level up.
    const std::size_t ring_count = rings.size();
    struct Box {
        double low_x, high_x, low_y, high_y;
    };
    std::vector<Box> boxes(ring_count);
    for (std::size_t r = 0; r < ring_count; ++r) {
        const auto [lx, hx] = std::minmax_element(rings[r].x.begin(), rings[r].x.end());
        const auto [ly, hy] = std::minmax_element(rings[r].y.begin(), rings[r].y.end());
        boxes[r] = {*lx, *hx, *ly, *hy};
    }
    std::vector<std::uint32_t> depth(ring_count, 0);
    std::vector<std::vector<std::uint32_t>> containers(ring_count);
    for (std::size_t r = 0; r < ring_count; ++r) {
        const double px = rings[r].x[0];
        const double py = rings[r].y[0];
        for (std::size_t o = 0; o < ring_count; ++o) {
            if (o == r) continue;
            const Box& b = boxes[o];
            if (px < b.low_x || px > b.high_x || py < b.low_y || py > b.high_y) continue;
            if (point_in_ring(px, py, rings[o])) {
                ++depth[r];
                containers[r].push_back(static_cast<std::uint32_t>(o));
            }
        }
    }

    long double area = 0.0L;
    std::vector<std::uint32_t> polygon_of(ring_count, none);
    for (std::size_t r = 0; r < ring_count; ++r) {
        if (depth[r] % 2 != 0) continue;
        const long double twice = twice_signed_area(rings[r], grid.origin_x, grid.origin_y);
        if (twice < 0.0L) reverse_ring(rings[r]);
        area += std::fabs(twice) / 2.0L;
        polygon_of[r] = static_cast<std::uint32_t>(outline.polygons.size());
        outline.polygons.push_back({std::move(rings[r]), {}});
        ++outline.outer_rings;
    }
    for (std::size_t r = 0; r < ring_count; ++r) {
        if (depth[r] % 2 == 0) continue;
        const long double twice = twice_signed_area(rings[r], grid.origin_x, grid.origin_y);
        if (twice > 0.0L) reverse_ring(rings[r]);
        area -= std::fabs(twice) / 2.0L;
        // The ring directly around a hole is the container one level up.
        std::uint32_t parent = none;
        for (std::uint32_t o : containers[r])
            if (depth[o] + 1 == depth[r]) parent = o;
        assert(parent != none && polygon_of[parent] != none);
        outline.polygons[polygon_of[parent]].holes.push_back(std::move(rings[r]));
    }
    outline.area_m2 = static_cast<double>(area);
    return outline;
}

FixedKernelOutline cells_outline(const FixedKernelGrid& grid, std::span<const double> volume, double level_percent) {
    assert(volume.size() == grid.node_count());
    FixedKernelOutline outline;
    constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();

    // The box of the cells inside the level: the corners are numbered within it, so a small range on a
    // fine grid costs little.
    std::uint32_t low_i = none;
    std::uint32_t high_i = 0;
    std::uint32_t low_j = none;
    std::uint32_t high_j = 0;
    std::int64_t cell_count = 0;
    for (std::uint32_t i = 0; i < grid.nodes_x; ++i) {
        for (std::uint32_t j = 0; j < grid.nodes_y; ++j) {
            if (!(volume[grid.index(i, j)] <= level_percent)) continue;
            low_i = std::min(low_i, i);
            high_i = std::max(high_i, i);
            low_j = std::min(low_j, j);
            high_j = std::max(high_j, j);
            ++cell_count;
        }
    }
    if (cell_count == 0) return outline;
    const std::int64_t cols = high_i - low_i + 1;
    const std::int64_t rows = high_j - low_j + 1;
    auto inside = [&](std::int64_t a, std::int64_t b) {
        return a >= 0 && b >= 0 && a < cols && b < rows &&
               volume[grid.index(low_i + static_cast<std::uint32_t>(a), low_j + static_cast<std::uint32_t>(b))] <=
                   level_percent;
    };
    // Corner (a, b) is the lower left corner of the box's cell (a, b), 0 <= a <= cols, 0 <= b <= rows.
    const auto corner_rows = static_cast<std::uint32_t>(rows + 1);
    const std::size_t corner_count = static_cast<std::size_t>(cols + 1) * corner_rows;
    auto corner = [&](std::int64_t a, std::int64_t b) {
        return static_cast<std::uint32_t>(a) * corner_rows + static_cast<std::uint32_t>(b);
    };

    // The cell sides between a cell inside and one outside, directed with the inside on their left; at most
    // two leave a corner (where two inside cells meet diagonally).
    enum Direction : std::uint8_t { east, north, west, south };
    struct Edge {
        std::uint32_t from;
        std::uint32_t to;
        std::uint8_t direction;
    };
    std::vector<Edge> edges;
    std::vector<std::uint32_t> first_out(corner_count, none);
    std::vector<std::uint32_t> second_out(corner_count, none);
    auto add = [&](std::uint32_t from, std::uint32_t to, std::uint8_t direction) {
        const auto e = static_cast<std::uint32_t>(edges.size());
        edges.push_back({from, to, direction});
        (first_out[from] == none ? first_out[from] : second_out[from]) = e;
    };
    for (std::int64_t a = 0; a < cols; ++a) {
        for (std::int64_t b = 0; b < rows; ++b) {
            if (!inside(a, b)) continue;
            if (!inside(a, b - 1)) add(corner(a, b), corner(a + 1, b), east);
            if (!inside(a + 1, b)) add(corner(a + 1, b), corner(a + 1, b + 1), north);
            if (!inside(a, b + 1)) add(corner(a + 1, b + 1), corner(a, b + 1), west);
            if (!inside(a - 1, b)) add(corner(a, b + 1), corner(a, b), south);
        }
    }
    // The edge after e: the only one leaving its end, or where two inside cells meet at a corner the one
    // turning left, which keeps those two cells' boundaries apart.
    auto next_edge = [&](std::uint32_t e) {
        const std::uint32_t at = edges[e].to;
        if (second_out[at] == none) return first_out[at];
        const auto left = static_cast<std::uint8_t>((edges[e].direction + 1) % 4);
        return edges[first_out[at]].direction == left ? first_out[at] : second_out[at];
    };

    std::vector<FixedKernelRing> rings;
    std::vector<std::int64_t> twice_areas;  // in cells, twice the signed area
    auto emit_ring = [&](const std::uint32_t* first, const std::uint32_t* end) {
        FixedKernelRing ring;
        std::int64_t twice = 0;
        const std::size_t count = static_cast<std::size_t>(end - first);
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint32_t c = first[k];
            const std::uint32_t d = first[(k + 1) % count];
            const std::int64_t ca = c / corner_rows;
            const std::int64_t cb = c % corner_rows;
            twice += ca * static_cast<std::int64_t>(d % corner_rows) - static_cast<std::int64_t>(d / corner_rows) * cb;
            ring.x.push_back(grid.origin_x + (static_cast<double>(low_i + ca) - 0.5) * grid.spacing_m);
            ring.y.push_back(grid.origin_y + (static_cast<double>(low_j + cb) - 0.5) * grid.spacing_m);
        }
        rings.push_back(std::move(ring));
        twice_areas.push_back(twice);
    };

    std::vector<char> used(edges.size(), 0);
    std::vector<std::uint32_t> cycle;
    std::vector<std::uint32_t> turns;
    std::vector<std::uint32_t> position(corner_count, none);  // of a corner in turns
    for (std::uint32_t start = 0; start < edges.size(); ++start) {
        if (used[start]) continue;
        cycle.clear();
        std::uint32_t e = start;
        for (; !used[e]; e = next_edge(e)) {
            used[e] = 1;
            cycle.push_back(e);
        }
        assert(e == start);
        // The corners where the boundary turns; where one comes back, the loop since its first visit is a
        // ring of its own.
        turns.clear();
        for (std::size_t k = 0; k < cycle.size(); ++k) {
            const Edge& edge = edges[cycle[k]];
            if (edge.direction == edges[cycle[(k + cycle.size() - 1) % cycle.size()]].direction) continue;
            const std::uint32_t c = edge.from;
            if (position[c] == none) {
                position[c] = static_cast<std::uint32_t>(turns.size());
                turns.push_back(c);
                continue;
            }
            const std::size_t back = position[c];
            emit_ring(turns.data() + back, turns.data() + turns.size());
            for (std::size_t l = back + 1; l < turns.size(); ++l) position[turns[l]] = none;
            turns.resize(back + 1);
        }
        emit_ring(turns.data(), turns.data() + turns.size());
        for (const std::uint32_t c : turns) position[c] = none;
    }

    // The inside on the left: outer rings run anticlockwise, holes clockwise. A hole belongs to the smallest
    // outer ring around the middle of its first side (a point of no other ring).
    std::int64_t twice_total = 0;
    std::vector<std::uint32_t> polygon_of(rings.size(), none);
    for (std::size_t r = 0; r < rings.size(); ++r) {
        twice_total += twice_areas[r];
        if (twice_areas[r] < 0) continue;
        polygon_of[r] = static_cast<std::uint32_t>(outline.polygons.size());
        outline.polygons.push_back({rings[r], {}});
        ++outline.outer_rings;
    }
    for (std::size_t r = 0; r < rings.size(); ++r) {
        if (twice_areas[r] > 0) continue;
        const double px = (rings[r].x[0] + rings[r].x[1]) / 2.0;
        const double py = (rings[r].y[0] + rings[r].y[1]) / 2.0;
        std::size_t parent = rings.size();
        for (std::size_t o = 0; o < rings.size(); ++o) {
            if (twice_areas[o] < 0 || !point_in_ring(px, py, rings[o])) continue;
            if (parent == rings.size() || twice_areas[o] < twice_areas[parent]) parent = o;
        }
        assert(parent < rings.size());
        outline.polygons[polygon_of[parent]].holes.push_back(std::move(rings[r]));
    }
    assert(twice_total == 2 * cell_count);
    outline.area_m2 = static_cast<double>(twice_total / 2) * (grid.spacing_m * grid.spacing_m);
    return outline;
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
    if (estimate.lscv_at_range_end) note = note_lscv_at_range_end;
    if (level.grid_too_small) {
        if (!note.empty()) note += "; ";
        note += note_grid_too_small;
    }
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
            estimate.lscv_scores = lscv_scores(fixes, estimate.lscv_candidates_m, options.rules, options.threads);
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
    for (double level : options.levels_percent) {
        FixedKernelLevel row;
        row.level_percent = level;
        row.cells_area_m2 = cells_area(estimate.grid, estimate.volume_percent, level);
        row.grid_too_small = grid_too_small(estimate.grid, estimate.volume_percent, level);
        if (!row.grid_too_small) row.outline = contour_outline(estimate.grid, estimate.volume_percent, level);
        estimate.levels.push_back(std::move(row));
    }
    return estimate;
}

}  // namespace zavel::estimators
