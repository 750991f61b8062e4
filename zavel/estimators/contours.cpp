// Contouring of the kernel grid: densities at the fixes, the triangle scan, segment joining and areas.
#include "zavel/estimators/contours.h"

#include <algorithm>
#include <cassert>
#include <bit>
#include <cstring>
#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "zavel/data/real_arrays.h"
#include "zavel/data/reals.h"
#include "zavel/estimators/kernel_grid.h"
#include "zavel/estimators/parallel_sort.h"
#include "zavel/platform/presenter.h"

namespace zavel::estimators {
namespace {

using data::to_single;

// Work storage kept from one preparation to the release; shared by every level of a preparation.
// The work arrays are sized for the largest level and carved from one block that is left uninitialised:
// zeroing them would touch every page of a megabyte for each thread, where a level writes each entry it reads
// first (join_segments clears the joining arrays up to the level's count); and one block is one mapping to
// make and return, where nine arrays of that size were nine.
class WorkBlock {
public:
    explicit WorkBlock(std::size_t bytes) : bytes_(new std::byte[bytes]), size_(bytes) {}
    // The next count entries of T, aligned for T.
    template <typename T>
    std::span<T> take(std::size_t count) {
        used_ = (used_ + alignof(T) - 1) / alignof(T) * alignof(T);
        assert(used_ + count * sizeof(T) <= size_);
        T* const first = reinterpret_cast<T*>(bytes_.get() + used_);
        used_ += count * sizeof(T);
        return {first, count};
    }

private:
    std::unique_ptr<std::byte[]> bytes_;
    std::size_t size_;
    std::size_t used_ = 0;
};

struct ContourWork {
    explicit ContourWork(std::uint32_t segment_capacity)
        : capacity(segment_capacity),
          block(block_bytes(segment_capacity)),
          start_x(block.take<float>(segment_capacity)),
          start_y(block.take<float>(segment_capacity)),
          end_x(block.take<float>(segment_capacity)),
          end_y(block.take<float>(segment_capacity)),
          next_segment(block.take<std::uint32_t>(segment_capacity + 1)),
          unmatched_ends(block.take<std::uint32_t>(segment_capacity)),
          open_starts(block.take<std::uint32_t>(segment_capacity)),
          is_successor(block.take<std::uint8_t>(segment_capacity + 1)),
          visited(block.take<std::uint8_t>(segment_capacity + 1)) {}

    // Room for every array below, with slack for their alignment.
    static std::size_t block_bytes(std::size_t capacity) {
        return 4 * capacity * sizeof(float) + 3 * (capacity + 1) * sizeof(std::uint32_t) +
               2 * (capacity + 1) * sizeof(std::uint8_t) + 16 * alignof(std::max_align_t);
    }

