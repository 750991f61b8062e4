// Brownian bridge movement model: liker and the bridge's density on a node grid.
#include "zavel/estimators/brownian_bridge.h"

#include <omp.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

#include "zavel/estimators/fixed_kernel_exp.h"
#include "zavel/estimators/thread_count.h"

namespace zavel::estimators {
namespace {

using detail::exp_nonpositive;

// norm2d's constant (tests.c); the same double as std::numbers::pi.
constexpr double bridge_pi = 3.141592653589793238;
// The package's alpha count (kernelbb's nalpha).
constexpr int alpha_intervals = 25;
// A step adds nothing to a node farther from it than where its density has fallen below e^-40 of its peak.
constexpr double prune_exponent = 40.0;

// The log of norm2d at the scored fix k, given its neighbours (CVL in tests.c): formed as the package forms
// it under the adehabitathr rules (the log of the density), directly as a log under the standard rules.
double scored_log_density(const Track& track, std::size_t k, double sig1_squared, double sig2_squared,
                          MovementRules rules) {
    const double span = track.t[k + 1] - track.t[k - 1];
    const double a = (track.t[k] - track.t[k - 1]) / span;
    const double mu_x = track.x[k - 1] + a * (track.x[k + 1] - track.x[k - 1]);
    const double mu_y = track.y[k - 1] + a * (track.y[k + 1] - track.y[k - 1]);
    const double var = (span * a * (1 - a) * sig1_squared) + ((1 - a) * (1 - a) * sig2_squared) +
                       (a * a * sig2_squared);
    const double dx = track.x[k] - mu_x;
    const double dy = track.y[k] - mu_y;
    if (rules == MovementRules::adehabitathr) {
        double density = (1 / (2.0 * bridge_pi * var));
        density = density * std::exp((-1.0 / (2.0 * var)) * ((dx * dx) + (dy * dy)));
        return std::log(density);
    }
    return -std::log(2.0 * bridge_pi * var) - ((dx * dx) + (dy * dy)) / (2.0 * var);
}

double log_likelihood(const Track& track, std::span<const std::size_t> scored, double sig1, double sig2,
                      MovementRules rules) {
    const double s1 = sig1 * sig1;
    const double s2 = sig2 * sig2;
    double sum = 0.0;
    for (const std::size_t k : scored) sum = sum + scored_log_density(track, k, s1, s2, rules);
    return sum;
}

// Brent's method for the maximum of f on [a, b], started at x (a <= x <= b), to a relative tolerance near the
// precision of a double.
template <typename F>
double brent_maximum(F f, double a, double b, double x) {
    const double golden = 0.3819660112501051;  // (3 - sqrt(5)) / 2
    const double eps = std::sqrt(std::numeric_limits<double>::epsilon());
    double w = x;
    double v = x;
    double fx = -f(x);
    double fw = fx;
    double fv = fx;
    double d = 0.0;
    double e = 0.0;
    for (int iteration = 0; iteration < 200; ++iteration) {
        const double middle = 0.5 * (a + b);
        const double tol1 = eps * std::fabs(x) + 1e-12;
        const double tol2 = 2.0 * tol1;
        if (std::fabs(x - middle) <= tol2 - 0.5 * (b - a)) break;
        bool golden_step = true;
        if (std::fabs(e) > tol1) {
            // A parabola through x, w and v.
            double r = (x - w) * (fx - fv);
            double q = (x - v) * (fx - fw);
            double p = (x - v) * q - (x - w) * r;
            q = 2.0 * (q - r);
            if (q > 0.0) p = -p;
            q = std::fabs(q);
            const double previous = e;
            e = d;
            if (std::fabs(p) < std::fabs(0.5 * q * previous) && p > q * (a - x) && p < q * (b - x)) {
                d = p / q;
                const double u = x + d;
                if (u - a < tol2 || b - u < tol2) d = x < middle ? tol1 : -tol1;
                golden_step = false;
            }
        }
        if (golden_step) {
            e = x < middle ? b - x : a - x;
            d = golden * e;
        }
        const double u = std::fabs(d) >= tol1 ? x + d : (d > 0.0 ? x + tol1 : x - tol1);
        const double fu = -f(u);
        if (fu <= fx) {
            if (u < x) b = x;
            else a = x;
            v = w;
            fv = fw;
            w = x;
            fw = fx;
            x = u;
            fx = fu;
        } else {
            if (u < x) a = u;
            else b = u;
            if (fu <= fw || w == x) {
                v = w;
                fv = fw;
                w = u;
                fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u;
                fv = fu;
            }
        }
    }
    return x;
}

// What one step of the bridge needs at every alpha.
struct StepTerms {
    std::vector<double> scale;     // 1 / (2 pi var)
    std::vector<double> exponent;  // -1 / (2 var)
    std::vector<double> mu_x;
    std::vector<double> mu_y;
    double weight = 0.0;  // dt / T
    std::uint32_t i0 = 0, i1 = 0, j0 = 0, j1 = 0;  // the nodes it reaches, inclusive
};

}  // namespace

std::vector<std::size_t> liker_scored_fixes(const Track& track, MovementRules rules) {
    std::vector<std::size_t> scored;
    const std::size_t n = track.size();
    std::size_t burst_start = 0;
    for (std::size_t k = 1; k + 1 < n; ++k) {
        if (!track.is_step(k - 1)) burst_start = k;
        if (!track.is_step(k - 1) || !track.is_step(k)) continue;
        // CVL scores every interior fix (its counter is reset, then incremented); Horne et al. every other one.
        if (rules == MovementRules::standard && (k - burst_start) % 2 == 0) continue;
        // A fix between two fixes at one time has no bridge to be scored on.
        if (!(track.t[k + 1] - track.t[k - 1] > 0.0)) continue;
        scored.push_back(k);
    }
    return scored;
}

double liker_log_likelihood(const Track& track, std::span<const std::size_t> scored, double sig1, double sig2) {
    return log_likelihood(track, scored, sig1, sig2, MovementRules::standard);
}

LikerResult liker(const Track& track, double sig2, double low, double high, MovementRules rules) {
    assert(low > 0.0 && low < high);
    LikerResult result;
    const std::vector<std::size_t> scored = liker_scored_fixes(track, rules);
    result.scored = scored.size();
    if (scored.empty()) return result;
    // seq(low, high, length = 1000) as R forms it.
    const double step = (high - low) / static_cast<double>(liker_candidate_count - 1);
    result.candidates.resize(liker_candidate_count);
    for (std::uint32_t k = 0; k + 1 < liker_candidate_count; ++k)
        result.candidates[k] = low + static_cast<double>(k) * step;
    result.candidates.back() = high;
    result.log_likelihood.resize(liker_candidate_count);
    for (std::uint32_t k = 0; k < liker_candidate_count; ++k)
        result.log_likelihood[k] = log_likelihood(track, scored, result.candidates[k], sig2, rules);
    // which.max: the first maximum, NaN passed over.
    std::size_t best = liker_candidate_count;
    for (std::size_t k = 0; k < liker_candidate_count; ++k) {
        const double value = result.log_likelihood[k];
        if (std::isnan(value)) continue;
        if (best == liker_candidate_count || value > result.log_likelihood[best]) best = k;
    }
    if (best == liker_candidate_count) return result;
    result.ok = true;
    result.sig1 = result.candidates[best];
    result.at_range_end = best == 0 || best + 1 == liker_candidate_count;
    if (rules == MovementRules::standard) {
        const double a = result.candidates[best == 0 ? 0 : best - 1];
        const double b = result.candidates[std::min<std::size_t>(best + 1, liker_candidate_count - 1)];
        const double refined = brent_maximum(
            [&](double s) { return log_likelihood(track, scored, s, sig2, rules); }, a, b, result.sig1);
        if (log_likelihood(track, scored, refined, sig2, rules) >= result.log_likelihood[best]) result.sig1 = refined;
    }
    return result;
}

std::vector<double> bridge_alphas(MovementRules rules) {
    std::vector<double> alphas;
    // kernelbbc: alpha[1] = 0, alpha[i] = i / nalpha for i = 2..nalpha.
    alphas.push_back(0.0);
    const int first = rules == MovementRules::adehabitathr ? 2 : 1;
    for (int i = first; i <= alpha_intervals; ++i)
        alphas.push_back(static_cast<double>(i) / static_cast<double>(alpha_intervals));
    return alphas;
}

std::uint64_t bridge_steps(const Track& track) {
    std::uint64_t steps = 0;
    for (std::size_t k = 0; k + 1 < track.size(); ++k)
        if (track.is_step(k)) ++steps;
    return steps;
}

std::vector<double> brownian_bridge_density(const Track& track, const UdGrid& grid, double sig1, double sig2,
                                            MovementRules rules, std::uint32_t threads, bool prune) {
    const std::size_t n = track.size();
    assert(sig2 > 0.0 && sig1 >= 0.0 && grid.nodes_x > 0 && grid.nodes_y > 0);
    const std::vector<double> alphas = bridge_alphas(rules);
    const std::size_t na = alphas.size();
    const double s1 = sig1 * sig1;
    const double s2 = sig2 * sig2;

    // udbbnoeud weighs a step by dt over the whole span; with bursts, over the bridged time.
    bool one_burst = true;
    double bridged = 0.0;
    for (std::size_t k = 0; k + 1 < n; ++k) {
        if (track.is_step(k)) bridged += track.t[k + 1] - track.t[k];
        else one_burst = false;
    }
    const double total = one_burst && n > 0 ? track.t[n - 1] - track.t[0] : bridged;
    if (!(total > 0.0)) return {};

    std::vector<StepTerms> steps;
    const double c = grid.spacing_m;
    auto node_range = [c](double low, double high, double origin, std::uint32_t count, std::uint32_t& first,
                          std::uint32_t& last) {
        const double a = std::ceil((low - origin) / c);
        const double b = std::floor((high - origin) / c);
        if (b < 0.0 || a > static_cast<double>(count - 1) || a > b) return false;
        first = static_cast<std::uint32_t>(std::max(a, 0.0));
        last = static_cast<std::uint32_t>(std::min(b, static_cast<double>(count - 1)));
        return true;
    };
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const double dt = track.t[k + 1] - track.t[k];
        // A step of no duration weighs 0.
        if (!track.is_step(k) || !(dt > 0.0)) continue;
        StepTerms s;
        s.weight = dt / total;
        const double x1 = track.x[k];
        const double y1 = track.y[k];
        const double step_x = track.x[k + 1] - x1;
        const double step_y = track.y[k + 1] - y1;
        double widest = 0.0;
        for (const double al : alphas) {
            // integrno's variance and norm2d's factors, in their order.
            double var = dt * al * (1.0 - al) * s1;
            var = var + (((al * al) + ((1.0 - al) * (1.0 - al))) * s2);
            widest = std::max(widest, var);
            s.scale.push_back(1 / (2.0 * bridge_pi * var));
            s.exponent.push_back(-1.0 / (2.0 * var));
            s.mu_x.push_back(x1 + al * step_x);
            s.mu_y.push_back(y1 + al * step_y);
        }
        if (prune) {
            const double reach = std::sqrt(2.0 * prune_exponent * widest);
            if (!node_range(std::min(x1, x1 + step_x) - reach, std::max(x1, x1 + step_x) + reach, grid.origin_x,
                            grid.nodes_x, s.i0, s.i1) ||
                !node_range(std::min(y1, y1 + step_y) - reach, std::max(y1, y1 + step_y) + reach, grid.origin_y,
                            grid.nodes_y, s.j0, s.j1))
                continue;
        } else {
            s.i0 = 0;
            s.i1 = grid.nodes_x - 1;
            s.j0 = 0;
            s.j1 = grid.nodes_y - 1;
        }
        steps.push_back(std::move(s));
    }

