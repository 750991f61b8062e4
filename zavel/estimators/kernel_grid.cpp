// Adaptive kernel density grid: sort, summary, bandwidths, pilot densities, accumulation on the nodes.
#include "zavel/estimators/kernel_grid.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <vector>

#include <omp.h>

#include "zavel/data/real_arrays.h"
#include "zavel/data/reals.h"
#include "zavel/estimators/float_sort.h"
#include "zavel/estimators/parallel_sort.h"
#include "zavel/estimators/vector_unit.h"

namespace zavel::estimators {
namespace {

// The threads of one estimate (defined with the estimator thread setting below).
int team_size();

// Below this many fixes a team costs more than it saves.
constexpr std::uint32_t parallel_fixes = 256;

using data::to_single;

// Working storage of one computation, grown to the largest set seen; nothing outside this file reads it.
// One per thread, so that data sets can be estimated side by side.
thread_local std::vector<std::uint32_t> sort_index;
thread_local std::vector<float> gather_scratch;
thread_local std::vector<float> gather_scratch_y;
thread_local std::vector<float> pilot_density;
thread_local std::vector<float> bandwidth_factor;

// The kernel of one fix on the grid: where it lies, its window of nodes and its shape.
struct FixWindow {
    float fx = 0.0f;
    float fy = 0.0f;
    float hi2 = 0.0f;
    float peak = 0.0f;
    float slope = 0.0f;
    int i0 = 0;
    int i1 = -1;
    int j0 = 0;
    int j1 = -1;
};
thread_local std::vector<FixWindow> fix_windows;

// Grows the per-fix working storage to n entries.
void reserve_work(std::uint32_t n) {
    if (sort_index.size() >= n) return;
    sort_index.resize(n);
    gather_scratch.resize(n);
    pilot_density.resize(n);
    bandwidth_factor.resize(n);
}

// Puts a[1..n] into the order of sort_index, through the scratch array.
void gather(std::uint32_t n, std::span<float> a) {
    for (std::size_t k = 0; k < n; ++k) gather_scratch[k] = a[sort_index[k] - 1u];
    data::copy_array(gather_scratch, a, n);
}

// Truncates toward zero and clamps to [low, high] (small bounds about 0). Values beyond the bounds by a whole
// unit are clamped before any conversion; the others are rounded to double, whose truncation (an SSE
// conversion) lies within one of the value's, and the exact comparisons with the value settle it. No x87
// conversion to an integer: each switches the rounding mode twice, which stalls the processor.
int truncated_index(long double value, int low, int high) {
    // A NaN converts to the integer indefinite, as the plain conversion gives.
    if (std::isnan(value)) return std::numeric_limits<int>::min();
    if (value >= static_cast<long double>(high) + 1.0L) return high;
    if (value <= static_cast<long double>(low) - 1.0L) return low;
    int t = static_cast<int>(static_cast<double>(value));
    if (value >= 0.0L) {
        if (static_cast<long double>(t) > value) --t;
        else if (static_cast<long double>(t) + 1.0L <= value) ++t;
    } else {
        if (static_cast<long double>(t) < value) ++t;
        else if (static_cast<long double>(t) - 1.0L >= value) --t;
    }
    return std::clamp(t, low, high);
}

}  // namespace

void sort_points_by_x(std::uint32_t n, std::span<float> x, std::span<float> y) {
    assert(n <= x.size() && n <= y.size());
    reserve_work(n);
    if (n <= data::max_points) {
        data::shell_sort_index(n, x, sort_index, true);
        gather(n, x);
        gather(n, y);
        return;
    }
    // Beyond the default limit the Shell sort's time grows too fast; ties keep file order instead
    // (std::stable_sort's order, which the radix sort gives unless a coordinate is a NaN). The sorted
    // coordinates are gathered into scratch arrays and copied back in the sort's own region.
    const int threads = team_size();
    if (gather_scratch_y.size() < n) gather_scratch_y.resize(n);
    float* const sorted_x = gather_scratch.data();
    float* const sorted_y = gather_scratch_y.data();
    const bool sorted = sort_by_float_key(
        n, threads, [&](std::size_t k) { return x[k]; },
        [&](std::size_t k, std::uint32_t position) {
            sorted_x[k] = x[position];
            sorted_y[k] = y[position];
        },
        [&](std::size_t k) {
            x[k] = sorted_x[k];
            y[k] = sorted_y[k];
        });
    if (sorted) return;
    for (std::uint32_t k = 0; k < n; ++k) sort_index[k] = k + 1;
    parallel_stable_sort(
        sort_index.begin(), sort_index.begin() + n,
        [&](std::uint32_t a, std::uint32_t b) { return x[a - 1] < x[b - 1]; }, threads);
    gather(n, x);
    gather(n, y);
}

void sort_four_by_x(std::uint32_t n, std::span<float> key, std::span<float> a, std::span<float> b,
                    std::span<float> c) {
    assert(n <= key.size() && n <= a.size() && n <= b.size() && n <= c.size());
    reserve_work(n);
    data::shell_sort_index(n, key, sort_index, true);
    gather(n, key);
    gather(n, a);
    gather(n, b);
    gather(n, c);
}

float reference_bandwidth(std::uint32_t n, std::span<const float> x, std::span<const float> y) {
    assert(n >= 2);
    // The summary is held in singles: the spreads are taken about the single-precision means.
    const float mean_x = to_single(data::array_mean(n, x));
    const float mean_y = to_single(data::array_mean(n, y));
    const float sx = to_single(data::array_std_dev(n, mean_x, x));
    const float sy = to_single(data::array_std_dev(n, mean_y, y));
    const long double sx2 = static_cast<long double>(sx) * sx;
    const long double sy2 = static_cast<long double>(sy) * sy;
    const long double n_root6 = std::exp(std::log(static_cast<long double>(n)) * 1.0L / 6.0L);
    return to_single(1.77L * std::sqrt((sx2 + sy2) / 2.0L) / n_root6);
}

namespace {

// The threads of one estimate: every sum keeps its own order, so the count changes no result.
int estimator_threads = 0;
thread_local int estimator_threads_here = 0;

// Idle threads wait passively unless the user chose otherwise (OMP_WAIT_POLICY): the parallel stages are
// short and the serial work between them needs the processors that spinning threads would keep busy, which
// on shared or virtual processors slows a whole estimate several times over. Runs before the runtime reads
// its settings when the runtime is linked into the program (see CMakeLists.txt).
__attribute__((constructor(101))) void wait_passively_by_default() { setenv("OMP_WAIT_POLICY", "passive", 0); }

int team_size() {
    if (estimator_threads_here > 0) return estimator_threads_here;
    return estimator_threads > 0 ? estimator_threads : omp_get_max_threads();
}

// The neighbours of every fix in one contiguous run. The northings are cut into rows of height u, a little
// more than the bandwidth; three systems of bands, each band three rows high and the systems one row apart,
// hold every fix (one band per system). The fixes within u of a fix in northing all lie in the band that
// starts one row below its own, and that band keeps them in easting order (the fixes' order), their
// coordinates side by side for the scan.
struct BandIndex {
    double y0 = 0.0;
    double row_height = 0.0;
    std::size_t rows = 0;
    struct System {
        std::vector<std::uint32_t> start;  // band b holds entries start[b] .. start[b + 1] - 1
        std::vector<std::uint32_t> fix;    // the fix of each entry (0-based), ascending within a band
        std::vector<float> x;
        std::vector<float> y;
    };
    std::array<System, 3> systems;

