// Contour segments: each straddling cell is cut by its diagonals into four triangles.
#include "wendak16/contour/segments.h"

#include <array>
#include <cassert>
#include <cmath>
#include <limits>
#include <utility>

namespace wendak16::contour {

using kernel::to_single;

namespace {

// A position inside a cell, in cell units relative to node (ix, iy): both coordinates -1..0.
struct Local {
    float x = 0.0f;
    float y = 0.0f;
};

// Vertex positions 1..5 (5 is the centre); entry 0 unused.
constexpr std::array<Local, 6> vertex_position = {
    Local{0.0f, 0.0f}, Local{0.0f, 0.0f}, Local{-1.0f, 0.0f},
    Local{0.0f, -1.0f}, Local{-1.0f, -1.0f}, Local{-0.5f, -0.5f}};

// Direction from vertex k to the centre, k = 1..4.
constexpr std::array<Local, 5> diagonal_direction = {
    Local{0.0f, 0.0f}, Local{-0.5f, -0.5f}, Local{0.5f, -0.5f}, Local{-0.5f, 0.5f},
    Local{0.5f, 0.5f}};

// The four triangles in processing order: side s and the side's vertices u and v.
struct Triangle {
    // s indexes the side crossings 5..8; u and v serve both as corner numbers and as the numbers
    // of the diagonals that start there.
    int s;
    int u;
    int v;
};
// Going from u to v to the centre runs counterclockwise in every row, for example (0, 0), (-1, 0),
// (-0.5, -0.5) in the first. The orientation tests in triangle rely on this: swapping a row's u
// and v would turn its segments round.
constexpr std::array<Triangle, 4> triangles = {
    Triangle{5, 1, 2}, Triangle{6, 3, 1}, Triangle{7, 2, 4}, Triangle{8, 4, 3}};

// Both comparisons are strict: a value equal to the level is no crossing and is left to the
// on-level tests, which also keeps the divisor in fraction away from zero.
bool crossed(float a, float level, float b) {
    return (a < level && level < b) || (a > level && level > b);
}

// Cuts one straddling cell; c[1..4] are its corner values.
class CellCutter {
public:
    // One cutter serves a whole level: threshold and grid geometry stay fixed, while cut replaces
    // the cell's values. segments is held by reference and must outlive the cutter.
    CellCutter(const kernel::GridStore& grid, float level, SegmentStore& segments)
        : level_(level), segments_(segments), cell_(grid.grid_cell_size),
          origin_x_(grid.grid_origin_x), origin_y_(grid.grid_origin_y) {}

    // Values come first, then crossings, then the triangles that read both; ix_, iy_ and
    // cell_count_ must be set before triangle runs, because emit uses them. On a failure the
    // segments already stored stay in the store.
    SegmentStatus cut(int ix, int iy, const std::array<float, 6>& corners) {
        c_ = corners;
        // The centre takes the mean of the corners, so 1, 2, 3 and 6 give 3; it is rounded to
        // single so that it compares with the level like a corner value.
        c_[5] = to_single((static_cast<long double>(c_[1]) + c_[2] + c_[3] + c_[4]) / 4.0L);
        for (int k = 1; k <= 5; ++k) {
            on_level_[static_cast<std::size_t>(k)] = c_[static_cast<std::size_t>(k)] == level_;
        }
        side_crossings();
        diagonal_crossings();
        ix_ = ix;
        iy_ = iy;
        cell_count_ = 0;
        for (const Triangle& t : triangles) {
            const SegmentStatus status = triangle(t);
            if (status != SegmentStatus::done) {
                return status;
            }
        }
        return SegmentStatus::done;
    }

private:
    float c(int k) const { return c_[static_cast<std::size_t>(k)]; }
    bool eq(int k) const { return on_level_[static_cast<std::size_t>(k)]; }

    // Fraction from the lower node to the higher one along a side. Both cells that share the
    // side compute it from the same two values in the same direction, so their points coincide.
    long double fraction(int from, int to) const {
        // With a = 2, a far value of 6 and level 3 this gives 1/4, and side_crossings then puts
        // the point at -1 + 0.25 = -0.75. Call it only for an edge that crossed has accepted.
        const long double a = c(from);
        return (level_ - a) / (static_cast<long double>(c(to)) - a);
    }

