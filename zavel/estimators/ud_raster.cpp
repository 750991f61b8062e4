// The utilisation-distribution raster: volume percents, cell areas, contour and cell outlines.
#include "zavel/estimators/ud_raster.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>
#include <optional>

namespace zavel::estimators {
namespace {

using geometry::Point;
using geometry::Ring;

// The holes of an outline's polygons.
[[maybe_unused]] std::size_t hole_count(const geometry::MultiPolygon& polygons) {
    std::size_t count = 0;
    for (const geometry::Polygon& polygon : polygons) count += polygon.holes.size();
    return count;
}

}  // namespace

// Widens the box by extent times its range on every side, puts grid_nodes nodes along the longer
// axis and as many as fit at the same spacing along the other. A box of 100 by 50 m with extent
// 0.5 becomes 200 by 100 m; 201 nodes then give a spacing of 1 m and a grid of 201 by 101. On
// equal spans x counts as the long axis.
std::optional<UdGrid> ud_grid(const UdBox& box, std::uint32_t grid_nodes, double extent, UdGridStep step_rule) {
    assert(grid_nodes >= 2);
    const double range_x = box.max_x - box.min_x;
    const double range_y = box.max_y - box.min_y;
    const double lower_x = box.min_x - extent * range_x;
    const double upper_x = box.max_x + extent * range_x;
    const double lower_y = box.min_y - extent * range_y;
    const double upper_y = box.max_y + extent * range_y;
    const double span_x = upper_x - lower_x;
    const double span_y = upper_y - lower_y;
    const bool y_long = span_y > span_x;
    const double long_span = y_long ? span_y : span_x;
    // Written as a negation so that a NaN span is refused along with a box that has no size on
    // either axis.
    if (!(long_span > 0.0)) return std::nullopt;

    const double spacing = long_span / static_cast<double>(grid_nodes - 1);
    const double long_lower = y_long ? lower_y : lower_x;
    const double short_span = y_long ? span_x : span_y;
    // The package steps the short axis by the difference of the long axis's first two nodes.
    const double step = step_rule == UdGridStep::package ? (long_lower + spacing) - long_lower : spacing;
    // The small addition keeps a ratio that rounding left just under a whole number, such as
    // 99.99999999999999, from losing a node. A short span of 0 gives 0 intervals and thus a single
    // row or column of nodes.
    const double short_intervals = std::floor(short_span / step + 1e-10);
    const auto short_nodes = static_cast<std::uint32_t>(short_intervals) + 1;

    UdGrid grid;
    grid.origin_x = lower_x;
    grid.origin_y = lower_y;
    // The grid keeps the plain spacing under either step rule; the rule only affects how many
    // nodes the short axis gets.
    grid.spacing_m = spacing;
    grid.nodes_x = y_long ? short_nodes : grid_nodes;
    grid.nodes_y = y_long ? grid_nodes : short_nodes;
    return grid;
}

std::vector<double> volume_percents(std::span<const double> density, double spacing_m, VolumeMass mass_rule) {
    const std::size_t count = density.size();
    std::vector<double> mass(count);
    long double total = 0.0L;
    for (std::size_t k = 0; k < count; ++k) {
        mass[k] = density[k] * spacing_m * spacing_m;
        total += static_cast<long double>(mass[k]);
    }
    // A density without positive mass, or with a NaN total, has no percentages: the result is
    // empty instead of one entry per cell, and callers have to tell the two apart.
    if (!(total > 0.0L)) return {};
    std::vector<std::uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    // Sorting indices leaves the masses in place, and stability ranks equal masses by cell index,
    // so ties always receive the same percentages.
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return mass[a] > mass[b]; });
    std::vector<double> volume(count);
    long double running = 0.0L;
    const bool rescale = mass_rule == VolumeMass::rescaled;
    for (std::uint32_t k : order) {
        running += static_cast<long double>(mass[k]);
        volume[k] = (rescale ? static_cast<double>(running / total) : static_cast<double>(running)) * 100.0;
    }
    return volume;
}