    // The steps reaching each column, in track order.
    std::vector<std::vector<std::uint32_t>> column_steps(grid.nodes_x);
    for (std::uint32_t s = 0; s < steps.size(); ++s)
        for (std::uint32_t i = steps[s].i0; i <= steps[s].i1; ++i) column_steps[i].push_back(s);

    std::vector<double> density(grid.node_count(), 0.0);
    std::vector<double> node_y(grid.nodes_y);
    for (std::uint32_t j = 0; j < grid.nodes_y; ++j) node_y[j] = grid.node_y(j);
    const auto columns = static_cast<std::int64_t>(grid.nodes_x);
#pragma omp parallel num_threads(thread_count(threads))
    {
        std::vector<double> integral(grid.nodes_y);
        std::vector<double> previous(grid.nodes_y);
        std::vector<double> dx2(na);
#pragma omp for schedule(dynamic, 1)
        for (std::int64_t ci = 0; ci < columns; ++ci) {
            const auto i = static_cast<std::uint32_t>(ci);
            const double xg = grid.node_x(i);
            double* column = &density[grid.index(i, 0)];
            for (const std::uint32_t s_index : column_steps[i]) {
                const StepTerms& s = steps[s_index];
                for (std::size_t a = 0; a < na; ++a) dx2[a] = (xg - s.mu_x[a]) * (xg - s.mu_x[a]);
                const std::uint32_t j0 = s.j0;
                const std::uint32_t j1 = s.j1 + 1;
                for (std::uint32_t j = j0; j < j1; ++j) integral[j] = 0.0;
                for (std::size_t a = 0; a < na; ++a) {
                    const double scale = s.scale[a];
                    const double exponent = s.exponent[a];
                    const double my = s.mu_y[a];
                    const double xa = dx2[a];
                    const double width = a > 0 ? alphas[a] - alphas[a - 1] : 0.0;
#pragma omp simd
                    for (std::uint32_t j = j0; j < j1; ++j) {
                        const double dy = node_y[j] - my;
                        const double value = scale * exp_nonpositive(exponent * (xa + dy * dy));
                        if (a > 0) {
                            // integrno's trapezoid: the lower value plus half the difference.
                            const double lower = value <= previous[j] ? value : previous[j];
                            integral[j] = integral[j] + width * (lower + (std::fabs(value - previous[j]) / 2));
                        }
                        previous[j] = value;
                    }
                }
                const double weight = s.weight;
                for (std::uint32_t j = j0; j < j1; ++j) column[j] = column[j] + weight * integral[j];
            }
        }
    }

    // kernelbbc's standardisation: the sum over the nodes in their order, times the square of the spacing as
    // the difference of the first two node coordinates.
    double volume = 0.0;
    for (const double value : density) volume += value;
    if (!(volume > 0.0)) return {};
    const double spacing = rules == MovementRules::adehabitathr ? grid.node_x(1) - grid.node_x(0) : c;
    for (double& value : density) value = value / (volume * (spacing * spacing));
    return density;
}

}  // namespace zavel::estimators
