// Rings and polygons: signed areas, the even-odd test, and the hole rule.
#include "zavel/geometry/polygons.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <utility>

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
    for (int k = 0; k < vertices; ++k) {
        const long double t = step * k;
        const long double u = wide_a * std::cos(t);
        const long double v = wide_b * std::sin(t);
        ring.push_back({static_cast<double>((cx + u * c - v * s) * scale), static_cast<double>((cy + v * c + u * s) * scale)});
    }
    return ring;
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
