// Fixed kernel home range: the density of one data set on a node grid with a reference (href),
// cross-validated (LSCV) or given bandwidth, its volume percents, and per level the area of the cells
// inside the level and the contour outline with its area.
//
// Two rule sets:
// - `standard`, the sound one and the default: the cross-validation criterion runs over all pairs of
//   fixes, the cell masses are rescaled to sum to 1 before the volumes, pi is the exact constant.
// - `adehabitathr` reproduces the behaviour of the R package adehabitatHR (kernelUD, kernel.area,
//   getverticeshr), so that the figures published with it can be put beside ours and checked. Its
//   compiled LSCV routine reads the buffer of pair distances one slot early: the sum holds one extra
//   "distance" of n(n - 1) metres and lacks the distance between the last two fixes in file order. Its
//   masses are not rescaled (their sum on the grid falls slightly short of 1), pi is 3.14159265359, and
//   with the Epanechnikov kernel a fix whose radius reaches the last node column or row adds nothing
//   (its loop over nodes ends at the last node farther than h along the axis, and there is none: so a fix
//   counts only when the last column is more than h from it along x and the last row more than h along y).
//   Each of these is that package's behaviour, not ours; they apply only when asked for. Both rule sets
//   share everything else, in the forms the package computes them: the 4h square as x < node + 4h and
//   x > node - 4h, the Epanechnikov test as (dx/h)^2 + (dy/h)^2 < 1, sample variances, the candidates.
//
// Known differences from the package that remain, all far below a printed figure: node coordinates are
// origin + i * c (the package puts the long axis's last node exactly on its edge and steps the short axis
// by (lower + c) - lower, a difference below 1e-9 m) and the cell side is c; the exp is this module's own
// (within 1 ulp, see fixed_kernel_exp.h); the shoelace runs relative to the grid origin, where the package
// forms it on the absolute coordinates and loses about 0.01 m^2 to rounding at UTM sizes; and where a
// contour has an island inside a hole the package counts the island as a hole too (it calls a ring a hole
// when every node inside it lies inside another ring), where here it counts as area.
//
// Coordinates are metres; fixes stay in file order (the adehabitathr pair set depends on it). The
// density sums and the LSCV criterion run over OpenMP threads; every node's and every candidate's sum
// is formed in one fixed order, so any thread count gives the same bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zavel/estimators/ud_raster.h"
#include "zavel/geometry/polygons.h"

