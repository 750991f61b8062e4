// ctmm's kernel density estimate: the MISE bandwidth, the grid, the cells' masses, the bias correction, the area.
#include "zavel/estimators/kde.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <omp.h>

#include "zavel/estimators/bivariate_normal.h"
#include "zavel/estimators/fixed_kernel_exp.h"
#include "zavel/estimators/vector_unit.h"

namespace zavel::estimators {
namespace {

// dMISE / dH at H = h^2 (the MISE of mise_bandwidth's comment as a function of H).
double mise_slope(double big_h, double w2) {
    const double a = 2.0 + 2.0 * big_h;
    const double b = 2.0 + big_h;
    return -w2 / (2.0 * big_h * big_h) - 2.0 * (1.0 - w2) / (a * a) + 2.0 / (b * b);
}

// values[t] = exp(qx + qy[t] + cxx * ys[t]): the kernel along one line of refined points. Compiled also for AVX2
// and chosen by the vector unit in force; only adds, multiplies and bit operations, so both give the same bits.
inline void kernel_line_body(const double* qy, const double* ys, double qx, double cxx, double* values,
                             std::size_t count) {
    for (std::size_t t = 0; t < count; ++t) values[t] = detail::exp_nonpositive(qx + qy[t] + cxx * ys[t]);
}

void kernel_line_baseline(const double* qy, const double* ys, double qx, double cxx, double* values,
                          std::size_t count) {
    kernel_line_body(qy, ys, qx, cxx, values, count);
}

#if ZAVEL_HAS_VECTOR_UNITS
ZAVEL_TARGET_AVX2 void kernel_line_avx2(const double* qy, const double* ys, double qx, double cxx,
                                                      double* values, std::size_t count) {
    kernel_line_body(qy, ys, qx, cxx, values, count);
}
#endif

using KernelLine = void (*)(const double*, const double*, double, double, double*, std::size_t);

KernelLine kernel_line_for(VectorUnit unit) {
#if ZAVEL_HAS_VECTOR_UNITS
    if (unit >= VectorUnit::avx2) return kernel_line_avx2;
#endif
    (void)unit;
    return kernel_line_baseline;
}

// A cell integration rule along one axis: offsets in cell sides from the centre, and weights summing to 1.
struct CellRule {
    std::vector<double> offset;
    std::vector<double> weight;
    bool exact = false;  // the kernel's own distribution function at the cells' corners instead
};

// pnorm2's choice: z = sqrt((dx^2 + dy^2) / s_min), the midpoint rule while z^3/12 <= error, Simpson's while
// z^5/2880 <= error, Boole's while z^7/1935360 <= error, else the exact integral over each cell. A kernel with
// correlation +-1 has no exact form here and takes Boole's rule (ctmm spreads it along its line).
CellRule cell_rule(double dx, double dy, double s_min, double error, double rho) {
    const double z = std::sqrt((dx * dx + dy * dy) / s_min);
    if (z * z * z / 12.0 <= error) return {{0.0}, {1.0}};
    if (std::pow(z, 5) / 2880.0 <= error) return {{-0.5, 0.0, 0.5}, {1.0 / 6.0, 4.0 / 6.0, 1.0 / 6.0}};
    CellRule boole{{-0.5, -0.25, 0.0, 0.25, 0.5}, {7.0 / 90.0, 32.0 / 90.0, 12.0 / 90.0, 32.0 / 90.0, 7.0 / 90.0}};
    if (std::pow(z, 7) / 1935360.0 <= error || !(std::abs(rho) < 1.0)) return boole;
    boole.exact = true;
    return boole;
}

// The cells along one axis that a fix's kernel covers: ctmm's floor and ceiling of (r -+ dH - R0) / dr, clamped.
void covered(double r, double reach, double origin, double d, std::uint32_t count, std::uint32_t& first,
             std::uint32_t& last) {
    const double lo = std::floor((r - reach - origin) / d);
    const double hi = std::ceil((r + reach - origin) / d);
    const double top = static_cast<double>(count - 1);
    first = static_cast<std::uint32_t>(std::clamp(lo, 0.0, top));
    last = static_cast<std::uint32_t>(std::clamp(hi, 0.0, top));
}

}  // namespace

KdeModel kde_model(const GaussianRange& range) { return {range.mean_x, range.mean_y, range.sigma, range.dof_area}; }

double mise_bandwidth(std::uint64_t n, double w2) {
    const double silverman = std::pow(1.0 / static_cast<double>(n), 1.0 / 6.0);
    double lo = silverman * silverman / 4.0;  // (h / 2)^2
    double hi = 2.0;                          // sqrt(2)^2, the exact answer for one fix
    if (mise_slope(lo, w2) >= 0.0) return std::sqrt(lo);
    if (mise_slope(hi, w2) <= 0.0) return std::sqrt(hi);
    for (int k = 0; k < 200; ++k) {
        const double mid = 0.5 * (lo + hi);
        if (mid <= lo || mid >= hi) break;
        (mise_slope(mid, w2) < 0.0 ? lo : hi) = mid;
    }
    return std::sqrt(0.5 * (lo + hi));
}

double bandwidth_dof(double h) {
    const double big_h = h * h;
    const auto inv_sq = [](double v) { return 1.0 / (v * v); };
    return (inv_sq(2.0 * big_h) - inv_sq(2.0 + 2.0 * big_h)) / (inv_sq(2.0 + big_h) - inv_sq(2.0 + 2.0 * big_h));
}

KdeBandwidth iid_bandwidth(std::uint64_t n) {
    const double count = static_cast<double>(n);
    const double h = mise_bandwidth(n, 1.0 / count);
    return {h, 1.0 - 1.0 / count + h * h, bandwidth_dof(h)};
}

bool kde_kernel_degenerate(const KdeModel& model, const KdeBandwidth& bandwidth) {
    const Covariance2& s = model.sigma;
    if (!std::isfinite(s.xx) || !std::isfinite(s.yy) || !std::isfinite(s.xy) || !(s.det() > 0.0)) return true;
    if (!(bandwidth.h > 0.0) || !std::isfinite(bandwidth.h) || !(bandwidth.bias > 0.0) ||
        !std::isfinite(bandwidth.bias))
        return true;
    // The kernel's own determinant, as the cells' sums compute it: rounding can make it 0 or negative where
    // Sigma's is a hair above 0.
    const double h2 = bandwidth.h * bandwidth.h;
    const Covariance2 big_h{h2 * s.xx, h2 * s.yy, h2 * s.xy};
    if (!(big_h.det() > 0.0)) return true;
    const Ellipse2 axes = eigen_ellipse(big_h);
    return !(axes.minor > kde_min_axis_ratio * axes.major);
}

std::optional<KdeEstimate> estimate_kde(const FixesMetres& fixes, std::span<const double> weights,
                                        const KdeModel& model, const KdeBandwidth& bandwidth, const KdeOptions& options,
                                        std::size_t max_cells) {
    const std::size_t n = fixes.size();
    const Covariance2& s = model.sigma;
    if (n == 0 || kde_kernel_degenerate(model, bandwidth)) return std::nullopt;
    const double h2 = bandwidth.h * bandwidth.h;
    const Covariance2 big_h{h2 * s.xx, h2 * s.yy, h2 * s.xy};

    // The extent: the fixes widened by the kernels' reach, joined with the model's 95 % box at its upper area
    // bound of confidence 1 - error (akde's extent(CTMM, level = 1 - error) with level.UD at its default 0.95).
    const double reach_z = std::sqrt(-2.0 * std::log(options.error));
    const double reach_x = reach_z * std::sqrt(big_h.xx);
    const double reach_y = reach_z * std::sqrt(big_h.yy);
    double lo_x = fixes.x[0] - reach_x, hi_x = fixes.x[0] + reach_x;
    double lo_y = fixes.y[0] - reach_y, hi_y = fixes.y[0] + reach_y;
    for (std::size_t k = 1; k < n; ++k) {
        lo_x = std::min(lo_x, fixes.x[k] - reach_x);
        hi_x = std::max(hi_x, fixes.x[k] + reach_x);
        lo_y = std::min(lo_y, fixes.y[k] - reach_y);
        hi_y = std::max(hi_y, fixes.y[k] + reach_y);
    }
    const double root_det = std::sqrt(s.det());
    const double upper = chi_square_interval(root_det, 2.0 * model.dof_area, 1.0 - options.error).high / root_det;
    const double z95 = std::sqrt(-2.0 * std::log(0.05));
    const double box_x = z95 * std::sqrt(upper * s.xx);
    const double box_y = z95 * std::sqrt(upper * s.yy);
    lo_x = std::min(lo_x, model.mean_x - box_x);
    hi_x = std::max(hi_x, model.mean_x + box_x);
    lo_y = std::min(lo_y, model.mean_y - box_y);
    hi_y = std::max(hi_y, model.mean_y + box_y);

    // Cell sides from the smaller of the bandwidth and the model along each axis, then fitted to the extent.
    const double want_x = std::sqrt(std::min(big_h.xx, s.xx)) / options.res;
    const double want_y = std::sqrt(std::min(big_h.yy, s.yy)) / options.res;
    const double cells_x = std::ceil((hi_x - lo_x) / want_x);
    const double cells_y = std::ceil((hi_y - lo_y) / want_y);
    if (!(cells_x + 3.0 > 0.0) || (cells_x + 3.0) * (cells_y + 3.0) > static_cast<double>(max_cells))
        return std::nullopt;
    KdeEstimate out;
    KdeRaster& r = out.raster;
    r.dx = (hi_x - lo_x) / cells_x;
    r.dy = (hi_y - lo_y) / cells_y;
    r.nx = static_cast<std::uint32_t>(cells_x) + 3;
    r.ny = static_cast<std::uint32_t>(cells_y) + 3;
    r.origin_x = lo_x - r.dx;
    r.origin_y = lo_y - r.dy;
    r.pmf.assign(r.cell_count(), 0.0);

    // The kernel: exp(-(a X^2 + b Y^2) / 2 - c X Y) / (2 pi sqrt(det H)), (a, c; c, b) the inverse of H.
    const double det_h = big_h.det();
    const double a = big_h.yy / det_h, b = big_h.xx / det_h, c = -big_h.xy / det_h;
    const double norm = 1.0 / (2.0 * std::numbers::pi * std::sqrt(det_h));
    const double s_min = eigen_ellipse(big_h).minor;
    const double sd_x = std::sqrt(big_h.xx), sd_y = std::sqrt(big_h.yy);
    const double rho = std::clamp(big_h.xy / (sd_x * sd_y), -1.0, 1.0);
    const CellRule rule = cell_rule(r.dx, r.dy, s_min, options.error, rho);
    const std::size_t points = rule.offset.size();

    std::vector<double> w(n, 1.0 / static_cast<double>(n));
    if (!weights.empty()) {
        double total = 0.0;
        for (const double v : weights) total += v;
        for (std::size_t k = 0; k < n; ++k) w[k] = weights[k] / total;
    }
    std::vector<std::uint32_t> i1(n), i2(n), j1(n), j2(n);
    for (std::size_t k = 0; k < n; ++k) {
        covered(fixes.x[k], reach_x, r.origin_x, r.dx, r.nx, i1[k], i2[k]);
        covered(fixes.y[k], reach_y, r.origin_y, r.dy, r.ny, j1[k], j2[k]);
    }

    // Each column of cells is summed over the fixes in file order, so any thread count gives the same bits. Along
    // y the rule's points of neighbouring cells share their ends (offsets from -1/2 to 1/2), so a fix's kernel
    // is evaluated once on the refined points of its cells, then weighted into each cell.
    const std::size_t steps = points > 1 ? points - 1 : 1;  // refined points per cell along y
    const double half = points > 1 ? 0.5 : 0.0;
    const KernelLine kernel_line = kernel_line_for(vector_unit());
    const auto nx = static_cast<std::int64_t>(r.nx);
    const int threads = options.threads > 0 ? static_cast<int>(options.threads) : omp_get_max_threads();
#pragma omp parallel num_threads(threads)
    {
        std::vector<double> ys, qy, values, left, right;
#pragma omp for schedule(dynamic, 4)
        for (std::int64_t ii = 0; ii < nx; ++ii) {
            const auto i = static_cast<std::uint32_t>(ii);
            double* column = r.pmf.data() + r.index(i, 0);
            for (std::size_t k = 0; k < n; ++k) {
                if (i < i1[k] || i > i2[k] || w[k] == 0.0) continue;
                const std::size_t cells = j2[k] - j1[k] + 1;
                if (rule.exact) {
                    // pbivnorm at the corners, standardised by the kernel's own deviations: a cell's mass is the
                    // difference of the four corner probabilities.
                    const double cx = r.origin_x + static_cast<double>(i) * r.dx - fixes.x[k];
                    const double xl = (cx - 0.5 * r.dx) / sd_x, xr = (cx + 0.5 * r.dx) / sd_x;
                    const double y0 = r.origin_y + static_cast<double>(j1[k]) * r.dy - fixes.y[k] - 0.5 * r.dy;
                    left.resize(cells + 1);
                    right.resize(cells + 1);
                    for (std::size_t e = 0; e <= cells; ++e) {
                        const double y = (y0 + static_cast<double>(e) * r.dy) / sd_y;
                        left[e] = bivariate_normal_cdf(xl, y, rho);
                        right[e] = bivariate_normal_cdf(xr, y, rho);
                    }
                    for (std::size_t cell = 0; cell < cells; ++cell)
                        column[j1[k] + cell] +=
                            w[k] * ((right[cell + 1] - left[cell + 1]) - (right[cell] - left[cell]));
                    continue;
                }
                const std::size_t refined = points > 1 ? cells * steps + 1 : cells;
                ys.resize(refined);
                qy.resize(refined);
                values.resize(refined);
                const double y0 = r.origin_y + static_cast<double>(j1[k]) * r.dy - fixes.y[k] - half * r.dy;
                for (std::size_t t = 0; t < refined; ++t) {
                    const double y = y0 + static_cast<double>(t) / static_cast<double>(steps) * r.dy;
                    ys[t] = y;
                    qy[t] = -0.5 * b * y * y;
                }
                const double cx = r.origin_x + static_cast<double>(i) * r.dx - fixes.x[k];
                for (std::size_t pa = 0; pa < points; ++pa) {
                    const double x = cx + rule.offset[pa] * r.dx;
                    const double wx = rule.weight[pa] * w[k] * norm * r.dx * r.dy;
                    const double qx = -0.5 * a * x * x;
                    const double cxx = -c * x;
                    kernel_line(qy.data(), ys.data(), qx, cxx, values.data(), refined);
                    for (std::size_t cell = 0; cell < cells; ++cell) {
                        double sum = 0.0;
                        for (std::size_t pb = 0; pb < points; ++pb) sum += rule.weight[pb] * values[cell * steps + pb];
                        column[j1[k] + cell] += wx * sum;
                    }
                }
            }
        }
    }

    // A mass that is not finite would make every cumulative mass and area meaningless: no estimate.
    for (const double mass : r.pmf)
        if (!std::isfinite(mass)) return std::nullopt;
    if (options.debias && bandwidth.bias != 1.0)
        debias_area(r, bandwidth.bias);
    else
        fill_cdf(r);
    out.bandwidth = big_h;
    out.used = bandwidth;
    out.dof_area = model.dof_area;
    return out;
}

Interval kde_area(const KdeEstimate& estimate, double level, double confidence) {
    return chi_square_interval(raster_area(estimate.raster, level), 2.0 * estimate.dof_area, confidence);
}

}  // namespace zavel::estimators