    std::size_t row_of(float y) const {
        const double r = std::floor((static_cast<double>(y) - y0) / row_height);
        if (!(r > 0.0)) return 0;
        return std::min(static_cast<std::size_t>(r), rows - 1);
    }
};

// Builds the index for fixes 0..n-1 (eastings ascending) and half-width reach, the largest |dy| of a neighbour.
BandIndex make_band_index(std::size_t n, std::span<const float> x, std::span<const float> y, double reach) {
    BandIndex index;
    index.y0 = *std::min_element(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(n));
    const double y1 = *std::max_element(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(n));
    // A little taller than the reach, so that rounding never puts a neighbour two rows away; never more rows
    // than fixes (a reach tiny against the spread leaves most rows empty anyway).
    index.row_height = reach * (1.0 + 1e-6);
    const double wanted = std::floor((y1 - index.y0) / index.row_height) + 1.0;
    index.rows = static_cast<std::size_t>(std::clamp(wanted, 1.0, static_cast<double>(n)));
    if (wanted > static_cast<double>(index.rows))
        index.row_height = (y1 - index.y0) / static_cast<double>(index.rows) * (1.0 + 1e-9);
    std::vector<std::uint32_t> row(n);
    const auto count = static_cast<std::ptrdiff_t>(n);
#pragma omp parallel for schedule(static) num_threads(team_size()) if (n >= parallel_fixes)
    for (std::ptrdiff_t i = 0; i < count; ++i)
        row[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(index.row_of(y[static_cast<std::size_t>(i)]));
    // The three systems are independent: one thread each, in the estimate's whole team (the runtime would end
    // the threads a smaller team leaves out, and start them again for the next region).
#pragma omp parallel for schedule(static, 1) num_threads(team_size()) if (n >= parallel_fixes)
    for (std::size_t s = 0; s < 3; ++s) {
        // System s: band b covers rows 3b - s .. 3b - s + 2, so row r lies in band (r + s) / 3.
        BandIndex::System& system = index.systems[s];
        const std::size_t bands = (index.rows + s) / 3 + 1;
        system.start.assign(bands + 1, 0);
        for (std::size_t i = 0; i < n; ++i) ++system.start[(row[i] + s) / 3 + 1];
        for (std::size_t b = 1; b <= bands; ++b) system.start[b] += system.start[b - 1];
        system.fix.resize(n);
        system.x.resize(n);
        system.y.resize(n);
        std::vector<std::uint32_t> fill(system.start.begin(), system.start.end() - 1);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t k = fill[(row[i] + s) / 3]++;
            system.fix[k] = static_cast<std::uint32_t>(i);
            system.x[k] = x[i];
            system.y[k] = y[i];
        }
    }
    return index;
}

// The entries first .. last - 1 of band of the system whose eastings lie within reach of x.
struct EntryRange {
    std::size_t first;
    std::size_t last;
};

EntryRange entries_within(const BandIndex::System& system, std::size_t band, float x, double reach) {
    const auto begin = system.x.begin() + system.start[band];
    const auto end = system.x.begin() + system.start[band + 1];
    const double low = static_cast<double>(x) - reach;
    const double high = static_cast<double>(x) + reach;
    const auto first = std::lower_bound(begin, end, low, [](float v, double bound) { return static_cast<double>(v) < bound; });
    const auto last = std::upper_bound(first, end, high, [](double bound, float v) { return bound < static_cast<double>(v); });
    return {static_cast<std::size_t>(first - system.x.begin()), static_cast<std::size_t>(last - system.x.begin())};
}

// The entries of the band that holds every neighbour of fix i, and where i itself stands among them.
struct NeighbourRun {
    const BandIndex::System* system;
    std::size_t first;  // entries first .. last - 1 lie within the reach in easting
    std::size_t last;
    std::size_t self;   // the entry of fix i
};

NeighbourRun neighbour_run(const BandIndex& index, std::size_t i, float xi, float yi, double reach) {
    const std::size_t row = index.row_of(yi);
    // The band starting one row below the fix's row: system (row - 1) mod 3, or the lowest band of system 0.
    const std::size_t start_row = row == 0 ? 0 : row - 1;
    const std::size_t s = (3 - start_row % 3) % 3;
    const BandIndex::System& system = index.systems[s];
    const EntryRange range = entries_within(system, (row + s) / 3, xi, reach);
    const auto self = std::lower_bound(system.fix.begin() + static_cast<std::ptrdiff_t>(range.first),
                                       system.fix.begin() + static_cast<std::ptrdiff_t>(range.last),
                                       static_cast<std::uint32_t>(i));
    return {&system, range.first, range.last, static_cast<std::size_t>(self - system.fix.begin())};
}

// The pilot density of fix i in extended precision: the fix's own kernel, then the fixes after it in easting
// order, then those before it; only the fixes nearer than the bandwidth add (the others add +0, which leaves
// the positive sum as it was).
float pilot_density_extended(std::size_t i, float xi, float yi, const BandIndex& index, double reach, float h2,
                             long double a, long double b) {
    const NeighbourRun run = neighbour_run(index, i, xi, yi, reach);
    const BandIndex::System& s = *run.system;
    const long double limit = h2;
    long double sum = kernel_height;  // the fix's own kernel at distance 0
    const auto add = [&](std::size_t k) {
        const long double dx = static_cast<long double>(xi) - s.x[k];
        const long double dy = static_cast<long double>(yi) - s.y[k];
        const long double d2 = dx * dx + dy * dy;
        sum += d2 < limit ? kernel_height - d2 * b : 0.0L;
    };
    for (std::size_t k = run.self + 1; k < run.last; ++k) add(k);
    for (std::size_t k = run.self; k-- > run.first;) add(k);
    return to_single(sum * a);
}

// The fixes whose pilot sums run side by side, in two vectors of four.
constexpr int group_lanes = 8;

// Up to group_lanes fixes of one row, neighbours in easting order, whose neighbours all lie in one band.
struct FixGroup {
    std::uint8_t system = 0;
    std::uint32_t band = 0;
    std::uint32_t entry[group_lanes] = {};  // the fixes' own entries in the band, ascending
    std::uint8_t count = 0;
};

// Groups every fix with its neighbours' band: the fixes of row r (r >= 1) look in the band that starts at
// row r - 1, those of row 0 in the band that starts at row 0.
std::vector<FixGroup> make_groups(const BandIndex& index) {
    // Every band is cut into pieces of entries, each piece's groups made on the threads, then joined in the
    // order of the systems, bands and pieces. Which fixes share a group decides only which lanes and threads
    // sum them, not any sum: each lane adds its own terms in its own order.
    constexpr std::uint32_t piece_entries = 2048;
    struct Piece {
        std::uint8_t system;
        std::uint32_t band;
        std::uint32_t first;
        std::uint32_t last;
    };
    std::vector<Piece> pieces;
    for (std::size_t s = 0; s < 3; ++s) {
        const std::vector<std::uint32_t>& start = index.systems[s].start;
        for (std::size_t b = 0; b + 1 < start.size(); ++b) {
            // Band b of system s starts at row 3b - s.
            if (3 * b < s) continue;
            for (std::uint32_t k = start[b]; k < start[b + 1]; k += piece_entries)
                pieces.push_back({static_cast<std::uint8_t>(s), static_cast<std::uint32_t>(b), k,
                                  std::min(start[b + 1], k + piece_entries)});
        }
    }
    std::vector<std::vector<FixGroup>> of_piece(pieces.size());
    const auto count = static_cast<std::ptrdiff_t>(pieces.size());
#pragma omp parallel for schedule(dynamic, 1) num_threads(team_size()) if (index.systems[0].fix.size() >= parallel_fixes)
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        const Piece& piece = pieces[static_cast<std::size_t>(i)];
        std::vector<FixGroup>& groups = of_piece[static_cast<std::size_t>(i)];
        const BandIndex::System& system = index.systems[piece.system];
        const std::ptrdiff_t start_row =
            static_cast<std::ptrdiff_t>(3 * std::size_t{piece.band}) - static_cast<std::ptrdiff_t>(piece.system);
        FixGroup group;
        group.system = piece.system;
        group.band = piece.band;
        for (std::uint32_t k = piece.first; k < piece.last; ++k) {
            const auto row = static_cast<std::ptrdiff_t>(index.row_of(system.y[k]));
            const bool served = row == start_row + 1 || (start_row == 0 && row == 0);
            if (!served) continue;
            group.entry[group.count++] = k;
            if (group.count == group_lanes) {
                groups.push_back(group);
                group.count = 0;
            }
        }
        if (group.count > 0) groups.push_back(group);
    }
    std::size_t total = 0;
    for (const std::vector<FixGroup>& part : of_piece) total += part.size();
    std::vector<FixGroup> groups;
    groups.reserve(total);
    for (const std::vector<FixGroup>& part : of_piece) groups.insert(groups.end(), part.begin(), part.end());
    return groups;
}

// Four doubles side by side (GCC's vector extension: each lane is plain IEEE arithmetic, the same bits as the
// scalar operations), two vectors a group.
typedef double Double4 __attribute__((vector_size(32)));
typedef long long Mask4 __attribute__((vector_size(32)));

// The pilot densities of one group in double precision. Each fix's sum takes its own kernel, then the fixes
// after it in easting order within its reach, upwards, then those before it, downwards; only fixes nearer
// than the bandwidth add (the others add +0, which leaves the positive sum as it was). The group's sums run
// side by side in vectors of Width lanes, each lane in its own order, so the width changes no bit.
template <typename Vector, typename Mask, int Width>
[[gnu::always_inline]] inline void pilot_group_body(const FixGroup& group, const BandIndex& index, double reach,
                                                    float h2, double a, double b, std::span<float> f) {
    constexpr int vectors = group_lanes / Width;
    const BandIndex::System& s = index.systems[group.system];
    const std::uint32_t band_first = s.start[group.band];
    const std::uint32_t band_last = s.start[group.band + 1];
    const double height = static_cast<double>(kernel_height);
    Vector xi[vectors], yi[vectors], self[vectors], first[vectors], last[vectors];
    std::uint32_t low = band_last, high = band_first, up_from = band_last, down_from = band_first;
    for (int g = 0; g < group_lanes; ++g) {
        const int v = g / Width;
        const int lane = g % Width;
        if (g >= group.count) {
            // An empty lane: no entry lies above it or below it.
            xi[v][lane] = 0.0;
            yi[v][lane] = 0.0;
            self[v][lane] = band_first;
            first[v][lane] = band_first + 1.0;
            last[v][lane] = band_first;
            continue;
        }
        const std::uint32_t e = group.entry[g];
        const float x = s.x[e];
        xi[v][lane] = x;
        yi[v][lane] = s.y[e];
        const EntryRange range = entries_within(s, group.band, x, reach);
        const auto entry_first = static_cast<std::uint32_t>(range.first);
        const auto entry_last = static_cast<std::uint32_t>(range.last);
        self[v][lane] = e;
        first[v][lane] = entry_first;
        last[v][lane] = entry_last;
        low = std::min(low, entry_first);
        high = std::max(high, entry_last);
        up_from = std::min(up_from, e + 1);
        down_from = std::max(down_from, e);
    }
    const double limit = h2;
    Vector sum[vectors];
    for (int v = 0; v < vectors; ++v) sum[v] = Vector{} + height;  // each fix's own kernel at distance 0
    // A term enters a lane's sum through a mask: all ones keeps it, all zeros makes it +0.
    for (std::uint32_t k = up_from; k < high; ++k) {
        const double xk = s.x[k];
        const double yk = s.y[k];
        const double kr = k;
        for (int v = 0; v < vectors; ++v) {
            const Vector dx = xi[v] - xk;
            const Vector dy = yi[v] - yk;
            const Vector d2 = dx * dx + dy * dy;
            const Mask adds = (self[v] < kr) & (last[v] > kr) & (d2 < limit);
            const Vector term = height - d2 * b;
            sum[v] += (Vector)((Mask)term & adds);
        }
    }
    for (std::uint32_t k = down_from; k-- > low;) {
        const double xk = s.x[k];
        const double yk = s.y[k];
        const double kr = k;
        for (int v = 0; v < vectors; ++v) {
            const Vector dx = xi[v] - xk;
            const Vector dy = yi[v] - yk;
            const Vector d2 = dx * dx + dy * dy;
            const Mask adds = (self[v] > kr) & (first[v] <= kr) & (d2 < limit);
            const Vector term = height - d2 * b;
            sum[v] += (Vector)((Mask)term & adds);
        }
    }
    for (int g = 0; g < group.count; ++g)
        f[s.fix[group.entry[g]]] = to_single(static_cast<long double>(sum[g / Width][g % Width] * a));
}

void pilot_group_baseline(const FixGroup& group, const BandIndex& index, double reach, float h2, double a, double b,
                          std::span<float> f) {
    pilot_group_body<Double4, Mask4, 4>(group, index, reach, h2, a, b, f);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("avx2"))) void pilot_group_avx2(const FixGroup& group, const BandIndex& index, double reach,
                                                      float h2, double a, double b, std::span<float> f) {
    pilot_group_body<Double4, Mask4, 4>(group, index, reach, h2, a, b, f);
}
// Eight lanes in one 512-bit vector would be the natural form here, but GCC 12 lowers the lanes' comparisons into
// masks of 64-bit lanes lane by lane (three times slower than AVX2): AVX-512 runs the four-lane form, with its
// wider register file and its own encodings.
__attribute__((target("avx512f,avx512dq,avx512vl"))) void pilot_group_avx512(const FixGroup& group,
                                                                              const BandIndex& index, double reach,
                                                                              float h2, double a, double b,
                                                                              std::span<float> f) {
    pilot_group_body<Double4, Mask4, 4>(group, index, reach, h2, a, b, f);
}
#endif

