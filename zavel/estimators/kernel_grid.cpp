// Adaptive kernel density grid: sort, summary, bandwidths, pilot densities, accumulation on the nodes.
#include "zavel/estimators/kernel_grid.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <memory>
#include <thread>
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
#include "zavel/estimators/truncation.h"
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

// Arrays written in full before they are read: resized without clearing, so that the threads that write them
// first touch their pages.
template <typename T>
struct Uninitialised : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = Uninitialised<U>;
    };
    Uninitialised() = default;
    template <typename U>
    explicit Uninitialised(const Uninitialised<U>&) {}
    template <typename U>
    void construct(U* p) {
        ::new (static_cast<void*>(p)) U;
    }
};
template <typename T>
using WorkVector = std::vector<T, Uninitialised<T>>;

// The kernel of one fix on the grid: where it lies, its window of nodes and its shape.
// Every field is written for each fix before the grid reads it: the storage is not cleared.
struct FixWindow {
    float fx;
    float fy;
    float hi2;
    float peak;
    float slope;
    int i0;
    int i1;
    int j0;
    int j1;
};
thread_local WorkVector<FixWindow> fix_windows;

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

}  // namespace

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

namespace {

// h from the spreads of the coordinates.
float bandwidth_of_spreads(std::uint32_t n, float sx, float sy) {
    const long double sx2 = static_cast<long double>(sx) * sx;
    const long double sy2 = static_cast<long double>(sy) * sy;
    const long double n_root6 = std::exp(std::log(static_cast<long double>(n)) * 1.0L / 6.0L);
    return to_single(1.77L * std::sqrt((sx2 + sy2) / 2.0L) / n_root6);
}

// The exact sums of a coordinate.
//
// The mean is a sum of singles in extended precision, fix by fix, and the spread a sum of the squares of their
// extended differences from the single mean. When every value is a multiple of 2^q, every partial sum of the
// values is one too; when moreover n times the largest magnitude lies below 2^(q + 63), every partial sum has
// fewer than 64 significant bits, so each addition is exact and the sum is the exact sum, whatever the order.
// Likewise with q' the lowest set bit of the values and of the mean m: each difference m - x_i is a multiple of
// 2^q' and exact while below 2^(q' + 32) in magnitude, its square is then exact (below 2^(2q' + 64)), and so is
// every partial sum of the squares while their exact total S2 lies below 2^(2q' + 64). The exact totals come
// from integer sums: with X_i = x_i / 2^q' and M = m / 2^q', S2 = n M^2 - 2 M sum X_i + sum X_i^2 in units of
// 2^2q'. Under these conditions the sums below equal the ordered sums bit for bit; otherwise the caller falls
// back to them.
__extension__ typedef __int128 Wide;
__extension__ typedef unsigned __int128 UnsignedWide;

int bit_length(UnsignedWide v) {
    const auto high = static_cast<std::uint64_t>(v >> 64);
    const auto low = static_cast<std::uint64_t>(v);
    return high != 0 ? 128 - std::countl_zero(high) : 64 - std::countl_zero(low);
}
int bit_length_of(Wide v) { return bit_length(static_cast<UnsignedWide>(v < 0 ? -v : v)); }

// The exponent of the lowest set bit of a nonzero finite single.
int low_bit_of(float v) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(v) & 0x7fffffffu;
    const std::uint32_t biased = bits >> 23;
    const std::uint32_t mantissa = bits & 0x7fffffu;
    if (biased == 0) return -149 + std::countr_zero(mantissa);
    return static_cast<int>(biased) - 150 + std::countr_zero(mantissa | 0x800000u);
}

// v / 2^unit for a single that is a multiple of 2^unit, below 2^(unit + 62) in magnitude: exact (a double holds
// the single's 24 bits at any scale).
std::int64_t in_units(float v, int unit) {
    return static_cast<std::int64_t>(std::ldexp(static_cast<double>(v), -unit));
}

constexpr int no_bit = std::numeric_limits<int>::max();
// The integer sums of one run stay far inside 128 bits: values of at most 40 bits.
constexpr int part_bits = 40;

// What one run of a coordinate's values contributes.
struct Part {
    float min_last = 0.0f;   // the last of the smallest values (array_min), and of the largest (array_max)
    float max_last = 0.0f;
    bool finite = true;
    int low_bit = no_bit;    // lowest set bit among the nonzero values
    float largest = 0.0f;    // largest magnitude
    bool fits = true;        // the run's values have at most part_bits bits above low_bit
    Wide sum = 0;            // in units of 2^low_bit
    Wide squares = 0;        // in units of 2^(2 low_bit)
};

Part part_of(const float* v, std::size_t count) {
    Part part;
    float smallest = 3.4e38f;
    float biggest = -3.4e38f;
    for (std::size_t k = 0; k < count; ++k) {
        const float a = v[k];
        if (!std::isfinite(a)) {
            part.finite = false;
            return part;
        }
        if (!(a > smallest)) smallest = a;
        if (!(a < biggest)) biggest = a;
        if (a != 0.0f) part.low_bit = std::min(part.low_bit, low_bit_of(a));
        part.largest = std::max(part.largest, std::fabs(a));
    }
    part.min_last = smallest;
    part.max_last = biggest;
    if (part.low_bit == no_bit) return part;
    if (!(part.largest < std::ldexp(1.0L, part.low_bit + part_bits))) {
        part.fits = false;
        return part;
    }
    for (std::size_t k = 0; k < count; ++k) {
        const Wide a = in_units(v[k], part.low_bit);
        part.sum += a;
        part.squares += a * a;
    }
    return part;
}

