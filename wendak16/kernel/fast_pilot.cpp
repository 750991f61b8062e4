// Pilot densities above the default fix limit: double precision, neighbours from a cell index,
// sixteen fixes side by side in vector registers.
//
// The estimate at fix i adds, in this order, the kernel of every later fix j (ascending) with
// d2 < h2, then of every earlier fix (descending), the running sum held as a single after every
// addition: the easting-strip scan of pilot_densities with double arithmetic. Instead of walking
// the strip, which spans the whole northing range, the fixes are binned in square cells a little
// wider than h/2; the fixes of one cell are scanned together against the merged, index-ordered
// list of the fixes in the cells that can lie within h of it. A fix whose sum skips a candidate
// keeps its sum unchanged, so every sum sees exactly the additions of the strip scan, in its order.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "wendak16/kernel/bandwidth.h"
#include "wendak16/kernel/parallel.h"

namespace wendak16::kernel {

namespace {

// Fixes scanned side by side.
constexpr int lanes = 16;
// Groups of `lanes` fixes per piece of parallel work.
constexpr int groups_per_task = 8;
// Cells per bandwidth along each axis.
constexpr int cells_per_bandwidth = 2;
// Margin on the cell size and on the reach test, far above the rounding of a cell number.
constexpr double cell_margin = 1e-4;

struct FastConstants {
    double height = 0.0;
    double h2 = 0.0;
    double a = 0.0;
    double b = 0.0;
};

// The fixes of one cell being scanned: positions, indices and running sums, lane by lane.
struct alignas(32) LaneState {
    double x[lanes];
    double y[lanes];
    double index[lanes];
    double sum[lanes];
};

// v rounded to the nearest single, ties to even, kept as a double: the low 29 of the 52 fraction
// bits are rounded away. Exact for the positive sums of the scan, which lie in the normal range
// of singles.
template <class V, class U>
inline __attribute__((always_inline)) void round_to_single(V& v) {
    U bits;
    std::memcpy(&bits, &v, sizeof bits);
    const U odd = (bits >> 29) & 1u;
    bits = (bits + odd + 0x0fffffffu) & ~static_cast<std::uint64_t>(0x1fffffff);
    std::memcpy(&v, &bits, sizeof v);
}

// Adds candidates cand[from], cand[from + step], ... (stopping before to) to every lane's sum.
// With `ordered`, a lane takes only candidates after (step 1) or before (step -1) its own fix.
template <class V, class U, int Step, bool Ordered>
inline __attribute__((always_inline)) void scan_lanes(const float* x, const float* y, const int* cand, int from, int to,
                                                      LaneState& state, const FastConstants& k) {
    constexpr int width = sizeof(V) / sizeof(double);
    constexpr int vectors = lanes / width;
    V xi[vectors];
    V yi[vectors];
    V id[vectors];
    V sum[vectors];
    std::memcpy(xi, state.x, sizeof xi);
    std::memcpy(yi, state.y, sizeof yi);
    std::memcpy(id, state.index, sizeof id);
    std::memcpy(sum, state.sum, sizeof sum);
    const V height = V{} + k.height;
    const V b = V{} + k.b;
    const V h2 = V{} + k.h2;
    for (int c = from; c != to; c += Step) {
        const int j = cand[c];
        const V xj = V{} + static_cast<double>(x[j - 1]);
        const V yj = V{} + static_cast<double>(y[j - 1]);
        const V jd = V{} + static_cast<double>(j);
#pragma GCC unroll 16
        for (int v = 0; v < vectors; ++v) {
            const V dx = xi[v] - xj;
            const V dy = yi[v] - yj;
            const V d2 = dx * dx + dy * dy;
            V added = sum[v] + (height - d2 * b);
            round_to_single<V, U>(added);
            auto take = d2 < h2;
            if constexpr (Ordered) {
                if constexpr (Step > 0) {
                    take &= jd > id[v];
                } else {
                    take &= jd < id[v];
                }
            }
            sum[v] = take ? added : sum[v];
        }
    }
    std::memcpy(state.sum, sum, sizeof sum);
}

typedef double v2d __attribute__((vector_size(16)));
typedef std::uint64_t v2u __attribute__((vector_size(16)));
typedef double v4d __attribute__((vector_size(32)));
typedef std::uint64_t v4u __attribute__((vector_size(32)));

using ScanFunction = void (*)(const float*, const float*, const int*, int, int, LaneState&, const FastConstants&);

// The four scans of a group (forward near its own fixes, forward beyond them, and the same
// backward), for processors with and without AVX2; both give the same bits.
struct ScanSet {
    ScanFunction forward_ordered;
    ScanFunction forward;
    ScanFunction backward_ordered;
    ScanFunction backward;
};

#define WENDAK16_SCAN(name, attributes, V, U, step, ordered)                                                  \
    attributes void name(const float* x, const float* y, const int* cand, int from, int to, LaneState& state, \
                         const FastConstants& k) {                                                            \
        scan_lanes<V, U, step, ordered>(x, y, cand, from, to, state, k);                                      \
    }
WENDAK16_SCAN(scan_sse2_forward_ordered, , v2d, v2u, 1, true)
WENDAK16_SCAN(scan_sse2_forward, , v2d, v2u, 1, false)
WENDAK16_SCAN(scan_sse2_backward_ordered, , v2d, v2u, -1, true)
WENDAK16_SCAN(scan_sse2_backward, , v2d, v2u, -1, false)
WENDAK16_SCAN(scan_avx2_forward_ordered, __attribute__((target("avx2"))), v4d, v4u, 1, true)
WENDAK16_SCAN(scan_avx2_forward, __attribute__((target("avx2"))), v4d, v4u, 1, false)
WENDAK16_SCAN(scan_avx2_backward_ordered, __attribute__((target("avx2"))), v4d, v4u, -1, true)
WENDAK16_SCAN(scan_avx2_backward, __attribute__((target("avx2"))), v4d, v4u, -1, false)
#undef WENDAK16_SCAN

ScanSet scan_set(VectorUnit unit) {
    if (unit == VectorUnit::best && __builtin_cpu_supports("avx2")) {
        return {scan_avx2_forward_ordered, scan_avx2_forward, scan_avx2_backward_ordered, scan_avx2_backward};
    }
    return {scan_sse2_forward_ordered, scan_sse2_forward, scan_sse2_backward_ordered, scan_sse2_backward};
}

// The fixes binned in square cells: column runs (the fixes are in easting order, so each column
// is a run of consecutive fixes), within each run the fixes ordered by row and then index, and
// the blocks (one cell each) of that order.
struct CellIndex {
    std::vector<int> run_first;  // first fix of each run, then n + 1
    std::vector<std::int64_t> run_column;
    std::vector<int> order;        // fixes, run after run, by (row, index)
    std::vector<int> order_row;    // the row of each entry of order
    std::vector<int> block_first;  // first entry of each block in order, then n
    std::vector<int> block_run;
    std::vector<int> row_reach;  // rows reached, by distance in columns (at most 2)
};

CellIndex build_cell_index(const float* x, const float* y, int n, double h, int team) {
    CellIndex index;
    double min_y = y[0];
    double max_y = y[0];
    for (int i = 1; i < n; ++i) {
        min_y = std::min(min_y, static_cast<double>(y[i]));
        max_y = std::max(max_y, static_cast<double>(y[i]));
    }
    const double min_x = x[0];
    const double range_x = static_cast<double>(x[n - 1]) - min_x;
    // Cells of a little more than h/2, coarser when that would give more columns than four per
    // fix or rows beyond the range of an int.
    double cell = h / cells_per_bandwidth * (1.0 + cell_margin);
    cell = std::max({cell, range_x / (4.0 * n), (max_y - min_y) / 1073741824.0});
    // Column and row distances (in cells) whose cells may hold two fixes less than h apart: the
    // nearest points of cells d columns and e rows apart lie (d - 1, e - 1) cells apart.
    auto reachable = [&](int d, int e) {
        const double a = std::max(d - 1, 0);
        const double b = std::max(e - 1, 0);
        return (a * a + b * b) * cell * cell < h * h * (1.0 + cell_margin);
    };
    for (int d = 0; reachable(d, 0); ++d) {
        int rows = 0;
        while (reachable(d, rows + 1)) {
            ++rows;
        }
        index.row_reach.push_back(rows);
    }

    for (int i = 0; i < n; ++i) {
        const auto column = static_cast<std::int64_t>(std::floor((static_cast<double>(x[i]) - min_x) / cell));
        if (i == 0 || column != index.run_column.back()) {
            index.run_first.push_back(i + 1);
            index.run_column.push_back(column);
        }
    }
    index.run_first.push_back(n + 1);
    const int runs = static_cast<int>(index.run_column.size());

    index.order.resize(static_cast<std::size_t>(n));
    index.order_row.resize(static_cast<std::size_t>(n));
    std::vector<std::uint64_t> keys(static_cast<std::size_t>(n));
#pragma omp parallel for schedule(dynamic, 1) num_threads(team) if (team > 1)
    for (int r = 0; r < runs; ++r) {
        const int first = index.run_first[static_cast<std::size_t>(r)] - 1;
        const int end = index.run_first[static_cast<std::size_t>(r) + 1] - 1;
        for (int i = first; i < end; ++i) {
            const auto row = static_cast<std::uint64_t>(std::floor((static_cast<double>(y[i]) - min_y) / cell));
            keys[static_cast<std::size_t>(i)] = row << 32 | static_cast<std::uint64_t>(i + 1);
        }
        std::sort(keys.begin() + first, keys.begin() + end);
        for (int i = first; i < end; ++i) {
            const std::uint64_t key = keys[static_cast<std::size_t>(i)];
            index.order[static_cast<std::size_t>(i)] = static_cast<int>(key & 0xffffffffu);
            index.order_row[static_cast<std::size_t>(i)] = static_cast<int>(key >> 32);
        }
    }
    for (int r = 0; r < runs; ++r) {
        const int first = index.run_first[static_cast<std::size_t>(r)] - 1;
        const int end = index.run_first[static_cast<std::size_t>(r) + 1] - 1;
        for (int p = first; p < end; ++p) {
            if (p == first ||
                index.order_row[static_cast<std::size_t>(p)] != index.order_row[static_cast<std::size_t>(p) - 1]) {
                index.block_first.push_back(p);
                index.block_run.push_back(r);
            }
        }
    }
    index.block_first.push_back(n);
    return index;
}

// Overwrites cand with the fixes of every cell within reach of block b, in ascending index order.
void gather_candidates(const CellIndex& index, int b, std::vector<int>& cand) {
    cand.clear();
    const int run = index.block_run[static_cast<std::size_t>(b)];
    const std::int64_t column = index.run_column[static_cast<std::size_t>(run)];
    const int row = index.order_row[static_cast<std::size_t>(index.block_first[static_cast<std::size_t>(b)])];
    const auto reach = static_cast<std::int64_t>(index.row_reach.size()) - 1;
    int low = run;
    while (low > 0 && index.run_column[static_cast<std::size_t>(low) - 1] >= column - reach) {
        --low;
    }
    const int runs = static_cast<int>(index.run_column.size());
    int high = run;
    while (high + 1 < runs && index.run_column[static_cast<std::size_t>(high) + 1] <= column + reach) {
        ++high;
    }
    constexpr int max_rows = 2 * cells_per_bandwidth + 1;
    for (int q = low; q <= high; ++q) {
        const std::int64_t apart = std::abs(index.run_column[static_cast<std::size_t>(q)] - column);
        const int rows = index.row_reach[static_cast<std::size_t>(apart)];
        const int* rows_begin = index.order_row.data() + index.run_first[static_cast<std::size_t>(q)] - 1;
        const int* rows_end = index.order_row.data() + index.run_first[static_cast<std::size_t>(q) + 1] - 1;
        const int* from = std::lower_bound(rows_begin, rows_end, row - rows);
        const int* to = std::upper_bound(from, rows_end, row + rows);
        // The cells of one column are each in index order: merge them.
        int head[max_rows];
        int end[max_rows];
        int cells = 0;
        for (const int* p = from; p < to;) {
            assert(cells < max_rows);
            const int* next = std::upper_bound(p, to, *p);
            head[cells] = static_cast<int>(p - index.order_row.data());
            end[cells] = static_cast<int>(next - index.order_row.data());
            ++cells;
            p = next;
        }
        for (;;) {
            int best = -1;
            int best_fix = 0;
            for (int c = 0; c < cells; ++c) {
                if (head[c] < end[c]) {
                    const int fix = index.order[static_cast<std::size_t>(head[c])];
                    if (best < 0 || fix < best_fix) {
                        best = c;
                        best_fix = fix;
                    }
                }
            }
            if (best < 0) {
                break;
            }
            cand.push_back(best_fix);
            ++head[best];
        }
    }
}

}  // namespace

void pilot_densities_fast(const FixStore& fixes, float h, DensityStore& densities, int threads, VectorUnit unit) {
    const int n = fixes.fix_count;
    densities.reserve(n);
    const float* x = fixes.fix_x.data();
    const float* y = fixes.fix_y.data();
    float* density = densities.fix_density.data();

    const float height = kernel_height();
    const float h2 = to_single(static_cast<double>(h) * static_cast<double>(h));
    FastConstants k;
    k.height = height;
    k.h2 = h2;
    k.a = to_single(1.0 / (static_cast<double>(n) * static_cast<double>(h2)));
    k.b = to_single(static_cast<double>(height) / static_cast<double>(h2));

    const int team = team_size(threads, n, 512);
    const CellIndex index = build_cell_index(x, y, n, std::sqrt(k.h2), team);
    std::vector<std::pair<int, int>> tasks;  // block and its first entry
    const int blocks = static_cast<int>(index.block_run.size());
    for (int b = 0; b < blocks; ++b) {
        const int end = index.block_first[static_cast<std::size_t>(b) + 1];
        for (int p = index.block_first[static_cast<std::size_t>(b)]; p < end; p += lanes * groups_per_task) {
            tasks.emplace_back(b, p);
        }
    }
    const ScanSet scan = scan_set(unit);
    const int task_count = static_cast<int>(tasks.size());
#pragma omp parallel num_threads(team) if (team > 1)
    {
        std::vector<int> cand;
        int cand_block = -1;
#pragma omp for schedule(dynamic, 1)
        for (int t = 0; t < task_count; ++t) {
            const auto [b, first] = tasks[static_cast<std::size_t>(t)];
            if (b != cand_block) {
                gather_candidates(index, b, cand);
                cand_block = b;
            }
            const int* c = cand.data();
            const auto m = static_cast<int>(cand.size());
            const int end =
                std::min(index.block_first[static_cast<std::size_t>(b) + 1], first + lanes * groups_per_task);
            for (int g = first; g < end; g += lanes) {
                const int used = std::min(lanes, end - g);
                LaneState state;
                int low = 0;
                int high = 0;
                for (int l = 0; l < lanes; ++l) {
                    const int i = index.order[static_cast<std::size_t>(g + std::min(l, used - 1))];
                    state.x[l] = x[i - 1];
                    state.y[l] = y[i - 1];
                    state.sum[l] = height;
                    // A lane beyond the group's fixes never takes a candidate near them.
                    state.index[l] = l < used ? i : 4.0e9;
                    if (l == 0) {
                        low = high = i;
                    } else if (l < used) {
                        low = std::min(low, i);
                        high = std::max(high, i);
                    }
                }
                // Forward: candidates between the group's fixes take the order test, later
                // ones go to every lane.
                const int after_low = static_cast<int>(std::upper_bound(c, c + m, low) - c);
                const int after_high = static_cast<int>(std::upper_bound(c, c + m, high) - c);
                scan.forward_ordered(x, y, c, after_low, after_high, state, k);
                scan.forward(x, y, c, after_high, m, state, k);
                for (int l = used; l < lanes; ++l) {
                    state.index[l] = -1.0;
                }
                const int from_low = static_cast<int>(std::lower_bound(c, c + m, low) - c);
                const int from_high = static_cast<int>(std::lower_bound(c, c + m, high) - c);
                scan.backward_ordered(x, y, c, from_high - 1, from_low - 1, state, k);
                scan.backward(x, y, c, from_low - 1, -1, state, k);
                for (int l = 0; l < used; ++l) {
                    const int i = index.order[static_cast<std::size_t>(g + l)];
                    density[i - 1] = to_single(state.sum[l] * k.a);
                }
            }
        }
    }
    densities.count = n;
}

}  // namespace wendak16::kernel
