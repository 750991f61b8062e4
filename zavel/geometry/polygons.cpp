// Rings and polygons: signed areas, the even-odd test, and the hole rule.
#include "zavel/geometry/polygons.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <map>
#include <numbers>
#include <utility>
#include <vector>

namespace zavel::geometry {
namespace {

// The bounding box of a ring, to skip the rings that cannot contain a point.
struct Box {
    double low_x = 0.0;
    double high_x = 0.0;
    double low_y = 0.0;
    double high_y = 0.0;

    bool holds(Point p) const { return p.x >= low_x && p.x <= high_x && p.y >= low_y && p.y <= high_y; }
};

Box box_of(const Ring& ring) {
    if (ring.empty()) return {1.0, 0.0, 1.0, 0.0};  // holds nothing
    Box box{ring[0].x, ring[0].x, ring[0].y, ring[0].y};
    for (const Point& p : ring) {
        box.low_x = std::min(box.low_x, p.x);
        box.high_x = std::max(box.high_x, p.x);
        box.low_y = std::min(box.low_y, p.y);
        box.high_y = std::max(box.high_y, p.y);
    }
    return box;
}


// The side of the line from a to b that c lies on: 1 left, -1 right, 0 on it. Formed in extended precision,
// which holds the products of differences of the contour's vertices (singles times a unit size) exactly.
int orientation(Point a, Point b, Point c) {
    const long double cross = (static_cast<long double>(b.x) - a.x) * (static_cast<long double>(c.y) - a.y) -
                              (static_cast<long double>(b.y) - a.y) * (static_cast<long double>(c.x) - a.x);
    return cross > 0.0L ? 1 : (cross < 0.0L ? -1 : 0);
}

// Whether p lies on the side from a to b, strictly between its ends.
bool inside_side(Point a, Point b, Point p) {
    if (p == a || p == b || orientation(a, b, p) != 0) return false;
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

// Whether the way from a through b to c turns straight back at b.
bool is_spike(Point a, Point b, Point c) {
    if (orientation(a, b, c) != 0) return false;
    const long double dot = (static_cast<long double>(b.x) - a.x) * (static_cast<long double>(c.x) - b.x) +
                            (static_cast<long double>(b.y) - a.y) * (static_cast<long double>(c.y) - b.y);
    return dot < 0.0L || b == a || b == c;
}

// The ring without repeated neighbours and spikes, also across its closing side. A spike encloses nothing, so
// the area stays.
Ring without_spikes(const Ring& ring) {
    Ring kept;
    kept.reserve(ring.size());
    for (const Point& p : ring) {
        if (!kept.empty() && kept.back() == p) continue;
        bool repeated = false;
        while (kept.size() >= 2 && is_spike(kept[kept.size() - 2], kept.back(), p)) {
            kept.pop_back();
            if (kept.back() == p) {
                repeated = true;
                break;
            }
        }
        if (!repeated) kept.push_back(p);
    }
    // Across the closing side: the end against the start, as often as it changes.
    std::size_t start = 0;
    for (bool changed = true; changed && kept.size() - start >= 3;) {
        changed = false;
        const std::size_t n = kept.size();
        if (kept[n - 1] == kept[start] || is_spike(kept[n - 2], kept[n - 1], kept[start])) {
            kept.pop_back();
            changed = true;
        } else if (is_spike(kept[n - 1], kept[start], kept[start + 1])) {
            ++start;
            changed = true;
        }
    }
    kept.erase(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(start));
    if (kept.size() < 3) kept.clear();
    return kept;
}

// A point to put into a side: the ring and side, where along it (squared distance from its start), and the point.
struct Cut {
    std::size_t ring = 0;
    std::size_t side = 0;
    long double along = 0.0L;
    Point point;
};

// The rings with a vertex added wherever a vertex of one lies on a side of one (itself or another) and where two
// of their sides cross; the rings are overwritten.
void cut_where_sides_meet(std::vector<Ring>& rings) {
    struct Side {
        double low_x;
        double high_x;
        std::size_t ring;
        std::size_t index;
    };
    std::vector<Side> sides;
    for (std::size_t r = 0; r < rings.size(); ++r) {
        const Ring& ring = rings[r];
        for (std::size_t k = 0; k < ring.size(); ++k) {
            const Point& a = ring[k];
            const Point& b = ring[(k + 1) % ring.size()];
            sides.push_back({std::min(a.x, b.x), std::max(a.x, b.x), r, k});
        }
    }
    std::sort(sides.begin(), sides.end(), [](const Side& l, const Side& r) { return l.low_x < r.low_x; });
    std::vector<Cut> cuts;
    auto start_of = [&](const Side& side) { return rings[side.ring][side.index]; };
    auto end_of = [&](const Side& side) { return rings[side.ring][(side.index + 1) % rings[side.ring].size()]; };
    auto add_cut = [&](const Side& side, Point p) {
        const Point a = start_of(side);
        const long double dx = static_cast<long double>(p.x) - a.x;
        const long double dy = static_cast<long double>(p.y) - a.y;
        cuts.push_back({side.ring, side.index, dx * dx + dy * dy, p});
    };
    // Pairs of sides whose boxes overlap: by easting, each side against those that start before it ends.
    for (std::size_t s = 0; s < sides.size(); ++s) {
        for (std::size_t t = s + 1; t < sides.size() && sides[t].low_x <= sides[s].high_x; ++t) {
            const Point a = start_of(sides[s]);
            const Point b = end_of(sides[s]);
            const Point c = start_of(sides[t]);
            const Point d = end_of(sides[t]);
            if (std::max(c.y, d.y) < std::min(a.y, b.y) || std::max(a.y, b.y) < std::min(c.y, d.y)) continue;
            bool touched = false;
            for (const Point& p : {c, d})
                if (inside_side(a, b, p)) add_cut(sides[s], p), touched = true;
            for (const Point& p : {a, b})
                if (inside_side(c, d, p)) add_cut(sides[t], p), touched = true;
            if (touched) continue;
            const int oc = orientation(a, b, c);
            const int od = orientation(a, b, d);
            const int oa = orientation(c, d, a);
            const int ob = orientation(c, d, b);
            if (oc * od >= 0 || oa * ob >= 0) continue;
            // A proper crossing: one point, held once, goes into both sides.
            const long double ax = a.x;
            const long double ay = a.y;
            const long double rx = static_cast<long double>(b.x) - ax;
            const long double ry = static_cast<long double>(b.y) - ay;
            const long double sx = static_cast<long double>(d.x) - c.x;
            const long double sy = static_cast<long double>(d.y) - c.y;
            const long double u =
                ((static_cast<long double>(c.x) - ax) * sy - (static_cast<long double>(c.y) - ay) * sx) /
                (rx * sy - ry * sx);
            const Point p{static_cast<double>(ax + u * rx), static_cast<double>(ay + u * ry)};
            if (!(p == a) && !(p == b)) add_cut(sides[s], p);
            if (!(p == c) && !(p == d)) add_cut(sides[t], p);
        }
    }
    if (cuts.empty()) return;
    std::sort(cuts.begin(), cuts.end(), [](const Cut& l, const Cut& r) {
        return l.ring < r.ring || (l.ring == r.ring && (l.side < r.side || (l.side == r.side && l.along < r.along)));
    });
    std::size_t next = 0;
    for (std::size_t r = 0; r < rings.size() && next < cuts.size(); ++r) {
        if (cuts[next].ring != r) continue;
        const Ring& ring = rings[r];
        Ring cut;
        cut.reserve(ring.size() + cuts.size());
        for (std::size_t k = 0; k < ring.size(); ++k) {
            cut.push_back(ring[k]);
            for (; next < cuts.size() && cuts[next].ring == r && cuts[next].side == k; ++next)
                if (!(cut.back() == cuts[next].point)) cut.push_back(cuts[next].point);
        }
        rings[r] = std::move(cut);
    }
}

}  // namespace

long double twice_signed_area(const Ring& ring, Point origin) {
    long double sum = 0.0L;
    const std::size_t count = ring.size();
    const auto ox = static_cast<long double>(origin.x);
    const auto oy = static_cast<long double>(origin.y);
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t l = (k + 1) % count;
        const long double xk = static_cast<long double>(ring[k].x) - ox;
        const long double yk = static_cast<long double>(ring[k].y) - oy;
        const long double xl = static_cast<long double>(ring[l].x) - ox;
        const long double yl = static_cast<long double>(ring[l].y) - oy;
        sum += xk * yl - xl * yk;
    }
    return sum;
}

long double polygon_area(const Polygon& polygon, Point origin) {
    long double area = std::fabs(twice_signed_area(polygon.outer, origin));
    for (const Ring& hole : polygon.holes) area -= std::fabs(twice_signed_area(hole, origin));
    return area / 2.0L;
}

long double area(const MultiPolygon& parts, Point origin) {
    long double total = 0.0L;
    for (const Polygon& polygon : parts) total += polygon_area(polygon, origin);
    return total;
}

bool contains(const Ring& ring, Point p) {
    bool inside = false;
    const std::size_t count = ring.size();
    for (std::size_t k = 0, l = count - 1; k < count; l = k++) {
        const Point& a = ring[k];
        const Point& b = ring[l];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside;
}

Point probe_point(const Ring& ring) {
    if (ring.empty()) return {};
    for (std::size_t k = 0; k + 1 < ring.size(); ++k)
        if (!(ring[k] == ring[k + 1])) return {(ring[k].x + ring[k + 1].x) / 2.0, (ring[k].y + ring[k + 1].y) / 2.0};
    return ring[0];
}

namespace {

// The cosines and sines of the angles step * k of a ring of that many vertices, as ellipse_ring computes them:
// the same for every ellipse of the count, so each thread computes them once per count.
struct UnitCircle {
    std::vector<long double> cos;
    std::vector<long double> sin;
};

const UnitCircle& unit_circle(int vertices, long double step) {
    thread_local std::map<int, UnitCircle> circles;
    UnitCircle& circle = circles[vertices];
    if (circle.cos.empty()) {
        for (int k = 0; k < vertices; ++k) {
            const long double t = step * k;
            circle.cos.push_back(std::cos(t));
            circle.sin.push_back(std::sin(t));
        }
    }
    return circle;
}

}  // namespace

Ring ellipse_ring(long double cx, long double cy, long double a, long double b, long double angle, int vertices,
                  long double scale) {
    constexpr long double pi = std::numbers::pi_v<long double>;
    const long double step = 2.0L * pi / vertices;
    // A polygon inscribed in the ellipse has sin(t) / t of its area; widened by the root of the inverse it has
    // all of it, and lies within a few millionths of the ellipse's size of its outline (360 vertices).
    const long double stretch = std::sqrt(step / std::sin(step));
    const long double wide_a = a * stretch;
    const long double wide_b = b * stretch;
    const long double c = std::cos(angle);
    const long double s = std::sin(angle);
    Ring ring;
    ring.reserve(static_cast<std::size_t>(vertices));
    const UnitCircle& circle = unit_circle(vertices, step);
    for (int k = 0; k < vertices; ++k) {
        const long double u = wide_a * circle.cos[static_cast<std::size_t>(k)];
        const long double v = wide_b * circle.sin[static_cast<std::size_t>(k)];
        ring.push_back({static_cast<double>((cx + u * c - v * s) * scale), static_cast<double>((cy + v * c + u * s) * scale)});
    }
    return ring;
}

std::vector<Ring> simple_rings(const Ring& ring) {
    std::vector<Ring> one{without_spikes(ring)};
    cut_where_sides_meet(one);
    const Ring& cut = one[0];
    if (cut.size() < 3) return {};
    // Most rings meet no vertex twice: they are simple already.
    Ring sorted = cut;
    std::sort(sorted.begin(), sorted.end(), [](Point l, Point r) { return l.x < r.x || (l.x == r.x && l.y < r.y); });
    if (std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) {
        if (twice_signed_area(cut, cut[0]) == 0.0L) return {};
        return {cut};
    }
    // Where the walk comes back to a vertex, the loop since its first visit is a ring of its own; what is left
    // when the walk ends is the last.
    std::vector<Ring> loops;
    Ring walk;
    std::map<std::pair<double, double>, std::size_t> position;  // of a vertex in walk
    auto emit = [&](Ring loop) {
        Ring clean = without_spikes(loop);
        if (clean.size() >= 3 && twice_signed_area(clean, clean[0]) != 0.0L) loops.push_back(std::move(clean));
    };
    for (const Point& p : cut) {
        const auto [at, fresh] = position.try_emplace({p.x, p.y}, walk.size());
        if (fresh) {
            walk.push_back(p);
            continue;
        }
        const std::size_t back = at->second;
        emit(Ring(walk.begin() + static_cast<std::ptrdiff_t>(back), walk.end()));
        for (std::size_t k = back + 1; k < walk.size(); ++k) position.erase({walk[k].x, walk[k].y});
        walk.resize(back + 1);
    }
    emit(std::move(walk));
    return loops;
}

MultiPolygon separate_parts(Polygon polygon) {
    if (polygon.holes.empty()) return {std::move(polygon)};
    // The rings cut where they touch or cross one another, so that they meet at vertices only.
    std::vector<Ring> cut_rings{polygon.outer};
    cut_rings.insert(cut_rings.end(), polygon.holes.begin(), polygon.holes.end());
    cut_where_sides_meet(cut_rings);
    Polygon cut_polygon{std::move(cut_rings[0]), {}};
    for (std::size_t r = 1; r < cut_rings.size(); ++r) cut_polygon.holes.push_back(std::move(cut_rings[r]));
    // The rings with the interior on their left.
    std::vector<Ring*> rings{&cut_polygon.outer};
    for (Ring& hole : cut_polygon.holes) rings.push_back(&hole);
    for (std::size_t r = 0; r < rings.size(); ++r) {
        const long double twice = rings[r]->empty() ? 0.0L : twice_signed_area(*rings[r], (*rings[r])[0]);
        if ((r == 0) != (twice > 0.0L)) reverse(*rings[r]);
    }
    // Which vertices more than one ring holds.
    struct Held {
        Point point;
        std::size_t ring;
    };
    std::vector<Held> held;
    for (std::size_t r = 0; r < rings.size(); ++r)
        for (const Point& p : *rings[r]) held.push_back({p, r});
    std::sort(held.begin(), held.end(), [](const Held& l, const Held& r) {
        return l.point.x < r.point.x ||
               (l.point.x == r.point.x && (l.point.y < r.point.y || (l.point.y == r.point.y && l.ring < r.ring)));
    });
    bool shared = false;
    for (std::size_t k = 1; k < held.size() && !shared; ++k)
        shared = held[k].point == held[k - 1].point && held[k].ring != held[k - 1].ring;
    if (!shared) return {std::move(polygon)};

    // Every side as an edge; at a vertex with several edges leaving, the walk takes the first one clockwise from
    // the way it came, which keeps to the face on its left.
    struct Edge {
        Point from;
        Point to;
    };
    std::vector<Edge> edges;
    for (const Ring* ring : rings)
        for (std::size_t k = 0; k < ring->size(); ++k) edges.push_back({(*ring)[k], (*ring)[(k + 1) % ring->size()]});
    std::map<std::pair<double, double>, std::vector<std::size_t>> leaving;
    for (std::size_t e = 0; e < edges.size(); ++e) leaving[{edges[e].from.x, edges[e].from.y}].push_back(e);
    constexpr long double two_pi = 2.0L * std::numbers::pi_v<long double>;
    auto angle = [](Point from, Point to) {
        return std::atan2(static_cast<long double>(to.y) - from.y, static_cast<long double>(to.x) - from.x);
    };
    std::vector<char> used(edges.size(), 0);
    std::vector<Ring> outers;
    std::vector<Ring> holes;
    for (std::size_t start = 0; start < edges.size(); ++start) {
        if (used[start]) continue;
        Ring face;
        for (std::size_t e = start; !used[e];) {
            used[e] = 1;
            face.push_back(edges[e].from);
            const Point at = edges[e].to;
            const std::vector<std::size_t>& out = leaving[{at.x, at.y}];
            assert(!out.empty());  // every vertex starts the side after it
            const long double back = angle(at, edges[e].from);
            std::size_t best = out.front();
            long double best_turn = two_pi + 1.0L;
            for (const std::size_t candidate : out) {
                long double turn = back - angle(at, edges[candidate].to);
                while (turn <= 0.0L) turn += two_pi;
                while (turn > two_pi) turn -= two_pi;
                if (turn < best_turn) {
                    best_turn = turn;
                    best = candidate;
                }
            }
            e = best;
        }
        for (Ring& loop : simple_rings(face))
            (twice_signed_area(loop, loop[0]) > 0.0L ? outers : holes).push_back(std::move(loop));
    }
    return assign_holes(std::move(outers), std::move(holes));
}

void reverse(Ring& ring) { std::reverse(ring.begin(), ring.end()); }

Point to_units(Point metres, const UnitFrame& frame) {
    return {(metres.x - frame.origin_x_m) / frame.unit_m, (metres.y - frame.origin_y_m) / frame.unit_m};
}

Point to_metres(Point units, const UnitFrame& frame) {
    return {units.x * frame.unit_m + frame.origin_x_m, units.y * frame.unit_m + frame.origin_y_m};
}

namespace {

template <Point (*map)(Point, const UnitFrame&)>
Ring mapped(const Ring& ring, const UnitFrame& frame) {
    Ring out;
    out.reserve(ring.size());
    for (const Point& p : ring) out.push_back(map(p, frame));
    return out;
}

template <Point (*map)(Point, const UnitFrame&)>
MultiPolygon mapped(const MultiPolygon& parts, const UnitFrame& frame) {
    MultiPolygon out;
    out.reserve(parts.size());
    for (const Polygon& polygon : parts) {
        Polygon& part = out.emplace_back(Polygon{mapped<map>(polygon.outer, frame), {}});
        part.holes.reserve(polygon.holes.size());
        for (const Ring& hole : polygon.holes) part.holes.push_back(mapped<map>(hole, frame));
    }
    return out;
}

}  // namespace

Ring to_units(const Ring& metres, const UnitFrame& frame) { return mapped<to_units>(metres, frame); }
Ring to_metres(const Ring& units, const UnitFrame& frame) { return mapped<to_metres>(units, frame); }
MultiPolygon to_units(const MultiPolygon& metres, const UnitFrame& frame) { return mapped<to_units>(metres, frame); }
MultiPolygon to_metres(const MultiPolygon& units, const UnitFrame& frame) { return mapped<to_metres>(units, frame); }

MultiPolygon assign_holes(std::vector<Ring> outers, std::vector<Ring> holes) {
    std::vector<Box> boxes;
    std::vector<long double> sizes;
    boxes.reserve(outers.size());
    sizes.reserve(outers.size());
    for (const Ring& outer : outers) {
        boxes.push_back(box_of(outer));
        // Relative to its own first vertex: only the sizes of outer rings are compared.
        sizes.push_back(outer.empty() ? 0.0L : std::fabs(twice_signed_area(outer, outer[0])));
    }
    MultiPolygon polygons;
    polygons.reserve(outers.size());
    for (Ring& outer : outers) polygons.push_back({std::move(outer), {}});
    for (Ring& hole : holes) {
        if (hole.empty()) continue;
        const Point probe = probe_point(hole);
        std::size_t best = polygons.size();
        for (std::size_t k = 0; k < polygons.size(); ++k) {
            if (!boxes[k].holds(probe) || !(best == polygons.size() || sizes[k] < sizes[best])) continue;
            if (contains(polygons[k].outer, probe)) best = k;
        }
        if (best < polygons.size()) polygons[best].holes.push_back(std::move(hole));
    }
    return polygons;
}

std::vector<std::uint32_t> ring_depths(const std::vector<Ring>& rings) {
    std::vector<Box> boxes;
    boxes.reserve(rings.size());
    for (const Ring& ring : rings) boxes.push_back(box_of(ring));
    std::vector<std::uint32_t> depths(rings.size(), 0);
    for (std::size_t r = 0; r < rings.size(); ++r) {
        if (rings[r].empty()) continue;
        const Point probe = probe_point(rings[r]);
        for (std::size_t o = 0; o < rings.size(); ++o)
            if (o != r && boxes[o].holds(probe) && contains(rings[o], probe)) ++depths[r];
    }
    return depths;
}

MultiPolygon nest_rings(std::vector<Ring> rings) {
    const std::vector<std::uint32_t> depths = ring_depths(rings);
    std::vector<Ring> outers;
    std::vector<Ring> holes;
    for (std::size_t r = 0; r < rings.size(); ++r) {
        if (rings[r].empty()) continue;
        (depths[r] % 2 == 0 ? outers : holes).push_back(std::move(rings[r]));
    }
    return assign_holes(std::move(outers), std::move(holes));
}

}  // namespace zavel::geometry
