// Biased random bridges: BRB.D's diffusion coefficients, the interpolated points and the kernel density.
#include "zavel/estimators/brb.h"

#include <omp.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <set>

#include "zavel/estimators/fixed_kernel_exp.h"
#include "zavel/estimators/thread_count.h"

namespace zavel::estimators {
namespace {

using detail::exp_nonpositive;

// M_PI of mkdeb.
constexpr double brb_pi = 3.14159265358979323846;
// mkdeb's threshold: the window reaches 3 times the largest bandwidth.
constexpr double adehabitathr_reach = 3.0;
// The standard window: 6 bandwidths of the point itself (the kernel below 1.6e-8 of its peak beyond).
constexpr double standard_reach = 6.0;

// The burst ranges [first, end) of a track.
std::vector<std::pair<std::size_t, std::size_t>> bursts_of(const Track& track) {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    std::size_t first = 0;
    for (std::size_t k = 0; k + 1 < track.size(); ++k) {
        if (track.is_step(k)) continue;
        ranges.emplace_back(first, k + 1);
        first = k + 1;
    }
    if (track.size() > first) ranges.emplace_back(first, track.size());
    return ranges;
}

// The class of a step as HBTl finds it: the class of all its round(t1) + 1 (at least 2) points, or none when
// they do not all fall in one class. Points off the map or on a cell without data have no class (the package
// counts them into an extra slot that a step wholly off its map then takes as its class, and reads outside
// the map for points beyond its edges).
std::optional<std::uint32_t> step_class(const Track& track, const std::vector<double>& active, std::size_t i,
                                        const HabitatMap& map, const std::vector<double>& classes,
                                        MovementRules rules) {
    const double t1 = active[i + 1] - active[i];
    int n = static_cast<int>(std::round(t1));
    if (n < 1) n = 1;
    std::optional<std::uint32_t> common;
    for (int j = 0; j <= n; ++j) {
        const double f = static_cast<double>(j) / static_cast<double>(n);
        const double xt = track.x[i] + f * (track.x[i + 1] - track.x[i]);
        const double yt = track.y[i] + f * (track.y[i + 1] - track.y[i]);
        const std::optional<std::uint32_t> here = habitat_class_at(map, classes, xt, yt, rules);
        if (!here) return std::nullopt;
        if (j == 0) common = here;
        else if (*here != *common) return std::nullopt;
    }
    return common;
}

// The triple (i, i + 1, i + 2) as CalculD and calculDparhab test it; its term delta^2 (1 / t1 + 1 / t2).
std::optional<double> triple_term(const Track& track, const std::vector<double>& active, std::size_t i,
                                  double tmax_s, double lmin_m) {
    if (!track.is_step(i) || !track.is_step(i + 1)) return std::nullopt;
    const double t1 = active[i + 1] - active[i];
    const double t2 = active[i + 2] - active[i + 1];
    const double l1 = std::hypot(track.x[i + 1] - track.x[i], track.y[i + 1] - track.y[i]);
    const double l2 = std::hypot(track.x[i + 2] - track.x[i + 1], track.y[i + 2] - track.y[i + 1]);
    if (!((track.t[i + 2] - track.t[i]) < tmax_s)) return std::nullopt;
    if (!(t1 > 0.0000000001) || !(t2 > 0.0000000001)) return std::nullopt;
    if (!(t1 < 2.0 * t2) || !(t1 > t2 / 2.0)) return std::nullopt;
    if (!(l1 < 2.0 * l2) || !(l1 > l2 / 2.0)) return std::nullopt;
    if (!(l1 > lmin_m) || !(l2 > lmin_m)) return std::nullopt;
    const double xt = track.x[i] + (track.x[i + 2] - track.x[i]) * (t1 / (t1 + t2));
    const double yt = track.y[i] + (track.y[i + 2] - track.y[i]) * (t1 / (t1 + t2));
    const double delta2 = ((xt - track.x[i + 1]) * (xt - track.x[i + 1])) + ((yt - track.y[i + 1]) * (yt - track.y[i + 1]));
    return delta2 * ((1.0 / t1) + (1.0 / t2));
}

Diffusion finish(double sum, std::uint64_t count) {
    Diffusion d;
    d.triples = count;
    if (count > 0) d.d_m2_s = sum / (4.0 * static_cast<double>(count));
    return d;
}

// A filtered fix: filtreLmin's output with the active time fillsegments then forms.
struct KeptFix {
    double x, y, t, active;
};

// filtreLmin (filtershort = TRUE) on one burst: a fix closer than lmin to the last kept fix joins it, and the
// kept fix takes the mean position of those it gathers once the next fix is kept. Under the adehabitathr rules
// a kept fix's time is the previous kept fix's plus only the last interval before it (the time spent in a
// gathering drops out of the clock), its activity that of the last step into it, and a gathering at the end of
// the burst keeps its first fix's position; under the standard rules each kept fix keeps its own clock and
// active time, and the last gathering its mean too.
std::vector<KeptFix> filter_short(const Track& track, const std::vector<double>& active,
                                  const std::vector<double>& shares, std::size_t first, std::size_t end,
                                  double lmin_m, MovementRules rules) {
    const bool package = rules == MovementRules::adehabitathr;
    const bool with_activity = !track.activity.empty();
    std::vector<KeptFix> kept;
    std::vector<double> step_activity;  // PAn
    kept.push_back({track.x[first], track.y[first], track.t[first], active[first]});
    step_activity.push_back(1.0);
    double sx = track.x[first];
    double sy = track.y[first];
    int gathered = 1;
    for (std::size_t i = first + 1; i < end; ++i) {
        KeptFix& last = kept.back();
        if (!(std::hypot(track.x[i] - last.x, track.y[i] - last.y) >= lmin_m)) {
            ++gathered;
            sx = sx + track.x[i];
            sy = sy + track.y[i];
            continue;
        }
        if (gathered > 1) {
            last.x = sx / static_cast<double>(gathered);
            last.y = sy / static_cast<double>(gathered);
            gathered = 1;
        }
        const double t = package ? last.t + (track.t[i] - track.t[i - 1]) : track.t[i];
        kept.push_back({track.x[i], track.y[i], t, active[i]});
        step_activity.push_back(with_activity ? shares[i - 1] : 1.0);
        sx = track.x[i];
        sy = track.y[i];
    }
    if (!package && gathered > 1) {
        kept.back().x = sx / static_cast<double>(gathered);
        kept.back().y = sy / static_cast<double>(gathered);
    }
    if (package) {
        // fillsegments' active time: PAtmp[i] = PAtmp[i - 1] + PAn[i] (date[i] - date[i - 1]), from 0; without
        // activity the date itself.
        for (std::size_t k = 0; k < kept.size(); ++k) {
            if (!with_activity) kept[k].active = kept[k].t;
            else if (k == 0) kept[k].active = 0.0;
            else kept[k].active = kept[k - 1].active + (step_activity[k] * (kept[k].t - kept[k - 1].t));
        }
    }
    return kept;
}

// The activity of each step as the rules read it: under the adehabitathr rules after BRB.D's round trip
// (cumulated in extended precision as R's cumsum, differenced, divided by dt; a step of no duration keeps its
// own), under the standard rules as given. One entry per fix; the last is not read.
std::vector<double> step_shares(const Track& track, MovementRules rules) {
    const std::size_t n = track.size();
    std::vector<double> shares(n, 1.0);
    if (track.activity.empty() || n == 0) return shares;
    if (rules == MovementRules::standard) {
        for (std::size_t k = 0; k + 1 < n; ++k) shares[k] = track.activity[k];
        return shares;
    }
    std::vector<double> cumulated(n, 0.0);
    long double sum = 0.0L;
    for (std::size_t k = 0; k + 1 < n; ++k) {
        sum += static_cast<long double>((track.t[k + 1] - track.t[k]) * track.activity[k]);
        cumulated[k + 1] = static_cast<double>(sum);
    }
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const double dt = track.t[k + 1] - track.t[k];
        shares[k] = dt > 0.0 ? (cumulated[k + 1] - cumulated[k]) / dt : track.activity[k];
    }
    return shares;
}

}  // namespace