namespace zavel::estimators {

enum class FixedKernelShape : std::uint8_t { normal, epanechnikov };
enum class FixedBandwidth : std::uint8_t { href, lscv, given };
enum class FixedKernelRules : std::uint8_t { standard, adehabitathr };

// Fewest fixes a data set needs for an estimate.
inline constexpr std::uint32_t fixed_kernel_min_fixes = 5;
// Bandwidths tried by LSCV, equally spaced over the range.
inline constexpr std::uint32_t lscv_candidate_count = 100;
// Bounds of the grid's node count N (the long axis); the node storage grows with N squared.
inline constexpr std::uint32_t fixed_grid_min_nodes = 2;
inline constexpr std::uint32_t fixed_grid_max_nodes = 2000;
// The pi of the adehabitathr rules.
inline constexpr double adehabitathr_pi = 3.14159265359;

// The fixes of one data set in metres, file order kept; x and y have the same length.
struct FixesMetres {
    std::vector<double> x;
    std::vector<double> y;
    std::size_t size() const { return x.size(); }
};

struct FixedKernelOptions {
    FixedKernelShape kernel = FixedKernelShape::normal;
    FixedBandwidth bandwidth = FixedBandwidth::href;
    // The bandwidth H when bandwidth is given; for the Epanechnikov kernel it is the kernel's radius.
    double given_bandwidth_m = 0.0;
    // N: nodes on the grid's long axis.
    std::uint32_t grid_nodes = 60;
    // E: each axis is widened on both sides by E times its own range.
    double extent = 1.0;
    // Levels in percent of the volume, in the order the rows are wanted.
    std::vector<double> levels_percent = {50, 55, 60, 65, 70, 75, 80, 85, 90, 95};
    // LSCV tries bandwidths from lscv_low * href to lscv_high * href.
    double lscv_low = 0.1;
    double lscv_high = 1.5;
    FixedKernelRules rules = FixedKernelRules::standard;
    // Threads for the density and LSCV sums; 0 leaves the count to OpenMP (all cores unless told otherwise).
    std::uint32_t threads = 0;
    // LSCV by the binned criterion (lscv_scores_binned), an approximation, instead of the sum over all pairs.
    bool lscv_binned = false;
    // Told how many of the LSCV criterion's pairs are summed so far, of how many, now and then while it runs
    // (from one of its threads); none: not told.
    std::function<void(std::uint64_t pairs_done, std::uint64_t pairs_total)> lscv_progress;
};

// Why a set of options cannot be used; the command line reports these as usage errors.
enum class FixedKernelOptionsError : std::uint8_t {
    none,
    lscv_with_epanechnikov,  // LSCV is defined for the normal kernel only
    grid_nodes_out_of_range,  // N outside fixed_grid_min_nodes..fixed_grid_max_nodes
    extent_not_valid,         // E negative or not finite
    lscv_range_not_valid,     // not 0 < A < B, both finite
    bandwidth_not_valid,      // a given H not positive or not finite
    level_not_valid,          // a level outside (0, 100], or no level at all
    binned_with_adehabitathr,  // the binned criterion has no form under the adehabitathr rules
};
FixedKernelOptionsError check_fixed_kernel_options(const FixedKernelOptions& options);

// The fixed kernel's grid is the utilisation-distribution grid.
using FixedKernelGrid = UdGrid;

// The grid over the bounding box of all fixes of the given data sets (one data set for its own grid, all
// of a run's for a common grid). Each axis is widened on both sides by extent times its own range; the
// axis with the larger widened span (x when equal) gets exactly grid_nodes nodes from its lower to its
// upper edge, spacing c = span / (grid_nodes - 1); the other starts at its lower edge with the same spacing
// and has floor(span / c + 1e-10) + 1 nodes, so it need not reach its upper edge. Under the adehabitathr
// rules that count divides by the spacing as the package forms it, (lower + c) - lower on the long axis,
// which can drop the last node of a short axis whose span is a whole number of spacings. Empty when there
// are no fixes or they all lie at one place. Options are assumed checked.
std::optional<FixedKernelGrid> fixed_kernel_grid(std::span<const FixesMetres> data_sets, std::uint32_t grid_nodes,
                                                 double extent, FixedKernelRules rules);

// The reference bandwidth sqrt((var x + var y) / 2) * n^(-1/6), sample variances (divisor n - 1), times
// 1.77 for the Epanechnikov kernel. Needs at least 2 fixes; 0 when they all lie at one place.
double fixed_kernel_href(const FixesMetres& fixes, FixedKernelShape kernel);

// The lscv_candidate_count bandwidths from low * href_m to high * href_m, equally spaced; the last is
// exactly high * href_m.
std::vector<double> lscv_candidates(double href_m, double low, double high);

// The cross-validation criterion CV(h) = 1 / (pi h^2 n) + (2S - 3n) / (4 pi h^2 n^2) for each candidate h,
// S = sum over pairs of fixes of exp(-d^2 / 4h^2) - 4 exp(-d^2 / 2h^2), the pairs as the rules say.
// Needs at least 2 fixes.
std::vector<double> lscv_scores(
    const FixesMetres& fixes, std::span<const double> candidates_m, FixedKernelRules rules, std::uint32_t threads = 0,
    const std::function<void(std::uint64_t pairs_done, std::uint64_t pairs_total)>& progress = {});

// The pairs the criterion sums over: n(n - 1) / 2.
std::uint64_t lscv_pair_count(std::size_t fixes);

// Grid points per axis of the binned criterion, as the binned estimators of the R package ks use in two
// dimensions (ks default.bgridsize).
inline constexpr std::uint32_t lscv_bin_nodes = 151;

// The criterion of lscv_scores under the standard rules, with the pairs counted into distance bins as the
// binned estimators of the R package ks do (ks binning, linbin2D and the binned kernel sums of kfe): an
// approximation whose work does not grow with the square of the fixes. The fixes are linearly binned onto
// lscv_bin_nodes x lscv_bin_nodes grid points over each axis's range widened by 3.7 href on both sides (each
// fix's weight shared among the four points around it by area); the pairs of grid points are counted by their
// offset (p, q), C(p, q) = sum over points a of c(a) c(a + (p, q)); and
// S = (sum over offsets of C(p, q) f(d(p, q)^2) - n f(0)) / 2, f(d^2) = exp(-d^2 / 4h^2) - 4 exp(-d^2 / 2h^2),
// d(p, q) the offset's length. Every pair's distance moves by at most a grid step (about 1/150 of the widened
// range), so the chosen bandwidth is close to the exact criterion's when h spans several grid steps. The same
// bits for any thread count. Needs at least 2 fixes not all at one place and href_m > 0.
std::vector<double> lscv_scores_binned(const FixesMetres& fixes, std::span<const double> candidates_m, double href_m,
                                       std::uint32_t threads = 0);

// Index of the first smallest score.
std::size_t first_minimum(std::span<const double> scores);

// The density at every node (x-major), per square metre, with bandwidth h_m > 0. Normal kernel:
// sum of exp(-d^2 / 2h^2) / (2 pi n h^2) over the fixes strictly inside the square of half side 4h around
// the node; Epanechnikov: sum of 2 (1 - d^2 / h^2) / (pi n h^2) over the fixes with d < h.
std::vector<double> fixed_kernel_density(const FixesMetres& fixes, const FixedKernelGrid& grid, double h_m,
                                         FixedKernelShape kernel, FixedKernelRules rules, std::uint32_t threads = 0);

// The volume percents of the rules: the masses rescaled to sum to 1 under the standard rules, as they are
// under the adehabitathr rules (see volume_percents in ud_raster.h).
std::vector<double> volume_percents(std::span<const double> density, double spacing_m, FixedKernelRules rules);

// The outline of a level.
using FixedKernelRing = geometry::Ring;
using FixedKernelPolygon = geometry::Polygon;
using FixedKernelOutline = UdOutline;

// Why a data set has no estimate.
enum class FixedKernelRefusal : std::uint8_t {
    none,
    too_few_fixes,      // fewer than fixed_kernel_min_fixes
    no_spread,          // every fix at one place: href is 0 and the grid has no extent
    no_density,         // no node lies within the kernel of any fix (a given bandwidth far below the spacing)
    density_underflow,  // the density is 0 at every node although nodes lie within the kernels: a given
                        // bandwidth so far above the grid that the kernel's height is below the smallest double
};
// A short reason for the rows of a refused data set, such as "fewer than 5 fixes".
std::string_view refusal_text(FixedKernelRefusal refusal);

// The rows of one level.
using FixedKernelLevel = UdLevel;

// The estimate of one data set.
struct FixedKernelEstimate {
    FixedKernelRefusal refusal = FixedKernelRefusal::none;
    FixedKernelGrid grid;
    double href_m = 0.0;
    // The bandwidth used (h), in metres.
    double bandwidth_m = 0.0;
    // LSCV by the binned criterion (an approximation).
    bool lscv_binned = false;
    // LSCV's smallest criterion fell on the first or the last candidate; the chosen one is still used.
    bool lscv_at_range_end = false;
    // LSCV only: the candidates and their criterion values.
    std::vector<double> lscv_candidates_m;
    std::vector<double> lscv_scores;
    // Per node, x-major: the density per square metre and the volume percent.
    std::vector<double> density;
    std::vector<double> volume_percent;
    // One entry per level of the options, in their order.
    std::vector<FixedKernelLevel> levels;
};

// The note texts of the table's rows.
inline constexpr std::string_view note_lscv_at_range_end = "lscv at range end";
inline constexpr std::string_view note_grid_too_small = "grid too small";
inline constexpr std::string_view note_lscv_binned = "lscv binned (approximate)";
// The note of one level's rows: empty, or the note texts that apply joined by "; ".
std::string fixed_kernel_note(const FixedKernelEstimate& estimate, const FixedKernelLevel& level);

// Estimates one data set. With given_grid (a common grid for several data sets) the density is computed on
// that grid; otherwise on the data set's own. href and LSCV come from the data set's own fixes. A refused
// data set has only its refusal and, where one could be formed, its href. Options must pass
// check_fixed_kernel_options.
FixedKernelEstimate estimate_fixed_kernel(const FixesMetres& fixes, const FixedKernelOptions& options,
                                          const std::optional<FixedKernelGrid>& given_grid = std::nullopt);

}  // namespace zavel::estimators
