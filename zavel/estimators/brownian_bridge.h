// Brownian bridge movement model (Horne et al. 2007): the utilisation distribution of a track whose steps
// are bridges between fixes, and `liker`, the leave-one-out likelihood of sig1. The rules of both rule sets,
// each quirk with the source function that shows it, are in movement_rules.md beside this file.
//
// Step i -> i+1 (one burst, dt = t[i+1] - t[i]) adds dt / T times the integral over alpha in [0, 1] of the
// normal density N(x; mu(alpha), var(alpha)) at each node, mu the point at alpha along the step and
// var(alpha) = dt alpha (1 - alpha) sig1^2 + (alpha^2 + (1 - alpha)^2) sig2^2; T is the summed dt. The node
// values are then rescaled so that density times the cell area sums to 1 on the grid.
//
// Coordinates are metres, times seconds: sig1 is in m/s^0.5 (sig1^2 m^2/s), sig2 in metres. Each node's sum
// runs over the steps in track order; a step adds only to the nodes its bridge reaches (its bounding box
// widened until the density is below e^-40 of its own peak), the nodes shared among OpenMP threads by
// column, so any thread count gives the same bits.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zavel/estimators/movement_rules.h"
#include "zavel/estimators/track.h"
#include "zavel/estimators/ud_raster.h"

namespace zavel::estimators {

// liker's candidates: equally spaced over the range, the last exactly its upper end.
inline constexpr std::uint32_t liker_candidate_count = 1000;

// The outcome of liker.
struct LikerResult {
    bool ok = false;        // false: no fix could be scored (fewer than 3 fixes in a burst)
    double sig1 = 0.0;      // the maximum, m/s^0.5
    std::uint64_t scored = 0;  // fixes scored (each between its two neighbours)
    bool at_range_end = false;  // the maximum lies at the lower or upper end of the range
    std::vector<double> candidates;      // sig1 values of the grid search
    std::vector<double> log_likelihood;  // at each candidate
};

// The fixes liker scores: index k (0-based) of a fix scored between fixes k - 1 and k + 1 of its burst, whose
// span t[k + 1] - t[k - 1] is positive. adehabitathr: every interior fix of a burst; standard: every other
// one (the 2nd, 4th, ... of each burst), as Horne et al.
std::vector<std::size_t> liker_scored_fixes(const Track& track, MovementRules rules);

// The log-likelihood of the scored fixes, each given its neighbours, at sig1 (m/s^0.5).
double liker_log_likelihood(const Track& track, std::span<const std::size_t> scored, double sig1, double sig2);

// Maximises the log-likelihood over sig1 in [low, high] (0 < low < high): the first maximum of the
// candidates; under the standard rules then refined by Brent's method between the candidates beside it.
LikerResult liker(const Track& track, double sig2, double low, double high, MovementRules rules);

// The alphas of the integral, 0 to 1. adehabitathr: 0, 2/25, 3/25, ..., 1 (kernelbbc skips 1/25);
// standard: 0, 1/25, ..., 1.
std::vector<double> bridge_alphas(MovementRules rules);

// The density per square metre at every node of the grid (x-major), rescaled to sum to 1 times the cell area.
// Empty when no step has a positive duration. prune false computes every node against every step (for
// comparison; the pruned sums drop only terms below e^-40 of their step's peak). threads 0: OpenMP's default.
std::vector<double> brownian_bridge_density(const Track& track, const UdGrid& grid, double sig1, double sig2,
                                            MovementRules rules, std::uint32_t threads = 0, bool prune = true);

// The steps the bridge is made of: consecutive fixes of one burst.
std::uint64_t bridge_steps(const Track& track);

}  // namespace zavel::estimators