std::vector<double> habitat_classes(const HabitatMap& map) {
    std::set<double> distinct;
    for (const double v : map.values)
        if (!std::isnan(v)) distinct.insert(v);
    return {distinct.begin(), distinct.end()};
}

std::optional<std::uint32_t> habitat_class_at(const HabitatMap& map, const std::vector<double>& classes, double x,
                                              double y, MovementRules rules) {
    const double c = map.cell_m;
    double col;
    double row;
    if (rules == MovementRules::adehabitathr) {
        col = std::trunc(((x - map.corner_x) / c) + c * 0.000001);
        row = std::trunc(((y - map.corner_y) / c) + c * 0.000001);
    } else {
        col = std::floor((x - map.corner_x) / c);
        row = std::floor((y - map.corner_y) / c);
    }
    if (!(col >= 0.0 && col < static_cast<double>(map.cols) && row >= 0.0 && row < static_cast<double>(map.rows)))
        return std::nullopt;
    const double value =
        map.values[static_cast<std::size_t>(col) + static_cast<std::size_t>(row) * map.cols];
    if (std::isnan(value)) return std::nullopt;
    const auto at = std::lower_bound(classes.begin(), classes.end(), value);
    assert(at != classes.end() && *at == value);
    return static_cast<std::uint32_t>(at - classes.begin());
}