// Shifts v left by bits when the result stays below 2^limit in magnitude.
bool shift_within(Wide& v, int bits, int limit) {
    if (v == 0) return true;
    if (bits < 0 || bit_length_of(v) + bits > limit) return false;
    v *= static_cast<Wide>(1) << bits;
    return true;
}

// The single mean and spread of one coordinate from its runs' parts, when the sums are exact.
struct Moments {
    bool exact = false;
    float min_last = 0.0f;
    float max_last = 0.0f;
    float mean = 0.0f;
    float spread = 0.0f;
};

Moments moments_of(std::uint32_t n, const std::vector<Part>& parts) {
    Moments m;
    int q = no_bit;
    float smallest = 3.4e38f;
    float biggest = -3.4e38f;
    float largest = 0.0f;
    for (const Part& part : parts) {
        if (!part.finite || !part.fits) return m;
        q = std::min(q, part.low_bit);
        // The runs in order, each extreme the last of equals as in one pass.
        if (!(part.min_last > smallest)) smallest = part.min_last;
        if (!(part.max_last < biggest)) biggest = part.max_last;
        largest = std::max(largest, part.largest);
    }
    // Every value 0 (or no run): the ordered sums are cheap and need no argument.
    if (q == no_bit || n < 2) return m;
    // Sums of at most 1024 runs below 2^110 each stay below 2^120; products below are held within 2^120 too.
    constexpr int limit = 110;
    Wide sum = 0;
    Wide squares = 0;
    for (const Part& part : parts) {
        if (part.low_bit == no_bit) continue;
        Wide s = part.sum;
        Wide s2 = part.squares;
        if (!shift_within(s, part.low_bit - q, limit) || !shift_within(s2, 2 * (part.low_bit - q), limit)) return m;
        sum += s;
        squares += s2;
    }
    // Every partial sum of the values exact: n times the largest magnitude below 2^(q + 63).
    if (!(static_cast<long double>(n) * largest < std::ldexp(1.0L, q + 63))) return m;
    const long double total = std::ldexp(static_cast<long double>(static_cast<std::int64_t>(sum)), q);
    const float mean = to_single(total / n);
    const int q2 = mean == 0.0f ? q : std::min(q, low_bit_of(mean));
    if (!shift_within(sum, q - q2, limit) || !shift_within(squares, 2 * (q - q2), limit)) return m;
    // Every difference from the mean below 2^32 units, so exact and with an exact square.
    if (!(std::fabs(mean) < std::ldexp(1.0L, q2 + 40)) || !(largest < std::ldexp(1.0L, q2 + 60))) return m;
    const Wide mu = in_units(mean, q2);
    const Wide low = in_units(smallest, q2);
    const Wide high = in_units(biggest, q2);
    const Wide reach = std::max(mu > low ? mu - low : low - mu, mu > high ? mu - high : high - mu);
    if (reach >= (static_cast<Wide>(1) << 32)) return m;
    // S2 = n M^2 - 2 M sum X + sum X^2, every product within 128 bits.
    if (bit_length_of(mu) * 2 + 33 > limit || bit_length_of(mu) + bit_length_of(sum) + 2 > limit) return m;
    const Wide s2 = static_cast<Wide>(n) * mu * mu - 2 * mu * sum + squares;
    if (s2 < 0 || s2 >= (static_cast<Wide>(1) << 64)) return m;
    const long double spread_sum = std::ldexp(static_cast<long double>(static_cast<std::uint64_t>(s2)), 2 * q2);
    m.exact = true;
    m.min_last = smallest;
    m.max_last = biggest;
    m.mean = mean;
    m.spread = to_single(std::sqrt(spread_sum / (n - 1)));
    return m;
}

// The summary of both coordinates from their runs' parts.
CoordinateSummary summary_of(std::uint32_t n, const std::vector<Part>& parts_x, const std::vector<Part>& parts_y) {
    CoordinateSummary summary;
    const Moments mx = moments_of(n, parts_x);
    const Moments my = moments_of(n, parts_y);
    if (!mx.exact || !my.exact) return summary;
    summary.exact = true;
    summary.min_x = mx.min_last;
    summary.max_x = mx.max_last;
    summary.min_y = my.min_last;
    summary.max_y = my.max_last;
    summary.h = bandwidth_of_spreads(n, mx.spread, my.spread);
    return summary;
}

}  // namespace