using PilotGroup = void (*)(const FixGroup&, const BandIndex&, double, float, double, double, std::span<float>);

// The group sums of the vector unit in force (vector_unit.h).
PilotGroup pilot_group_double() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    switch (vector_unit()) {
        case VectorUnit::avx512: return pilot_group_avx512;
        case VectorUnit::avx2: return pilot_group_avx2;
        case VectorUnit::baseline: break;
    }
#endif
    return pilot_group_baseline;
}

}  // namespace

void set_estimator_threads(int threads) { estimator_threads = threads < 0 ? 0 : threads; }

void set_estimator_threads_here(int threads) { estimator_threads_here = threads < 0 ? 0 : threads; }

int estimator_thread_count() { return team_size(); }

KernelPrecision kernel_precision(std::uint32_t n) {
    return n > data::max_points ? KernelPrecision::banded_double : KernelPrecision::extended;
}

void pilot_densities(std::uint32_t n, std::span<const float> x, std::span<const float> y, float h,
                     std::span<float> f, KernelPrecision precision) {
    assert(n <= x.size() && n <= y.size() && n <= f.size());
    const float h2 = to_single(static_cast<long double>(h) * h);
    assert(h2 > 0.0f);
    const long double a = 1.0L / (static_cast<long double>(n) * h2);
    const long double b = kernel_height / h2;
    // Every neighbour that adds has |dy| and |dx| below the square root of h2, a hair above h when h2 rounded up.
    const double reach = std::sqrt(static_cast<double>(h2)) * (1.0 + 1e-6);
    const BandIndex index = make_band_index(n, x, y, reach);
    if (precision == KernelPrecision::extended) {
        const auto count = static_cast<std::ptrdiff_t>(n);
#pragma omp parallel for schedule(dynamic, 32) num_threads(team_size()) if (n >= parallel_fixes)
        for (std::ptrdiff_t i = 0; i < count; ++i) {
            const auto k = static_cast<std::size_t>(i);
            f[k] = pilot_density_extended(k, x[k], y[k], index, reach, h2, a, b);
        }
        return;
    }
    const std::vector<FixGroup> groups = make_groups(index);
    const auto count = static_cast<std::ptrdiff_t>(groups.size());
    const double a_d = static_cast<double>(a);
    const double b_d = static_cast<double>(b);
    const PilotGroup pilot_group = pilot_group_double();
#pragma omp parallel for schedule(dynamic, 8) num_threads(team_size()) if (n >= parallel_fixes)
    for (std::ptrdiff_t g = 0; g < count; ++g)
        pilot_group(groups[static_cast<std::size_t>(g)], index, reach, h2, a_d, b_d, f);
}