std::vector<double> active_times(const Track& track, MovementRules rules) {
    const std::size_t n = track.size();
    std::vector<double> active(n);
    if (n == 0) return active;
    if (track.activity.empty()) return track.t;
    if (rules == MovementRules::adehabitathr) {
        // CalculD: PAtmp[i] = PAtmp[i - 1] + act[i - 1] (date[i] - date[i - 1]), from 0.
        const std::vector<double> shares = step_shares(track, rules);
        active[0] = 0.0;
        for (std::size_t k = 0; k + 1 < n; ++k) active[k + 1] = active[k] + (shares[k] * (track.t[k + 1] - track.t[k]));
        return active;
    }
    active[0] = 0.0;
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const double dt = track.t[k + 1] - track.t[k];
        active[k + 1] = active[k] + (track.is_step(k) ? dt * track.activity[k] : dt);
    }
    return active;
}

DiffusionEstimate brb_diffusion(const Track& track, double tmax_s, double lmin_m, const HabitatMap* habitat,
                                MovementRules rules) {
    DiffusionEstimate estimate;
    const std::size_t n = track.size();
    const std::vector<double> active = active_times(track, rules);
    double sum = 0.0;
    std::uint64_t count = 0;
    for (std::size_t i = 0; i + 2 < n; ++i) {
        if (const std::optional<double> term = triple_term(track, active, i, tmax_s, lmin_m)) {
            sum = sum + *term;
            ++count;
        }
    }
    estimate.global = finish(sum, count);
    if (!habitat) return estimate;

    estimate.classes = habitat_classes(*habitat);
    const std::size_t k = estimate.classes.size();
    std::vector<std::optional<std::uint32_t>> step_classes(n > 0 ? n - 1 : 0);
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (track.is_step(i)) step_classes[i] = step_class(track, active, i, *habitat, estimate.classes, rules);
    std::vector<double> sums(k, 0.0);
    std::vector<std::uint64_t> counts(k, 0);
    for (std::size_t i = 0; i + 2 < n; ++i) {
        if (!step_classes[i] || step_classes[i + 1] != step_classes[i]) continue;
        if (const std::optional<double> term = triple_term(track, active, i, tmax_s, lmin_m)) {
            sums[*step_classes[i]] = sums[*step_classes[i]] + *term;
            ++counts[*step_classes[i]];
        }
    }
    for (std::size_t c = 0; c < k; ++c) estimate.per_class.push_back(finish(sums[c], counts[c]));
    return estimate;
}

std::optional<double> shortest_step(const Track& track) {
    std::optional<double> shortest;
    for (std::size_t k = 0; k + 1 < track.size(); ++k) {
        const double dt = track.t[k + 1] - track.t[k];
        if (track.is_step(k) && dt > 0.0 && (!shortest || dt < *shortest)) shortest = dt;
    }
    return shortest;
}

std::optional<double> default_tau(const Track& track) {
    const std::optional<double> shortest = shortest_step(track);
    if (!shortest) return std::nullopt;
    return *shortest / 10;
}