namespace {

// Sorts the fixes by easting; beyond the default limit, with summary given, also summarises the coordinates from
// the sorted runs (the summary's exact flag says whether it could).
void sort_points(std::uint32_t n, std::span<float> x, std::span<float> y, CoordinateSummary* summary) {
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
    // coordinates are gathered into scratch arrays and copied back in the sort's own region, each thread's
    // run then summarised while it is at hand.
    const int threads = team_size();
    if (gather_scratch_y.size() < n) gather_scratch_y.resize(n);
    float* const sorted_x = gather_scratch.data();
    float* const sorted_y = gather_scratch_y.data();
    const auto team = static_cast<std::size_t>(std::max(threads, 1));
    std::vector<Part> parts_x(summary != nullptr ? team : 0);
    std::vector<Part> parts_y(summary != nullptr ? team : 0);
    std::size_t used = 0;
    const bool sorted = sort_by_float_key(
        n, threads, [&](std::size_t k) { return x[k]; },
        [&](std::size_t k, std::uint32_t position) {
            sorted_x[k] = x[position];
            sorted_y[k] = y[position];
        },
        [&](std::size_t first, std::size_t last, std::size_t part, std::size_t parts) {
            for (std::size_t k = first; k < last; ++k) {
                x[k] = sorted_x[k];
                y[k] = sorted_y[k];
            }
            if (summary == nullptr) return;
            if (part == 0) used = parts;
            parts_x[part] = part_of(x.data() + first, last - first);
            parts_y[part] = part_of(y.data() + first, last - first);
        });
    if (sorted) {
        if (summary != nullptr) {
            parts_x.resize(used);
            parts_y.resize(used);
            *summary = summary_of(n, parts_x, parts_y);
        }
        return;
    }
    for (std::uint32_t k = 0; k < n; ++k) sort_index[k] = k + 1;
    parallel_stable_sort(
        sort_index.begin(), sort_index.begin() + n,
        [&](std::uint32_t a, std::uint32_t b) { return x[a - 1] < x[b - 1]; }, threads);
    gather(n, x);
    gather(n, y);
}

}  // namespace

void sort_points_by_x(std::uint32_t n, std::span<float> x, std::span<float> y) { sort_points(n, x, y, nullptr); }

float reference_bandwidth(std::uint32_t n, std::span<const float> x, std::span<const float> y) {
    assert(n >= 2);
    // The summary is held in singles: the spreads are taken about the single-precision means.
    const float mean_x = to_single(data::array_mean(n, x));
    const float mean_y = to_single(data::array_mean(n, y));
    const float sx = to_single(data::array_std_dev(n, mean_x, x));
    const float sy = to_single(data::array_std_dev(n, mean_y, y));
    return bandwidth_of_spreads(n, sx, sy);
}

CoordinateSummary summarise_coordinates(std::uint32_t n, std::span<const float> x, std::span<const float> y,
                                        int threads) {
    assert(n <= x.size() && n <= y.size());
    const int team = n >= parallel_fixes ? std::max(threads, 1) : 1;
    std::vector<Part> parts_x(static_cast<std::size_t>(team));
    std::vector<Part> parts_y(static_cast<std::size_t>(team));
    std::size_t used = 1;
#pragma omp parallel num_threads(team) if (team > 1)
    {
        const auto t = static_cast<std::size_t>(omp_get_thread_num());
        const auto size = static_cast<std::size_t>(omp_get_num_threads());
        if (t == 0) used = size;
        const std::size_t lo = n * t / size;
        const std::size_t hi = n * (t + 1) / size;
        parts_x[t] = part_of(x.data() + lo, hi - lo);
        parts_y[t] = part_of(y.data() + lo, hi - lo);
    }
    parts_x.resize(used);
    parts_y.resize(used);
    return summary_of(n, parts_x, parts_y);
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
        WorkVector<std::uint32_t> fix;     // the fix of each entry (0-based), ascending within a band
        WorkVector<float> x;
        WorkVector<float> y;
    };
    std::array<System, 3> systems;

    std::size_t row_of(float y) const {
        const double r = std::floor((static_cast<double>(y) - y0) / row_height);
        if (!(r > 0.0)) return 0;
        return std::min(static_cast<std::size_t>(r), rows - 1);
    }
};