    std::uint32_t capacity;
    WorkBlock block;
    std::vector<float> density;
    std::uint32_t density_count = 0;
    std::span<float> start_x;
    std::span<float> start_y;
    std::span<float> end_x;
    std::span<float> end_y;
    std::uint32_t count = 0;
    ScanWindow window;
    JoinCounts joins;
    // Joining arrays, indexed from 1 (entry 0 unused). The two lists can hold every segment, so they
    // never fill up.
    std::span<std::uint32_t> next_segment;
    std::span<std::uint32_t> unmatched_ends;
    std::span<std::uint32_t> open_starts;
    std::span<std::uint8_t> is_successor;  // flags, bytes for speed
    std::span<std::uint8_t> visited;
};

// One per thread, so that data sets can be contoured side by side; the window rule is the program's.
thread_local std::unique_ptr<ContourWork> work;
bool narrow_window = true;

// A position inside a cell, in cell units relative to node (ix, iy).
struct Local {
    float x = 0.0f;
    float y = 0.0f;
};

// Positions of the five vertices (index 1..5, 5 the centre) and the directions of the four diagonals.
constexpr Local vertex_position[6] = {{}, {0.0f, 0.0f}, {-1.0f, 0.0f}, {0.0f, -1.0f}, {-1.0f, -1.0f}, {-0.5f, -0.5f}};
constexpr Local diagonal_direction[5] = {{}, {-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}};

// The cell sides as they are interpolated: always from the node with the lower index towards the higher,
// so that the two cells sharing a side get bit-identical crossings. Sides 5 and 6 are therefore taken
// from vertex 2 and vertex 3 towards vertex 1; sides 7 and 8 run from vertex 4 already.
struct Side {
    int from;
    int to;
    Local direction;
};
constexpr Side sides[9] = {{},          {},          {},          {},          {},
                           {2, 1, {1.0f, 0.0f}}, {3, 1, {0.0f, 1.0f}}, {4, 2, {0.0f, 1.0f}}, {4, 3, {1.0f, 0.0f}}};

// The triangles in scan order, each by its side s and the side's vertices u and v.
struct Triangle {
    int s;
    int u;
    int v;
};
constexpr Triangle triangles[4] = {{5, 1, 2}, {6, 3, 1}, {7, 2, 4}, {8, 4, 3}};

// Truncates toward zero, adds one and clamps to 1..count; the clamp comes first so no conversion overflows.
int cell_index(long double offset, std::uint16_t count) {
    const long double t = std::trunc(offset) + 1.0L;
    if (t < 1.0L) return 1;
    if (t > count) return count;
    return static_cast<int>(t);
}

// Linear interpolation on a triangle whose side runs from value p to value q; a along the side, b towards the centre.
long double tri(long double a, long double b, long double p, long double q, long double m) {
    return p + (q - p) * a + (2.0L * m - p - q) * b;
}

// The piecewise-linear surface at a world position: the triangle of the (clamped) cell that holds it.
float surface_density(float x, float y, const KernelGrid& grid) {
    const GridGeometry& g = grid.geometry;
    const long double cell = g.grid_cell_size;
    const int ix = cell_index((static_cast<long double>(x) - g.grid_origin_x) / cell, g.grid_cells_x);
    const int iy = cell_index((static_cast<long double>(y) - g.grid_origin_y) / cell, g.grid_cells_y);
    const float fx = to_single((x - (g.grid_origin_x + (ix - 1) * cell)) / cell);
    const float fy = to_single((y - (g.grid_origin_y + (iy - 1) * cell)) / cell);
    const long double c11 = grid.at(ix, iy);
    const long double c01 = grid.at(ix - 1, iy);
    const long double c10 = grid.at(ix, iy - 1);
    const long double c00 = grid.at(ix - 1, iy - 1);
    const long double m = to_single((c11 + c01 + c10 + c00) / 4.0L);
    const long double rx = 1.0L - fx;
    long double value;
    if (fx >= fy) {
        value = rx >= fy ? tri(fx, fy, c00, c10, m) : tri(fy, rx, c10, c11, m);
    } else {
        value = rx < fy ? tri(rx, 1.0L - fy, c11, c01, m) : tri(1.0L - fy, fx, c01, c00, m);
    }
    return to_single(value);
}

// One cell's contribution: the crossing points and the segments of its four triangles.
class CellCutter {
public:
    CellCutter(const KernelGrid& grid, float threshold) : grid_(grid), level_(threshold) {}