std::vector<BridgePoint> brb_points(const Track& track, double d_global, const std::vector<double>& d_per_class,
                                    const HabitatMap* habitat, const BrbOptions& options) {
    assert(options.tau_s && *options.tau_s > 0.0);
    const bool package = options.rules == MovementRules::adehabitathr;
    const double tmax = options.tmax_s;
    const double tau = *options.tau_s;
    const double lmin = options.lmin_m;
    const double h2min = options.hmin_m * options.hmin_m;
    const std::vector<double> active = active_times(track, options.rules);
    const std::vector<double> shares = step_shares(track, options.rules);

    // hmax per class and, last, the largest (fillsegments); one D alone is the global path.
    const bool by_class = habitat != nullptr && d_per_class.size() >= 2;
    std::vector<double> h2max;
    if (by_class) {
        double largest = 0.0;
        for (const double d : d_per_class) {
            const double hmax = std::sqrt(((1.0 - options.b) * h2min) + (d * tmax / 2.0));
            largest = std::max(largest, hmax);
            h2max.push_back(hmax * hmax);
        }
        h2max.push_back(largest * largest);
    } else {
        const double d = d_per_class.size() == 1 ? d_per_class[0] : d_global;
        const double hmax = std::sqrt(((1.0 - options.b) * h2min) + (d * tmax / 2.0));
        h2max.push_back(hmax * hmax);
    }
    const std::vector<double> classes = by_class ? habitat_classes(*habitat) : std::vector<double>{};

    std::vector<BridgePoint> points;
    for (const auto& [first, end] : bursts_of(track)) {
        const std::vector<KeptFix> kept = filter_short(track, active, shares, first, end, lmin, options.rules);
        // fillsegments' count of the points; it writes one more for every bridged step with round(dta / tau) = 0,
        // past the end of what it allocated, and R sees only the count.
        std::size_t counted = 1;
        for (std::size_t i = 0; i + 1 < kept.size(); ++i) {
            const double dt = kept[i + 1].t - kept[i].t;
            const double dta = kept[i + 1].active - kept[i].active;
            if ((dt < tmax) && (dta > 0.0000001)) counted += static_cast<std::size_t>(std::round(dta / tau) + 0.1);
            else ++counted;
        }
        const std::size_t burst_start = points.size();
        points.push_back({kept[0].x, kept[0].y, std::sqrt(h2min)});
        for (std::size_t i = 1; i < kept.size(); ++i) {
            const KeptFix& a = kept[i - 1];
            const KeptFix& b = kept[i];
            const double dt = b.t - a.t;
            const double dta = b.active - a.active;
            const double dist = std::hypot(b.x - a.x, b.y - a.y);
            if ((dt < tmax) && (dta > 0.0000001)) {
                const int ni = static_cast<int>(std::round(dta / tau));
                for (int m = 1; m < ni; ++m) {
                    BridgePoint p;
                    const double md = static_cast<double>(m);
                    const double nd = static_cast<double>(ni);
                    p.x = a.x + md * (b.x - a.x) / nd;
                    p.y = a.y + md * (b.y - a.y) / nd;
                    if (dist >= lmin) {
                        double top = h2max[0];
                        if (by_class) {
                            const std::optional<std::uint32_t> c =
                                habitat_class_at(*habitat, classes, p.x, p.y, options.rules);
                            top = c ? h2max[*c] : h2max.back();
                        }
                        p.h = std::sqrt(h2min + 4.0 * (md / nd) * (1 - md / nd) * (top - h2min) * dta / tmax);
                    } else {
                        p.h = std::sqrt(h2min);
                    }
                    points.push_back(p);
                }
            }
            points.push_back({b.x, b.y, std::sqrt(h2min)});
        }
        if (package && points.size() - burst_start > counted) points.resize(burst_start + counted);
    }
    return points;
}

std::optional<UdGrid> brb_grid(const Track& track, std::uint32_t grid_nodes, double extent) {
    if (track.size() == 0 || grid_nodes < 2) return std::nullopt;
    const auto [lx, hx] = std::minmax_element(track.x.begin(), track.x.end());
    const auto [ly, hy] = std::minmax_element(track.y.begin(), track.y.end());
    const double range_x = *hx - *lx;
    const double range_y = *hy - *ly;
    const double low_x = *lx - extent * range_x;
    const double high_x = *hx + extent * range_x;
    const double low_y = *ly - extent * range_y;
    const double high_y = *hy + extent * range_y;
    double u = high_x - low_x;
    if ((high_y - low_y) > u) u = high_y - low_y;
    if (!(u > 0.0)) return std::nullopt;
    UdGrid grid;
    grid.origin_x = low_x;
    grid.origin_y = low_y;
    grid.spacing_m = u / static_cast<double>(grid_nodes - 1);
    grid.nodes_x = grid_nodes;
    grid.nodes_y = grid_nodes;
    return grid;
}