// The frame of the index for fixes 0..n-1 and half-width reach, the largest |dy| of a neighbour: where the rows
// lie and how many there are. The systems are filled by fill_band_index_team.
// The extremes may be given (the summary's); they may differ from min_element's and max_element's only in the
// sign of a zero, which changes no row: a difference with a zero of either sign is the same number, and a row
// index of -0 is row 0.
void set_band_index_frame(BandIndex& index, std::size_t n, std::span<const float> y, double reach,
                          const CoordinateSummary* extremes) {
    index.y0 = extremes != nullptr ? extremes->min_y
                                   : *std::min_element(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(n));
    const double y1 = extremes != nullptr
                          ? extremes->max_y
                          : *std::max_element(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(n));
    // A little taller than the reach, so that rounding never puts a neighbour two rows away; never more rows
    // than fixes (a reach tiny against the spread leaves most rows empty anyway).
    index.row_height = reach * (1.0 + 1e-6);
    const double wanted = std::floor((y1 - index.y0) / index.row_height) + 1.0;
    index.rows = static_cast<std::size_t>(std::clamp(wanted, 1.0, static_cast<double>(n)));
    if (wanted > static_cast<double>(index.rows))
        index.row_height = (y1 - index.y0) / static_cast<double>(index.rows) * (1.0 + 1e-9);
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

#if ZAVEL_HAS_VECTOR_UNITS
ZAVEL_TARGET_AVX2 void pilot_group_avx2(const FixGroup& group, const BandIndex& index, double reach,
                                                      float h2, double a, double b, std::span<float> f) {
    pilot_group_body<Double4, Mask4, 4>(group, index, reach, h2, a, b, f);
}
// Eight lanes in one 512-bit vector would be the natural form here, but GCC 12 lowers the lanes' comparisons into
// masks of 64-bit lanes lane by lane (three times slower than AVX2): AVX-512 runs the four-lane form, with its
// wider register file and its own encodings.
ZAVEL_TARGET_AVX512_ENCODINGS void pilot_group_avx512(const FixGroup& group,
                                                                              const BandIndex& index, double reach,
                                                                              float h2, double a, double b,
                                                                              std::span<float> f) {
    pilot_group_body<Double4, Mask4, 4>(group, index, reach, h2, a, b, f);
}
#endif

using PilotGroup = void (*)(const FixGroup&, const BandIndex&, double, float, double, double, std::span<float>);

// The group sums of the vector unit in force (vector_unit.h).
PilotGroup pilot_group_double() {
#if ZAVEL_HAS_VECTOR_UNITS
    switch (vector_unit()) {
        case VectorUnit::avx512: return pilot_group_avx512;
        case VectorUnit::avx2: return pilot_group_avx2;
        case VectorUnit::baseline: break;
    }
#endif
    return pilot_group_baseline;
}

// The functions below that end in _team are called by every thread of a parallel region (or by one thread
// outside any), each sharing its loops among the team; what they share lives in the structures passed in.

// A piece of a band's entries whose fixes are grouped together: the pieces of one band go to many threads.
struct Piece {
    std::uint32_t band;
    std::uint32_t first;
    std::uint32_t last;
};
constexpr std::uint32_t piece_entries = 2048;

// Bands of the three systems for the given rows: system s has (rows + s) / 3 + 1.
std::size_t bands_of(std::size_t rows, std::size_t s) { return (rows + s) / 3 + 1; }

// The pilot sums of one estimate.
struct PilotWork {
    std::size_t n = 0;
    std::span<const float> x;
    std::span<const float> y;
    float h2 = 0.0f;
    long double a = 0.0L;
    long double b = 0.0L;
    double reach = 0.0;
    KernelPrecision precision = KernelPrecision::extended;
    BandIndex index;
    WorkVector<std::uint32_t> rows;
    std::uint32_t* row = nullptr;
    // Each thread's count of its fixes in every band of the three systems, when the team fills the bands.
    std::vector<std::uint32_t> band_count_storage;
    std::uint32_t* band_counts = nullptr;
    std::size_t band_total = 0;
    // Banded sums: every system's pieces and the groups of each piece.
    std::array<std::vector<Piece>, 3> pieces;
    std::array<std::vector<std::vector<FixGroup>>, 3> groups;

    // For a team of at most threads threads; the extremes of the northings when known.
    PilotWork(std::size_t fixes, std::span<const float> xs, std::span<const float> ys, float h,
              KernelPrecision how, int threads, const CoordinateSummary* extremes = nullptr)
        : n(fixes), x(xs), y(ys), precision(how) {
        h2 = to_single(static_cast<long double>(h) * h);
        assert(h2 > 0.0f);
        a = 1.0L / (static_cast<long double>(n) * h2);
        b = kernel_height / h2;
        // Every neighbour that adds has |dy| and |dx| below the square root of h2, a hair above h when h2
        // rounded up.
        reach = std::sqrt(static_cast<double>(h2)) * (1.0 + 1e-6);
        set_band_index_frame(index, n, y, reach, extremes);
        rows.resize(n);
        row = rows.data();
        for (BandIndex::System& system : index.systems) {
            system.fix.resize(n);
            system.x.resize(n);
            system.y.resize(n);
        }
        // The team fills the bands together when the counts are few beside the fixes; else one thread a system.
        for (std::size_t s = 0; s < 3; ++s) band_total += bands_of(index.rows, s);
        const auto team = static_cast<std::size_t>(std::max(threads, 1));
        if (team > 1 && n >= parallel_fixes && band_total * team <= n) {
            band_count_storage.resize(band_total * team);
            band_counts = band_count_storage.data();
        }
    }
};

// Frees the band index once the pilot sums are done: the stages after them need room of their own.
void release_index(PilotWork& work) {
    for (BandIndex::System& system : work.index.systems) {
        WorkVector<std::uint32_t>().swap(system.fix);
        WorkVector<float>().swap(system.x);
        WorkVector<float>().swap(system.y);
    }
    WorkVector<std::uint32_t>().swap(work.rows);
}

// Cuts the bands of system s into pieces and makes room for their groups (banded sums only).
void make_pieces(PilotWork& work, std::size_t s) {
    if (work.precision != KernelPrecision::banded_double) return;
    const BandIndex::System& system = work.index.systems[s];
    const std::size_t bands = bands_of(work.index.rows, s);
    // Band b starts at row 3b - s; the fixes of row r (r >= 1) look in the band that starts at row r - 1, those
    // of row 0 in the band that starts at row 0, so bands starting below row 0 serve none.
    std::vector<Piece>& pieces = work.pieces[s];
    pieces.clear();
    for (std::size_t b = s == 0 ? 0 : 1; b < bands; ++b)
        for (std::uint32_t k = system.start[b]; k < system.start[b + 1]; k += piece_entries)
            pieces.push_back({static_cast<std::uint32_t>(b), k, std::min(system.start[b + 1], k + piece_entries)});
    work.groups[s].assign(pieces.size(), {});
}

// Every fix's row and its entries in the three systems (system s: band b covers rows 3b - s .. 3b - s + 2, so
// row r lies in band (r + s) / 3), fixes ascending within a band; with banded sums each system's pieces too.
// The team shares the fixes in runs: each thread counts its run's fixes per band, then places them after those
// of the runs before it. With too many bands for that, one thread fills each system.
void fill_band_index_team(PilotWork& work) {
    BandIndex& index = work.index;
    const std::size_t n = work.n;
    if (work.band_counts == nullptr || omp_get_num_threads() == 1) {
        const auto count = static_cast<std::ptrdiff_t>(n);
#pragma omp for schedule(static)
        for (std::ptrdiff_t i = 0; i < count; ++i)
            work.row[static_cast<std::size_t>(i)] =
                static_cast<std::uint32_t>(index.row_of(work.y[static_cast<std::size_t>(i)]));
#pragma omp for schedule(static, 1)
        for (std::size_t s = 0; s < 3; ++s) {
            BandIndex::System& system = index.systems[s];
            const std::size_t bands = bands_of(index.rows, s);
            system.start.assign(bands + 1, 0);
            for (std::size_t i = 0; i < n; ++i) ++system.start[(work.row[i] + s) / 3 + 1];
            for (std::size_t b = 1; b <= bands; ++b) system.start[b] += system.start[b - 1];
            std::vector<std::uint32_t> fill(system.start.begin(), system.start.end() - 1);
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint32_t k = fill[(work.row[i] + s) / 3]++;
                system.fix[k] = static_cast<std::uint32_t>(i);
                system.x[k] = work.x[i];
                system.y[k] = work.y[i];
            }
            make_pieces(work, s);
        }
        return;
    }
    const auto t = static_cast<std::size_t>(omp_get_thread_num());
    const auto team = static_cast<std::size_t>(omp_get_num_threads());
    const std::size_t lo = n * t / team;
    const std::size_t hi = n * (t + 1) / team;
    const std::size_t total = work.band_total;
    const std::size_t first_band[3] = {0, bands_of(index.rows, 0), bands_of(index.rows, 0) + bands_of(index.rows, 1)};
    std::uint32_t* const mine = work.band_counts + t * total;
    std::fill(mine, mine + total, 0u);
    for (std::size_t i = lo; i < hi; ++i) {
        const std::uint32_t r = static_cast<std::uint32_t>(index.row_of(work.y[i]));
        work.row[i] = r;
        for (std::size_t s = 0; s < 3; ++s) ++mine[first_band[s] + (r + s) / 3];
    }
#pragma omp barrier
    // Where this run's fixes of each band go: after every fix of the bands before, and after the band's fixes of
    // the runs before. The team's thread s % team also writes system s's band starts and pieces.
    std::vector<std::uint32_t> place(total);
    for (std::size_t s = 0; s < 3; ++s) {
        BandIndex::System& system = index.systems[s];
        const std::size_t bands = bands_of(index.rows, s);
        const bool writes_starts = s % team == t;
        if (writes_starts) system.start.assign(bands + 1, 0);
        std::uint32_t start = 0;
        for (std::size_t b = 0; b < bands; ++b) {
            const std::size_t band = first_band[s] + b;
            std::uint32_t before = 0;
            std::uint32_t all = 0;
            for (std::size_t u = 0; u < team; ++u) {
                const std::uint32_t c = work.band_counts[u * total + band];
                if (u < t) before += c;
                all += c;
            }
            place[band] = start + before;
            start += all;
            if (writes_starts) system.start[b + 1] = start;
        }
    }
    for (std::size_t i = lo; i < hi; ++i) {
        const std::uint32_t r = work.row[i];
        for (std::size_t s = 0; s < 3; ++s) {
            BandIndex::System& system = index.systems[s];
            const std::uint32_t k = place[first_band[s] + (r + s) / 3]++;
            system.fix[k] = static_cast<std::uint32_t>(i);
            system.x[k] = work.x[i];
            system.y[k] = work.y[i];
        }
    }
    for (std::size_t s = 0; s < 3; ++s)
        if (s % team == t) make_pieces(work, s);
#pragma omp barrier
}

