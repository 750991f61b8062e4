// Movement-model fits with ctmm's likelihood, its pHREML correction, its Hessian covariance and its
// intervals. The rules, with the source function each follows, are in movement_models.md beside this file.
#include "zavel/estimators/movement_model.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <numeric>

#include <omp.h>

#include "zavel/estimators/kernel_grid.h"

namespace zavel::estimators {
namespace {

// Fits IID, OU and OUF movement models to a track by maximum likelihood and chooses among them by
// AICc. A fit first sorts, centres and scales the fixes, then runs a unit-covariance Kalman filter
// whose sums give the mean and the covariance in closed form, so the optimiser searches only the
// logarithms of the time scales. Numeric derivatives over the full parameter vector then give the
// parameter covariance and, for pHREML, a correction of the time scales. Results are returned to
// metres and seconds before the intervals are derived from them, since that last step reads the
// finished parameters and covariance. Evaluations may run on several threads, so an objective must
// tolerate concurrent calls.
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double machine_eps = std::numeric_limits<double>::epsilon();
// The smallest ratio of the minor to the major variance an anisotropic model may have.
constexpr double degenerate_axis_ratio = 1e-10;

// This count sets the layout of every parameter vector here, as the time scales come last: an
// anisotropic OUF model has 3 + 2 = 5 entries, an isotropic OU model 1 + 1 = 2. A kind other than
// Iid and Ou counts as 2.
int timescale_count(MovementModelKind kind) {
    return kind == MovementModelKind::Iid ? 0 : kind == MovementModelKind::Ou ? 1 : 2;
}

// The track as the fit sees it: in time order, one fix per time, centred on the mean and divided by the
// root-mean-square coordinate, times divided by the median positive interval (ctmm.fit's standardisation,
// which also sets the scale of the pHREML clamp).
struct Prepared {
    // The three vectors run in parallel. The first time is 0 and the times increase, because
    // repeated times are dropped before standardising.
    std::vector<double> t, x, y;
    TimeSteps steps;
    // Undoes the centring: a coordinate in metres is shift + scale * standardised value.
    double shift_x = 0.0, shift_y = 0.0;
    // Both are divisors, so they keep the value 1 where the track gives no usable scale: one place
    // for the length, a single fix for the time.
    double scale = 1.0, time_scale = 1.0;
    double span = 0.0;  // last time minus first, standardised
    std::size_t dropped_untimed = 0, dropped_repeated = 0;
};

// Takes its argument by value because it sorts it. An even count averages the middle two: 1, 3, 5,
// 9 has m = 2 and gives (3 + 5) / 2 = 4. An empty list gives nan, which prepare avoids by testing
// for it first.
double median(std::vector<double> v) {
    if (v.empty()) return nan;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2.0;
}

// Timed fixes in time order, the first of each repeated time kept.
TrackFixes ordered_fixes(const MovementTrack& track, std::size_t& untimed, std::size_t& repeated) {
    TrackFixes f;
    untimed = repeated = 0;
    const std::size_t n = track.x_m.size();
    std::vector<std::size_t> order;
    // Times count only when there is one per fix. With any other length every fix with finite
    // coordinates is tallied as untimed and the result is empty.
    const bool timed = track.t_s.size() == n;
    for (std::size_t i = 0; i < n; ++i) {
        // This test comes before the time tests, so a fix without finite coordinates is dropped
        // without entering either count.
        if (!std::isfinite(track.x_m[i]) || !std::isfinite(track.y_m[i])) continue;
        if (timed && !std::isfinite(track.t_s[i])) {
            ++untimed;
            continue;
        }
        if (!timed) {
            ++untimed;
            continue;
        }
        order.push_back(i);
    }
    // Stability matters: fixes with equal times stay in array order, so the loop below keeps the
    // one that came first in the track.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return track.t_s[a] < track.t_s[b]; });
    for (std::size_t i : order) {
        // After sorting, equal times are neighbours, so comparing with the last kept time is
        // enough. Times 5, 3, 5 become 3, 5 with one fix counted as repeated.
        if (!f.t_s.empty() && track.t_s[i] == f.t_s.back()) {
            ++repeated;
            continue;
        }
        f.t_s.push_back(track.t_s[i]);
        f.x_m.push_back(track.x_m[i]);
        f.y_m.push_back(track.y_m[i]);
    }
    return f;
}

Prepared prepare(const MovementTrack& track) {
    // The drop counts are filled even when no fix remains, so a caller can still report them after
    // the early return with empty vectors.
    Prepared p;
    TrackFixes f = ordered_fixes(track, p.dropped_untimed, p.dropped_repeated);
    std::vector<double> t = std::move(f.t_s), x = std::move(f.x_m), y = std::move(f.y_m);
    const std::size_t m = t.size();
    if (m == 0) return p;
    // Summed in long double, because projected coordinates are large compared with their spread
    // and the centring below subtracts nearly equal numbers.
    long double sx = 0.0L, sy = 0.0L;
    for (std::size_t i = 0; i < m; ++i) {
        sx += x[i];
        sy += y[i];
    }
    p.shift_x = static_cast<double>(sx / static_cast<long double>(m));
    p.shift_y = static_cast<double>(sy / static_cast<long double>(m));
    long double ss = 0.0L;
    for (std::size_t i = 0; i < m; ++i) {
        x[i] -= p.shift_x;
        y[i] -= p.shift_y;
        ss += static_cast<long double>(x[i]) * x[i] + static_cast<long double>(y[i]) * y[i];
    }
    // The divisor is 2m because both axes contribute. Fixes (0, 0) and (2, 0) have mean (1, 0), ss
    // = 2 and scale = sqrt(2 / 4), about 0.707.
    p.scale = std::sqrt(static_cast<double>(ss / static_cast<long double>(2 * m)));
    // With all fixes at one place the sum is 0, and dividing by it would turn the coordinates into
    // nan. The negated comparison also catches a nan scale.
    if (!(p.scale > 0.0)) p.scale = 1.0;
    std::vector<double> dt;
    for (std::size_t i = 1; i < m; ++i) dt.push_back(t[i] - t[i - 1]);
    // The intervals are positive since repeated times are gone. Times 0, 60, 120, 600 give 60, 60,
    // 480 and so the median 60; the standardised times are 0, 1, 2, 10 and the span is 10.
    p.time_scale = dt.empty() ? 1.0 : median(dt);
    for (std::size_t i = 0; i < m; ++i) {
        x[i] /= p.scale;
        y[i] /= p.scale;
    }
    // Copied first, because the loop overwrites the front element it would otherwise subtract.
    const double t0 = t.front();
    for (double& v : t) v = (v - t0) / p.time_scale;
    p.span = t.back();
    // Must follow the rescaling, so that steps and time scales share one unit, and precede the
    // move of t below, which gives the vector away.
    p.steps = time_steps(t);
    p.t = std::move(t);
    p.x = std::move(x);
    p.y = std::move(y);
    return p;
}

// Model parameters in standardised units, in ctmm's nonlinear form.
struct Theta {
    // The angle is that of the major axis from the x axis, in radians. tau1 belongs to position
    // and tau2 to velocity; a model without one of them leaves it at 0.
    double major = 1.0, minor = 1.0, angle = 0.0;
    double tau1 = 0.0, tau2 = 0.0;
};

// Filled by position in several places, with the cross term last: xx, yy, xy. The Jacobians
// further down use the same row order.
struct SigmaMatrix {
    double xx, yy, xy;
};

// Rotates the axis variances into x and y. Major 4 and minor 1 give xx = 4, yy = 1 at angle 0, and
// xx = 1, yy = 4 at angle pi/2. The isotropic case ignores minor and angle, whatever they hold.
SigmaMatrix sigma_matrix(const Theta& th, bool isotropic) {
    if (isotropic) return {th.major, th.major, 0.0};
    const double c = std::cos(th.angle), s = std::sin(th.angle);
    return {th.major * c * c + th.minor * s * s, th.major * s * s + th.minor * c * c,
            (th.major - th.minor) * std::sin(2.0 * th.angle) / 2.0};
}

// Major, minor and angle of a covariance matrix (ctmm's sigma.destruct).
void destruct(const SigmaMatrix& s, Theta& th) {
    // The eigenvalues of a symmetric 2 x 2 matrix are half the trace plus and minus r. For xx = yy
    // = 2.5 and xy = 1.5, r is 1.5, so major is 4, minor is 1 and the angle is atan2(3, 0) / 2 =
    // pi/4.
    const double half_trace = (s.xx + s.yy) / 2.0;
    const double r = std::hypot((s.xx - s.yy) / 2.0, s.xy);
    th.major = half_trace + r;
    // Rounding can take the smaller eigenvalue of a nearly singular matrix just below 0, which no
    // variance may be.
    th.minor = std::max(half_trace - r, 0.0);
    // A circular covariance has no direction, so the angle is set to 0. Otherwise half an atan2
    // lies in (-pi/2, pi/2], and the next line moves the upper end to -pi/2, so that each axis has
    // one angle.
    th.angle = r == 0.0 ? 0.0 : 0.5 * std::atan2(2.0 * s.xy, s.xx - s.yy);
    if (th.angle >= std::numbers::pi / 2.0) th.angle -= std::numbers::pi;
}

ProcessTimescales timescales(const MovementModelSpec& form, const Theta& th) {
    ProcessTimescales tau;
    tau.k = timescale_count(form.kind);
    tau.tau_position = th.tau1;
    tau.tau_velocity = th.tau2;
    return tau;
}

// The comparisons are negated so that nan is refused as well. Equal time scales are allowed, and
// tau2 needs no finiteness test of its own because it may not exceed the finite tau1.
bool valid_taus(const MovementModelSpec& form, const Theta& th) {
    const int k = timescale_count(form.kind);
    if (k >= 1 && !(th.tau1 > 0.0 && std::isfinite(th.tau1))) return false;
    if (k == 2 && !(th.tau2 > 0.0 && th.tau2 <= th.tau1)) return false;
    return true;
}

// What one filter run leaves for the likelihood. The defaults describe a failure: ok stays false
// until every figure has been set, and readers must test it before using the rest.
struct Residual {
    std::size_t n = 0;
    long double w = 0.0L, sum_log = 0.0L;
    double rxx = 0.0, ryy = 0.0, rxy = 0.0;  // residual covariance of the unit filter (divisor n)
    double mu_x = 0.0, mu_y = 0.0;
    bool ok = false;
};

// The filter runs with unit covariance, so its result depends on the time scales alone and serves
// any sigma. The mean is profiled out as d / w: with q = 10, d = 4, w = 2 and n = 2 the mean is 2
// and the residual variance (10 - 16 / 2) / 2 = 1. Invalid time scales return before the filter is
// run.
Residual residual(const Prepared& p, const MovementModelSpec& form, const Theta& th) {
    Residual r;
    if (!valid_taus(form, th)) return r;
    const KalmanSums s = kalman_unit_sums(p.steps, p.x, p.y, timescales(form, th));
    if (s.singular || !(s.w > 0.0L)) return r;
    const long double n = static_cast<long double>(s.n);
    r.n = s.n;
    r.w = s.w;
    r.sum_log = s.sum_log_variance;
    r.rxx = static_cast<double>((s.q_xx - s.d_x * s.d_x / s.w) / n);
    r.ryy = static_cast<double>((s.q_yy - s.d_y * s.d_y / s.w) / n);
    r.rxy = static_cast<double>((s.q_xy - s.d_x * s.d_y / s.w) / n);
    r.mu_x = static_cast<double>(s.d_x / s.w);
    r.mu_y = static_cast<double>(s.d_y / s.w);
    r.ok = std::isfinite(r.rxx) && std::isfinite(r.ryy);
    return r;
}

// ctmm.loglike without profiling: -n log 2 pi - sum log s - n/2 log det sigma - 1/2 sum r' sigma^-1 r / s,
// plus for REML - log W + 1/2 log det sigma (the mean's information; the stationary mean has no other term).
double loglike_given(const Residual& r, const MovementModelSpec& form, const Theta& th, bool reml) {
    // Minus infinity makes an impossible model lose every comparison, and the negated objective
    // turns it into the plus infinity that the minimiser moves away from.
    if (!r.ok) return -inf;
    // ctmm refuses a covariance whose axes' ratio reaches the machine epsilon (its likelihood is unbounded there);
    // here already at 1e-10, where an elliptical range of fixes on a line would still win every comparison.
    if (!(th.major > 0.0) || (!form.isotropic && !(th.minor > degenerate_axis_ratio * th.major))) return -inf;
    const SigmaMatrix s = sigma_matrix(th, form.isotropic);
    // Taken from the axes rather than as xx * yy - xy * xy, whose subtraction loses digits for a
    // thin ellipse; a rotation does not change the determinant.
    const double det = form.isotropic ? th.major * th.major : th.major * th.minor;
    // The trace of sigma^-1 times the residual covariance, written out for symmetric 2 x 2
    // matrices. When sigma equals the residual covariance it is 2, so the last term of the sum
    // below is -n.
    const double trace = (s.yy * r.rxx - 2.0 * s.xy * r.rxy + s.xx * r.ryy) / det;
    const long double n = static_cast<long double>(r.n);
    const long double log_det = std::log(static_cast<long double>(det));
    long double ll = -n * std::log(2.0L * std::numbers::pi_v<long double>) - r.sum_log - n / 2.0L * log_det -
                     n / 2.0L * static_cast<long double>(trace);
    // The information of the two mean coordinates has determinant W^2 / det sigma. Half its
    // logarithm is log W - log_det / 2, and REML subtracts that.
    if (reml) ll += -std::log(r.w) + log_det / 2.0L;
    const double out = static_cast<double>(ll);
    return std::isnan(out) ? -inf : out;
}

// Evaluates a complete parameter set as given, with its own filter run. The derivatives over all
// parameters use this, while the search over time scales goes through profiled.
double loglike(const Prepared& p, const MovementModelSpec& form, const Theta& th, bool reml) {
    return loglike_given(residual(p, form, th), form, th, reml);
}

// The covariance that maximises the (restricted) likelihood at these time scales (ctmm's unit-covariance
// profile: the residual covariance times n / (n - 1) for REML; its mean eigenvalue when isotropic).
Theta profile_sigma(const Residual& r, const MovementModelSpec& form, Theta th, bool reml) {
    // REML makes up for the estimated mean: with 5 fixes the factor is 5 / 4 = 1.25. It needs at
    // least two fixes, which profiled checks before calling.
    const double mult = reml ? static_cast<double>(r.n) / static_cast<double>(r.n - 1) : 1.0;
    if (form.isotropic) {
        th.major = th.minor = mult * (r.rxx + r.ryy) / 2.0;
        th.angle = 0.0;
    } else {
        destruct({mult * r.rxx, mult * r.ryy, mult * r.rxy}, th);
    }
    return th;
}

// A default object stands for a failed evaluation: its log-likelihood is minus infinity, so
// callers test ll for being finite before they use theta.
struct Profiled {
    Theta theta;
    double ll = -inf;
    double mu_x = 0.0, mu_y = 0.0;
};

// One filter run yields the covariance, the likelihood and the mean for the time scales in th; the
// sigma values passed in are overwritten. This leaves the optimiser one or two dimensions instead
// of up to five.
Profiled profiled(const Prepared& p, const MovementModelSpec& form, Theta th, bool reml) {
    Profiled out;
    const Residual r = residual(p, form, th);
    if (!r.ok || r.n < 2) return out;
    out.theta = profile_sigma(r, form, th, reml);
    out.ll = loglike_given(r, form, out.theta, reml);
    out.mu_x = r.mu_x;
    out.mu_y = r.mu_y;
    return out;
}

// The parameter vector in ctmm's order of names: major, (minor, angle), (tau position, (tau velocity)).
std::vector<std::string> parameter_names(const MovementModelSpec& form) {
    // The order is a contract: to_vector, from_vector and parameter_scales follow it, and
    // summarise reads the sigma entries of the covariance by position 0, 1 and 2. A change in one
    // place must be made in all of them.
    std::vector<std::string> names{"major"};
    if (!form.isotropic) {
        names.push_back("minor");
        names.push_back("angle");
    }
    const int k = timescale_count(form.kind);
    if (k >= 1) names.push_back("tau position");
    if (k == 2) names.push_back("tau velocity");
    return names;
}

std::vector<double> to_vector(const MovementModelSpec& form, const Theta& th) {
    std::vector<double> v{th.major};
    if (!form.isotropic) {
        v.push_back(th.minor);
        v.push_back(th.angle);
    }
    const int k = timescale_count(form.kind);
    if (k >= 1) v.push_back(th.tau1);
    if (k == 2) v.push_back(th.tau2);
    return v;
}

// Reverses to_vector. The reordering at the end means that a difference step which pushes tau
// velocity past tau position still describes a valid model, instead of giving the derivatives an
// infinite value.
Theta from_vector(const MovementModelSpec& form, const std::vector<double>& v) {
    Theta th;
    std::size_t i = 0;
    th.major = v[i++];
    if (!form.isotropic) {
        th.minor = v[i++];
        th.angle = v[i++];
    } else {
        // Keeps both axes equal, so that an isotropic Theta holds consistent values even where
        // minor is read.
        th.minor = th.major;
    }
    const int k = timescale_count(form.kind);
    if (k >= 1) th.tau1 = v[i++];
    if (k == 2) th.tau2 = v[i++];
    // ctmm's clean.parameters: keep the time scales in decreasing order.
    if (k == 2 && th.tau2 > th.tau1) std::swap(th.tau1, th.tau2);
    return th;
}

// ctmm's parscale for the Hessian's natural units: the largest variance, pi/2 for the angle, max(tau, dt).
std::vector<double> parameter_scales(const MovementModelSpec& form, const Theta& th) {
    // The minor variance is measured against the major one, so a thin ellipse counts as near zero
    // and gets the extra step. Standardised time has a median interval of 1, hence the floor of 1
    // for the time scales.
    std::vector<double> s{th.major};
    if (!form.isotropic) {
        s.push_back(th.major);
        s.push_back(std::numbers::pi / 2.0);
    }
    const int k = timescale_count(form.kind);
    if (k >= 1) s.push_back(std::max(th.tau1, 1.0));
    if (k == 2) s.push_back(std::max(th.tau2, 1.0));
    return s;
}

using Objective = std::function<double(const std::vector<double>&)>;

// Central differences in the natural units x = theta / scale with one Richardson step (h and h/2), relative to
// |x| as numDeriv's steps are in ctmm (d = 0.01 there, plus 1e-4 where x is nearly 0). Here h = 0.005 |x|: on
// Cilla's fit d = 0.01 leaves a truncation error of about 1e-6 in the intervals, 0.005 about 1e-7, and smaller
// steps let the rounding of the filter's sums (relative 1e-16 of a log-likelihood of order n) in at 1e-6.
std::vector<double> step_sizes(const std::vector<double>& v, const std::vector<double>& scale) {
    std::vector<double> h(v.size());
    if (scale.empty()) return std::vector<double>(v.size(), 1e-4);  // fixed steps in log time for the optimiser
    // About 1.8e-5. Above it the scale cancels and the step is 0.005 |v|: a time scale of 20 with
    // scale 20 gives x = 1 and h = 0.1. An angle of 0 would have no step at all, so it gets 1e-4 *
    // pi/2.
    const double zero_tol = std::sqrt(machine_eps / 7e-7);
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double x = std::fabs(v[i] / scale[i]);
        h[i] = (5e-3 * x + (x < zero_tol ? 1e-4 : 0.0)) * scale[i];
    }
    return h;
}

// Fixes from which one likelihood evaluation is worth a thread (about 0.4 ms); below, threads cost more than
// they give.
constexpr std::size_t parallel_evaluation_fixes = 20000;

// The objective at every point, on threads when asked and the caller is not on them already (the models of a
// selection run side by side); each value is the same whichever thread computes it.
std::vector<double> evaluate_all(const Objective& f, const std::vector<std::vector<double>>& points, bool parallel) {
    // Sized before the loop so that each thread writes only its own slot. Lists of up to 8 points
    // stay on one thread: a gradient in two parameters has 4 * 2 = 8 points, while the Hessian in
    // two parameters has 17 and is spread.
    std::vector<double> values(points.size());
    const int count = static_cast<int>(points.size());
#pragma omp parallel for schedule(dynamic, 1) \
    num_threads(estimator_thread_count()) if (parallel && !omp_in_parallel() && count > 8)
    for (int k = 0; k < count; ++k) values[static_cast<std::size_t>(k)] = f(points[static_cast<std::size_t>(k)]);
    return values;
}

std::vector<double> numeric_gradient(const Objective& f, const std::vector<double>& v, const std::vector<double>& scale,
                                     bool parallel) {
    // Collects all points first and evaluates them together, so they can share threads. Each
    // parameter owns four consecutive entries, +h, -h, +h/2, -h/2, and the loop that reads fx
    // relies on that order.
    const std::size_t p = v.size();
    const std::vector<double> h0 = step_sizes(v, scale);
    std::vector<std::vector<double>> points;
    for (std::size_t i = 0; i < p; ++i)
        for (const double h : {h0[i], -h0[i], h0[i] / 2.0, -h0[i] / 2.0}) {
            points.push_back(v);
            points.back()[i] += h;
        }
    const std::vector<double> fx = evaluate_all(f, points, parallel);
    std::vector<double> g(p);
    for (std::size_t i = 0; i < p; ++i) {
        const double* q = &fx[4 * i];
        const double d1 = (q[0] - q[1]) / (2.0 * h0[i]);
        const double d2 = (q[2] - q[3]) / (2.0 * (h0[i] / 2.0));
        // The error of a central difference grows as h^2, so the half step has a quarter of it and
        // this combination cancels it. For f = v^3 at 1, d1 = 3 + h^2 and d2 = 3 + h^2 / 4, which
        // combine to exactly 3.
        g[i] = (4.0 * d2 - d1) / 3.0;
    }
    return g;
}

SquareMatrix numeric_hessian(const Objective& f, const std::vector<double>& v, const std::vector<double>& scale,
                             bool parallel) {
    // Uses 1 + 4p points for the centre and the diagonal plus 8 for each pair of different
    // parameters: 17 for two parameters, 101 for five.
    const std::size_t p = v.size();
    const std::vector<double> h0 = step_sizes(v, scale);
    // Points: f(v), then per pair (i <= j) and step (h, h/2) the four corners (diagonal: two of them).
    std::vector<std::vector<double>> points{v};
    // Adds both offsets to one copy of v. The diagonal passes the same index twice with a second
    // offset of 0, so only one shift takes effect.
    const auto add = [&](std::size_t i, double di, std::size_t j, double dj) {
        points.push_back(v);
        points.back()[i] += di;
        points.back()[j] += dj;
    };
    for (std::size_t i = 0; i < p; ++i)
        for (std::size_t j = i; j < p; ++j)
            for (const double step : {1.0, 0.5}) {
                const double hi = h0[i] * step, hj = h0[j] * step;
                if (i == j) {
                    add(i, hi, i, 0.0);
                    add(i, -hi, i, 0.0);
                } else {
                    add(i, hi, j, hj);
                    add(i, hi, j, -hj);
                    add(i, -hi, j, hj);
                    add(i, -hi, j, -hj);
                }
            }
    const std::vector<double> fx = evaluate_all(f, points, parallel);
    const double f0 = fx[0];
    SquareMatrix hess = SquareMatrix::zero(p);
    // Cursor into fx, starting behind the central value. The loops must visit pairs and steps
    // exactly as the loops that built the points did, advancing by 2 on the diagonal and by 4
    // elsewhere.
    std::size_t at = 1;
    for (std::size_t i = 0; i < p; ++i)
        for (std::size_t j = i; j < p; ++j) {
            double d[2];
            for (int s = 0; s < 2; ++s) {
                const double step = s == 0 ? 1.0 : 0.5;
                const double hi = h0[i] * step, hj = h0[j] * step;
                if (i == j) {
                    d[s] = (fx[at] - 2.0 * f0 + fx[at + 1]) / (hi * hi);
                    at += 2;
                } else {
                    // The signs follow the order of the corners: ++, +-, -+, --. For f = x * y the
                    // four terms add up to 4 * hi * hj, so the result is 1.
                    d[s] = (fx[at] - fx[at + 1] - fx[at + 2] + fx[at + 3]) / (4.0 * hi * hj);
                    at += 4;
                }
            }
            hess(i, j) = hess(j, i) = (4.0 * d[1] - d[0]) / 3.0;
        }
    return hess;
}

// ctmm's cov.loglike: the inverse Hessian when it is positive definite, else its generalised Wald form
// (each direction's variance from the change that lowers the log-likelihood by 1/2).
SquareMatrix covariance_from_hessian(const SquareMatrix& hess, const std::vector<double>& grad) {
    const std::size_t p = hess.p;
    // The inverse is returned only if the diagonal is positive before and after inversion, as a
    // variance must be. A nan on the diagonal fails the comparison and leads to the fallback too.
    bool positive_diagonal = true;
    for (std::size_t i = 0; i < p; ++i) positive_diagonal = positive_diagonal && hess(i, i) > 0.0;
    if (positive_diagonal) {
        if (auto inv = invert_positive_definite(hess)) {
            bool ok = true;
            for (std::size_t i = 0; i < p; ++i) ok = ok && (*inv)(i, i) > 0.0;
            if (ok) return *inv;
        }
    }
    std::vector<double> v(p);
    for (std::size_t i = 0; i < p; ++i) {
        // Scales each parameter by its curvature or slope, whichever is larger, so that variances,
        // angles and times become comparable before the eigenvalues are taken. A parameter with
        // neither gets 1, which avoids a division by 0.
        v[i] = std::max(std::sqrt(std::fabs(hess(i, i))), std::fabs(grad[i]));
        if (v[i] <= machine_eps) v[i] = 1.0;
    }
    SquareMatrix h = SquareMatrix::zero(p);
    std::vector<double> g(p);
    for (std::size_t i = 0; i < p; ++i) {
        g[i] = grad[i] / v[i];
        for (std::size_t j = 0; j < p; ++j) h(i, j) = hess(i, j) / (v[i] * v[j]);
    }
    for (std::size_t i = 0; i < p; ++i)
        for (std::size_t j = 0; j < p; ++j) {
            // In a positive semidefinite matrix no off-diagonal entry exceeds the geometric mean
            // of its two diagonal entries. Clamping to that bound limits what noisy differences
            // can do; the diagonal itself keeps its value.
            const double m = std::sqrt(std::fabs(h(i, i))) * std::sqrt(std::fabs(h(j, j)));
            h(i, j) = std::clamp(h(i, j), -m, m);
        }
    const SymmetricEigen e = symmetric_eigen(h);
    SquareMatrix cov = SquareMatrix::zero(p);
    for (std::size_t k = 0; k < p; ++k) {
        // Negative curvature is treated as flat, which leaves the slope to decide the variance in
        // that direction.
        const double value = std::max(e.values[k], 0.0);
        double gk = 0.0;
        for (std::size_t i = 0; i < p; ++i) gk += e.vectors(i, k) * g[i];
        double var = 0.0;
        // The distance d that costs 1/2 solves value * d^2 / 2 + gk * d = 1/2, and the variance is
        // d^2. Without slope that is 1 / value. With value = 3 and gk = 1, d = (2 - 1) / 3 and the
        // variance is 1/9. With value = 0 only the slope counts, d = 1 / (2 gk); no slope either
        // gives infinity.
        const double det = value + gk * gk;
        if (value == 0.0)
            var = 1.0 / ((2.0 * gk) * (2.0 * gk));
        else if (det >= 0.0)
            var = std::pow((std::sqrt(det) - gk) / value, 2.0);
        else
            var = 1.0 / ((2.0 * gk) * (2.0 * gk));
        if (std::isnan(var)) var = inf;
        for (std::size_t i = 0; i < p; ++i)
            for (std::size_t j = 0; j < p; ++j) {
                // An infinite variance is put only on the diagonal of the parameters this
                // direction touches. Multiplying it into the outer product would give infinity
                // times 0, or infinities of opposite sign, and so nan.
                if (std::isinf(var)) {
                    if (i == j && e.vectors(i, k) != 0.0) cov(i, j) = inf;
                } else {
                    cov(i, j) += var * e.vectors(i, k) * e.vectors(j, k);
                }
            }
    }
    // Undoes the scaling: the eigenvectors refer to v[i] times parameter i, so each covariance
    // entry is divided by both factors.
    for (std::size_t i = 0; i < p; ++i)
        for (std::size_t j = 0; j < p; ++j) cov(i, j) /= v[i] * v[j];
    return cov;
}

// ctmm's mat.min: the smallest eigenvalue of the Hessian as a correlation matrix (0 when it is not finite).
double relative_smallest_eigenvalue(const SquareMatrix& hess) {
    const std::size_t p = hess.p;
    // Returns 0 before any division by a zero diagonal entry. The pHREML step compares the result
    // with a small positive threshold, so 0 makes it fall back to HREML.
    for (std::size_t i = 0; i < p; ++i) {
        if (hess(i, i) == 0.0) return 0.0;
        for (std::size_t j = 0; j < p; ++j)
            if (!std::isfinite(hess(i, j))) return 0.0;
    }
    SquareMatrix c = SquareMatrix::zero(p);
    for (std::size_t i = 0; i < p; ++i)
        for (std::size_t j = 0; j < p; ++j)
            c(i, j) = hess(i, j) / std::sqrt(std::fabs(hess(i, i)) * std::fabs(hess(j, j)));
    // Taking the last value as the smallest needs symmetric_eigen to list its values in descending
    // order.
    return symmetric_eigen(c).values.back();
}

// Nelder-Mead on log time scales, then Newton with numeric derivatives to the tolerance.
struct Optimum {
    // u holds logarithms of standardised time scales. last_step is the largest move of any
    // coordinate in the last accepted Newton step and becomes the convergence figure of the fit.
    std::vector<double> u;
    double value = inf;
    int evaluations = 0;
    double last_step = inf;
};

// Works in two stages: the simplex finds the valley without derivatives, then Newton steps sharpen
// the point. Each trial is clamped to [lower, upper], the same bounds for every coordinate, so a
// result on a bound means that the search wanted to leave.
Optimum minimise(const Objective& f, std::vector<double> start, double lower, double upper, bool parallel) {
    const std::size_t p = start.size();
    Optimum best;
    // Atomic because the derivative evaluations may call eval from several threads at once.
    std::atomic<int> evaluations{0};
    auto bounded = [&](std::vector<double> u) {
        for (double& v : u) v = std::clamp(v, lower, upper);
        return u;
    };
    auto eval = [&](const std::vector<double>& u) {
        ++evaluations;
        const double v = f(u);
        // A nan would break the ordering that the sort below needs, so it counts as the worst
        // possible value.
        return std::isnan(v) ? inf : v;
    };
    // Nelder-Mead with unit-ish steps in log time.
    std::vector<std::vector<double>> simplex{bounded(start)};
    // A simplex in p dimensions has p + 1 corners. A step of 0.5 in log time multiplies one time
    // scale by about 1.65.
    for (std::size_t i = 0; i < p; ++i) {
        std::vector<double> u = start;
        u[i] += 0.5;
        simplex.push_back(bounded(u));
    }
    std::vector<double> values;
    for (const auto& u : simplex) values.push_back(eval(u));
    for (int iter = 0; iter < 400 * static_cast<int>(p); ++iter) {
        // Ranks the corners through indices, so points and values stay in place. idx[0] is the
        // best corner, idx[p] the worst and idx[p - 1] the second worst.
        std::vector<std::size_t> idx(p + 1);
        std::iota(idx.begin(), idx.end(), 0);
        std::sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
        double size = 0.0;
        for (std::size_t k = 1; k <= p; ++k)
            for (std::size_t i = 0; i < p; ++i)
                size = std::max(size, std::fabs(simplex[idx[k]][i] - simplex[idx[0]][i]));
        if (size < 1e-7) break;
        // The centroid leaves out the worst corner, since that is the one to be moved through it.
        std::vector<double> centroid(p, 0.0);
        for (std::size_t k = 0; k < p; ++k)
            for (std::size_t i = 0; i < p; ++i) centroid[i] += simplex[idx[k]][i] / static_cast<double>(p);
        const std::size_t worst = idx[p];
        // A point on the line through the centroid and the worst corner. With the centroid at 0
        // and the worst corner at 1, the factors -1, -2, -0.5 and 0.5 give the reflection at -1,
        // the expansion at -2 and the contractions at -0.5 and 0.5.
        auto along = [&](double c) {
            std::vector<double> u(p);
            for (std::size_t i = 0; i < p; ++i) u[i] = centroid[i] + c * (simplex[worst][i] - centroid[i]);
            return bounded(u);
        };
        const std::vector<double> r = along(-1.0);
        const double fr = eval(r);
        if (fr < values[idx[0]]) {
            const std::vector<double> e = along(-2.0);
            const double fe = eval(e);
            if (fe < fr) {
                simplex[worst] = e;
                values[worst] = fe;
            } else {
                simplex[worst] = r;
                values[worst] = fr;
            }
        } else if (fr < values[idx[p - 1]]) {
            simplex[worst] = r;
            values[worst] = fr;
        } else {
            // Contracts on the reflected side if the reflection at least beat the worst corner,
            // else on the inner side. With one time scale the best corner is also the second
            // worst, so each reflection that does not beat it arrives here.
            const std::vector<double> c = fr < values[worst] ? along(-0.5) : along(0.5);
            const double fc = eval(c);
            if (fc < std::min(fr, values[worst])) {
                simplex[worst] = c;
                values[worst] = fc;
            } else {
                // No trial helped, so the whole simplex shrinks halfway towards its best corner.
                // That corner stays where it is and is not evaluated again.
                for (std::size_t k = 1; k <= p; ++k) {
                    for (std::size_t i = 0; i < p; ++i)
                        simplex[idx[k]][i] = simplex[idx[0]][i] + 0.5 * (simplex[idx[k]][i] - simplex[idx[0]][i]);
                    values[idx[k]] = eval(simplex[idx[k]]);
                }
            }
        }
    }
    // Searches the values afresh, because the ranking in idx is gone, and it may be older than the
    // last change of a corner when the iteration limit ends the loop.
    std::size_t b = 0;
    for (std::size_t k = 1; k <= p; ++k)
        if (values[k] < values[b]) b = k;
    std::vector<double> u = simplex[b];
    double fu = values[b];
    // Newton polish.
    const std::vector<double> fixed_steps;
    double last_step = inf;
    for (int iter = 0; iter < 60; ++iter) {
        const auto counted = [&](const std::vector<double>& a) { return eval(a); };
        // The empty scale vector selects the fixed steps of 1e-4, which suit log time, where a
        // step is already relative.
        const std::vector<double> g = numeric_gradient(counted, u, fixed_steps, parallel);
        const SquareMatrix h = numeric_hessian(counted, u, fixed_steps, parallel);
        const auto inv = invert_positive_definite(h);
        std::vector<double> step(p, 0.0);
        if (inv) {
            for (std::size_t i = 0; i < p; ++i)
                for (std::size_t j = 0; j < p; ++j) step[i] -= (*inv)(i, j) * g[j];
        } else {
            // Without a positive definite Hessian a Newton step could lead uphill. The point then
            // moves against the gradient, by at most 0.1 per coordinate.
            for (std::size_t i = 0; i < p; ++i) step[i] = -std::clamp(g[i], -0.1, 0.1);
        }
        double t = 1.0;
        bool moved = false;
        // Halves the step until the value is no worse, 40 trials at most, the last with a factor
        // of 2^-39. Since equal values are accepted, a flat valley still yields a measured step,
        // and fu cannot rise.
        for (int half = 0; half < 40; ++half, t /= 2.0) {
            std::vector<double> trial(p);
            for (std::size_t i = 0; i < p; ++i) trial[i] = u[i] + t * step[i];
            trial = bounded(trial);
            const double ft = eval(trial);
            if (ft <= fu) {
                // Measured between the clamped point and the old one, so it is the distance really
                // moved, not the length of the proposed step.
                last_step = 0.0;
                for (std::size_t i = 0; i < p; ++i) last_step = std::max(last_step, std::fabs(trial[i] - u[i]));
                u = trial;
                fu = ft;
                moved = true;
                break;
            }
        }
        if (!moved) {
            // No trial was as good as the current point, so it stands and the remaining step is
            // recorded as 0.
            last_step = 0.0;
            break;
        }
        if (last_step < movement_fit_tolerance) break;
    }
    best.u = u;
    best.value = fu;
    best.evaluations = evaluations.load();
    best.last_step = last_step;
    return best;
}

// chisq.ci given a variance: its degrees of freedom are 2 estimate^2 / variance.
Interval chi_square_interval_var(double estimate, double variance, double level) {
    // An estimate of 4 with variance 2 has 2 * 16 / 2 = 16 degrees of freedom. An infinite
    // variance gives 0.
    return chi_square_interval(estimate, 2.0 * estimate * estimate / variance, level);
}

// ctmm's chi.bias: the relative bias of a chi estimate from an unbiased chi-square one.
double chi_bias(double dof) {
    // Below 45 the gamma functions give the ratio directly: for 2 degrees of freedom it is about
    // 0.886. From 45 on a series in 1 / dof takes over; at 100 it gives about 0.9975. The 0
    // returned for no degrees of freedom must not be used as a divisor, which summarise takes care
    // of.
    if (dof == 0.0) return 0.0;
    if (dof < 45.0) return std::sqrt(2.0 / dof) * std::exp(std::lgamma((dof + 1.0) / 2.0) - std::lgamma(dof / 2.0));
    static constexpr std::array<double, 11> coef{1.0,
                                                 -(1.0 / 4.0),
                                                 1.0 / 32.0,
                                                 5.0 / 128.0,
                                                 -(21.0 / 2048.0),
                                                 -(399.0 / 8192.0),
                                                 869.0 / 65536.0,
                                                 39325.0 / 262144.0,
                                                 -(334477.0 / 8388608.0),
                                                 -(28717403.0 / 33554432.0),
                                                 59697183.0 / 268435456.0};
    double sum = 0.0, power = 1.0;
    for (double c : coef) {
        sum += c * power;
        power /= dof;
    }
    return sum;
}

// ctmm's ci.tau: the chi-square interval of tau and the reciprocal of that of 1/tau; the widest of both.
Interval tau_interval(double tau, double variance, double level) {
    if (std::isnan(variance)) variance = inf;
    const Interval a = chi_square_interval_var(tau, variance, level);
    // The variance of 1 / tau is the variance of tau over tau^4. For tau = 10 and variance 4 that
    // is 0.0004 around 0.1, and both forms have 50 degrees of freedom.
    const Interval b = chi_square_interval_var(1.0 / tau, variance / std::pow(tau, 4.0), level);
    // Taking reciprocals swaps the lower and the upper end, so the loop looks for the extremes
    // among all six values rather than trusting their positions. It skips nan, and the estimate
    // returned is tau itself.
    const std::array<double, 6> all{a.low, a.estimate, a.high, 1.0 / b.low, 1.0 / b.estimate, 1.0 / b.high};
    double lo = inf, hi = -inf;
    for (double v : all) {
        if (std::isnan(v)) continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    return {std::max(lo, 0.0), tau, hi};
}

// Diff.OUF.fn of ctmm: z^(z/(1-z)) and its derivative, with the series near z = 1.
double diff_ouf(double z, int deriv) {
    // Expects z in (0, 1], the shorter time scale over the longer. At z = 0.5 the exponent is 1
    // and the value 0.5; at z = 1 the closed form would divide by 0, and the series gives exp(-1).
    const double w = 1.0 - z;
    auto series = [](double x, std::span<const double> c) {
        double sum = 0.0, power = 1.0;
        for (double v : c) {
            sum += v * power;
            power *= x;
        }
        return sum;
    };
    if (w > 0.004) {
        if (deriv == 0) return std::pow(z, z / w);
        return diff_ouf(z, 0) * (w + std::log(z)) / (w * w);
    }
    if (deriv == 0) {
        static constexpr std::array<double, 6> c{1.0,        1.0 / 2.0,      7.0 / 24.0,
                                                 3.0 / 16.0, 743.0 / 5760.0, 215.0 / 2304.0};
        return std::exp(-1.0) * series(w, c);
    }
    std::array<double, 10> c{};
    // Expanding log z in w gives (w + log z) / w^2 = -(1/2 + w/3 + w^2/4 + ...), hence 1 / (i + 2)
    // and the minus sign in the return. The closed form would lose its digits in w + log z here.
    for (std::size_t i = 0; i < c.size(); ++i) c[i] = 1.0 / static_cast<double>(i + 2);
    return -diff_ouf(z, 0) * series(w, c);
}

// The first-order variance of a derived quantity: g holds its derivatives by the fitted parameters
// and c their covariance.
double quad_form(const std::vector<double>& g, const SquareMatrix& c) {
    double s = 0.0;
    for (std::size_t i = 0; i < g.size(); ++i)
        for (std::size_t j = 0; j < g.size(); ++j) s += g[i] * c(i, j) * g[j];
    return s;
}

// Intervals and degrees of freedom of a fit in metres and seconds (summary.ctmm and confint.ctmm).
void summarise(MovementFit& fit) {
    // Needs parameters, covariance and parameter_names to be filled and in metres and seconds
    // already. The sigma entries are read by position, the time scales by name, because their
    // place depends on whether the model is isotropic.
    const MovementParameters& m = fit.parameters;
    const SquareMatrix& cov = fit.covariance;
    const bool iso = fit.form.isotropic;
    const int k = timescale_count(fit.form.kind);
    const double level = 0.95;
    auto index_of = [&](const std::string& name) {
        const auto it = std::find(fit.parameter_names.begin(), fit.parameter_names.end(), name);
        return static_cast<std::size_t>(it - fit.parameter_names.begin());
    };
    const std::size_t p = fit.parameter_names.size();
    // DOF.area: the area sqrt(major minor) over its standard error, squared.
    const double area = iso ? m.sigma_major : std::sqrt(m.sigma_major * m.sigma_minor);
    double var_area = 0.0;
    if (iso) {
        var_area = cov(0, 0);
    } else {
        // The derivative of sqrt(major * minor) by either variance is the area over twice that
        // variance. The angle does not change the area, so its row of the covariance is left out.
        const std::vector<double> grad{area / m.sigma_major / 2.0, area / m.sigma_minor / 2.0};
        var_area = grad[0] * grad[0] * cov(0, 0) + 2.0 * grad[0] * grad[1] * cov(0, 1) + grad[1] * grad[1] * cov(1, 1);
    }
    // An area of 3 with variance 0.9 gives 10. This lacks the factor 2 that the chi-square degrees
    // of freedom carry, so movement_gaussian_area doubles it.
    fit.dof_area = area * area / std::fabs(var_area);
    if (std::isnan(fit.dof_area)) fit.dof_area = 0.0;

    fit.sigma_major = chi_square_interval_var(m.sigma_major, cov(0, 0), level);
    if (iso) {
        fit.sigma_minor = fit.sigma_major;
        fit.angle = {0.0, 0.0, 0.0};
    } else {
        fit.sigma_minor = chi_square_interval_var(m.sigma_minor, cov(1, 1), level);
        fit.angle = normal_interval(m.angle, cov(2, 2), level);
    }
    // Marks quantities the model does not have: an IID model returns with all four as nan, an OU
    // model keeps nan for velocity time scale and speed.
    fit.tau_position = fit.tau_velocity = fit.speed = fit.diffusion = {nan, nan, nan};
    if (k == 0) return;
    const std::size_t i1 = index_of("tau position");
    fit.tau_position = tau_interval(m.tau_position, cov(i1, i1), level);
    std::size_t i2 = p;
    if (k == 2) {
        i2 = index_of("tau velocity");
        fit.tau_velocity = tau_interval(m.tau_velocity, cov(i2, i2), level);
    }
    // axes2var(MEAN = FALSE): the total variance major + minor and the taus.
    const double msd = iso ? 2.0 * m.sigma_major : m.sigma_major + m.sigma_minor;
    // Derivatives of the total variance by the fitted parameters: 2 for the single variance of an
    // isotropic model, otherwise 1 for major, 1 for minor and 0 for the angle.
    std::vector<double> to_total(p, 0.0);
    to_total[0] = iso ? 2.0 : 1.0;
    if (!iso) to_total[1] = 1.0;
    auto covariance_with_total = [&](const std::vector<double>& grad_total, const std::vector<double>& grad_tau) {
        // grad over (total variance, taus) mapped onto the fitted parameters.
        std::vector<double> g(p, 0.0);
        // Chain rule: the derivative by the total variance is spread over the sigma entries, then
        // the derivatives by the time scales are added at their own indices. Covariances between
        // sigma and the time scales therefore count as well.
        for (std::size_t i = 0; i < p; ++i) g[i] = grad_total[0] * to_total[i];
        g[i1] += grad_tau[0];
        if (k == 2) g[i2] += grad_tau[1];
        return quad_form(g, cov);
    };
    if (k == 2) {
        // rand.speed: mean square speed msd Omega^2, Omega^2 = 1 / (tau_p tau_v).
        const double omega2 = 1.0 / (m.tau_position * m.tau_velocity);
        // With a total variance of 200 and time scales of 1000 and 10, omega2 is 1e-4 and the mean
        // square speed 0.02, so the root mean square speed is about 0.14 before the bias is
        // divided out.
        const double ms = msd * omega2;
        const double var_ms =
            covariance_with_total({omega2}, {-msd * omega2 / m.tau_position, -msd * omega2 / m.tau_velocity});
        fit.dof_speed = 2.0 * ms * ms / var_ms;
        if (std::isnan(fit.dof_speed)) fit.dof_speed = 0.0;
        const Interval ci = chi_square_interval_var(ms, var_ms, level);
        // Without degrees of freedom chi_bias would return 0, so 1 is used and the ends are left
        // unscaled. Otherwise dividing turns the root mean square into an estimate of the mean
        // speed.
        const double bias = fit.dof_speed > 0.0 ? chi_bias(fit.dof_speed) : 1.0;
        fit.speed = {std::sqrt(ci.low) / bias, std::sqrt(ci.estimate) / bias, std::sqrt(ci.high) / bias};
    }
    // diffusion(): the largest diffusion rate of the model.
    double d_unit = 0.0;
    std::vector<double> d_grad_tau;
    if (k == 1) {
        // An OU model diffuses at total variance over tau position, so the derivative by tau is
        // minus that over tau once more.
        d_unit = 1.0 / m.tau_position;
        d_grad_tau = {-1.0 / (m.tau_position * m.tau_position) * msd};
    } else if (m.tau_position != m.tau_velocity) {
        // The rate is the total variance times diff_ouf(z) over tau position. zg1 and zg2 are the
        // derivatives of z by the two time scales; tau position also acts through the divisor,
        // hence the second term in its derivative.
        const double z = m.tau_velocity / m.tau_position;
        const double zg1 = -z / m.tau_position, zg2 = z / m.tau_velocity;
        d_unit = diff_ouf(z, 0) / m.tau_position;
        const double dd = diff_ouf(z, 1) / m.tau_position;
        d_grad_tau = {msd * (dd * zg1 - d_unit / m.tau_position), msd * dd * zg2};
    } else {
        // With equal time scales z is 1, where diff_ouf has the limit exp(-1).
        d_unit = std::exp(-1.0) / m.tau_position;
        d_grad_tau = {msd * (-d_unit / m.tau_position), 0.0};
    }
    const double d = msd * d_unit;
    double var_d = covariance_with_total({d_unit}, d_grad_tau);
    // An undetermined variance becomes infinite, which gives 0 degrees of freedom instead of
    // passing nan on.
    if (std::isnan(var_d)) var_d = inf;
    fit.dof_diffusion = 2.0 * d * d / var_d;
    fit.diffusion = chi_square_interval_var(d, var_d, level);
}

// Analytic covariance of an IID fit's sigma parameters (ctmm's COV.covm).
SquareMatrix iid_covariance(const MovementModelSpec& form, const Theta& th, double n_eff) {
    // Two axes share one variance, so its own variance is major^2 / n_eff. With major 1 and n_eff
    // 50 that is 0.02, or 100 degrees of freedom: 50 for each axis.
    if (form.isotropic) {
        SquareMatrix c = SquareMatrix::zero(1);
        c(0, 0) = 2.0 * th.major * th.major / (n_eff * 2.0);
        return c;
    }
    const SigmaMatrix s = sigma_matrix(th, false);
    // Covariance of (s_xx, s_yy, s_xy) of a Wishart-like estimate.
    SquareMatrix cs = SquareMatrix::zero(3);
    cs(0, 0) = 2.0 / n_eff * s.xx * s.xx;
    cs(1, 1) = 2.0 / n_eff * s.yy * s.yy;
    cs(0, 1) = cs(1, 0) = 2.0 / n_eff * s.xy * s.xy;
    cs(2, 0) = cs(0, 2) = 2.0 * s.xx * s.xy / n_eff;
    cs(2, 1) = cs(1, 2) = 2.0 * s.yy * s.xy / n_eff;
    cs(2, 2) = (s.xx * s.yy + s.xy * s.xy) / n_eff;
    // d sigma / d par (J.sigma.par), inverted.
    const double c2 = std::cos(th.angle), s2 = std::sin(th.angle);
    const double sin2 = std::sin(2.0 * th.angle), cos2 = std::cos(2.0 * th.angle);
    const double j[3][3] = {{c2 * c2, s2 * s2, (th.minor - th.major) * sin2},
                            {s2 * s2, c2 * c2, (th.major - th.minor) * sin2},
                            {sin2 / 2.0, -sin2 / 2.0, (th.major - th.minor) * cos2}};
    // The inverse is written out by cofactors. At angle 0 the determinant is major - minor, so it
    // shrinks as the ellipse approaches a circle, where the angle loses its meaning.
    const double det = j[0][0] * (j[1][1] * j[2][2] - j[1][2] * j[2][1]) -
                       j[0][1] * (j[1][0] * j[2][2] - j[1][2] * j[2][0]) +
                       j[0][2] * (j[1][0] * j[2][1] - j[1][1] * j[2][0]);
    double ji[3][3];
    ji[0][0] = (j[1][1] * j[2][2] - j[1][2] * j[2][1]) / det;
    ji[0][1] = (j[0][2] * j[2][1] - j[0][1] * j[2][2]) / det;
    ji[0][2] = (j[0][1] * j[1][2] - j[0][2] * j[1][1]) / det;
    ji[1][0] = (j[1][2] * j[2][0] - j[1][0] * j[2][2]) / det;
    ji[1][1] = (j[0][0] * j[2][2] - j[0][2] * j[2][0]) / det;
    ji[1][2] = (j[0][2] * j[1][0] - j[0][0] * j[1][2]) / det;
    ji[2][0] = (j[1][0] * j[2][1] - j[1][1] * j[2][0]) / det;
    ji[2][1] = (j[0][1] * j[2][0] - j[0][0] * j[2][1]) / det;
    ji[2][2] = (j[0][0] * j[1][1] - j[0][1] * j[1][0]) / det;
    SquareMatrix c = SquareMatrix::zero(3);
    // Carries the covariance over to major, minor and angle as ji * cs * ji transposed. An entry
    // that comes out as nan is stored as 0.
    for (std::size_t a = 0; a < 3; ++a)
        for (std::size_t b = 0; b < 3; ++b) {
            double v = 0.0;
            for (std::size_t u = 0; u < 3; ++u)
                for (std::size_t w = 0; w < 3; ++w) v += ji[a][u] * cs(u, w) * ji[b][w];
            c(a, b) = std::isnan(v) ? 0.0 : v;
        }
    // He(): symmetrise.
    for (std::size_t a = 0; a < 3; ++a)
        for (std::size_t b = a + 1; b < 3; ++b) c(a, b) = c(b, a) = (c(a, b) + c(b, a)) / 2.0;
    return c;
}

// Starting time scales: the best point of a coarse grid in log time.
std::vector<double> grid_start(const Objective& f, int k, double span, bool parallel, int& evaluations) {
    // The first time scale runs over 18 values, evenly spaced in log time, from 0.05 median
    // intervals to ten times the span. For OUF each gets 10 velocity time scales, 180 points in
    // all, so the local search starts near the best valley.
    const double lo = std::log(0.05), hi = std::log(std::max(span, 1.0) * 10.0);
    std::vector<std::vector<double>> points;
    const int n1 = 18;
    for (int a = 0; a < n1; ++a) {
        const double u1 = lo + (hi - lo) * a / (n1 - 1);
        if (k == 1) {
            points.push_back({u1});
            continue;
        }
        const int n2 = 10;
        // The upper end does not pass u1, so tau velocity stays at or below tau position, nor 10
        // median intervals.
        const double lo2 = std::log(1e-3), hi2 = std::min(u1, std::log(10.0));
        for (int b = 0; b < n2; ++b) points.push_back({u1, lo2 + (hi2 - lo2) * b / (n2 - 1)});
    }
    const std::vector<double> values = evaluate_all(f, points, parallel);
    evaluations += static_cast<int>(points.size());
    // The first smallest value, as a serial scan would keep it.
    std::size_t best = points.size();
    for (std::size_t i = 0; i < points.size(); ++i)
        if (values[i] < (best == points.size() ? inf : values[best])) best = i;
    // Reached when no point has a value below infinity. The search then starts at one median
    // interval, or for OUF at about 2.7 and 0.37 of it.
    if (best == points.size()) return k == 1 ? std::vector<double>{0.0} : std::vector<double>{1.0, -1.0};
    return points[best];
}

// The exponential keeps the time scales positive without a constraint in the search, and the swap
// lets the optimiser cross the line of equal time scales. Sigma keeps its default values, which
// profiled replaces.
Theta theta_with_taus(const MovementModelSpec& form, const std::vector<double>& u) {
    Theta th;
    const int k = timescale_count(form.kind);
    if (k >= 1) th.tau1 = std::exp(u[0]);
    if (k == 2) {
        th.tau2 = std::exp(u[1]);
        if (th.tau2 > th.tau1) std::swap(th.tau1, th.tau2);
    }
    return th;
}

}  // namespace

// Gives callers the same fixes in the same order as a fit uses, but in the original units; the
// drop counts are discarded.
TrackFixes movement_fixes(const MovementTrack& track) {
    std::size_t untimed = 0, repeated = 0;
    return ordered_fixes(track, untimed, repeated);
}

std::string movement_model_name(const MovementModelSpec& form) {
    const char* kind = form.kind == MovementModelKind::Iid ? "IID" : form.kind == MovementModelKind::Ou ? "OU" : "OUF";
    return std::string(kind) + (form.isotropic ? " isotropic" : " anisotropic");
}

std::string fit_method_name(FitMethod method) {
    switch (method) {
        case FitMethod::Phreml:
            return "pHREML";
        case FitMethod::Ml:
            return "ML";
        case FitMethod::Reml:
            return "REML";
        case FitMethod::Hreml:
            return "HREML";
    }
    // Reached only by a value outside the enumeration.
    return "";
}

// The order has an effect when this list is passed to select_movement_model: it keeps the earlier
// of two equal AICc values, here anisotropic before isotropic and OUF before OU before IID.
std::vector<MovementModelSpec> all_movement_models() {
    std::vector<MovementModelSpec> out;
    for (bool iso : {false, true})
        for (MovementModelKind kind : {MovementModelKind::Ouf, MovementModelKind::Ou, MovementModelKind::Iid})
            out.push_back({kind, iso});
    return out;
}

double movement_log_likelihood(const MovementTrack& track, const MovementModelSpec& form,
                               const MovementParameters& parameters, bool reml) {
    const Prepared p = prepare(track);
    if (p.t.empty()) return -inf;
    // Back to standardised units; the log-likelihood carries the Jacobian of the length scale.
    Theta th;
    // Variances scale with the square of the length unit, time scales with the time unit. Both
    // come from preparing this same track, so the result matches what a fit to it would compute.
    const double s2 = p.scale * p.scale;
    th.major = parameters.sigma_major / s2;
    th.minor = form.isotropic ? th.major : parameters.sigma_minor / s2;
    th.angle = parameters.angle;
    th.tau1 = parameters.tau_position / p.time_scale;
    th.tau2 = parameters.tau_velocity / p.time_scale;
    const double ll = loglike(p, form, th, reml);
    const double n = static_cast<double>(p.t.size());
    // Each of the 2n coordinates was divided by the scale, which costs log(scale) apiece; REML
    // integrates over two mean coordinates and gets two back. With 100 fixes and scale 1000 that
    // is -1381.6, plus 13.8 for REML. The time unit adds no term.
    return ll - 2.0 * n * std::log(p.scale) + (reml ? 2.0 * std::log(p.scale) : 0.0);
}

MovementFit fit_movement_model(const MovementTrack& track, const MovementModelSpec& form, FitMethod method) {
    // Every failure returns early with a reason in failure and fitted left unset, so the other
    // results may be read only when fitted is true.
    MovementFit fit;
    fit.form = form;
    fit.method = method;
    const Prepared p = prepare(track);
    fit.fixes = p.t.size();
    fit.dropped_untimed = p.dropped_untimed;
    fit.dropped_repeated = p.dropped_repeated;
    fit.parameter_names = parameter_names(form);
    const int k = timescale_count(form.kind);
    const std::size_t n = p.t.size();
    // An anisotropic OUF model has 5 parameters, so 2n must exceed 12 and 7 fixes are the least;
    // the AICc denominator is then 14 - 7 - 5 = 2. The isotropic IID model needs 3 fixes.
    const std::size_t npar = fit.parameter_names.size();
    // ctmm's ic.ctmm: AICc is finite only while q n > k + nu (q = 2 axes, k = nu + 2 with the mean), n > nu + 1.
    if (n < 3 || 2 * n <= 2 * npar + 2) {
        fit.failure = "too few timed fixes (" + std::to_string(n) + ") for the " + movement_model_name(form) + " model";
        return fit;
    }
    // Fixes at one place, or (for an anisotropic model) on a line, have no range of that shape.
    {
        // These are plain sums of the centred coordinates, not divided by n, since only their
        // ratio and a test against 0 are needed.
        SigmaMatrix cov{0.0, 0.0, 0.0};
        for (std::size_t i = 0; i < n; ++i) {
            cov.xx += p.x[i] * p.x[i];
            cov.yy += p.y[i] * p.y[i];
            cov.xy += p.x[i] * p.y[i];
        }
        Theta axes;
        destruct(cov, axes);
        if (!(axes.major > 0.0)) {
            fit.failure = "the fixes lie at one place";
            return fit;
        }
        // Only the anisotropic model is refused here; fixes on a line still have a mean variance
        // that an isotropic one can describe.
        if (!form.isotropic && !(axes.minor > degenerate_axis_ratio * axes.major)) {
            fit.failure = "the fixes lie on a line: no anisotropic range";
            return fit;
        }
    }
    const bool ml_only = method == FitMethod::Ml;
    // The optimiser's target: REML for the REML method, ML for ML and for pHREML's first step.
    const bool reml_target = method == FitMethod::Reml;
    // Reverses prepare: lengths times scale, variances times its square, times by the median
    // interval, and the mean shifted back. An angle has no unit and passes unchanged.
    const auto scale_back = [&](Theta th, double mu_x, double mu_y) {
        MovementParameters m;
        const double s2 = p.scale * p.scale;
        m.mean_x = p.shift_x + p.scale * mu_x;
        m.mean_y = p.shift_y + p.scale * mu_y;
        m.sigma_major = th.major * s2;
        m.sigma_minor = (form.isotropic ? th.major : th.minor) * s2;
        m.angle = form.isotropic ? 0.0 : th.angle;
        m.tau_position = th.tau1 * p.time_scale;
        m.tau_velocity = th.tau2 * p.time_scale;
        return m;
    };
    // One factor per parameter; a covariance entry is multiplied by the factors of its row and its
    // column. With scale 1000, the variance of major gains 1e6 twice.
    const auto units = [&](const std::vector<std::string>& names) {
        std::vector<double> d;
        for (const auto& name : names)
            d.push_back(name == "major" || name == "minor" ? p.scale * p.scale : name == "angle" ? 1.0 : p.time_scale);
        return d;
    };
    Theta final_theta;
    double mu_x = 0.0, mu_y = 0.0;
    SquareMatrix cov;
    if (k == 0) {
        // Exact: the covariance is the (restricted) sample covariance; pHREML is REML here.
        const bool reml = !ml_only;
        // No time scales means no search: one filter run gives the answer, and the zero time
        // scales of the default Theta are valid for this kind.
        const Profiled pr = profiled(p, form, Theta{}, reml);
        if (!std::isfinite(pr.ll)) {
            fit.failure = "the fixes do not spread over an area";
            return fit;
        }
        final_theta = pr.theta;
        mu_x = pr.mu_x;
        mu_y = pr.mu_y;
        // One degree of freedom goes to the mean under REML, so n - 1 fixes count there and all n
        // under ML.
        cov = iid_covariance(form, final_theta, static_cast<double>(n) - (reml ? 1.0 : 0.0));
    } else {
        auto objective = [&](const std::vector<double>& u) {
            return -profiled(p, form, theta_with_taus(form, u), reml_target).ll;
        };
        int evaluations = 0;
        const bool parallel = n >= parallel_evaluation_fixes;
        const std::vector<double> start = grid_start(objective, k, p.span, parallel, evaluations);
        // Much wider than the starting grid, from a millionth of the median interval to ten
        // thousand spans, so a result at either end is no real optimum.
        const double lower = std::log(1e-6), upper = std::log(std::max(p.span, 1.0) * 1e4);
        const Optimum opt = minimise(objective, start, lower, upper, parallel);
        fit.optimiser_evaluations = evaluations + opt.evaluations;
        fit.convergence = opt.last_step;
        for (double u : opt.u) {
            // A time scale at its bound means that the data do not determine it, so the fit is
            // given up instead of reporting the bound as an estimate. The small tolerance allows
            // for rounding in the logarithms.
            if (u <= lower + 1e-6 || u >= upper - 1e-6) {
                fit.failure = "a time scale of the " + movement_model_name(form) + " model runs to its bound";
                return fit;
            }
        }
        // The optimiser returns only time scales, so one more evaluation recovers the covariance
        // that belongs to them.
        const Profiled at_optimum = profiled(p, form, theta_with_taus(form, opt.u), reml_target);
        if (!std::isfinite(at_optimum.ll)) {
            fit.failure = "the likelihood could not be evaluated";
            return fit;
        }
        Theta theta = at_optimum.theta;
        const std::vector<double> scales = parameter_scales(form, theta);
        // The returned function refers to p and form, so it may be used only inside this function,
        // but holds its own copy of reml.
        auto negative_ll = [&](bool reml) {
            return [&p, &form, reml](const std::vector<double>& v) {
                return -loglike(p, form, from_vector(form, v), reml);
            };
        };
        const std::vector<double> v0 = to_vector(form, theta);
        // Taken over all parameters rather than the profiled time scales, so that the covariance
        // includes the uncertainty of sigma and its correlation with the time scales.
        const SquareMatrix hess = numeric_hessian(negative_ll(reml_target), v0, scales, parallel);
        const std::vector<double> grad_fit = numeric_gradient(negative_ll(reml_target), v0, scales, parallel);
        cov = covariance_from_hessian(hess, grad_fit);
        if (method == FitMethod::Phreml) {
            // pREML: one linear step of the REML gradient through the ML covariance, in the linear form of
            // sigma (xx, yy, xy); the covariance's eigenvalues clamped to 2 (v . par)^2 (a DOF of one).
            bool failed = relative_smallest_eigenvalue(hess) <= machine_eps * static_cast<double>(npar);
            if (!failed) {
                // At the ML optimum the ML gradient is about 0, while the REML one is not; the
                // difference drives the correction.
                const std::vector<double> grad_reml = numeric_gradient(negative_ll(true), v0, scales, parallel);
                // Starts as the identity, which is right for the time scales and for a single
                // isotropic variance. Only the three sigma entries of an anisotropic model are
                // replaced.
                SquareMatrix jac = SquareMatrix::zero(npar);
                for (std::size_t i = 0; i < npar; ++i) jac(i, i) = 1.0;
                std::vector<double> linear = v0;
                std::vector<double> lower_bound(npar, 0.0);
                if (!form.isotropic) {
                    const double c = std::cos(theta.angle), s = std::sin(theta.angle);
                    const double sin2 = std::sin(2.0 * theta.angle), cos2 = std::cos(2.0 * theta.angle);
                    jac(0, 0) = c * c, jac(0, 1) = s * s, jac(0, 2) = (theta.minor - theta.major) * sin2;
                    jac(1, 0) = s * s, jac(1, 1) = c * c, jac(1, 2) = (theta.major - theta.minor) * sin2;
                    jac(2, 0) = sin2 / 2.0, jac(2, 1) = -sin2 / 2.0, jac(2, 2) = (theta.major - theta.minor) * cos2;
                    const SigmaMatrix sm = sigma_matrix(theta, false);
                    linear[0] = sm.xx;
                    linear[1] = sm.yy;
                    linear[2] = sm.xy;
                    // The cross term may be negative, unlike the variances and time scales, so it
                    // has no lower bound.
                    lower_bound[2] = -inf;
                }
                const SymmetricEigen e = symmetric_eigen(cov);
                SquareMatrix clamped = SquareMatrix::zero(npar);
                for (std::size_t q = 0; q < npar; ++q) {
                    double proj = 0.0;
                    for (std::size_t i = 0; i < npar; ++i) proj += e.vectors(i, q) * linear[i];
                    const double value = std::min(e.values[q], 2.0 * proj * proj);
                    for (std::size_t i = 0; i < npar; ++i)
                        for (std::size_t j = 0; j < npar; ++j)
                            clamped(i, j) += value * e.vectors(i, q) * e.vectors(j, q);
                }
                // cg is the clamped covariance times the gradient; the Jacobian then maps it from
                // major, minor, angle to xx, yy, xy. The minus sign is there because the gradient
                // is that of the negative log-likelihood.
                std::vector<double> cg(npar, 0.0), step(npar, 0.0);
                for (std::size_t i = 0; i < npar; ++i)
                    for (std::size_t j = 0; j < npar; ++j) cg[i] += clamped(i, j) * grad_reml[j];
                for (std::size_t i = 0; i < npar; ++i)
                    for (std::size_t j = 0; j < npar; ++j) step[i] -= jac(i, j) * cg[j];
                for (double v : step) failed = failed || !std::isfinite(v);
                if (!failed) {
                    // line.boxer: go along the step until the first lower bound it would cross.
                    double t = 1.0;
                    for (std::size_t i = 0; i < npar; ++i) {
                        // A value of 2 with step -4 and bound 0 would end at -2, so t becomes (0 -
                        // 2) / -4 = 0.5 and the value stops at 0. The smallest such t applies to
                        // all parameters, which keeps the direction of the step.
                        const double to = linear[i] + step[i];
                        if ((to == lower_bound[i] || to - lower_bound[i] <= machine_eps) && step[i] < 0.0)
                            t = std::min(t, (lower_bound[i] - linear[i]) / step[i]);
                    }
                    // Only the time scales are taken from the step. Sigma is computed anew by REML
                    // at those time scales, so its entries of the step matter only through t.
                    Theta corrected = theta;
                    const std::size_t first_tau = form.isotropic ? 1 : 3;
                    // A time scale that ends at 0 is invalid: the evaluation below then gives
                    // minus infinity and the fit falls back to HREML.
                    corrected.tau1 = std::max(linear[first_tau] + t * step[first_tau], 0.0);
                    if (k == 2) corrected.tau2 = std::max(linear[first_tau + 1] + t * step[first_tau + 1], 0.0);
                    if (k == 2 && corrected.tau2 > corrected.tau1) std::swap(corrected.tau1, corrected.tau2);
                    const Profiled pr = profiled(p, form, corrected, true);
                    if (std::isfinite(pr.ll) && valid_taus(form, corrected)) {
                        theta = pr.theta;
                        fit.preml_corrected = true;
                    } else {
                        failed = true;
                    }
                }
            }
            if (failed) {
                // Keeps the ML time scales and only recomputes sigma by REML; the method is
                // changed so that the result says what was done.
                fit.method = FitMethod::Hreml;
                theta = profiled(p, form, theta, true).theta;
            }
            // The final covariance: the REML Hessian at the corrected parameters.
            const std::vector<double> v1 = to_vector(form, theta);
            const SquareMatrix hess_reml =
                numeric_hessian(negative_ll(true), v1, parameter_scales(form, theta), parallel);
            cov = covariance_from_hessian(hess_reml, grad_fit);
        }
        final_theta = theta;
        // The mean depends on the time scales, which the correction may have moved, so it is taken
        // again at the final ones.
        const Residual r = residual(p, form, final_theta);
        mu_x = r.mu_x;
        mu_y = r.mu_y;
    }
    // Log-likelihood for AICc: ML at the final parameters, with the Jacobian of the length scale.
    const double ll = loglike(p, form, final_theta, false);
    fit.log_likelihood = ll - 2.0 * static_cast<double>(n) * std::log(p.scale);
    fit.parameters = scale_back(final_theta, mu_x, mu_y);
    const std::vector<double> d = units(fit.parameter_names);
    fit.covariance = SquareMatrix::zero(npar);
    for (std::size_t i = 0; i < npar; ++i)
        for (std::size_t j = 0; j < npar; ++j) fit.covariance(i, j) = cov(i, j) * d[i] * d[j];
    // ic.ctmm: AICc with q = 2 axes, k.mean = 2, nu = npar, k = nu + k.mean.
    const double q = 2.0, nn = static_cast<double>(n), k_mean = 2.0, nu = static_cast<double>(npar), kk = nu + k_mean;
    if (fit.method == FitMethod::Ml)
        fit.aicc = -2.0 * fit.log_likelihood + q * nn * 2.0 * kk / (q * nn - kk - nu);
    else
        fit.aicc = -2.0 * fit.log_likelihood + (q * nn - k_mean) * 2.0 * kk / (q * nn - kk - nu);
    if (q * nn <= kk + nu) fit.aicc = inf;
    // Comes after the parameters and their covariance are stored in metres and seconds, because it
    // reads both from the fit. Only then is the fit marked as fitted.
    summarise(fit);
    fit.fitted = true;
    return fit;
}

// Filled by position: count, tau position, tau velocity. The values are in seconds, so they go
// with time steps in seconds, not with the standardised ones used during a fit.
ProcessTimescales fitted_timescales(const MovementFit& fit) {
    return {timescale_count(fit.form.kind), fit.parameters.tau_position, fit.parameters.tau_velocity};
}

Interval movement_gaussian_area(const MovementFit& fit, double level) {
    const double area = fit.form.isotropic ? fit.parameters.sigma_major
                                           : std::sqrt(fit.parameters.sigma_major * fit.parameters.sigma_minor);
    const Interval ci = chi_square_interval(area, 2.0 * fit.dof_area, 0.95);
    // For level 0.95 the factor is 5.99 * pi, about 18.8, times sqrt(major * minor). The level
    // chooses the share of the range and must be below 1; the confidence of the interval stays at
    // 95 percent.
    const double f = -2.0 * std::log(1.0 - level) * std::numbers::pi;
    return {f * ci.low, f * ci.estimate, f * ci.high};
}

MovementSelection select_movement_model(const MovementTrack& track, std::span<const MovementModelSpec> candidates,
                                        FitMethod method) {
    MovementSelection out;
    // Sized before the loop, so each thread fills its own slot and fits[i] belongs to
    // candidates[i], in whatever order the fits finish.
    out.fits.resize(candidates.size());
    const int count = static_cast<int>(candidates.size());
#pragma omp parallel for schedule(dynamic, 1) num_threads(estimator_thread_count())
    // Inside a running team evaluate_all does not open another one, so the fits share the cores
    // without multiplying threads.
    for (int i = 0; i < count; ++i)
        out.fits[static_cast<std::size_t>(i)] =
            fit_movement_model(track, candidates[static_cast<std::size_t>(i)], method);
    for (std::size_t i = 0; i < out.fits.size(); ++i) {
        // Failed fits stay in the list with their reason but cannot be selected; if all fail,
        // selected remains negative. The strict comparison keeps the earlier candidate at equal
        // AICc.
        if (!out.fits[i].fitted) continue;
        if (out.selected < 0 || out.fits[i].aicc < out.fits[static_cast<std::size_t>(out.selected)].aicc)
            out.selected = static_cast<int>(i);
    }
    return out;
}

}  // namespace zavel::estimators
