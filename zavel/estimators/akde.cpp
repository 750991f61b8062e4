// ctmm's AKDE bandwidth: the pairs' weights per lag on a uniform grid, the MISE of the Gaussian reference under the
// model's autocorrelation, the bias of the estimate's covariance, and the optimal weights of irregular sampling.
#include "zavel/estimators/akde.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <numbers>
#include <numeric>
#include <vector>

#include "zavel/estimators/fft.h"
#include "zavel/estimators/kernel_grid.h"

namespace zavel::estimators {
namespace {

double median_of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2.0;
}

// The uniform lag grid of ctmm's pregridder: the step, each fix's fractional grid index (the first in [1, 2)),
// and the number of lags.
struct LagGrid {
    double dt = 0.0;
    std::vector<double> index;
    std::size_t lags = 0;
};

std::optional<LagGrid> lag_grid(std::span<const double> t_s) {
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
    LagGrid g;
    g.dt = big_dt / div;
    const double dt = g.dt;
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
    g.index.resize(n);
    for (std::size_t i = 0; i < n; ++i) g.index[i] = (t_s[i] - t0) / dt;
    const double first = std::round(g.index[0]);
    for (double& v : g.index) v -= first;
    while (g.index[0] < 1.0)
        for (double& v : g.index) v += 1.0;
    while (g.index[0] >= 2.0)
        for (double& v : g.index) v -= 1.0;
    g.lags = static_cast<std::size_t>(std::ceil(g.index.back())) + 1;
    return g;
}

// The 0-based grid cell below fix i and the share p of its weight that cell takes (the rest goes to the next).
void cell_of(const LagGrid& g, std::size_t i, std::size_t& j, double& p) {
    const double fl = std::floor(g.index[i]);
    p = 1.0 - (g.index[i] - fl);
    j = static_cast<std::size_t>(fl) - 1;  // 1-based cell fl
}

// lag.DOF: each weight split between its two grid cells (gridder), the autocorrelation of that series by FFT
// (padded to a power of two >= 2 lags), lag 0 set to w2 (the sum of the squared weights) and the others scaled to
// sum to 1 - w2. weight(i) is fix i's weight.
template <typename Weight>
std::vector<double> lag_dof(const LagGrid& g, Weight weight, double w2) {
    const std::size_t n = g.index.size();
    const std::size_t lags = g.lags;
    std::vector<double> grid(lags + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t j = 0;
        double p = 0.0;
        cell_of(g, i, j, p);
        grid[j] += p * weight(i);
        grid[j + 1] += (1.0 - p) * weight(i);
    }
    grid.resize(lags);
    std::size_t size = 1;
    while (size < 2 * lags) size *= 2;
    std::vector<std::complex<double>> spectrum = real_fft(grid, size);
    for (auto& c : spectrum) c = std::norm(c);
    std::vector<double> dof = inverse_real_fft(spectrum, size);
    dof.resize(lags);
    dof[0] = w2;
    double rest = 0.0;
    for (std::size_t k = 1; k < lags; ++k) rest += dof[k];
    const double factor = rest > 0.0 ? (1.0 - dof[0]) / rest : 0.0;
    for (std::size_t k = 1; k < lags; ++k) dof[k] *= factor;
    return dof;
}

// The bandwidth that minimises sum_k weight_k / (svf_k + H) / 2 - 2 / (2 + H) + 1/2 over H from lo to 2, by
// bisection of the slope to the last bit.
double bisect_slope(double lo, double hi, const auto& slope) {
    if (slope(lo) >= 0.0) return lo;
    if (slope(hi) <= 0.0) return hi;
    for (int k = 0; k < 200; ++k) {
        const double mid = 0.5 * (lo + hi);
        if (mid <= lo || mid >= hi) break;
        (slope(mid) < 0.0 ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

// ---- Optimal weights -------------------------------------------------------------------------------------------

// The MISE's pair matrix G(H)_ij = 1 / (2 (svf(|t_i - t_j|) + H)) of one solver, applied to vectors.
class PairMatrix {
public:
    virtual ~PairMatrix() = default;
    // Sets H; later products use G(H).
    virtual void set_h(double big_h) = 0;
    // out = G v.
    virtual void multiply(const std::vector<double>& v, std::vector<double>& out) const = 0;
    // v' (G o G) v: the slope of the MISE in H is -2 of it plus 2 / (2 + H)^2.
    virtual double square_form(const std::vector<double>& v) const = 0;
};

// The exact pairs: G(H) of every pair of times held whole (8 n^2 bytes), formed again from the times for each H.
class ExactPairs final : public PairMatrix {
public:
    ExactPairs(std::span<const double> t_s, const ProcessTimescales& tau)
        : t_(t_s.begin(), t_s.end()), tau_(tau), n_(t_s.size()), g_(n_ * n_) {}
    void set_h(double big_h) override {
        const auto n = static_cast<std::ptrdiff_t>(n_);
#pragma omp parallel for schedule(static) num_threads(estimator_thread_count()) if (n_ >= 512)
        for (std::ptrdiff_t ii = 0; ii < n; ++ii) {
            const auto i = static_cast<std::size_t>(ii);
            for (std::size_t j = 0; j < n_; ++j)
                g_[i * n_ + j] = 1.0 / (2.0 * (1.0 - process_autocorrelation(tau_, t_[i] - t_[j]) + big_h));
        }
    }
    void multiply(const std::vector<double>& v, std::vector<double>& out) const override {
        out.assign(n_, 0.0);
        const auto n = static_cast<std::ptrdiff_t>(n_);
        // Each row summed in its own order: the same bits on any number of threads.
#pragma omp parallel for schedule(static) num_threads(estimator_thread_count()) if (n_ >= 512)
        for (std::ptrdiff_t ii = 0; ii < n; ++ii) {
            const auto i = static_cast<std::size_t>(ii);
            const double* row = &g_[i * n_];
            double sum = 0.0;
            for (std::size_t j = 0; j < n_; ++j) sum += row[j] * v[j];
            out[i] = sum;
        }
    }
    double square_form(const std::vector<double>& v) const override {
        double sum = 0.0;
        for (std::size_t i = 0; i < n_; ++i) {
            const double* row = &g_[i * n_];
            double part = 0.0;
            for (std::size_t j = 0; j < n_; ++j) part += row[j] * row[j] * v[j];
            sum += v[i] * part;
        }
        return sum;
    }
    // w' ACF w over the exact pairs (akde.bias).
    double correlation_form(const std::vector<double>& w) const {
        double sum = 0.0;
        for (std::size_t i = 0; i < n_; ++i) {
            double part = 0.0;
            for (std::size_t j = 0; j < n_; ++j) part += process_autocorrelation(tau_, t_[i] - t_[j]) * w[j];
            sum += w[i] * part;
        }
        return sum;
    }

private:
    std::vector<double> t_;
    ProcessTimescales tau_;
    std::size_t n_;
    std::vector<double> g_;
};

// The lag grid (ctmm's fast = TRUE): each fix split between its two grid cells, G the Toeplitz matrix of the
// grid's lags between them, applied by FFT through its circulant embedding.
class GridPairs final : public PairMatrix {
public:
    GridPairs(const LagGrid& grid, const ProcessTimescales& tau) : n_(grid.index.size()), cells_(grid.lags + 1) {
        cell_.resize(n_);
        share_.resize(n_);
        for (std::size_t i = 0; i < n_; ++i) cell_of(grid, i, cell_[i], share_[i]);
        size_ = 1;
        while (size_ < 2 * cells_) size_ *= 2;
        svf_.resize(cells_);
        for (std::size_t k = 0; k < cells_; ++k)
            svf_[k] = 1.0 - process_autocorrelation(tau, static_cast<double>(k) * grid.dt);
    }
    void set_h(double big_h) override {
        spectrum_ = embedded([&](double svf) { return 1.0 / (2.0 * (svf + big_h)); });
        square_ = embedded([&](double svf) {
            const double g = 1.0 / (2.0 * (svf + big_h));
            return g * g;
        });
    }
    void multiply(const std::vector<double>& v, std::vector<double>& out) const override { apply(spectrum_, v, out); }
    double square_form(const std::vector<double>& v) const override {
        std::vector<double> out;
        apply(square_, v, out);
        double sum = 0.0;
        for (std::size_t i = 0; i < n_; ++i) sum += v[i] * out[i];
        return sum;
    }

private:
    // The transform of the circulant embedding of the lags' values f(svf_k): real, as the embedding is symmetric.
    std::vector<double> embedded(const auto& f) const {
        std::vector<double> c(size_, 0.0);
        for (std::size_t k = 0; k < cells_; ++k) c[k] = f(svf_[k]);
        for (std::size_t k = 1; k < cells_; ++k) c[size_ - k] = c[k];
        const std::vector<std::complex<double>> spectrum = real_fft(c, size_);
        std::vector<double> out(spectrum.size());
        for (std::size_t k = 0; k < spectrum.size(); ++k) out[k] = spectrum[k].real();
        return out;
    }
    void apply(const std::vector<double>& spectrum, const std::vector<double>& v, std::vector<double>& out) const {
        std::vector<double> grid(size_, 0.0);
        for (std::size_t i = 0; i < n_; ++i) {
            grid[cell_[i]] += share_[i] * v[i];
            grid[cell_[i] + 1] += (1.0 - share_[i]) * v[i];
        }
        std::vector<std::complex<double>> transform = real_fft(grid, size_);
        for (std::size_t k = 0; k < transform.size(); ++k) transform[k] *= spectrum[k];
        const std::vector<double> product = inverse_real_fft(transform, size_);
        out.resize(n_);
        for (std::size_t i = 0; i < n_; ++i)
            out[i] = share_[i] * product[cell_[i]] + (1.0 - share_[i]) * product[cell_[i] + 1];
    }

    std::size_t n_, cells_, size_ = 1;
    std::vector<std::size_t> cell_;
    std::vector<double> share_, svf_, spectrum_, square_;
};

// ctmm's Markov preconditioner over the free fixes: G taken as ERROR + VAR exp(-|t_i - t_j| / TAU), whose
// inverse is tridiagonal, with the constant added by the Woodbury identity. ERROR = 1 / (2 (1 + H)) is G's
// asymptote, VAR = 1 / (2 H) - ERROR; TAU is where (G - ERROR) / VAR falls to 1/e (ctmm fits TAU by a
// log-linear regression over the lags; the preconditioner only speeds the solver, the solution is the same).
class MarkovPreconditioner {
public:
    MarkovPreconditioner(std::span<const double> t_s, const ProcessTimescales& tau, double big_h)
        : t_(t_s.begin(), t_s.end()), error_(1.0 / (2.0 * (1.0 + big_h))), var_(1.0 / (2.0 * big_h) - error_) {
        const auto fall = [&](double lag) {
            const double g = 1.0 - process_autocorrelation(tau, lag);
            return (1.0 / (2.0 * (g + big_h)) - error_) / var_ - std::exp(-1.0);
        };
        double lo = 1e-9, hi = 1.0;
        const double longest = std::max(t_.back() - t_.front(), 1.0) * 1e6;
        while (fall(hi) > 0.0 && hi < longest) hi *= 2.0;
        for (int k = 0; k < 100; ++k) {
            const double mid = std::sqrt(lo * hi);
            (fall(mid) > 0.0 ? lo : hi) = mid;
        }
        scale_ = std::sqrt(lo * hi);
    }
    // Sets the free fixes (free[i]: fix i is free).
    void update(const std::vector<char>& free) {
        index_.clear();
        for (std::size_t i = 0; i < free.size(); ++i)
            if (free[i]) index_.push_back(i);
        const std::size_t m = index_.size();
        e_.assign(m > 0 ? m - 1 : 0, 0.0);
        d_.assign(m, 1.0);
        for (std::size_t k = 0; k + 1 < m; ++k) {
            // Fixes at one time would make the tridiagonal inverse infinite: held a hair apart.
            const double r = std::min(std::exp(-(t_[index_[k + 1]] - t_[index_[k]]) / scale_), 1.0 - 1e-9);
            e_[k] = r / (1.0 - r * r);
            d_[k] += r * e_[k];
            d_[k + 1] += r * e_[k];
        }
        std::vector<double> ones(free.size(), 0.0);
        for (const std::size_t i : index_) ones[i] = 1.0;
        ones_ = markov(ones);
        ones_sum_ = 0.0;
        for (const std::size_t i : index_) ones_sum_ += ones_[i];
    }
    // out = P v on the free fixes (0 elsewhere).
    std::vector<double> apply(const std::vector<double>& v) const {
        std::vector<double> mv = markov(v);
        double dot = 0.0;
        for (const std::size_t i : index_) dot += mv[i];
        const double c = dot / (1.0 / error_ + ones_sum_);
        for (const std::size_t i : index_) mv[i] -= c * ones_[i];
        return mv;
    }

private:
    std::vector<double> markov(const std::vector<double>& v) const {
        std::vector<double> out(v.size(), 0.0);
        const std::size_t m = index_.size();
        for (std::size_t k = 0; k < m; ++k) {
            double w = d_[k] * v[index_[k]];
            if (k + 1 < m) w -= e_[k] * v[index_[k + 1]];
            if (k > 0) w -= e_[k - 1] * v[index_[k - 1]];
            out[index_[k]] = w / var_;
        }
        return out;
    }

    std::vector<double> t_;
    double error_, var_, scale_ = 1.0;
    std::vector<std::size_t> index_;
    std::vector<double> e_, d_, ones_;
    double ones_sum_ = 0.0;
};

double dot(const std::vector<double>& a, const std::vector<double>& b) {
    double s = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
    return s;
}

// Conjugate gradients for G_FF q_F = 1_F on the free fixes from q (active entries set to 0), to
// akde_weights_tolerance; q is overwritten.
void solve_free(const PairMatrix& g, const MarkovPreconditioner& pc, const std::vector<char>& free,
                std::vector<double>& q) {
    const std::size_t n = q.size();
    for (std::size_t i = 0; i < n; ++i)
        if (!free[i]) q[i] = 0.0;
    std::vector<double> gq;
    g.multiply(q, gq);
    std::vector<double> r(n, 0.0);
    double rhs = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        if (free[i]) r[i] = 1.0 - gq[i], rhs += 1.0;
    rhs = std::sqrt(rhs);
    std::vector<double> z = pc.apply(r);
    std::vector<double> p = z, gp;
    double zr = dot(z, r);
    for (std::size_t step = 0; step < n + 10 && std::sqrt(dot(r, r)) > akde_weights_tolerance * rhs; ++step) {
        g.multiply(p, gp);
        for (std::size_t i = 0; i < n; ++i)
            if (!free[i]) gp[i] = 0.0;
        const double pgp = dot(p, gp);
        if (!(pgp > 0.0)) break;
        const double alpha = zr / pgp;
        for (std::size_t i = 0; i < n; ++i) {
            q[i] += alpha * p[i];
            r[i] -= alpha * gp[i];
        }
        z = pc.apply(r);
        const double zr_new = dot(z, r);
        const double beta = zr_new / zr;
        zr = zr_new;
        for (std::size_t i = 0; i < n; ++i) p[i] = z[i] + beta * p[i];
    }
}

// One solution of the weights at the matrix's H: minimise w' G w over the simplex, as the non-negative problem
// min q' G q / 2 - sum q, q >= 0, with w = q / sum q (the same optimum). First ctmm's PQP.solve: q solves
// G_FF q_F = 1_F on the free fixes F by preconditioned conjugate gradients; fixes whose q comes out at or below 0
// are set to 0 and become active where the gradient pushes them out ((G q)_i >= 1, the KKT condition), active
// ones whose gradient turns are freed, until the active set holds or the objective stops falling (the best of the
// last three kept). That rule can stop short of the optimum (its active set may cycle); the solution is then
// finished by a primal active-set method that stays feasible: solve on the free fixes, step back to the first
// weight that would turn negative and hold it at 0, and free the active fix of the most negative multiplier
// (G q)_i - 1, until the free solution is positive and no multiplier is below -akde_weights_tolerance.
struct WeightSolution {
    std::vector<double> w;
    double quadratic = 0.0;  // w' G w
};

WeightSolution solve_weights(const PairMatrix& g, std::span<const double> t_s, const ProcessTimescales& tau,
                             double big_h, const std::vector<double>& start) {
    const std::size_t n = t_s.size();
    MarkovPreconditioner pc(t_s, tau, big_h);
    std::vector<char> free(n, 1);
    std::vector<double> q, gq;
    if (start.size() == n) {
        q = start;
        for (std::size_t i = 0; i < n; ++i) free[i] = q[i] > 0.0;
    } else {
        pc.update(free);
        q = pc.apply(std::vector<double>(n, 1.0));
        for (double& v : q) v = std::max(v, 0.0);
        if (!(std::accumulate(q.begin(), q.end(), 0.0) > 0.0)) q.assign(n, 1.0);
        // ctmm's rounds.
        struct Kept {
            std::vector<double> q;
            double mise = std::numeric_limits<double>::infinity();
        };
        Kept last[3];
        for (int round = 0; round < 100; ++round) {
            pc.update(free);
            solve_free(g, pc, free, q);
            std::vector<char> zero(n, 0);
            for (std::size_t i = 0; i < n; ++i)
                if (q[i] <= 0.0) q[i] = 0.0, zero[i] = 1;
            const double sum = std::accumulate(q.begin(), q.end(), 0.0);
            if (!(sum > 0.0)) break;
            g.multiply(q, gq);
            bool changed = false;
            for (std::size_t i = 0; i < n; ++i) {
                const char active = zero[i] && 1.0 - gq[i] <= 0.0;
                if (active == free[i]) changed = true;
                free[i] = !active;
            }
            last[2] = std::move(last[1]);
            last[1] = std::move(last[0]);
            last[0] = {q, dot(q, gq) / (sum * sum)};
            if (!changed) break;
            if (last[0].mise >= last[1].mise && last[0].mise >= last[2].mise) break;
        }
        const Kept* best = &last[0];
        for (const Kept& k : last)
            if (k.mise < best->mise) best = &k;
        if (!best->q.empty()) q = best->q;
        for (std::size_t i = 0; i < n; ++i) free[i] = q[i] > 0.0;
    }
    // The feasible start scaled to the non-negative problem's best multiple: q' G q = sum q.
    g.multiply(q, gq);
    const double qgq = dot(q, gq);
    const double qsum = std::accumulate(q.begin(), q.end(), 0.0);
    if (!(qgq > 0.0) || !(qsum > 0.0)) {
        q.assign(n, 1.0);
        free.assign(n, 1);
        g.multiply(q, gq);
    } else {
        for (double& v : q) v *= qsum / qgq;
    }
    // The primal active-set method.
    std::vector<double> p;
    for (std::size_t iteration = 0; iteration < 4 * n + 20; ++iteration) {
        pc.update(free);
        p = q;
        solve_free(g, pc, free, p);
        double alpha = 1.0;
        std::size_t blocking = n;
        for (std::size_t i = 0; i < n; ++i)
            if (free[i] && p[i] <= 0.0) {
                const double a = q[i] / (q[i] - p[i]);
                if (a < alpha) alpha = a, blocking = i;
            }
        if (blocking < n) {
            for (std::size_t i = 0; i < n; ++i)
                if (free[i]) q[i] += alpha * (p[i] - q[i]);
            q[blocking] = 0.0;
            free[blocking] = 0;
            continue;
        }
        q = p;
        g.multiply(q, gq);
        std::size_t release = n;
        double most = -akde_weights_tolerance;
        for (std::size_t i = 0; i < n; ++i)
            if (!free[i] && gq[i] - 1.0 < most) most = gq[i] - 1.0, release = i;
        if (release == n) break;
        free[release] = 1;
    }
    for (double& v : q) v = std::max(v, 0.0);
    const double sum = std::accumulate(q.begin(), q.end(), 0.0);
    WeightSolution out;
    out.w.resize(n);
    for (std::size_t i = 0; i < n; ++i) out.w[i] = q[i] / sum;
    g.multiply(out.w, gq);
    out.quadratic = dot(out.w, gq);
    return out;
}

std::unique_ptr<PairMatrix> pair_matrix(std::span<const double> t_s, const ProcessTimescales& tau, const LagGrid& grid,
                                        AkdeWeights solver) {
    if (solver == AkdeWeights::exact) return std::make_unique<ExactPairs>(t_s, tau);
    return std::make_unique<GridPairs>(grid, tau);
}

}  // namespace

std::optional<KdeBandwidth> akde_bandwidth(std::span<const double> t_s, const ProcessTimescales& tau) {
    const std::size_t n = t_s.size();
    const std::optional<LagGrid> grid = lag_grid(t_s);
    if (!grid) return std::nullopt;
    const double w = 1.0 / static_cast<double>(n);
    const std::vector<double> dof = lag_dof(*grid, [w](std::size_t) { return w; }, w * w * static_cast<double>(n));
    const double dt = grid->dt;

    // Only the lags that carry weight enter the sums.
    std::vector<double> weight, svf, acf;
    for (std::size_t k = 0; k < grid->lags; ++k) {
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
    const double big_h = bisect_slope(h_iid * h_iid, 2.0, slope);
    const double h = std::sqrt(big_h);
    double mm = 0.0;
    for (std::size_t k = 0; k < weight.size(); ++k) mm += weight[k] * acf[k];
    return KdeBandwidth{h, 1.0 - mm + big_h, bandwidth_dof(h)};
}

std::vector<double> akde_optimal_weights(std::span<const double> t_s, const ProcessTimescales& tau, double big_h,
                                         AkdeWeights solver) {
    const std::optional<LagGrid> grid = lag_grid(t_s);
    if (!grid || solver == AkdeWeights::uniform) return {};
    if (solver == AkdeWeights::exact && t_s.size() > akde_exact_weights_max_fixes) return {};
    const std::unique_ptr<PairMatrix> g = pair_matrix(t_s, tau, *grid, solver);
    g->set_h(big_h);
    return solve_weights(*g, t_s, tau, big_h, {}).w;
}

std::optional<AkdeWeightedBandwidth> akde_weighted_bandwidth(std::span<const double> t_s, const ProcessTimescales& tau,
                                                             AkdeWeights solver) {
    const std::size_t n = t_s.size();
    if (solver == AkdeWeights::uniform || tau.k == 0) {
        // ctmm: a model without autocorrelation keeps uniform weights.
        const std::optional<KdeBandwidth> b = akde_bandwidth(t_s, tau);
        if (!b) return std::nullopt;
        return AkdeWeightedBandwidth{*b, std::vector<double>(n, 1.0 / static_cast<double>(n)), 0.0, 0};
    }
    if (solver == AkdeWeights::exact && n > akde_exact_weights_max_fixes) return std::nullopt;
    const std::optional<LagGrid> grid = lag_grid(t_s);
    if (!grid) return std::nullopt;
    const std::unique_ptr<PairMatrix> g = pair_matrix(t_s, tau, *grid, solver);

    // The MISE's slope in H at the weights optimal for that H (the weights' own change drops out at their
    // optimum), bisected from the IID bandwidth to sqrt(2); each solution starts from the last.
    AkdeWeightedBandwidth out;
    std::vector<double> start;
    WeightSolution at;
    const auto solve_at = [&](double big_h) {
        g->set_h(big_h);
        at = solve_weights(*g, t_s, tau, big_h, start);
        start = at.w;
        ++out.solves;
        return at;
    };
    const auto slope = [&](double big_h) {
        const WeightSolution s = solve_at(big_h);
        return -2.0 * g->square_form(s.w) + 2.0 / ((2.0 + big_h) * (2.0 + big_h));
    };
    const double h_iid = mise_bandwidth(n, 1.0 / static_cast<double>(n));
    // The root of the slope between the IID bandwidth and sqrt(2) by regula falsi with the Illinois rule (each
    // step is a solution of the weights, so fewer steps than bisection's), to a relative width of 1e-9 in H.
    double lo = h_iid * h_iid, hi = 2.0;
    double big_h = lo;
    double s_lo = slope(lo);
    double s_hi = s_lo >= 0.0 ? 0.0 : slope(hi);
    if (s_lo >= 0.0) {
        big_h = lo;
    } else if (s_hi <= 0.0) {
        big_h = hi;
    } else {
        int side = 0;
        for (int k = 0; k < 100 && hi - lo > 1e-9 * hi; ++k) {
            double mid = (lo * s_hi - hi * s_lo) / (s_hi - s_lo);
            // Keep the step inside the bracket and away from its ends.
            const double margin = 1e-3 * (hi - lo);
            mid = std::clamp(mid, lo + margin, hi - margin);
            const double s_mid = slope(mid);
            if (s_mid == 0.0) {
                lo = hi = mid;
                break;
            }
            if (s_mid < 0.0) {
                lo = mid, s_lo = s_mid;
                if (side == -1) s_hi /= 2.0;
                side = -1;
            } else {
                hi = mid, s_hi = s_mid;
                if (side == 1) s_lo /= 2.0;
                side = 1;
            }
        }
        big_h = 0.5 * (lo + hi);
    }
    const WeightSolution final_weights = solve_at(big_h);
    out.weights = final_weights.w;
    out.mise = final_weights.quadratic - 2.0 / (2.0 + big_h) + 0.5;
    const double h = std::sqrt(big_h);
    // akde.bias: the weighted correlation, from the grid's pair weights (fast) or over the exact pairs.
    double mm = 0.0;
    if (solver == AkdeWeights::exact) {
        mm = static_cast<const ExactPairs&>(*g).correlation_form(out.weights);
    } else {
        double w2 = 0.0;
        for (const double w : out.weights) w2 += w * w;
        const std::vector<double> dof = lag_dof(*grid, [&](std::size_t i) { return out.weights[i]; }, w2);
        for (std::size_t k = 0; k < grid->lags; ++k)
            if (dof[k] != 0.0) mm += dof[k] * process_autocorrelation(tau, static_cast<double>(k) * grid->dt);
    }
    out.bandwidth = KdeBandwidth{h, 1.0 - mm + big_h, bandwidth_dof(h)};
    return out;
}

}  // namespace zavel::estimators