    void side_crossings() {
        side_[5] = crossed(c(1), level_, c(2));
        side_[6] = crossed(c(1), level_, c(3));
        side_[7] = crossed(c(4), level_, c(2));
        side_[8] = crossed(c(4), level_, c(3));
        // point_ is written only where the edge is crossed; other entries keep values from earlier
        // cells, so read at(edge) only after crossing(edge).
        if (side_[5]) {
            point_[5] = Local{to_single(-1.0L + fraction(2, 1)), 0.0f};
        }
        if (side_[6]) {
            point_[6] = Local{0.0f, to_single(-1.0L + fraction(3, 1))};
        }
        if (side_[7]) {
            point_[7] = Local{-1.0f, to_single(-1.0L + fraction(4, 2))};
        }
        if (side_[8]) {
            point_[8] = Local{to_single(-1.0L + fraction(4, 3)), -1.0f};
        }
    }

    void diagonal_crossings() {
        for (int k = 1; k <= 4; ++k) {
            const auto kk = static_cast<std::size_t>(k);
            side_[kk] = crossed(c(k), level_, c(5));
            if (side_[kk]) {
                const long double t = fraction(k, 5);
                point_[kk] = Local{to_single(vertex_position[kk].x + t * diagonal_direction[kk].x),
                                   to_single(vertex_position[kk].y + t * diagonal_direction[kk].y)};
            }
        }
    }

    bool crossing(int edge) const { return side_[static_cast<std::size_t>(edge)]; }
    Local at(int edge) const { return point_[static_cast<std::size_t>(edge)]; }
    static Local vertex(int k) { return vertex_position[static_cast<std::size_t>(k)]; }

    // The first row whose condition holds emits the triangle's segment, higher values on its left.
    SegmentStatus triangle(const Triangle& t) {
        const float l = level_;
        const float cu = c(t.u);
        const float cv = c(t.v);
        const float c5 = c(5);
        if (crossing(t.s)) {
            if (crossing(t.u)) {
                return emit(at(t.s), at(t.u), cu >= l && l >= c5);
            }
            if (crossing(t.v)) {
                return emit(at(t.s), at(t.v), c5 >= l && l >= cv);
            }
            // u and v lie strictly on opposite sides of the level here, so a centre off the level
            // would have crossed one of the two diagonals; what remains is a centre exactly on it.
            if (eq(5)) {
                return emit(at(t.s), vertex(5), cu >= l && l >= cv);
            }
            return SegmentStatus::done;
        }
        if (crossing(t.u)) {
            if (crossing(t.v)) {
                return emit(at(t.u), at(t.v), c5 >= l && l >= cv);
            }
            if (eq(t.v)) {
                return emit(at(t.u), vertex(t.v), c5 >= l && l >= cu);
            }
            return SegmentStatus::done;
        }
        if (crossing(t.v)) {
            if (eq(t.u)) {
                return emit(at(t.v), vertex(t.u), cv >= l && l >= c5);
            }
            return SegmentStatus::done;
        }
        if (eq(t.u)) {
            // A side lying on the level becomes a segment itself, directed by the centre: a centre
            // at or above the level is on the left going from u to v.
            if (eq(t.v)) {
                return emit(vertex(t.u), vertex(t.v), c5 >= l);
            }
            return SegmentStatus::done;
        }
        // Each corner is v in one triangle and u in another. Testing only v here, and returning
        // above when just u is on the level, keeps a corner-to-centre edge from being emitted
        // twice.
        if (eq(t.v) && eq(5)) {
            return emit(vertex(t.v), vertex(5), cu >= l);
        }
        return SegmentStatus::done;
    }

