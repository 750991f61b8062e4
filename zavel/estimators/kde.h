// Kernel density estimate of a home range with a Gaussian reference bandwidth, by ctmm's rules (version 1.3.1:
// R/bandwidth.R bandwidth, R/kde.R akde, kde, pnorm2, debias.volume, CI.UD, R/grid.R kde.grid, R/extent.R
// extent.ctmm), for independent fixes and, with a bandwidth and bias found elsewhere, for autocorrelated ones.
//
// - The model: the Gaussian reference (mean, covariance Sigma, the area's degrees of freedom), for independent
//   fixes the Gaussian range of the fixes (gaussian_range.h).
// - The bandwidth: H = h^2 Sigma, h minimising ctmm's MISE of the Gaussian reference for independent fixes,
//   MISE(h) = w2d / (2 h^2) + (1 - w2d) / (2 + 2 h^2) - 2 / (2 + h^2) + 1/2 with w2d the sum of the squared
//   weights (1/n for uniform ones), over h from half of Silverman's n^(-1/6) to sqrt(2). ctmm runs its own
//   optimiser to a relative precision of about 1e-4; here the root of dMISE/dh^2 is found by bisection to the
//   last bit, the same optimum more exactly. Its degrees of freedom, DOF.H = (1/(2H)^2 - 1/(2+2H)^2) /
//   (1/(2+H)^2 - 1/(2+2H)^2), H = h^2.
// - The bias correction: the estimate's covariance is (1 - 1/n + h^2) Sigma for independent fixes, so its area
//   is corrected by that factor (debias_area); AKDE passes its own factor.
// - The grid (akde's defaults: error 0.001, res 10): cell sides dr = sqrt(min(H_ii, Sigma_ii)) / 10 per axis; the
//   extent the union of the fixes widened by z sqrt(H_ii), z = sqrt(-2 ln 0.001), and the model's 95 % ellipse's
//   box at its upper 99.9 % area bound; res = ceiling(extent / dr) cells, dr then extent / res, and one more cell
//   on every side (res + 3 centres from the extent's lower end minus dr).
// - The cells' masses: each fix's kernel over the cells within z sqrt(H_ii) of it along each axis (ctmm's
//   truncation), integrated per cell by the midpoint rule, Simpson's or Boole's as the cell's size relative to
//   the kernel's minor axis demands (pnorm2's thresholds on z^3/12, z^5/2880, z^7/1935360), and where even
//   Boole's rule misses the error goal (a kernel much narrower than a cell across: strongly correlated
//   fixes) exactly, from the bivariate normal distribution function at the cells' corners (pbivnorm). ctmm
//   spreads a kernel of correlation +-1, or one narrower than half a cell, along its line or into its cell;
//   here those take Boole's rule (FIXME: the degenerate kernels).
// - The area of level p: raster_area of the corrected distribution; its interval chi_square_interval with
//   2 DOF.area degrees of freedom.
//
// For autocorrelated fixes (AKDE) the caller passes its fitted model as the KdeModel (mean, Sigma, DOF.area of
// the fit), a KdeBandwidth with ctmm's h for that model, the bias of akde.bias ((det(COV + H) / det Sigma)^(1/2)
// in two dimensions) and DOF.H, and its weights per fix where it optimised them; the grid, the cells, the
// correction and the area are then ctmm's akde and summary as for independent fixes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zavel/estimators/chi_square.h"
#include "zavel/estimators/fixed_kernel.h"
#include "zavel/estimators/gaussian_range.h"
#include "zavel/estimators/kde_raster.h"

namespace zavel::estimators {

// The Gaussian reference of the estimate.
struct KdeModel {
    double mean_x = 0.0;
    double mean_y = 0.0;
    Covariance2 sigma;
    double dof_area = 0.0;
};
KdeModel kde_model(const GaussianRange& range);

// The bandwidth: H = h^2 sigma, the variance factor of the estimate to correct for, and h's degrees of freedom.
struct KdeBandwidth {
    double h = 0.0;
    double bias = 1.0;  // 1: no correction
    double dof_bandwidth = 0.0;
};

// ctmm's IID MISE bandwidth for n fixes with weights whose squares sum to w2 (1/n for uniform weights).
double mise_bandwidth(std::uint64_t n, double w2);
// DOF.H of a bandwidth h.
double bandwidth_dof(double h);
// The bandwidth of n independent fixes with uniform weights: the MISE h, bias 1 - 1/n + h^2, DOF.H.
KdeBandwidth iid_bandwidth(std::uint64_t n);

struct KdeOptions {
    double error = 0.001;       // ctmm's error: the probability the grid and the kernels' truncation may lose
    double res = 10.0;          // cells per bandwidth along each axis
    bool debias = true;         // correct the area for the bandwidth's bias
    std::uint32_t threads = 0;  // 0: OpenMP's default
};

// The estimate: the raster and the numbers behind it.
struct KdeEstimate {
    KdeRaster raster;
    Covariance2 bandwidth;  // H, m^2
    KdeBandwidth used;
    double dof_area = 0.0;
};

// The most cells of a grid: about 40 bytes a cell are held at once (masses, cumulative masses, their order,
// the contour's volumes), so 10 million cells take about 400 MB. A far outlier can ask for more.
inline constexpr std::size_t kde_max_cells = 10'000'000;

// Fewest fixes the estimate takes.
inline constexpr std::uint32_t kde_min_fixes = gaussian_min_fixes;

// The smallest ratio of the kernel's minor to its major variance: below it the kernel is a line, whose cell masses
// lose every digit (its inverse and its corner probabilities are rounding noise), so it gives no estimate.
inline constexpr double kde_min_axis_ratio = 1e-10;

// True when the kernel H = h^2 Sigma has no usable area: not finite, not positive definite, or thinner than
// kde_min_axis_ratio (fixes on a line); also for a bias that is not a finite positive factor.
bool kde_kernel_degenerate(const KdeModel& model, const KdeBandwidth& bandwidth);

// The estimate of the fixes with the model and the bandwidth; weights empty for uniform ones, else one per fix
// (normalised here). None when the kernel is degenerate (kde_kernel_degenerate), a cell's mass comes out not
// finite, or the grid would exceed max_cells.
std::optional<KdeEstimate> estimate_kde(const FixesMetres& fixes, std::span<const double> weights,
                                        const KdeModel& model, const KdeBandwidth& bandwidth, const KdeOptions& options,
                                        std::size_t max_cells = kde_max_cells);

// The area of level p with its interval at the confidence level, m^2.
Interval kde_area(const KdeEstimate& estimate, double level, double confidence);

}  // namespace zavel::estimators
