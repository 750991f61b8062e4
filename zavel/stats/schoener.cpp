// Schoener ratio computations: sums of squares, the ratio, the random reordering and the sub-samples.
#include "zavel/stats/schoener.h"

#include <array>
#include <cassert>
#include <random>
#include <vector>
#include <utility>

#include "zavel/data/real_arrays.h"
#include "zavel/platform/clock.h"
#include "zavel/format/number_format.h"
#include "zavel/stats/centre.h"

namespace zavel::stats {
namespace {

// Held for the whole program and read each time a generator is made, so a change takes effect at
// the next random step.
SeedSource seed_source = nullptr;

// A generator seeded afresh for one random step.
std::mt19937 seeded_generator() {
    // With an installed source that returns the same seed each time, every random step starts from
    // the same generator state and so repeats its draws.
    return std::mt19937(seed_source != nullptr ? seed_source() : platform::clock_seed());
}

// A uniform fix number in 1..n.
std::uint32_t random_fix(std::mt19937& generator, std::uint32_t n) {
    // Both bounds are inclusive, so n must be at least 1 and must fit in an int.
    return static_cast<std::uint32_t>(std::uniform_int_distribution<int>(1, static_cast<int>(n))(generator));
}

// Working copies of both coordinate arrays, so that no variant reorders the loaded set.
struct WorkingCopies {
    data::PointArray a;
    data::PointArray b;
};

// The functions that thin or reorder work in place, so the ratio functions that take const arrays
// call this first.
void copy_fixes(std::uint32_t n, const data::PointArray& x, const data::PointArray& y, WorkingCopies& copies) {
    data::copy_array(x, copies.a, n);
    data::copy_array(y, copies.b, n);
}

}  // namespace

void set_seed_source(SeedSource source) { seed_source = source; }

long double successive_squares(std::uint32_t n, std::span<const float> a) {
    // Two fixes are the minimum because the sum is divided by n - 1.
    assert(n >= 2 && n <= a.size());
    long double sum = 0.0L;
    for (std::size_t i = 1; i < n; ++i) {
        // The span is indexed from 0, unlike the 1..n used on PointArray below. Widening a[i]
        // first makes the subtraction run in extended precision. For 1, 3, 5 the steps are 2 and
        // 2, so the result is 8 / 2 = 4.
        const long double d = static_cast<long double>(a[i]) - a[i - 1];
        sum += d * d;
    }
    return sum / (n - 1);
}

long double spread_squares(std::uint32_t n, long double c, std::span<const float> a) {
    assert(n >= 2 && n <= a.size());
    long double sum = 0.0L;
    for (std::size_t i = 0; i < n; ++i) {
        // For 1, 3, 5 about c = 3 the squares are 4, 0 and 4, so the result is 8 / 2 = 4.
        const long double d = a[i] - c;
        sum += d * d;
    }
    return sum / (n - 1);
}

std::optional<long double> schoener_ratio(std::uint32_t n, long double cx, long double cy,
                                          const data::PointArray& x, const data::PointArray& y) {
    // Apart from rounding, this does not depend on the order of the fixes; only the successive
    // squares do.
    const long double r2 = spread_squares(n, cx, x) + spread_squares(n, cy, y);
    // Every fix at the centre: the ratio does not exist.
    if (r2 == 0.0L) return std::nullopt;
    // With X = 1, 3, 5 and constant Y about their mean the ratio is 4 / 4 = 1; in the order 1, 5,
    // 3 the steps give 20 / 2 = 10 and the ratio 2.5.
    return (successive_squares(n, x) + successive_squares(n, y)) / r2;
}

void randomize_order(std::uint32_t n, data::PointArray& a, data::PointArray& b) {
    assert(n <= a.size() && n <= b.size());
    std::mt19937 generator = seeded_generator();
    for (std::size_t i = 1; i <= n; ++i) {
        // One j serves both arrays, which is what keeps each X with its Y. When j equals i the
        // pair stays where it is.
        const std::uint32_t j = random_fix(generator, n);
        std::swap(a[i], a[j]);
        std::swap(b[i], b[j]);
    }
}

std::optional<std::uint32_t> systematic_sub_sample(std::uint32_t n, std::uint16_t k, data::PointArray& a,
                                                   data::PointArray& b) {
    assert(k >= 1 && n <= a.size() && n <= b.size());
    // Integer division: 95 fixes with k = 10 give 9 and are skipped, 100 give 10 and are kept. The
    // test stands before the first write, so a skipped set is left unchanged.
    if (n / k < min_sub_sample) return std::nullopt;
    std::uint32_t m = 0;
    for (std::size_t i = k; i <= n; i += k) {
        ++m;
        // Safe in place because i is m * k and so never less than m: no fix is overwritten before
        // it has been read.
        a[m] = a[i];
        b[m] = b[i];
    }
    return m;
}

std::optional<std::uint32_t> pick_random_sub_sample(std::uint32_t n, std::uint16_t k, data::PointArray& a,
                                                    data::PointArray& b) {
    assert(k >= 1 && n <= a.size() && n <= b.size());
    // Since k is at least 1, m never exceeds n, so the drawing loop below can always find m
    // distinct fixes.
    const std::uint32_t m = n / k;
    if (m < min_sub_sample) return std::nullopt;

    std::mt19937 generator = seeded_generator();
    // One slot more than n, so that a fix number is its own index; slot 0 stays unused.
    std::vector<bool> chosen(std::size_t{n} + 1);
    // The count goes up only for a fix not marked before; a repeated draw is simply drawn again.
    for (std::uint32_t marked = 0; marked < m;) {
        const std::uint32_t j = random_fix(generator, n);
        if (!chosen[j]) {
            chosen[j] = true;
            ++marked;
        }
    }
    // Compact in file order.
    std::size_t t = 0;
    for (std::size_t i = 1; i <= n; ++i) {
        if (!chosen[i]) continue;
        // t never passes i, so unread fixes are not overwritten, and it ends at m. Slots after m
        // keep their old values.
        ++t;
        a[t] = a[i];
        b[t] = b[i];
    }
    return m;
}

std::optional<long double> randomized_ratio(std::uint32_t n, long double cx, long double cy,
                                            const data::PointArray& x, const data::PointArray& y) {
    WorkingCopies copies;
    copy_fixes(n, x, y, copies);
    randomize_order(n, copies.a, copies.b);
    // The centre comes from the caller because a reordering does not move the mean; only the
    // successive squares are new.
    return schoener_ratio(n, cx, cy, copies.a, copies.b);
}

std::optional<SubSampleRatio> sub_sample_ratio(std::uint32_t n, std::uint16_t k, const data::PointArray& x,
                                               const data::PointArray& y) {
    WorkingCopies copies;
    copy_fixes(n, x, y, copies);
    const std::optional<std::uint32_t> m = systematic_sub_sample(n, k, copies.a, copies.b);
    if (!m) return std::nullopt;
    // The centre is taken from the thinned fixes, not from the full set. In mode setting it uses
    // mode_cell_size as it stands.
    const Centre centre = compute_centre(*m, copies.a, copies.b);
    // An empty ratio inside a returned result means r^2 was 0, while an empty result means the
    // sub-sample was too small.
    return SubSampleRatio{*m, schoener_ratio(*m, centre.cx, centre.cy, copies.a, copies.b)};
}

std::optional<SubSampleRatio> random_sub_sample_ratio(std::uint32_t n, std::uint16_t k, const data::PointArray& x,
                                                      const data::PointArray& y) {
    WorkingCopies copies;
    copy_fixes(n, x, y, copies);
    const std::optional<std::uint32_t> m = pick_random_sub_sample(n, k, copies.a, copies.b);
    if (!m) return std::nullopt;
    const Centre centre = compute_centre(*m, copies.a, copies.b);
    // m is at least min_sub_sample here, which meets the n >= 2 the sums need.
    return SubSampleRatio{*m, schoener_ratio(*m, centre.cx, centre.cy, copies.a, copies.b)};
}

std::string ratio_line(std::string_view label, std::optional<long double> ratio) {
    std::string line(label);
    line += ratio ? format::format_fixed(*ratio, 15, 4) : std::string(undefined_ratio_text);
    return line;
}

std::string sub_sample_line(bool random, const SubSampleRatio& result) {
    std::string label = random ? "Random sub-sample " : "Sub-sample ";
    label += format::format_integer(result.m, 3);
    // The spaces make both labels 30 characters long when the count takes three, so the ratios
    // line up on the page.
    label += random ? " pts.  : " : " pts.         : ";
    return ratio_line(label, result.ratio);
}

}  // namespace zavel::stats