void bandwidth_factors(std::uint32_t n, std::span<const float> f, std::span<float> lambda) {
    assert(n >= 1 && n <= f.size() && n <= lambda.size());
    const std::ptrdiff_t count = n;
    // The logarithms may be taken side by side; their sum is held as a single after every addition, in fix order.
    std::vector<long double> logs(n);
#pragma omp parallel for schedule(static) num_threads(team_size()) if (n >= parallel_fixes)
    for (std::ptrdiff_t i = 0; i < count; ++i)
        logs[static_cast<std::size_t>(i)] = std::log(static_cast<long double>(f[static_cast<std::size_t>(i)]));
    float log_sum = 0.0f;
    for (std::size_t i = 0; i < n; ++i) log_sum = to_single(log_sum + logs[i]);
    const long double g = std::exp(static_cast<long double>(log_sum) / n);
#pragma omp parallel for schedule(static) num_threads(team_size()) if (n >= parallel_fixes)
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        const auto k = static_cast<std::size_t>(i);
        lambda[k] = to_single(std::sqrt(g / f[k]));
    }
}

long double grid_margin_factor(std::uint32_t n) {
    if (n < 50) return 1.8L;
    if (n < 200) return 1.5L;
    return 1.2L;
}

KernelStatus compute_kernel_grid(std::uint32_t n, data::PointArray& x, data::PointArray& y, KernelGrid& grid) {
    return compute_kernel_grid(n, x, y, grid, kernel_precision(n));
}

