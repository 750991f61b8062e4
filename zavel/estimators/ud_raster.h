// The utilisation-distribution raster that every UD estimator shares (fixed kernel, Brownian bridge, biased
// random bridges, and the kernels to come): the node grid, the volume percent of each cell, the area of the
// cells inside a level, and the outlines of a level (the contour between the nodes, and the cells' own
// boundary) with their holes and areas. Compute only; metres throughout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zavel/geometry/polygons.h"

namespace zavel::estimators {

// The node grid: node (i, j) lies at (origin_x + i * spacing_m, origin_y + j * spacing_m) and is the centre
// of a square cell of side spacing_m. Node values are stored x-major: node (i, j) at index i * nodes_y + j,
// which is also the order that breaks ties between equal cell masses.
struct UdGrid {
    double origin_x = 0.0;
    double origin_y = 0.0;
    double spacing_m = 0.0;
    std::uint32_t nodes_x = 0;
    std::uint32_t nodes_y = 0;

    double node_x(std::uint32_t i) const { return origin_x + static_cast<double>(i) * spacing_m; }
    double node_y(std::uint32_t j) const { return origin_y + static_cast<double>(j) * spacing_m; }
    std::size_t node_count() const { return std::size_t{nodes_x} * nodes_y; }
    std::size_t index(std::uint32_t i, std::uint32_t j) const { return std::size_t{i} * nodes_y + j; }
    bool operator==(const UdGrid&) const = default;
};

// The box of a set of fixes, metres.
struct UdBox {
    double min_x = 0.0;
    double max_x = 0.0;
    double min_y = 0.0;
    double max_y = 0.0;
};

// How the short axis is stepped: by the spacing itself, or as adehabitatHR's .makegridUD forms it, by the
// difference of the long axis's first two node coordinates, (lower + c) - lower.
enum class UdGridStep : std::uint8_t { exact, package };

// The grid over a box: each axis widened on both sides by extent times its own range; the axis with the larger
// widened span (x when equal) gets exactly grid_nodes nodes from its lower to its upper edge, spacing
// c = span / (grid_nodes - 1); the other starts at its lower edge with the same spacing and has
// floor(span / step + 1e-10) + 1 nodes, so it need not reach its upper edge. Empty when the box is a point.
// grid_nodes >= 2.
std::optional<UdGrid> ud_grid(const UdBox& box, std::uint32_t grid_nodes, double extent, UdGridStep step_rule);

// Whether the cell masses are rescaled to sum to 1 before their running sums (a UD whose mass on the grid
// falls short of 1 then still reaches 100 %), or summed as they are.
enum class VolumeMass : std::uint8_t { rescaled, as_is };

// The volume percent of every node: the cells sorted by mass (density * c^2), largest first, ties in node
// order; a cell's volume percent is 100 times the running sum of the masses up to and including it.
// Empty when every mass is 0.
std::vector<double> volume_percents(std::span<const double> density, double spacing_m, VolumeMass mass_rule);

// The area c^2 times the number of nodes whose volume percent is at most level_percent.
double cells_area(const UdGrid& grid, std::span<const double> volume, double level_percent);

// Whether the contour at level_percent would leave the grid: the level is at or above the smallest volume
// percent of the grid's border nodes.
bool grid_too_small(const UdGrid& grid, std::span<const double> volume, double level_percent);

// The outline of one level: its polygons, nested by the geometry's hole rule, the number of outer rings, and
// the enclosed area with the holes subtracted.
struct UdOutline {
    geometry::MultiPolygon polygons;
    std::uint32_t outer_rings = 0;
    double area_m2 = 0.0;
};

// Contours the volume percents at level_percent by marching squares over the node grid: a cell side is
// cut where its two node values strictly straddle the level, by linear interpolation; a node equal to the
// level is first raised by 1e-3 times the range of the volume values; a cell cut on all four sides joins
// its two left-most cut points and its two right-most. The segments are chained into rings; a ring inside
// an odd number of other rings is a hole. Needs !grid_too_small(grid, volume, level_percent), so that every
// ring closes inside the grid.
UdOutline contour_outline(const UdGrid& grid, std::span<const double> volume, double level_percent);

// The outline of the cells whose volume percent is at most level_percent (those cells_area counts): the
// boundary of their union along the cell sides, vertices only where it turns. Cells that touch only at a
// corner belong to separate polygons, and a boundary that would touch itself at a corner is split there,
// so every ring is simple (rings meet at most at corners). The area is exactly cells_area's.
UdOutline cells_outline(const UdGrid& grid, std::span<const double> volume, double level_percent);

// One level of a UD: the area of its cells, whether its contour would leave the grid, and the contour's
// outline (empty when it would).
struct UdLevel {
    double level_percent = 0.0;
    double cells_area_m2 = 0.0;
    bool grid_too_small = false;
    UdOutline outline;
};

// Every level in the order given, from the volume percents of one grid.
std::vector<UdLevel> ud_levels(const UdGrid& grid, std::span<const double> volume,
                               std::span<const double> levels_percent);

}  // namespace zavel::estimators
