// ctmm's AKDE bandwidth for uniform weights: the pairs' weights per lag on a uniform grid, the MISE of the
// Gaussian reference under the model's autocorrelation, and the bias of the estimate's covariance.
#include "zavel/estimators/akde.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "zavel/estimators/fft.h"

namespace zavel::estimators {
namespace {

double median_of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2.0;
}

}  // namespace

std::optional<KdeBandwidth> akde_bandwidth(std::span<const double> t_s, const ProcessTimescales& tau) {
    const std::size_t n = t_s.size();
    if (n < 2) return std::nullopt;
    std::vector<double> dts;
    for (std::size_t i = 1; i < n; ++i)
        if (t_s[i] - t_s[i - 1] > 0.0) dts.push_back(t_s[i] - t_s[i - 1]);
    if (dts.empty()) return std::nullopt;
    const double big_dt = median_of(dts);
    const double dt_min = *std::min_element(dts.begin(), dts.end());
    double div = std::max(std::ceil(big_dt / dt_min), 1.0);
    // A track whose shortest interval is tiny beside its median would ask for a grid of billions of steps: the
    // steps are coarsened (fewer divisions of the median) until the grid holds at most akde_max_lags.
    const double span = t_s.back() - t_s.front();
    while (div > 1.0 && span / (big_dt / div) > static_cast<double>(akde_max_lags)) div = std::ceil(div / 2.0);
    const double dt = big_dt / div;
    if (span / dt > static_cast<double>(akde_max_lags)) return std::nullopt;

    // grid.init: the phase of the best alignment, then (as the reference does) rounded to a whole step.
    double sum_sin = 0.0, sum_cos = 0.0;
    for (double t : t_s) {
        const double theta = 2.0 * std::numbers::pi / dt * t;
        sum_sin += std::sin(theta);
        sum_cos += std::cos(theta);
    }
    double t0 = -dt / (2.0 * std::numbers::pi) * std::atan(sum_sin / sum_cos);
    t0 = -std::round((t0 - t_s[0]) / dt) * dt;
    // pregridder: fractional grid indices with the first in [1, 2).
    std::vector<double> index(n);
    for (std::size_t i = 0; i < n; ++i) index[i] = (t_s[i] - t0) / dt;
    const double first = std::round(index[0]);
    for (double& v : index) v -= first;
    while (index[0] < 1.0)
        for (double& v : index) v += 1.0;
    while (index[0] >= 2.0)
        for (double& v : index) v -= 1.0;
    const std::size_t lags = static_cast<std::size_t>(std::ceil(index.back())) + 1;
    // gridder: each weight 1/n split between the cells below and above its index.
    const double w = 1.0 / static_cast<double>(n);
    std::vector<double> grid(lags + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const double fl = std::floor(index[i]);
        const double p = 1.0 - (index[i] - fl);
        const std::size_t j = static_cast<std::size_t>(fl) - 1;  // 1-based cell fl
        grid[j] += p * w;
        grid[j + 1] += (1.0 - p) * w;
    }
    grid.resize(lags);
    // lag.DOF: the autocorrelation of the smeared weights by FFT, padded to a power of two >= 2 lags.
    std::size_t size = 1;
    while (size < 2 * lags) size *= 2;
    std::vector<std::complex<double>> spectrum = real_fft(grid, size);
    for (auto& c : spectrum) c = std::norm(c);
    std::vector<double> dof = inverse_real_fft(spectrum, size);
    dof.resize(lags);
    dof[0] = w * w * static_cast<double>(n);
    double rest = 0.0;
    for (std::size_t k = 1; k < lags; ++k) rest += dof[k];
    const double factor = rest > 0.0 ? (1.0 - dof[0]) / rest : 0.0;
    for (std::size_t k = 1; k < lags; ++k) dof[k] *= factor;

    // Only the lags that carry weight enter the sums.
    std::vector<double> weight, svf, acf;
    for (std::size_t k = 0; k < lags; ++k) {
        if (dof[k] == 0.0) continue;
        const double a = process_autocorrelation(tau, static_cast<double>(k) * dt);
        weight.push_back(dof[k]);
        acf.push_back(a);
        svf.push_back(1.0 - a);
    }
    const auto slope = [&](double big_h) {
        double s = 0.0;
        for (std::size_t k = 0; k < weight.size(); ++k) s -= weight[k] / ((svf[k] + big_h) * (svf[k] + big_h)) / 2.0;
        return s + 2.0 / ((2.0 + big_h) * (2.0 + big_h));
    };
    const double h_iid = mise_bandwidth(n, w);
    double lo = h_iid * h_iid, hi = 2.0;
    double big_h = lo;
    if (slope(lo) >= 0.0) {
        big_h = lo;
    } else if (slope(hi) <= 0.0) {
        big_h = hi;
    } else {
        for (int k = 0; k < 200; ++k) {
            const double mid = 0.5 * (lo + hi);
            if (mid <= lo || mid >= hi) break;
            (slope(mid) < 0.0 ? lo : hi) = mid;
        }
        big_h = 0.5 * (lo + hi);
    }
    const double h = std::sqrt(big_h);
    double mm = 0.0;
    for (std::size_t k = 0; k < weight.size(); ++k) mm += weight[k] * acf[k];
    return KdeBandwidth{h, 1.0 - mm + big_h, bandwidth_dof(h)};
}

}  // namespace zavel::estimators