// Groups the fixes that a piece's band serves, up to group_lanes in a row; which fixes share a group decides
// only which lanes and threads sum them, not any sum (each lane adds its own terms in its own order).
void make_groups_team(PilotWork& work) {
    const std::size_t in_system[3] = {work.pieces[0].size(), work.pieces[1].size(), work.pieces[2].size()};
    const auto count = static_cast<std::ptrdiff_t>(in_system[0] + in_system[1] + in_system[2]);
#pragma omp for schedule(dynamic, 1)
    for (std::ptrdiff_t p = 0; p < count; ++p) {
        std::size_t s = 0;
        auto k = static_cast<std::size_t>(p);
        while (k >= in_system[s]) k -= in_system[s++];
        const Piece& piece = work.pieces[s][k];
        std::vector<FixGroup>& groups = work.groups[s][k];
        const BandIndex::System& system = work.index.systems[s];
        const std::ptrdiff_t start_row =
            static_cast<std::ptrdiff_t>(3 * std::size_t{piece.band}) - static_cast<std::ptrdiff_t>(s);
        FixGroup group;
        group.system = static_cast<std::uint8_t>(s);
        group.band = piece.band;
        for (std::uint32_t e = piece.first; e < piece.last; ++e) {
            const auto row = static_cast<std::ptrdiff_t>(work.index.row_of(system.y[e]));
            const bool served = row == start_row + 1 || (start_row == 0 && row == 0);
            if (!served) continue;
            group.entry[group.count++] = e;
            if (group.count == group_lanes) {
                groups.push_back(group);
                group.count = 0;
            }
        }
        if (group.count > 0) groups.push_back(group);
    }
}