KernelStatus compute_kernel_grid(std::uint32_t n, data::PointArray& x, data::PointArray& y, KernelGrid& grid,
                                 KernelPrecision precision) {
    sort_points_by_x(n, x, y);
    grid.nodes.fill(0.0f);
    grid.geometry = GridGeometry{};

    const float min_x = to_single(data::array_min(n, x));
    const float max_x = to_single(data::array_max(n, x));
    const float min_y = to_single(data::array_min(n, y));
    const float max_y = to_single(data::array_max(n, y));
    const long double range = std::max(static_cast<long double>(max_x) - min_x, static_cast<long double>(max_y) - min_y);
    if (n < 2 || !(range > 0.0L)) {
        grid.geometry.grid_origin_x = min_x;
        grid.geometry.grid_origin_y = min_y;
        return KernelStatus::all_fixes_at_one_place;
    }

    const float h = reference_bandwidth(n, x, y);
    const float h2 = to_single(static_cast<long double>(h) * h);
    const long double width = grid_margin_factor(n) * range;
    const float cell = to_single(width / grid_intervals);
    // Spreads so small that h^2 or the cell size vanish in single precision count as no spread at all.
    if (!(h2 > 0.0f) || !(cell > 0.0f)) {
        grid.geometry.grid_origin_x = min_x;
        grid.geometry.grid_origin_y = min_y;
        return KernelStatus::all_fixes_at_one_place;
    }

    pilot_densities(n, x, y, h, pilot_density, precision);
    bandwidth_factors(n, pilot_density, bandwidth_factor);

    GridGeometry& g = grid.geometry;
    g.grid_cells_x = grid_intervals;
    g.grid_cells_y = grid_intervals;
    g.grid_cell_size = cell;
    g.grid_origin_x = to_single((static_cast<long double>(min_x) + max_x) / 2.0L - width / 2.0L);
    g.grid_origin_y = to_single((static_cast<long double>(min_y) + max_y) / 2.0L - width / 2.0L);
    std::array<float, grid_nodes> node_x;
    std::array<float, grid_nodes> node_y;
    for (int k = 0; k < grid_nodes; ++k) {
        node_x[static_cast<std::size_t>(k)] = to_single(static_cast<long double>(k) * cell + g.grid_origin_x);
        node_y[static_cast<std::size_t>(k)] = to_single(static_cast<long double>(k) * cell + g.grid_origin_y);
    }

    // Each fix's window and shape first; then each column of nodes adds the kernels that reach it, fix by fix
    // in easting order, so that every node's sum runs in the same order whichever thread takes the column.
    if (fix_windows.size() < n) fix_windows.resize(n);
    FixWindow* const windows = fix_windows.data();
    const float* const factors = bandwidth_factor.data();
    const long double n_ext = n;
    const std::ptrdiff_t count = n;
    float widest = 0.0f;
#pragma omp parallel for schedule(static) num_threads(team_size()) if (n >= parallel_fixes) reduction(max : widest)
    for (std::ptrdiff_t k = 0; k < count; ++k) {
        FixWindow& w = windows[k];
        w.fx = x[static_cast<std::size_t>(k) + 1];
        w.fy = y[static_cast<std::size_t>(k) + 1];
        const float hi = to_single(static_cast<long double>(factors[k]) * h);
        widest = std::max(widest, hi);
        w.hi2 = to_single(static_cast<long double>(hi) * hi);
        w.peak = to_single(kernel_height / (n_ext * w.hi2));
        w.slope = to_single(static_cast<long double>(w.peak) / w.hi2);
        const long double dx = static_cast<long double>(w.fx) - g.grid_origin_x;
        const long double dy = static_cast<long double>(w.fy) - g.grid_origin_y;
        // Lower bounds past the far edge and upper bounds below 0 stay outside the grid: an empty window.
        w.i0 = truncated_index((dx - hi) / cell, 0, grid_intervals + 1);
        w.i1 = truncated_index((dx + hi) / cell, -1, grid_intervals);
        w.j0 = truncated_index((dy - hi) / cell, 0, grid_intervals + 1);
        w.j1 = truncated_index((dy + hi) / cell, -1, grid_intervals);
    }

    const std::span<const float> sorted_x(x.cells.data(), n);
    float* const nodes = grid.nodes.data();
#pragma omp parallel for schedule(dynamic, 1) num_threads(team_size()) if (n >= parallel_fixes)
    for (int ci = 0; ci < grid_nodes; ++ci) {
        // Only fixes within the widest kernel (and a cell for rounding) of the column can reach it; the
        // eastings are sorted, so they form one run.
        const long double column_x = node_x[static_cast<std::size_t>(ci)];
        const long double reach = static_cast<long double>(widest) + 2.0L * cell;
        const auto first = std::lower_bound(sorted_x.begin(), sorted_x.end(), column_x - reach,
                                            [](float v, long double bound) { return v < bound; });
        const auto last = std::upper_bound(first, sorted_x.end(), column_x + reach,
                                           [](long double bound, float v) { return bound < v; });
        float* const column = nodes + static_cast<std::size_t>(ci) * grid_nodes;
        for (auto it = first; it != last; ++it) {
            const FixWindow& w = windows[it - sorted_x.begin()];
            if (ci < w.i0 || ci > w.i1 || w.j0 > w.j1) continue;
            const long double d = column_x - w.fx;
            const float e = to_single(d * d);
            if (e >= w.hi2) continue;
            for (int j = w.j0; j <= w.j1; ++j) {
                const long double dj = static_cast<long double>(node_y[static_cast<std::size_t>(j)]) - w.fy;
                const float row_offset_squared = to_single(dj * dj);
                const long double t = (static_cast<long double>(e) + row_offset_squared) * w.slope;
                if (t < w.peak) column[j] = to_single(column[j] + (w.peak - t));
            }
        }
    }
    return KernelStatus::computed;
}

}  // namespace zavel::estimators

