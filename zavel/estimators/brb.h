// Biased random bridges (Benhamou 2011): the diffusion coefficient D of a track (BRB.D), globally and per
// habitat class, and the utilisation distribution of the bridges (BRB): points interpolated along each step
// every tau seconds of active time, each smoothed by a normal kernel whose bandwidth grows from hmin at the
// fixes to its largest midway. The rules, each quirk with the source function that shows it, are in
// movement_rules.md beside this file.
//
// Metres and seconds in double. The kernel sums run over OpenMP threads by node column, each node's sum in
// the order of the points, so any thread count gives the same bits.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "zavel/estimators/movement_rules.h"
#include "zavel/estimators/track.h"
#include "zavel/estimators/ud_raster.h"

namespace zavel::estimators {

// A habitat map: square cells, row 0 at the bottom, cell (col, row) at index col + row * cols; NaN where it
// has no data. Its classes are its distinct values in ascending order.
struct HabitatMap {
    double corner_x = 0.0;  // the lower left corner of the lower left cell, metres
    double corner_y = 0.0;
    double cell_m = 0.0;
    std::uint32_t cols = 0;
    std::uint32_t rows = 0;
    std::vector<double> values;
};

// The distinct values of the map, ascending (its classes).
std::vector<double> habitat_classes(const HabitatMap& map);

// The class index of the cell holding (x, y), or none off the map or on a cell without data. adehabitathr:
// the cell index as HBT forms it, trunc((x - corner) / c + c * 1e-6); standard: floor((x - corner) / c).
// classes is habitat_classes(map).
std::optional<std::uint32_t> habitat_class_at(const HabitatMap& map, const std::vector<double>& classes, double x,
                                              double y, MovementRules rules);

// The running active time of each fix: 0 at the first, then the sum of dt times the activity of each step
// (the time itself without activity). Under the adehabitathr rules the activity first makes BRB.D's round
// trip (cumulated, differenced, divided by dt); a step of no duration keeps its activity. Steps between
// bursts add their clock time.
std::vector<double> active_times(const Track& track, MovementRules rules);

// One diffusion coefficient: the triples of fixes it is made of and D in m^2/s (none when there are none).
struct Diffusion {
    std::uint64_t triples = 0;
    std::optional<double> d_m2_s;
};

// BRB.D's estimate.
struct DiffusionEstimate {
    Diffusion global;
    std::vector<double> classes;    // the habitat classes; empty without a map
    std::vector<Diffusion> per_class;  // one per class
};

// D = sum of delta^2 (1 / t1 + 1 / t2) / (4 N) over the triples (i, i + 1, i + 2) of one burst whose clock span
// t[i + 2] - t[i] is below tmax_s, whose active durations t1, t2 are positive and within a factor 2 of each
// other, and whose step lengths are within a factor 2 of each other and both above lmin_m; delta is the
// middle fix's distance from the point at t1 / (t1 + t2) along the line between the outer fixes. With a map,
// a triple counts for a class when both its steps lie wholly in it: every one of round(t1) + 1 points evenly
// along a step (at least 2) falls in that class.
DiffusionEstimate brb_diffusion(const Track& track, double tmax_s, double lmin_m, const HabitatMap* habitat,
                                MovementRules rules);

// The options of the BRB utilisation distribution.
struct BrbOptions {
    double tmax_s = 0.0;  // the longest step bridged
    double lmin_m = 0.0;  // steps shorter than this are rest
    double hmin_m = 0.0;  // the smallest bandwidth
    std::optional<double> tau_s;  // the time between interpolated points; none: the shortest step's dt / 10
    double b = 0.0;               // hmax^2 = (1 - b) hmin^2 + D tmax / 2
    MovementRules rules = MovementRules::standard;
    std::uint32_t threads = 0;
    bool prune = true;  // false: every node against every point, for comparison
};

// An interpolated point with its bandwidth.
struct BridgePoint {
    double x = 0.0;
    double y = 0.0;
    double h = 0.0;
};

// The shortest positive time between successive fixes of one burst; none when there is none.
std::optional<double> shortest_step(const Track& track);

// The default tau: shortest_step over 10.
std::optional<double> default_tau(const Track& track);

// The points of the bridges (fillsegments, after filtreLmin's merging of fixes closer than lmin): per burst,
// the first fix, then along each step of clock duration below tmax and positive active duration dta the
// round(dta / tau) - 1 points evenly between its fixes followed by its end fix, else the end fix alone.
// Fixes have bandwidth hmin; a point m / ni along a step at least lmin long has
// sqrt(hmin^2 + 4 (m / ni)(1 - m / ni)(hmax^2 - hmin^2) dta / tmax), its hmax that of the class where it lies
// (with one D per class; the largest class's where it lies in none). d_per_class empty: the global D alone.
std::vector<BridgePoint> brb_points(const Track& track, double d_global, const std::vector<double>& d_per_class,
                                    const HabitatMap* habitat, const BrbOptions& options);

// BRB's own grid: grid_nodes x grid_nodes nodes from the lower edges of the fixes' box widened by extent times
// its range on each axis, spacing the larger widened span over grid_nodes - 1. Empty when all fixes lie at
// one place.
std::optional<UdGrid> brb_grid(const Track& track, std::uint32_t grid_nodes, double extent);

// The density per square metre at every node (x-major): the mean of the points' normal kernels
// exp(-d^2 / 2h^2) / (2 pi h^2). adehabitathr (mkdeb): each point reaches the square of
// round(3 max h / c) + 1 cells around its own cell, and the nodes of column or row 0 are left empty;
// standard: each point reaches 6 of its own h, every node filled.
std::vector<double> brb_density(const std::vector<BridgePoint>& points, const UdGrid& grid, const BrbOptions& options);

}  // namespace zavel::estimators