// The pilot density at every fix into f[0..n-1].
void pilot_densities_team(PilotWork& work, std::span<float> f) {
    fill_band_index_team(work);
    if (work.precision == KernelPrecision::extended) {
        const auto count = static_cast<std::ptrdiff_t>(work.n);
#pragma omp for schedule(dynamic, 32)
        for (std::ptrdiff_t i = 0; i < count; ++i) {
            const auto k = static_cast<std::size_t>(i);
            f[k] = pilot_density_extended(k, work.x[k], work.y[k], work.index, work.reach, work.h2, work.a, work.b);
        }
        return;
    }
    make_groups_team(work);
    // Every thread numbers the groups alike: piece by piece, the systems in order.
    std::vector<const std::vector<FixGroup>*> of_piece;
    std::vector<std::size_t> before{0};
    for (const std::vector<std::vector<FixGroup>>& system : work.groups)
        for (const std::vector<FixGroup>& groups : system) {
            of_piece.push_back(&groups);
            before.push_back(before.back() + groups.size());
        }
    const auto count = static_cast<std::ptrdiff_t>(before.back());
    const double a = static_cast<double>(work.a);
    const double b = static_cast<double>(work.b);
    const PilotGroup pilot_group = pilot_group_double();
#pragma omp for schedule(dynamic, 8)
    for (std::ptrdiff_t g = 0; g < count; ++g) {
        const auto at = static_cast<std::size_t>(g);
        const std::size_t p = static_cast<std::size_t>(std::upper_bound(before.begin(), before.end(), at) - before.begin()) - 1;
        pilot_group((*of_piece[p])[at - before[p]], work.index, work.reach, work.h2, a, b, f);
    }
}

// The logarithms of the pilot densities, taken a chunk at a time by whichever thread is free.
constexpr std::size_t log_chunk = 1024;

// The ordered sum s of the logarithms l_i, each addition held as a single: s <- single(extended(s + l_i)).
// While s and every partial sum of a chunk lie in one binade [2^E, 2^(E + 1)) of magnitude, with u = 2^(E - 23)
// the step of the singles there and g = 2^(E - 63) that of the extended values, each addition is known in
// advance up to s itself:
// - s is a multiple of u, so of g (with an even quotient), and s + l lies in the binade (below, by the margin):
//   its extended value is s + r with r = l rounded to a multiple of g (ties to even alike, as s / g is even);
// - the single of s + r is s + u d with d = r / u rounded to an integer, unless r / u is halfway between two
//   (then the tie would go by the parity of s / u: such chunks are left to the ordered loop).
// The first claim needs the exact s + l in the binade: it lies within u / 2 + g / 2 of the next partial sum,
// so every partial sum s' with 2^E + u <= |s'| <= 2^(E + 1) - u (which includes the chunk's start) suffices.
// So a chunk whose increments d_i (integers, at most 2^24) were found for the exponent E of the sum at its start
// adds sum d_i u at once, if every partial sum start + u (d_1 + ... + d_j) keeps within those bounds, which the
// extremes of the partial sums of the d_i settle. The threads that take a chunk's logarithms also find its
// increments for the one or two exponents the sum at its start is likely to have (from the sum so far and the
// chunk's own); the first thread, adding the chunks in order, takes the increments when the exponent is right
// and the bounds hold, and adds the chunk's logarithms one by one otherwise (near a change of binade, with a
// wrong guess, or a tie). Either way the sum is the ordered loop's, bit for bit.
struct ChunkSteps {
    int exponent = std::numeric_limits<int>::min();  // no increments found
    std::int64_t total = 0;
    std::int64_t lowest = 0;   // the smallest and largest partial sum of the increments (0 included)
    std::int64_t highest = 0;
};

// v rounded to an integer, ties to even, for |v| < 2^62: v + 3 * 2^62 lies between 2^63 and 2^64, where the
// extended values are the integers, and subtracting 3 * 2^62 again is exact (the library's nearbyint saves and
// restores the floating-point environment on every call).
long double round_to_integer(long double v) {
    constexpr long double shift = 0x3p62L;
    return (v + shift) - shift;
}

// The increments of l[0..count) in units of 2^(e - 23) for a sum in the binade of exponent e; false on a tie or
// an increment that cannot stay in the binade.
bool chunk_steps(const long double* l, std::size_t count, int e, ChunkSteps& steps) {
    const long double to_extended_steps = std::ldexp(1.0L, 63 - e);
    constexpr long double single_per_extended = 0x1p-40L;
    std::int64_t partial = 0;
    steps.lowest = 0;
    steps.highest = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const long double t = l[i] * to_extended_steps;  // exact: a power of two
        if (!(std::fabs(t) < 0x1p62L)) return false;
        const long double r = round_to_integer(t);       // l rounded to a multiple of 2^(e - 63)
        const long double q = r * single_per_extended;   // r in units of 2^(e - 23), exact
        const long double d = round_to_integer(q);
        if (std::fabs(q - d) == 0.5L) return false;
        partial += static_cast<std::int64_t>(d);
        steps.lowest = std::min(steps.lowest, partial);
        steps.highest = std::max(steps.highest, partial);
    }
    steps.exponent = e;
    steps.total = partial;
    return true;
}