// Counts whole cells, a volume equal to the level included. With volumes 80, 50 and 90, level 80
// and a spacing of 10 m, two cells are inside and the area is 200 m^2.
double cells_area(const UdGrid& grid, std::span<const double> volume, double level_percent) {
    const auto inside =
        std::count_if(volume.begin(), volume.end(), [&](double v) { return v <= level_percent; });
    return static_cast<double>(inside) * (grid.spacing_m * grid.spacing_m);
}

// Finds the lowest volume on the four edges of the grid; once the level reaches it, the range
// touches the edge and its contour could not close within the grid. With a lowest edge value of
// 97, level 95 fits and level 97 does not.
bool grid_too_small(const UdGrid& grid, std::span<const double> volume, double level_percent) {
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

// Runs in three stages: cut every grid side whose ends lie on different sides of the level, join
// the cuts within each cell into segments, then chain the segments into closed rings and sort them
// into outer rings and holes. It relies on every edge node lying above the level, so
// grid_too_small must have been false for the same arguments.
UdOutline contour_outline(const UdGrid& grid, std::span<const double> volume, double level_percent) {
    assert(volume.size() == grid.node_count());
    assert(!grid_too_small(grid, volume, level_percent));
    UdOutline outline;
    const std::uint32_t nodes_x = grid.nodes_x;
    const std::uint32_t nodes_y = grid.nodes_y;
    if (nodes_x < 2 || nodes_y < 2) return outline;
    const double p = level_percent;

    const auto [low_it, high_it] = std::minmax_element(volume.begin(), volume.end());
    // A node exactly at the level is raised by a thousandth of the volume range. That puts every
    // node strictly below or above the level, so no cut falls on a node, where more than two
    // segments could meet.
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
    std::vector<Point> points;
    auto cut_x_side = [&](std::uint32_t i, std::uint32_t j) {  // from (i, j) to (i + 1, j)
        std::uint32_t& slot = side_point[2 * grid.index(i, j)];
        if (slot == none) {
            const double z0 = z(i, j);
            // Linear interpolation between the two nodes: values 40 and 60 at level 45 give f =
            // 0.25, a quarter of the way along. Only sides that straddle the level are cut, so the
            // divisor is not zero.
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
    // Going round a cell's four corners, the values change sides of the level an even number of
    // times, so a cell has 0, 2 or 4 cuts; 4 means that its diagonally opposite corners agree.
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
                // With cuts at x = 3 (bottom), 0 (left), 10 (right) and 6 (top), the sorted order
                // is left, bottom, top, right: one segment joins left to bottom, the other top to
                // right.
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
    std::vector<Ring> rings;
    std::vector<char> used(segments.size(), 0);
    for (std::uint32_t s = 0; s < segments.size(); ++s) {
        if (used[s]) continue;
        Ring ring;
        const std::uint32_t start = segments[s].a;
        std::uint32_t at = segments[s].b;
        std::uint32_t via = s;
        used[s] = 1;
        ring.push_back(points[start]);
        // Walks from point to point, leaving each by the segment it did not arrive by, until the
        // start comes round again. The start is not pushed a second time, so a ring's closing side
        // is implied.
        while (at != start) {
            ring.push_back(points[at]);
            const std::uint32_t next = first_segment[at] == via ? second_segment[at] : first_segment[at];
            assert(next != none && !used[next]);
            used[next] = 1;
            at = segments[next].a == at ? segments[next].b : segments[next].a;
            via = next;
        }
        rings.push_back(std::move(ring));
    }

    // Nesting: rings never cross. A ring inside an odd number of others is a hole; the area is summed over the
    // rings in their order, outer rings first, relative to the grid origin.
    const std::vector<std::uint32_t> depth = geometry::ring_depths(rings);
    const Point origin{grid.origin_x, grid.origin_y};
    long double area = 0.0L;
    std::vector<Ring> outers;
    std::vector<Ring> holes;
    for (std::size_t r = 0; r < rings.size(); ++r) {
        // Depth 0 is an outer ring, depth 1 a hole in it, and depth 2 an island within that hole,
        // which is an outer ring again. This pass moves out only the even rings, so the odd ones
        // are still intact for the next loop.
        if (depth[r] % 2 != 0) continue;
        // Measuring from the grid origin keeps the products small when the coordinates themselves
        // are large, so less precision cancels away.
        const long double twice = geometry::twice_signed_area(rings[r], origin);
        // Outer rings are made anticlockwise here and holes clockwise below, the same convention
        // that cells_outline produces by construction.
        if (twice < 0.0L) geometry::reverse(rings[r]);
        area += std::fabs(twice) / 2.0L;
        outers.push_back(std::move(rings[r]));
    }
    for (std::size_t r = 0; r < rings.size(); ++r) {
        if (depth[r] % 2 == 0) continue;
        const long double twice = geometry::twice_signed_area(rings[r], origin);
        if (twice > 0.0L) geometry::reverse(rings[r]);
        area -= std::fabs(twice) / 2.0L;
        holes.push_back(std::move(rings[r]));
    }
    outline.outer_rings = static_cast<std::uint32_t>(outers.size());
    // Taken before the move empties holes; the assertion below then checks that each hole found a
    // polygon. Without assertions the count has no reader, hence the attribute.
    [[maybe_unused]] const std::size_t holes_made = holes.size();
    outline.polygons = geometry::assign_holes(std::move(outers), std::move(holes));
    assert(hole_count(outline.polygons) == holes_made);
    outline.area_m2 = static_cast<double>(area);
    return outline;
}

// Outlines the union of the inside cells along their sides, where contour_outline interpolates
// between nodes. It collects the directed sides that separate inside from outside, follows them
// into closed cycles, and splits a cycle wherever it touches itself at a corner. Cells at the
// grid's edge are allowed, since everything beyond the box counts as outside.
UdOutline cells_outline(const UdGrid& grid, std::span<const double> volume, double level_percent) {
    assert(volume.size() == grid.node_count());
    UdOutline outline;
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
            // The negated comparison also leaves out a cell whose volume is NaN.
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
    // Takes cell positions relative to the box. Signed arguments let the edge search ask for
    // neighbours at -1 or past the last cell; those answer false, which closes the boundary along
    // the box.
    auto inside = [&](std::int64_t a, std::int64_t b) {
        return a >= 0 && b >= 0 && a < cols && b < rows &&
               volume[grid.index(low_i + static_cast<std::uint32_t>(a), low_j + static_cast<std::uint32_t>(b))] <=
                   level_percent;
    };
    // Corner (a, b) is the lower left corner of the box's cell (a, b), 0 <= a <= cols, 0 <= b <= rows.
    const auto corner_rows = static_cast<std::uint32_t>(rows + 1);
    const std::size_t corner_count = static_cast<std::size_t>(cols + 1) * corner_rows;
    // Corners are numbered column by column, and emit_ring recovers a and b by dividing by
    // corner_rows. A box of 2 by 1 cells has corner_rows 2 and 6 corners, and corner (2, 1) is
    // number 5.
    auto corner = [&](std::int64_t a, std::int64_t b) {
        return static_cast<std::uint32_t>(a) * corner_rows + static_cast<std::uint32_t>(b);
    };

    // The cell sides between a cell inside and one outside, directed with the inside on their left; at most
    // two leave a corner (where two inside cells meet diagonally).
    enum Direction : std::uint8_t { east, north, west, south };
    // The order of the directions matters: each is a left turn from the one before, so next_edge
    // finds the left turn by adding 1 modulo 4.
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
            // A lone inside cell adds its bottom, right, top and left sides as east, north, west
            // and south, which is one anticlockwise turn around it.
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
        // Say cells (0, 0) and (1, 1) are inside and meet at corner (1, 1). Arriving north along
        // the first cell, left is west, its own top side; arriving south along the second, left is
        // east, its own bottom side.
        const auto left = static_cast<std::uint8_t>((edges[e].direction + 1) % 4);
        return edges[first_out[at]].direction == left ? first_out[at] : second_out[at];
    };

    std::vector<Ring> rings;
    std::vector<std::int64_t> twice_areas;  // in cells, twice the signed area
    auto emit_ring = [&](const std::uint32_t* first, const std::uint32_t* end) {
        Ring ring;
        std::int64_t twice = 0;
        const std::size_t count = static_cast<std::size_t>(end - first);
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint32_t c = first[k];
            const std::uint32_t d = first[(k + 1) % count];
            const std::int64_t ca = c / corner_rows;
            const std::int64_t cb = c % corner_rows;
            // The shoelace sum in whole cells, exact in integers: corners (0, 0), (2, 0), (2, 1),
            // (0, 1) add up to 4, twice the area of 2 cells. The sign shows the direction,
            // positive for anticlockwise.
            twice += ca * static_cast<std::int64_t>(d % corner_rows) - static_cast<std::int64_t>(d / corner_rows) * cb;
            // Nodes are cell centres, so corners lie half a spacing lower: with origin 0 and
            // spacing 10 m, the left side of column 3 is at 25 m and its node at 30 m.
            ring.push_back({grid.origin_x + (static_cast<double>(low_i + ca) - 0.5) * grid.spacing_m,
                            grid.origin_y + (static_cast<double>(low_j + cb) - 0.5) * grid.spacing_m});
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
            // Corners passed straight through are left out of the ring. This cannot hide a
            // repeated corner, as a corner is passed twice only where two cells meet diagonally,
            // and both passes turn there.
            if (edge.direction == edges[cycle[(k + cycle.size() - 1) % cycle.size()]].direction) continue;
            const std::uint32_t c = edge.from;
            if (position[c] == none) {
                position[c] = static_cast<std::uint32_t>(turns.size());
                turns.push_back(c);
                continue;
            }
            const std::size_t back = position[c];
            // If turns holds A, B, C, D and the walk returns to B, the ring B, C, D is emitted and
            // turns shrinks to A, B. B keeps its position, since the remaining boundary still goes
            // through it.
            emit_ring(turns.data() + back, turns.data() + turns.size());
            for (std::size_t l = back + 1; l < turns.size(); ++l) position[turns[l]] = none;
            turns.resize(back + 1);
        }
        emit_ring(turns.data(), turns.data() + turns.size());
        // position is shared by all cycles, so the corners still on the list are cleared before
        // the next cycle starts.
        for (const std::uint32_t c : turns) position[c] = none;
    }

    // The inside on the left: outer rings run anticlockwise, holes clockwise. Rings meet at most at corners.
    std::int64_t twice_total = 0;
    std::vector<Ring> outers;
    std::vector<Ring> holes;
    for (std::size_t r = 0; r < rings.size(); ++r) {
        // Holes carry negative areas, so the plain sum is already the net area. It must equal
        // twice the number of inside cells, which makes the area below the same as that of
        // cells_area.
        twice_total += twice_areas[r];
        (twice_areas[r] > 0 ? outers : holes).push_back(std::move(rings[r]));
    }
    outline.outer_rings = static_cast<std::uint32_t>(outers.size());
    [[maybe_unused]] const std::size_t holes_made = holes.size();
    outline.polygons = geometry::assign_holes(std::move(outers), std::move(holes));
    assert(hole_count(outline.polygons) == holes_made);
    assert(twice_total == 2 * cell_count);
    outline.area_m2 = static_cast<double>(twice_total / 2) * (grid.spacing_m * grid.spacing_m);
    return outline;
}

// Builds one row per requested level, in the order given and with repeats kept. volume needs an
// entry for every node, so the empty result of volume_percents has to be dealt with before this
// call.
std::vector<UdLevel> ud_levels(const UdGrid& grid, std::span<const double> volume,
                               std::span<const double> levels_percent) {
    std::vector<UdLevel> levels;
    for (const double level : levels_percent) {
        UdLevel row;
        row.level_percent = level;
        row.cells_area_m2 = cells_area(grid, volume, level);
        row.grid_too_small = grid_too_small(grid, volume, level);
        // contour_outline requires a level that stays off the grid's edge, so the test has to come
        // first. For a level that reaches it, the row keeps its cell area and an empty outline.
        if (!row.grid_too_small) row.outline = contour_outline(grid, volume, level);
        levels.push_back(std::move(row));
    }
    return levels;
}

}  // namespace zavel::estimators
