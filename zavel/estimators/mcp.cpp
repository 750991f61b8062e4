// Minimum convex polygon: Jarvis march on bearings held as singles, trapezoid area over the ring.
#include "zavel/estimators/mcp.h"

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "zavel/data/real_arrays.h"
#include "zavel/data/reals.h"

namespace zavel::estimators {
namespace {

using data::to_single;

constexpr long double pi = std::numbers::pi_v<long double>;
constexpr long double half_pi = pi / 2.0L;
constexpr long double three_half_pi = 3.0L * pi / 2.0L;
constexpr long double two_pi = 2.0L * pi;

// Start value of the smallest turn, larger than any real turn.
constexpr float no_turn = 1e30f;
// Stands in for a zero easting difference so that the arctangent stays finite on vertical edges.
constexpr float vertical_dx = 1e-7f;

// Bearing of fix (xi, yi) seen from the current vertex (xc, yc), anticlockwise from east in [0, 2pi),
// from the differences current minus fix. Nothing when the fix is at the current vertex's place.
bool bearing_to(float xc, float yc, float xi, float yi, float& theta) {
    // Differences, arctangent and bearing are each held as singles: the turn comparisons below,
    // ties included, are made on the rounded values.
    float dx = to_single(static_cast<long double>(xc) - xi);
    const float dy = to_single(static_cast<long double>(yc) - yi);
    if (dx == 0.0f && dy == 0.0f) return false;
    if (dx == 0.0f) dx = vertical_dx;
    float a = to_single(std::atan(static_cast<long double>(dy) / dx));
    if (a < 0.0f) a = to_single(a + half_pi);
    long double offset = 0.0L;
    if (dx >= 0.0f && dy < 0.0f) {
        offset = half_pi;
    } else if (dx > 0.0f && dy >= 0.0f) {
        offset = pi;
    } else if (dx <= 0.0f && dy > 0.0f) {
        offset = three_half_pi;
    }
    theta = to_single(a + offset);
    return true;
}

// The bearing of bearing_to in double precision, nothing held as a single: within a few millionths of a
// radian of the held bearing (each rounding to a single moves it by at most half a step of 2^-21 or less).
bool approximate_bearing(float xc, float yc, float xi, float yi, double& theta) {
    float dx = to_single(static_cast<long double>(xc) - xi);
    const float dy = to_single(static_cast<long double>(yc) - yi);
    if (dx == 0.0f && dy == 0.0f) return false;
    if (dx == 0.0f) dx = vertical_dx;
    double a = std::atan(static_cast<double>(dy) / static_cast<double>(dx));
    if (a < 0.0) a += static_cast<double>(half_pi);
    double offset = 0.0;
    if (dx >= 0.0f && dy < 0.0f) {
        offset = static_cast<double>(half_pi);
    } else if (dx > 0.0f && dy >= 0.0f) {
        offset = static_cast<double>(pi);
    } else if (dx <= 0.0f && dy > 0.0f) {
        offset = static_cast<double>(three_half_pi);
    }
    theta = a + offset;
    return true;
}

// Turns within this much of the smallest approximate turn may be the smallest held one (far more than the
// roundings to singles can move a turn); a turn this close to 0 or 2 pi may wrap either way.
constexpr double screen_margin = 1e-5;
// From this many candidates on, a step screens them in double precision first.
constexpr std::size_t screen_candidates = 16;

// Below this many fixes every fix takes part in the march.
constexpr std::uint32_t prefilter_fixes = 64;

// Fixes farther inside than this share of the set's extent can never win a turn: the bearings are rounded
// to singles, a few millionths of a radian, far less than the turn such a fix loses to the hull edge.
constexpr double prefilter_margin = 1e-4;

// The fixes that may become ring vertices, in array order: all but those deep inside the octagon of the
// extreme fixes in eight directions, which lies inside the hull.
bool prefilter = true;

// Every fix, 1..n.
std::vector<std::uint32_t> every_fix(std::uint32_t n) {
    std::vector<std::uint32_t> all(n);
    for (std::uint32_t i = 0; i < n; ++i) all[i] = i + 1;
    return all;
}

std::vector<std::uint32_t> ring_candidates(std::uint32_t n, std::span<const float> x, std::span<const float> y) {
    if (!prefilter || n < prefilter_fixes) return every_fix(n);

    // Directions at 0, 45, ..., 315 degrees: their extremes, in this order, run anticlockwise round a convex polygon.
    constexpr int directions[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    std::array<std::size_t, 8> extreme{};
    std::array<double, 8> best{};
    best.fill(-INFINITY);
    double min_x = INFINITY, max_x = -INFINITY, min_y = INFINITY, max_y = -INFINITY;
    for (std::size_t i = 0; i < n; ++i) {
        const double xi = x[i];
        const double yi = y[i];
        min_x = std::min(min_x, xi);
        max_x = std::max(max_x, xi);
        min_y = std::min(min_y, yi);
        max_y = std::max(max_y, yi);
        for (int d = 0; d < 8; ++d) {
            const double v = directions[d][0] * xi + directions[d][1] * yi;
            if (v > best[d]) {
                best[d] = v;
                extreme[d] = i;
            }
        }
    }
    const double margin = prefilter_margin * std::max(max_x - min_x, max_y - min_y);
    if (!(margin > 0.0) || !std::isfinite(margin)) return every_fix(n);

    struct Edge {
        double ax, ay, dx, dy, limit;  // a point is deep inside when (d x (q - a)) > limit on every edge
    };
    std::vector<Edge> edges;
    for (int d = 0; d < 8; ++d) {
        const std::size_t a = extreme[d];
        const std::size_t b = extreme[(d + 1) % 8];
        const double dx = static_cast<double>(x[b]) - static_cast<double>(x[a]);
        const double dy = static_cast<double>(y[b]) - static_cast<double>(y[a]);
        const double length = std::hypot(dx, dy);
        if (length == 0.0) continue;
        edges.push_back({x[a], y[a], dx, dy, margin * length});
    }
    // Fewer than three sides enclose nothing: every fix stays.
    if (edges.size() < 3) return every_fix(n);

    std::vector<std::uint32_t> kept;
    for (std::size_t i = 0; i < n; ++i) {
        bool deep = true;
        for (const Edge& e : edges) {
            const double cross = e.dx * (static_cast<double>(y[i]) - e.ay) - e.dy * (static_cast<double>(x[i]) - e.ax);
            if (!(cross > e.limit)) {
                deep = false;
                break;
            }
        }
        if (!deep) kept.push_back(static_cast<std::uint32_t>(i + 1));
    }
    return kept;
}

}  // namespace

void set_hull_prefilter(bool on) { prefilter = on; }

HullResult min_convex_polygon(std::uint32_t n, std::span<float> x, std::span<float> y) {
    HullResult result;
    if (n == 0) return result;
    assert(x.size() >= std::size_t{n} + 1 && y.size() >= std::size_t{n} + 1);

    // Fix i (1-based) of the caller's arrays.
    const auto fix_x = [&](std::size_t i) { return x[i - 1]; };
    const auto fix_y = [&](std::size_t i) { return y[i - 1]; };

    std::vector<bool> used(n);
    // The march takes the candidates in array order, so it picks exactly the fixes it would pick among all.
    const std::vector<std::uint32_t> candidates = ring_candidates(n, x, y);
    RingArray ring_x;
    RingArray ring_y;
    ring_x.reserve_fixes(n);
    ring_y.reserve_fixes(n);

    // Start: the smallest northing, the first in array order among equals.
    std::size_t start = 1;
    float lowest = fix_y(1);
    for (std::size_t i = 2; i <= n; ++i) {
        if (fix_y(i) < lowest) {
            start = i;
            lowest = fix_y(i);
        }
    }

    std::uint32_t count = 1;
    ring_x[1] = fix_x(start);
    ring_y[1] = fix_y(start);
    std::size_t current = start;
    // The march begins as if arriving heading west, so the first edge is the one leaving the
    // lowest fix with the smallest clockwise turn from west.
    float previous_bearing = to_single(pi);

    // The start fix is never flagged before the wrap closes, so it stays a candidate; every other fix
    // is flagged when it joins, so the loop takes at most n steps.
    // The candidates of a step whose held bearing is computed: all, or those the screen keeps.
    std::vector<std::uint32_t> contenders;
    std::vector<double> approximate_turns(candidates.size());
    do {
        float best_turn = no_turn;
        std::size_t best = 0;
        float best_bearing = 0.0f;
        const std::vector<std::uint32_t>* tried = &candidates;
        if (prefilter && candidates.size() >= screen_candidates) {
            // The held bearings (extended arctangents) only for the candidates whose turn in double precision
            // is within screen_margin of the smallest; the march then takes the same fix, ties included, as
            // over all. A turn near 0 or 2 pi could wrap when held: then every candidate is tried.
            double smallest = INFINITY;
            bool wraps = false;
            for (std::size_t k = 0; k < candidates.size(); ++k) {
                const std::size_t i = candidates[k];
                approximate_turns[k] = INFINITY;
                double theta = 0.0;
                if (used[i - 1] || i == current ||
                    !approximate_bearing(fix_x(current), fix_y(current), fix_x(i), fix_y(i), theta))
                    continue;
                double turn = static_cast<double>(previous_bearing) - theta;
                if (turn < 0.0) turn += static_cast<double>(two_pi);
                wraps = wraps || turn < screen_margin || turn > static_cast<double>(two_pi) - screen_margin;
                approximate_turns[k] = turn;
                smallest = std::min(smallest, turn);
            }
            if (!wraps) {
                contenders.clear();
                for (std::size_t k = 0; k < candidates.size(); ++k)
                    if (approximate_turns[k] <= smallest + screen_margin) contenders.push_back(candidates[k]);
                tried = &contenders;
            }
        }
        for (const std::size_t i : *tried) {
            if (used[i - 1] || i == current) continue;
            float theta = 0.0f;
            if (!bearing_to(fix_x(current), fix_y(current), fix_x(i), fix_y(i), theta)) continue;
            float turn = to_single(static_cast<long double>(previous_bearing) - theta);
            if (turn < 0.0f) turn = to_single(turn + two_pi);
            // Strict: at equal turns the fix earlier in the array wins.
            if (turn < best_turn) {
                best_turn = turn;
                best = i;
                best_bearing = theta;
            }
        }
        // No candidate happens only when every fix lies at the start fix's place: the ring is that
        // place, repeated.
        if (best == 0) best = start;
        current = best;
        previous_bearing = best_bearing;
        used[current - 1] = true;
        ++count;
        ring_x[count] = fix_x(current);
        ring_y[count] = fix_y(current);
    } while (current != start);

    data::copy_array(ring_x, x, count);
    data::copy_array(ring_y, y, count);

    // Trapezoid sum; the closing term is zero for the closed ring but kept with the sum.
    long double sum = 0.0L;
    for (std::size_t k = 1; k < count; ++k) {
        sum += (static_cast<long double>(ring_x[k]) - ring_x[k + 1]) *
               (static_cast<long double>(ring_y[k]) + ring_y[k + 1]);
    }
    float area = to_single(sum);
    area = to_single(area + (static_cast<long double>(ring_x[count]) - ring_x[1]) *
                                (static_cast<long double>(ring_y[count]) + ring_y[1]));
    area = to_single(-static_cast<long double>(area) * 0.5L);
    // A clockwise ring has a sum of zero or below; rounding on a ring folded back along a line can
    // leave a trace above zero, and a zero sum gives -0.
    if (!(area > 0.0f)) area = 0.0f;

    result.ring_count = count;
    result.area = area;
    return result;
}

}  // namespace zavel::estimators