struct GeometricMean {
    std::size_t n = 0;
    std::span<const float> f;
    std::size_t chunks = 0;
    bool find_steps = false;  // beyond the default fix limit, when the team has more than one thread
    std::atomic<std::size_t> next{0};
    std::unique_ptr<std::atomic<bool>[]> ready;
    std::unique_ptr<long double[]> log;  // written chunk by chunk before it is read
    std::unique_ptr<ChunkSteps[]> steps;  // two candidates a chunk
    std::unique_ptr<long double[]> chunk_sum;
    // The first thread's progress: the chunks added (high half) and the sum so far (a single's bits).
    std::atomic<std::uint64_t> progress{0};
    long double value = 0.0L;

    GeometricMean(std::size_t fixes, std::span<const float> densities, int threads)
        : n(fixes), f(densities), chunks((fixes + log_chunk - 1) / log_chunk),
          find_steps(threads > 1 && fixes > data::max_points),
          ready(new std::atomic<bool>[(fixes + log_chunk - 1) / log_chunk]()), log(new long double[fixes]),
          steps(new ChunkSteps[2 * ((fixes + log_chunk - 1) / log_chunk)]),
          chunk_sum(new long double[(fixes + log_chunk - 1) / log_chunk]) {}

    // Takes the logarithms of the next chunk nobody has taken (and its increments, with steps); false when none
    // is left.
    bool take_chunk(bool steps_too) {
        const std::size_t c = next.fetch_add(1, std::memory_order_relaxed);
        if (c >= chunks) return false;
        const std::size_t first = c * log_chunk;
        const std::size_t last = std::min(n, first + log_chunk);
        long double sum = 0.0L;
        for (std::size_t i = first; i < last; ++i) {
            log[i] = std::log(static_cast<long double>(f[i]));
            sum += log[i];
        }
        chunk_sum[c] = sum;
        if (steps_too && c > 0) {
            // The sum at the chunk's start, roughly: the first thread's sum so far, and the chunks between
            // (those not yet ready taken as this one).
            const std::uint64_t at = progress.load(std::memory_order_acquire);
            const auto added = static_cast<std::size_t>(at >> 32);
            long double guess = std::bit_cast<float>(static_cast<std::uint32_t>(at));
            for (std::size_t j = added; j < c; ++j)
                guess += ready[j].load(std::memory_order_acquire) ? chunk_sum[j] : sum;
            if (guess != 0.0L && std::isfinite(guess)) {
                const int low = std::ilogb(guess * 0.75L);
                const int high = std::ilogb(guess * 1.5L);
                if (!chunk_steps(log.get() + first, last - first, low, steps[2 * c])) steps[2 * c] = ChunkSteps{};
                if (high == low || !chunk_steps(log.get() + first, last - first, high, steps[2 * c + 1]))
                    steps[2 * c + 1] = ChunkSteps{};
            }
        }
        ready[c].store(true, std::memory_order_release);
        return true;
    }

    // Adds chunk c to the sum s at once when its increments for the exponent of s are known and hold.
    bool step_over(std::size_t c, float& s, bool steps_too) const {
        if (!steps_too || s == 0.0f || !std::isfinite(s)) return false;
        const int e = std::ilogb(s);
        for (int k = 0; k < 2; ++k) {
            const ChunkSteps& st = steps[2 * c + static_cast<std::size_t>(k)];
            if (st.exponent != e) continue;
            // In units of 2^(e - 23): the start, then every partial sum within [2^23 + 1, 2^24 - 1] in magnitude.
            const auto start = static_cast<std::int64_t>(std::ldexp(static_cast<double>(s), 23 - e));
            const std::int64_t bound_low = (std::int64_t{1} << 23) + 1;
            const std::int64_t bound_high = (std::int64_t{1} << 24) - 1;
            const std::int64_t a = start + st.lowest;
            const std::int64_t b = start + st.highest;
            const bool inside = start > 0 ? a >= bound_low && b <= bound_high : b <= -bound_low && a >= -bound_high;
            if (!inside) return false;
            s = static_cast<float>(std::ldexp(static_cast<double>(start + st.total), e - 23));
            return true;
        }
        return false;
    }
};

// G, the geometric mean of f[0..n-1], into mean.value. The sum of the logarithms is held as a single after every
// addition, so it runs in fix order on one thread (the team's first), which adds each chunk as soon as it is
// ready (at once where its increments allow, see ChunkSteps) and meanwhile takes logarithms itself; the others
// take logarithms until none is left. Ends with the team at a barrier, so that every thread sees the mean.
void geometric_mean_team(GeometricMean& mean) {
    // Increments pay only when other threads find them.
    const bool steps_too = mean.find_steps && omp_get_num_threads() > 1;
    if (omp_get_thread_num() == 0) {
        float log_sum = 0.0f;
        for (std::size_t c = 0; c < mean.chunks; ++c) {
            int waits = 0;
            while (!mean.ready[c].load(std::memory_order_acquire)) {
                if (mean.take_chunk(steps_too)) continue;
                // Another thread is taking this chunk's logarithms.
                if (++waits % 256 == 0) std::this_thread::yield();
#if defined(__x86_64__) || defined(__i386__)
                else __builtin_ia32_pause();
#endif
            }
            if (!mean.step_over(c, log_sum, steps_too)) {
                const std::size_t last = std::min(mean.n, (c + 1) * log_chunk);
                for (std::size_t i = c * log_chunk; i < last; ++i) log_sum = to_single(log_sum + mean.log[i]);
            }
            mean.progress.store(static_cast<std::uint64_t>(c + 1) << 32 | std::bit_cast<std::uint32_t>(log_sum),
                                std::memory_order_release);
        }
        mean.value = std::exp(static_cast<long double>(log_sum) / mean.n);
    } else {
        while (mean.take_chunk(steps_too)) {
        }
    }
#pragma omp barrier
}

