// The Gaussian (IID) range: mean, covariance, area and its interval.
#include "zavel/estimators/gaussian_range.h"

#include <cmath>
#include <numbers>

namespace zavel::estimators {

Ellipse2 eigen_ellipse(const Covariance2& s) {
    const double half_trace = (s.xx + s.yy) / 2.0;
    const double half_gap = std::hypot((s.xx - s.yy) / 2.0, s.xy);
    Ellipse2 e;
    e.major = half_trace + half_gap;
    // The smaller root from the product, which keeps its digits when it is far below the larger one.
    e.minor = e.major > 0.0 ? s.det() / e.major : 0.0;
    e.angle = 0.5 * std::atan2(2.0 * s.xy, s.xx - s.yy);
    if (e.angle <= -std::numbers::pi / 2.0) e.angle += std::numbers::pi;
    return e;
}

std::optional<GaussianRange> fit_gaussian_range(const FixesMetres& fixes) {
    const std::size_t n = fixes.size();
    if (n < gaussian_min_fixes) return std::nullopt;
    // Two passes: the mean, then the centred sums, so that large coordinates lose no digits.
    double sx = 0.0, sy = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        sx += fixes.x[i];
        sy += fixes.y[i];
    }
    const auto count = static_cast<double>(n);
    GaussianRange r;
    r.n = n;
    r.mean_x = sx / count;
    r.mean_y = sy / count;
    double sxx = 0.0, syy = 0.0, sxy = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double dx = fixes.x[i] - r.mean_x;
        const double dy = fixes.y[i] - r.mean_y;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
    }
    r.sigma = {sxx / (count - 1.0), syy / (count - 1.0), sxy / (count - 1.0)};
    if (!(r.sigma.det() > 0.0)) return std::nullopt;
    r.axes = eigen_ellipse(r.sigma);
    r.dof_area = count - 1.0;
    return r;
}

double gaussian_radius_factor(double level) { return std::sqrt(-2.0 * std::log1p(-level)); }

Interval gaussian_area(const GaussianRange& range, double level, double confidence) {
    const double area = -2.0 * std::log1p(-level) * std::numbers::pi * std::sqrt(range.sigma.det());
    return chi_square_interval(area, 2.0 * range.dof_area, confidence);
}

}  // namespace zavel::estimators