    void cut(int ix, int iy, const float (&c)[6]) {
        const long double level = level_;
        bool at_level[6];
        for (int k = 1; k <= 5; ++k) at_level[k] = c[k] == level_;
        bool crossed[9] = {};
        Local point[9];
        for (int k = 5; k <= 8; ++k) {
            const Side& side = sides[k];
            const long double ca = c[side.from];
            const long double cb = c[side.to];
            if ((ca < level && level < cb) || (ca > level && level > cb)) {
                crossed[k] = true;
                point[k] = along(vertex_position[side.from], side.direction, (level - ca) / (cb - ca));
            }
        }
        for (int k = 1; k <= 4; ++k) {
            const long double ck = c[k];
            const long double c5 = c[5];
            if ((ck < level && level < c5) || (ck > level && level > c5)) {
                crossed[k] = true;
                point[k] = along(vertex_position[k], diagonal_direction[k], (level - ck) / (c5 - ck));
            }
        }

        int cell_segments = 0;
        const float c5 = c[5];
        auto emit = [&](Local first, Local second, bool forward) {
            if (++cell_segments > max_segments_per_cell) platform::exit_program("Too many contour segments", 0);
            if (!forward) std::swap(first, second);
            store(ix, iy, first, second);
        };
        for (const Triangle& t : triangles) {
            const float cu = c[t.u];
            const float cv = c[t.v];
            const Local& pu = point[t.u];
            const Local& pv = point[t.v];
            const Local& vu = vertex_position[t.u];
            const Local& vv = vertex_position[t.v];
            const Local& centre = vertex_position[5];
            if (crossed[t.s]) {
                if (crossed[t.u]) {
                    emit(point[t.s], pu, cu >= level_ && level_ >= c5);
                } else if (crossed[t.v]) {
                    emit(point[t.s], pv, c5 >= level_ && level_ >= cv);
                } else if (at_level[5]) {
                    emit(point[t.s], centre, cu >= level_ && level_ >= cv);
                }
            } else if (crossed[t.u]) {
                if (crossed[t.v]) {
                    emit(pu, pv, c5 >= level_ && level_ >= cv);
                } else if (at_level[t.v]) {
                    emit(pu, vv, c5 >= level_ && level_ >= cu);
                }
            } else if (crossed[t.v]) {
                if (at_level[t.u]) emit(pv, vu, cv >= level_ && level_ >= c5);
            } else if (at_level[t.u]) {
                if (at_level[t.v]) emit(vu, vv, c5 >= level_);
            } else if (at_level[t.v] && at_level[5]) {
                emit(vv, centre, cu >= level_);
            }
        }
    }

private:
    // start + t * direction, each local coordinate held as a single.
    static Local along(Local start, Local direction, long double t) {
        return {to_single(start.x + t * direction.x), to_single(start.y + t * direction.y)};
    }

    void store(int ix, int iy, Local first, Local second) {
        if (work->count >= work->capacity) platform::exit_program("Too many segments", 0);
        const std::size_t k = work->count++;
        work->start_x[k] = world_x(ix, first.x);
        work->start_y[k] = world_y(iy, first.y);
        work->end_x[k] = world_x(ix, second.x);
        work->end_y[k] = world_y(iy, second.y);
    }

    float world_x(int ix, float local) const {
        const GridGeometry& g = grid_.geometry;
        return to_single(g.grid_origin_x + static_cast<long double>(g.grid_cell_size) * (ix + static_cast<long double>(local)));
    }
    float world_y(int iy, float local) const {
        const GridGeometry& g = grid_.geometry;
        return to_single(g.grid_origin_y + static_cast<long double>(g.grid_cell_size) * (iy + static_cast<long double>(local)));
    }