std::vector<double> brb_density(const std::vector<BridgePoint>& points, const UdGrid& grid, const BrbOptions& options) {
    const bool package = options.rules == MovementRules::adehabitathr;
    const double cs = grid.spacing_m;
    const auto nro = static_cast<std::int64_t>(grid.nodes_x);
    const auto nco = static_cast<std::int64_t>(grid.nodes_y);
    std::vector<double> density(grid.node_count(), 0.0);
    if (points.empty()) return density;
    const double sumwi = static_cast<double>(points.size());
    double hmax = points[0].h;
    for (const BridgePoint& p : points) hmax = std::max(hmax, p.h);
    hmax = hmax * adehabitathr_reach;
    const double xll2 = grid.origin_x - cs / 2.0;
    const double yll2 = grid.origin_y - cs / 2.0;
    const auto hmaxdis = static_cast<std::int64_t>(std::round(hmax / cs));

    // The nodes each point reaches, inclusive.
    struct Window {
        std::int64_t l0, l1, c0, c1;
    };
    std::vector<Window> windows(points.size());
    for (std::size_t k = 0; k < points.size(); ++k) {
        const BridgePoint& p = points[k];
        Window w;
        if (!options.prune) {
            w = {package ? 1 : 0, nro - 1, package ? 1 : 0, nco - 1};
        } else if (package) {
            // mkdeb: l from nr - hmaxdis - 1 to nr + hmaxdis, kept when 0 < l < nro.
            const auto nr = static_cast<std::int64_t>(std::trunc(((p.x - xll2) / cs) + cs * 0.000001));
            const auto nc = static_cast<std::int64_t>(std::trunc(((p.y - yll2) / cs) + cs * 0.000001));
            w = {std::max<std::int64_t>(nr - hmaxdis - 1, 1), std::min<std::int64_t>(nr + hmaxdis, nro - 1),
                 std::max<std::int64_t>(nc - hmaxdis - 1, 1), std::min<std::int64_t>(nc + hmaxdis, nco - 1)};
        } else {
            const double reach = standard_reach * p.h;
            w = {std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil((p.x - reach - grid.origin_x) / cs)), 0),
                 std::min<std::int64_t>(static_cast<std::int64_t>(std::floor((p.x + reach - grid.origin_x) / cs)),
                                        nro - 1),
                 std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil((p.y - reach - grid.origin_y) / cs)), 0),
                 std::min<std::int64_t>(static_cast<std::int64_t>(std::floor((p.y + reach - grid.origin_y) / cs)),
                                        nco - 1)};
        }
        windows[k] = w;
    }
    std::vector<std::vector<std::uint32_t>> column_points(grid.nodes_x);
    for (std::size_t k = 0; k < points.size(); ++k)
        for (std::int64_t l = windows[k].l0; l <= windows[k].l1; ++l)
            column_points[static_cast<std::size_t>(l)].push_back(static_cast<std::uint32_t>(k));

    std::vector<double> node_y(grid.nodes_y);
    for (std::uint32_t j = 0; j < grid.nodes_y; ++j) node_y[j] = grid.node_y(j);
    const double norm = 2.0 * brb_pi * sumwi;
#pragma omp parallel for schedule(dynamic, 1) num_threads(thread_count(options.threads))
    for (std::int64_t l = 0; l < nro; ++l) {
        const double xg = grid.node_x(static_cast<std::uint32_t>(l));
        double* column = &density[grid.index(static_cast<std::uint32_t>(l), 0)];
        for (const std::uint32_t k : column_points[static_cast<std::size_t>(l)]) {
            const BridgePoint& p = points[k];
            const Window& w = windows[k];
            const double h2 = p.h * p.h;
            const double two_h2 = 2.0 * h2;
            const double dx = p.x - xg;
            if (package) {
                // mkdeb forms the distance with hypot and squares it again.
                for (std::int64_t c = w.c0; c <= w.c1; ++c) {
                    const double dist = std::hypot(dx, p.y - node_y[static_cast<std::size_t>(c)]);
                    column[c] = column[c] + 1.0 * exp_nonpositive(-(dist * dist) / two_h2) / h2 / norm;
                }
                continue;
            }
#pragma omp simd
            for (std::int64_t c = w.c0; c <= w.c1; ++c) {
                const double dy = p.y - node_y[static_cast<std::size_t>(c)];
                column[c] = column[c] + exp_nonpositive(-(dx * dx + dy * dy) / two_h2) / h2 / norm;
            }
        }
    }
    return density;
}

}  // namespace zavel::estimators