// The local bandwidth factor of a fix of pilot density f, for the geometric mean g.
float bandwidth_factor_of(long double g, float f) { return to_single(std::sqrt(g / f)); }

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
    const int threads = team_size();
    PilotWork work(n, x, y, h, precision, threads);
#pragma omp parallel num_threads(threads) if (n >= parallel_fixes)
    pilot_densities_team(work, f);
}

void bandwidth_factors(std::uint32_t n, std::span<const float> f, std::span<float> lambda) {
    assert(n >= 1 && n <= f.size() && n <= lambda.size());
    const int threads = team_size();
    GeometricMean mean(n, f, threads);
    const std::ptrdiff_t count = n;
#pragma omp parallel num_threads(threads) if (n >= parallel_fixes)
    {
        geometric_mean_team(mean);
#pragma omp for schedule(static)
        for (std::ptrdiff_t i = 0; i < count; ++i) {
            const auto k = static_cast<std::size_t>(i);
            lambda[k] = bandwidth_factor_of(mean.value, f[k]);
        }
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
    // Beyond the default fix limit the extremes and the bandwidth come from sums on the threads when those are
    // exact (summarise_coordinates), the same bits as the ordered sums.
    CoordinateSummary summary;
    sort_points(n, x, y, &summary);
    grid.nodes.fill(0.0f);
    grid.geometry = GridGeometry{};

    const float min_x = summary.exact ? summary.min_x : to_single(data::array_min(n, x));
    const float max_x = summary.exact ? summary.max_x : to_single(data::array_max(n, x));
    const float min_y = summary.exact ? summary.min_y : to_single(data::array_min(n, y));
    const float max_y = summary.exact ? summary.max_y : to_single(data::array_max(n, y));
    const long double range = std::max(static_cast<long double>(max_x) - min_x, static_cast<long double>(max_y) - min_y);
    if (n < 2 || !(range > 0.0L)) {
        grid.geometry.grid_origin_x = min_x;
        grid.geometry.grid_origin_y = min_y;
        return KernelStatus::all_fixes_at_one_place;
    }

    const float h = summary.exact ? summary.h : reference_bandwidth(n, x, y);
    const float h2 = to_single(static_cast<long double>(h) * h);
    const long double width = grid_margin_factor(n) * range;
    const float cell = to_single(width / grid_intervals);
    // Spreads so small that h^2 or the cell size vanish in single precision count as no spread at all.
    if (!(h2 > 0.0f) || !(cell > 0.0f)) {
        grid.geometry.grid_origin_x = min_x;
        grid.geometry.grid_origin_y = min_y;
        return KernelStatus::all_fixes_at_one_place;
    }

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

    // The pilot densities, the bandwidth factors, each fix's window and shape, then each column of nodes adds
    // the kernels that reach it, fix by fix in easting order, so that every node's sum runs in the same order
    // whichever thread takes the column. One parallel region: waking the team costs more than a small stage.
    const int threads = team_size();
    PilotWork pilot(n, x, y, h, precision, threads, summary.exact ? &summary : nullptr);
    // The working storage is the calling thread's: the team reaches it through these views.
    const std::span<float> densities(pilot_density.data(), n);
    GeometricMean mean(n, densities, n >= parallel_fixes ? threads : 1);
    if (fix_windows.size() < n) fix_windows.resize(n);
    FixWindow* const windows = fix_windows.data();
    float* const factors = bandwidth_factor.data();
    const long double n_ext = n;
    const std::ptrdiff_t count = n;
    const std::span<const float> sorted_x(x.cells.data(), n);
    float* const nodes = grid.nodes.data();
    float widest = 0.0f;
#pragma omp parallel num_threads(threads) if (n >= parallel_fixes)
    {
        pilot_densities_team(pilot, densities);
        // One of the threads that take logarithms frees the index meanwhile (the first adds them up).
        if (omp_get_thread_num() == (omp_get_num_threads() > 1 ? 1 : 0)) release_index(pilot);
        geometric_mean_team(mean);
#pragma omp for schedule(dynamic, 2048) reduction(max : widest)
        for (std::ptrdiff_t k = 0; k < count; ++k) {
            FixWindow& w = windows[k];
            factors[k] = bandwidth_factor_of(mean.value, densities[static_cast<std::size_t>(k)]);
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
        // The region's end waits for the columns: no barrier of the loop's own.
#pragma omp for schedule(dynamic, 1) nowait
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
    }
    return KernelStatus::computed;
}

}  // namespace zavel::estimators