    const KernelGrid& grid_;
    float level_;
};

// Every straddling cell of the window emits its segments; the window may narrow.
// A cell straddles the level when one of its four nodes lies below it and one above. The two tests are made
// once per node pair of the two columns the cells of a column share (a pass the compiler vectorises), so the
// scan visits only the straddling cells, in the same order: most cells of a grid lie wholly above or below.
void scan_cells(float level, const KernelGrid& grid) {
    ContourWork& w = *work;
    w.count = 0;
    const GridGeometry& g = grid.geometry;
    ScanWindow box{g.grid_cells_x, 1, g.grid_cells_y, 1};
    CellCutter cutter(grid, level);
    const int lowest_y = w.window.lowest_y;
    const int highest_y = w.window.highest_y;
    // below[j]/above[j]: node j of column ix or of column ix - 1 lies below/above the level; straddles[iy]
    // for cell iy, whose nodes are rows iy - 1 and iy. Padded so that the scan can read whole words.
    alignas(8) std::uint8_t below[grid_nodes + 8];
    alignas(8) std::uint8_t above[grid_nodes + 8];
    alignas(8) std::uint8_t straddles[grid_nodes + 8] = {};
    for (int ix = w.window.lowest_x; ix <= w.window.highest_x; ++ix) {
        if (lowest_y > highest_y) break;
        const float* const column = &grid.nodes[static_cast<std::size_t>(ix) * grid_nodes];
        const float* const before = column - grid_nodes;
        for (int j = lowest_y - 1; j <= highest_y; ++j) {
            below[j] = static_cast<std::uint8_t>((column[j] < level) | (before[j] < level));
            above[j] = static_cast<std::uint8_t>((column[j] > level) | (before[j] > level));
        }
        for (int iy = lowest_y; iy <= highest_y; ++iy)
            straddles[iy] = static_cast<std::uint8_t>((below[iy] | below[iy - 1]) & (above[iy] | above[iy - 1]));
        for (int iy = lowest_y; iy <= highest_y; ++iy) {
            if (!straddles[iy]) {
                // Skips the run of cells that do not straddle, eight at a time; the entries outside the
                // window are never written and stay 0.
                static_assert(std::endian::native == std::endian::little, "the first cell is the word's low byte");
                std::uint64_t word;
                std::memcpy(&word, &straddles[iy], sizeof word);
                if (word == 0) {
                    iy += 7;
                    continue;
                }
                iy += std::countr_zero(word) / 8 - 1;
                continue;
            }
            float c[6];
            c[1] = grid.at(ix, iy);
            c[2] = grid.at(ix - 1, iy);
            c[3] = grid.at(ix, iy - 1);
            c[4] = grid.at(ix - 1, iy - 1);
            c[5] = to_single((static_cast<long double>(c[1]) + c[2] + c[3] + c[4]) * 0.25L);
            cutter.cut(ix, iy, c);
            if (narrow_window) {
                const auto ux = static_cast<std::uint16_t>(ix);
                const auto uy = static_cast<std::uint16_t>(iy);
                if (ux < box.lowest_x) box.lowest_x = ux;
                if (ux > box.highest_x) box.highest_x = ux;
                if (uy < box.lowest_y) box.lowest_y = uy;
                if (uy > box.highest_y) box.highest_y = uy;
            }
        }
    }
    if (narrow_window) w.window = box;
}

// Links each end to a start at exactly the same stored position.
// Returns the number of unmatched ends listed.
std::uint32_t link_exactly(std::uint32_t n) {
    ContourWork& w = *work;
    auto sx = [&](int i) { return w.start_x[static_cast<std::size_t>(i - 1)]; };
    auto sy = [&](int i) { return w.start_y[static_cast<std::size_t>(i - 1)]; };
    auto ex = [&](int i) { return w.end_x[static_cast<std::size_t>(i - 1)]; };
    auto ey = [&](int i) { return w.end_y[static_cast<std::size_t>(i - 1)]; };
    std::uint32_t unmatched = 0;
    const int last = static_cast<int>(n);
    int j = 1;
    int d = 1;
    for (int i = 1; i <= last; ++i) {
        const float x = ex(i);
        const float y = ey(i);
        // The search position is brought to the edge of the run of starts at this easting from either side:
        // carried over from the previous end it may already lie past that run (after skipping successors
        // or after an end without a match), and the matching start would then never be seen.
        if (d == 1) {
            while (j <= last && sx(j) < x) ++j;
            while (j > 1 && sx(j - 1) >= x) --j;
        } else {
            while (j >= 1 && sx(j) > x) --j;
            while (j < last && sx(j + 1) <= x) ++j;
        }
        const int j0 = j;
        bool skip_direction_update = false;
        for (;;) {
            if (j < 1 || j > last) {
                w.unmatched_ends[unmatched++] = static_cast<std::uint32_t>(i);
                d = -d;
                j += d;
                skip_direction_update = true;
                break;
            }
            const auto uj = static_cast<std::size_t>(j);
            if (w.is_successor[uj] || j == i) {
                j += d;
                continue;
            }
            if (sx(j) != x) {
                w.unmatched_ends[unmatched++] = static_cast<std::uint32_t>(i);
                break;
            }
            if (sy(j) != y) {
                j += d;
                continue;
            }
            w.next_segment[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(j);
            w.is_successor[uj] = true;
            ++w.joins.exact_links;
            break;
        }
        if (skip_direction_update || i >= last) continue;
        if (ex(i + 1) > ex(i) && d == -1) {
            j = j0 + 1;
            d = 1;
        } else if (ex(i + 1) < ex(i) && d == 1) {
            j = j0 - 1;
            d = -1;
        } else if (ex(i + 1) == ex(i)) {
            j = j0;
        }
    }
    return unmatched;
}

// Joins unmatched ends to the nearest open start closer than the tolerance.
void join_gaps(std::uint32_t n, std::uint32_t unmatched, long double tolerance) {
    ContourWork& w = *work;
    std::size_t open_count = 0;
    for (std::size_t i = 1; i <= n; ++i)
        if (!w.is_successor[i]) w.open_starts[open_count++] = static_cast<std::uint32_t>(i);
    if (open_count == 0) return;
    for (std::size_t u = 0; u < unmatched; ++u) {
        const std::uint32_t h = w.unmatched_ends[u];
        const long double x = w.end_x[h - 1u];
        const long double y = w.end_y[h - 1u];
        std::size_t begin = 0;
        if (w.open_starts[0] == h) {
            if (open_count == 1) return;
            begin = 1;
        }
        std::size_t best = begin;
        auto squared = [](long double v) { return v * v; };
        long double d2 = squared(x - w.start_x[w.open_starts[best] - 1u]) + squared(y - w.start_y[w.open_starts[best] - 1u]);
        for (std::size_t t = begin + 1; t < open_count; ++t) {
            const std::uint32_t s = w.open_starts[t];
            if (s == h) continue;
            const long double dx2 = squared(w.start_x[s - 1u] - x);
            if (dx2 >= d2) break;
            const long double sum = dx2 + squared(w.start_y[s - 1u] - y);
            if (sum < d2) {
                d2 = sum;
                best = t;
            }
        }
        if (!(d2 < tolerance)) return;
        const std::uint32_t target = w.open_starts[best];
        w.next_segment[h] = target;
        w.is_successor[target] = true;
        ++w.joins.gap_joins;
        for (std::size_t t = best; t + 1 < open_count; ++t) w.open_starts[t] = w.open_starts[t + 1];
        if (--open_count == 0) return;
    }
}

// Writes the open chains, then the closed loops, into result.
void build_polygons(std::uint32_t n, ContourResult& result) {
    ContourWork& w = *work;
    std::size_t points = 0;
    auto add_point = [&](float x, float y) {
        ++points;
        if (points > result.point_x.size()) {
            result.point_x.reserve_entries(2 * points);
            result.point_y.reserve_entries(2 * points);
        }
        result.point_x[points] = x;
        result.point_y[points] = y;
    };
    auto begin_polygon = [&](bool open) {
        ++result.polygon_count;
        if (result.polygon_count > result.first_point.size()) {
            const std::size_t room = 2 * std::size_t{result.polygon_count};
            result.first_point.reserve_entries(room);
            result.last_point.reserve_entries(room);
            result.is_open.reserve_entries(room);
        }
        result.is_open[result.polygon_count] = open;
        result.first_point[result.polygon_count] = static_cast<std::uint32_t>(points + 1);
    };
    auto end_polygon = [&] { result.last_point[result.polygon_count] = static_cast<std::uint32_t>(points); };

    for (std::size_t i = 1; i <= n; ++i) {
        if (w.is_successor[i]) continue;
        begin_polygon(true);
        add_point(w.start_x[i - 1], w.start_y[i - 1]);
        add_point(w.end_x[i - 1], w.end_y[i - 1]);
        w.is_successor[i] = true;
        w.visited[i] = true;
        // Every segment has at most one predecessor, so a chain from a start without one never cycles.
        for (std::size_t j = w.next_segment[i]; j != 0; j = w.next_segment[j]) {
            assert(!w.visited[j]);
            add_point(w.end_x[j - 1], w.end_y[j - 1]);
            w.is_successor[j] = true;
            w.visited[j] = true;
        }
        end_polygon();
    }
    for (std::size_t i = 1; i <= n; ++i) {
        if (w.visited[i]) continue;
        begin_polygon(false);
        std::size_t j = i;
        do {
            // Every segment not reached from an open start lies on a cycle: its successors lead back to i.
            assert(j != 0 && !w.visited[j]);
            add_point(w.start_x[j - 1], w.start_y[j - 1]);
            w.visited[j] = true;
            j = w.next_segment[j];
        } while (j != i && j != 0);
        end_polygon();
    }
}

// Whether the points first..last hold at least three distinct positions (stored values compared).
bool has_three_positions(const ContourResult& result, std::size_t first, std::size_t last) {
    const float ax = result.point_x[first];
    const float ay = result.point_y[first];
    std::size_t b = first + 1;
    while (b <= last && result.point_x[b] == ax && result.point_y[b] == ay) ++b;
    if (b > last) return false;
    const float bx = result.point_x[b];
    const float by = result.point_y[b];
    for (std::size_t i = b + 1; i <= last; ++i) {
        const float x = result.point_x[i];
        const float y = result.point_y[i];
        if ((x != ax || y != ay) && (x != bx || y != by)) return true;
    }
    return false;
}

// Drops the polygons that enclose nothing: those whose points have fewer than three distinct
// positions. Where a crossing lands on a grid node, single precision at the magnitude of the
// coordinates gives segments of no length, and they join into "polygons" of copies of one or two
// points. The rest move up, keeping their order; their areas are unchanged (the area of such a
// polygon is exactly 0), so only the count and the written rings lose them.
void drop_phantom_polygons(ContourResult& result) {
    std::uint32_t kept = 0;
    std::size_t points = 0;
    for (std::size_t p = 1; p <= result.polygon_count; ++p) {
        const std::size_t first = result.first_point[p];
        const std::size_t last = result.last_point[p];
        if (!has_three_positions(result, first, last)) {
            ++(result.is_open[p] ? work->joins.phantom_chains : work->joins.phantom_loops);
            continue;
        }
        ++kept;
        const std::size_t new_first = points + 1;
        for (std::size_t i = first; i <= last; ++i) {
            ++points;
            result.point_x[points] = result.point_x[i];
            result.point_y[points] = result.point_y[i];
        }
        result.first_point[kept] = static_cast<std::uint32_t>(new_first);
        result.last_point[kept] = static_cast<std::uint32_t>(points);
        result.is_open[kept] = result.is_open[p];
    }
    result.polygon_count = kept;
}

// The signed area of the polygons of four points or more; the total is held as a single.
float polygon_area(const ContourResult& result) {
    float total = 0.0f;
    for (std::size_t p = 1; p <= result.polygon_count; ++p) {
        const std::size_t s = result.first_point[p];
        const std::size_t e = result.last_point[p];
        if (e < s + 3) continue;
        long double sum = 0.0L;
        for (std::size_t i = s; i < e; ++i)
            sum += (static_cast<long double>(result.point_x[i]) - result.point_x[i + 1]) *
                   (static_cast<long double>(result.point_y[i]) + result.point_y[i + 1]);
        sum += (static_cast<long double>(result.point_x[e]) - result.point_x[s]) *
               (static_cast<long double>(result.point_y[e]) + result.point_y[s]);
        total = to_single(total + sum);
    }
    return to_single(static_cast<long double>(total) * 0.5L);
}

// Joins the segments of the current level into the polygons of result.
void join_segments(ContourResult& result) {
    ContourWork& w = *work;
    const std::uint32_t n = w.count;
    if (n < 3) return;
    sort_four_by_x(n, w.start_x, w.start_y, w.end_x, w.end_y);
    for (std::size_t i = 0; i <= n; ++i) {
        w.next_segment[i] = 0;
        w.is_successor[i] = false;
        w.visited[i] = false;
    }
    const long double spread_x = data::array_max(n, w.start_x) - data::array_min(n, w.start_x);
    const long double spread_y = data::array_max(n, w.start_y) - data::array_min(n, w.start_y);
    const long double tolerance = 0.0001L * std::min(spread_x, spread_y);
    const std::uint32_t unmatched = link_exactly(n);
    if (unmatched > 0) join_gaps(n, unmatched, tolerance);
    w.joins.open_ends = unmatched - w.joins.gap_joins;
    build_polygons(n, result);
    drop_phantom_polygons(result);
}

void clear_result(ContourResult& result) {
    result.polygon_count = 0;
    result.area = 0.0f;
}

}  // namespace

std::uint32_t contour_segment_capacity() {
    return data::beyond_default_limit() ? large_contour_segments : max_contour_segments;
}

void set_narrow_scan_window(bool narrow) { narrow_window = narrow; }
bool narrow_scan_window() { return narrow_window; }

void prepare_contours(std::uint32_t n, const data::PointArray& x, const data::PointArray& y, const KernelGrid& grid) {
    const GridGeometry& g = grid.geometry;
    assert(g.grid_cells_x >= 1 && g.grid_cells_x <= grid_intervals && g.grid_cells_y >= 1 &&
           g.grid_cells_y <= grid_intervals);
    if (!work || work->capacity != contour_segment_capacity())
        work = std::make_unique<ContourWork>(contour_segment_capacity());
    ContourWork& w = *work;
    if (w.density.size() < n) w.density.resize(n);
    w.density_count = n;
    w.count = 0;
    w.joins = JoinCounts{};
    if (!(g.grid_cell_size > 0.0f)) {
        // A grid that was refused (every fix at one place) has no surface: nothing to contour.
        for (std::size_t i = 0; i < n; ++i) w.density[i] = 0.0f;
        w.window = ScanWindow{};
        return;
    }
    float* const density = w.density.data();
    const std::ptrdiff_t count = n;
    // The team set for estimates: several files estimated at once must not each take every core.
#pragma omp parallel for schedule(static) num_threads(estimator_thread_count()) if (n >= 1024)
    for (std::ptrdiff_t i = 0; i < count; ++i)
        density[i] = surface_density(x[static_cast<std::size_t>(i) + 1], y[static_cast<std::size_t>(i) + 1], grid);
    // Sorting values gives one order whatever the method (equal densities are equal bits): ranked on the
    // estimate's threads.
    parallel_stable_sort(w.density.begin(), w.density.begin() + count, std::greater<float>(),
                         estimator_thread_count());
    w.window = ScanWindow{1, g.grid_cells_x, 1, g.grid_cells_y};
}

void open_scan_window(const KernelGrid& grid) {
    assert(work);
    if (!work) return;
    const GridGeometry& g = grid.geometry;
    work->window = g.grid_cell_size > 0.0f ? ScanWindow{1, g.grid_cells_x, 1, g.grid_cells_y} : ScanWindow{};
}

std::uint32_t threshold_rank(std::uint32_t n, float p) {
    assert(n >= 1);
    const long double product = static_cast<long double>(n) * p;  // exact: 32 by 24 bits fit the 64
    long double k = std::trunc(product);
    if (product != k) k += 1.0L;
    if (k < 1.0L) return 1;
    if (k > n) return n;
    return static_cast<std::uint32_t>(k);
}

float level_threshold(std::uint32_t n, float p) {
    assert(work && n >= 1 && n <= work->density_count);
    return work->density[threshold_rank(n, p) - 1u];
}

void contour_at_threshold(float threshold, ContourResult& result, const KernelGrid& grid) {
    clear_result(result);
    assert(work);
    if (!work) return;
    work->joins = JoinCounts{};
    scan_cells(threshold, grid);
    join_segments(result);
    result.area = polygon_area(result);
}

void contour_at_level(std::uint32_t n, float p, ContourResult& result, const KernelGrid& grid) {
    clear_result(result);
    assert(work);
    if (!work || n == 0 || n > work->density_count) return;
    contour_at_threshold(level_threshold(n, p), result, grid);
}

void release_contour_work() { work.reset(); }

bool contour_work_allocated() { return work != nullptr; }

std::span<const float> fix_density() {
    if (!work) return {};
    return std::span<const float>(work->density.data(), work->density_count);
}

ScanWindow scan_window() { return work ? work->window : ScanWindow{}; }

ContourSegments contour_segments() {
    if (!work) return {};
    const std::size_t n = work->count;
    return {std::span<const float>(work->start_x.data(), n), std::span<const float>(work->start_y.data(), n),
            std::span<const float>(work->end_x.data(), n), std::span<const float>(work->end_y.data(), n)};
}

std::uint32_t segment_count() { return work ? work->count : 0; }

JoinCounts join_counts() { return work ? work->joins : JoinCounts{}; }

}  // namespace zavel::estimators