    SegmentStatus emit(Local first, Local second, bool forward) {
        if (!forward) {
            std::swap(first, second);
        }
        if (++cell_count_ > max_segments_per_cell) {
            return SegmentStatus::too_many_cell_segments;
        }
        // Tested before the count rises, so segment_count never passes the capacity and no entry
        // beyond it is written.
        if (segments_.segment_count >= segments_.capacity) {
            return SegmentStatus::too_many_segments;
        }
        const int k = ++segments_.segment_count;
        segments_.start_x[k] = world(first.x, ix_, origin_x_);
        segments_.start_y[k] = world(first.y, iy_, origin_y_);
        segments_.end_x[k] = world(second.x, ix_, origin_x_);
        segments_.end_y[k] = world(second.y, iy_, origin_y_);
        return SegmentStatus::done;
    }

    float world(float local, int node, float origin) const {
        // Local and node are added first, so a shared side gives the same coordinate from both
        // cells: 0 + 7 and -1 + 8 are both 7. The polygon builder links ends to equal starts, so
        // even a last-bit difference would miss such a link.
        return to_single((static_cast<long double>(local) + node) * cell_ + origin);
    }

    float level_;
    SegmentStore& segments_;
    float cell_;
    float origin_x_;
    float origin_y_;
    int ix_ = 0;
    int iy_ = 0;
    int cell_count_ = 0;
    std::array<float, 6> c_{};
    std::array<bool, 6> on_level_{};
    std::array<bool, 9> side_{};  // crossings: 1..4 diagonals, 5..8 sides
    std::array<Local, 9> point_{};
};

}  // namespace

ContourCapacity grid_contour_capacity() {
    ContourCapacity capacity;
    capacity.segments = max_segments_per_cell * kernel::grid_cells * kernel::grid_cells;
    capacity.polygon_points = std::numeric_limits<int>::max();
    capacity.polygons = capacity.segments;
    capacity.link_list = capacity.segments;
    return capacity;
}

int threshold_rank(int n, float p) {
    assert(p > 0.0f && p <= 1.0f);
    const long double product = static_cast<long double>(n) * p;  // exact: 31 by 24 bits
    // For n = 10, p = 0.5 gives exactly 5 and stays 5, while the single nearest 0.1 is slightly
    // above it, so the product passes 1 and the rank becomes 2.
    int k = static_cast<int>(std::trunc(product));
    if (product != k) {
        ++k;
    }
    return k;
}

SegmentStatus generate_batch_segments(float level, const kernel::DensityStore& densities,
                                      const kernel::GridStore& grid, bool narrow,
                                      kernel::ScanWindow& window, SegmentStore& segments) {
    const int k = threshold_rank(densities.count, level);
    assert(k >= 1 && k <= densities.count);
    const float threshold = densities.fix_density[k];
    segments.segment_count = 0;

    // The box starts inverted, so the first straddling cell sets all four bounds. If none is found
    // it stays inverted.
    kernel::ScanWindow box{grid.grid_cells_x, 1, grid.grid_cells_y, 1};
    CellCutter cutter(grid, threshold, segments);
    for (int ix = window.first_column; ix <= window.last_column; ++ix) {
        for (int iy = window.first_row; iy <= window.last_row; ++iy) {
            const std::array<float, 6> c = {0.0f, grid.at(ix, iy), grid.at(ix - 1, iy),
                                            grid.at(ix, iy - 1), grid.at(ix - 1, iy - 1), 0.0f};
            // A corner equal to the threshold counts for neither test: with threshold 3, corners
            // 3, 3, 5, 5 leave the cell out.
            const bool below = c[1] < threshold || c[2] < threshold || c[3] < threshold ||
                               c[4] < threshold;
            const bool above = c[1] > threshold || c[2] > threshold || c[3] > threshold ||
                               c[4] > threshold;
            if (!below || !above) {
                continue;
            }
            const SegmentStatus status = cutter.cut(ix, iy, c);
            if (status != SegmentStatus::done) {
                return status;
            }
            if (narrow) {
                box.first_column = ix < box.first_column ? ix : box.first_column;
                box.last_column = ix > box.last_column ? ix : box.last_column;
                box.first_row = iy < box.first_row ? iy : box.first_row;
                box.last_row = iy > box.last_row ? iy : box.last_row;
            }
        }
    }
    // window bounds the loops above, so it is replaced only after a complete scan; a failed level
    // leaves it as it was.
    if (narrow) {
        window = box;
    }
    return SegmentStatus::done;
}

}  // namespace wendak16::contour
