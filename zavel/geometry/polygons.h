// Plane geometry of the outlines: rings, polygons with holes, signed areas, containment, and the one rule
// that gives each hole to its polygon. Every estimator's outline, the GIS layers and the figures use it.
#pragma once

#include <cstdint>
#include <vector>

namespace zavel::geometry {

// A vertex in the caller's coordinates (metres or the data's units).
struct Point {
    double x = 0.0;
    double y = 0.0;

    friend bool operator==(const Point&, const Point&) = default;
};

// A closed ring: the last vertex joins back to the first and is not repeated.
using Ring = std::vector<Point>;

// An outer ring and the holes directly inside it.
struct Polygon {
    Ring outer;
    std::vector<Ring> holes;

    friend bool operator==(const Polygon&, const Polygon&) = default;
};

// The parts of one outline.
using MultiPolygon = std::vector<Polygon>;

// Twice the signed area of the ring (shoelace), positive when it runs anticlockwise. Formed in extended
// precision on the coordinates relative to origin, so that coordinates far from zero keep their digits.
long double twice_signed_area(const Ring& ring, Point origin = {});

// The enclosed area of a polygon: its outer ring's less its holes', whatever their winding.
long double polygon_area(const Polygon& polygon, Point origin = {});

// The enclosed area of every part.
long double area(const MultiPolygon& parts, Point origin = {});

// Whether p lies inside the ring by the even-odd rule (crossings of the ray from p towards +x). A point on
// the boundary may go either way: ask with a point of no other ring (probe_point).
bool contains(const Ring& ring, Point p);

// A point on the ring that lies on no other ring where rings meet at most at vertices: the middle of its first
// side of some length (its first vertex when it has none).
Point probe_point(const Ring& ring);

// An ellipse of semi-axes a and b (a, b > 0) about (cx, cy), its a-axis at angle radians from +x, as a ring of
// `vertices` vertices running anticlockwise from the end of the a-axis, coordinates times scale. Area-true: the
// vertices lie on the ellipse widened by sqrt(t / sin t), t = 2 pi / vertices, so that the ring's area is the
// ellipse's, pi a b (times scale squared). Formed in extended precision.
Ring ellipse_ring(long double cx, long double cy, long double a, long double b, long double angle, int vertices,
                  long double scale = 1.0L);

// The simple rings that a ring which may touch or cross itself encloses, so that each can be written as a valid
// ring: repeated vertices and spikes (a side that runs straight back along the side before it) are dropped, the
// ring is cut where one of its vertices lies on another of its sides and where two of its sides cross (at the
// crossing point, rounded to double), and then split into the loops between two visits of a vertex that it
// meets twice. Each loop keeps its direction, so a loop that runs against the others stays one to subtract,
// and the loops' twice signed areas sum to the ring's but for the rounding of crossing points. Loops that
// enclose nothing are left out; a simple ring comes back as it is.
std::vector<Ring> simple_rings(const Ring& ring);

// The parts of a polygon whose rings meet at vertices: where holes meet the outer ring or one another at two
// vertices or more, the interior falls into parts joined at single points, and each part becomes a polygon of
// its own. The boundary is traced with the interior on the left (the outer ring taken anticlockwise, the holes
// clockwise), keeping to the sharpest turn at a shared vertex, then split into simple rings (simple_rings)
// and nested by assign_holes. The area stays; a polygon whose rings share no vertex comes back as it is.
MultiPolygon separate_parts(Polygon polygon);

// Where a data set's coordinates are: metres per unit and the false origin in metres, so that a point in
// metres is the point in units times unit_m plus the origin.
struct UnitFrame {
    double unit_m = 1.0;
    double origin_x_m = 0.0;
    double origin_y_m = 0.0;
};

// A point in metres in the frame's units: (metres - origin) / unit_m, in double precision.
Point to_units(Point metres, const UnitFrame& frame);

// A point in the frame's units in metres: units * unit_m + origin, in double precision.
Point to_metres(Point units, const UnitFrame& frame);

// Every vertex of the rings or parts mapped by to_units or to_metres; the rings keep their order and winding.
Ring to_units(const Ring& metres, const UnitFrame& frame);
Ring to_metres(const Ring& units, const UnitFrame& frame);
MultiPolygon to_units(const MultiPolygon& metres, const UnitFrame& frame);
MultiPolygon to_metres(const MultiPolygon& units, const UnitFrame& frame);

// Reverses the ring's direction in place.
void reverse(Ring& ring);

// The hole rule: each hole goes to the outer ring of least area that contains its probe point, in the manner
// of the hole assigner of GEOS's polygonizer. Rings are assumed not to cross (they may meet at vertices).
// The polygons keep the order of outers; each polygon's holes keep their order in holes. A hole that no outer
// ring contains belongs to no polygon and is left out. Windings are kept as given.
MultiPolygon assign_holes(std::vector<Ring> outers, std::vector<Ring> holes);

// For each ring, the number of other rings that contain it (its probe point). Rings are assumed not to cross.
std::vector<std::uint32_t> ring_depths(const std::vector<Ring>& rings);

// Nesting by depth: a ring inside an even number of the others is an outer ring, one inside an odd number a
// hole, and the holes go to their polygons by assign_holes. Windings are kept as given.
MultiPolygon nest_rings(std::vector<Ring> rings);

}  // namespace zavel::geometry
