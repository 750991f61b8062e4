// The Schoener ratio t^2/r^2 of successive fixes: the whole set, a random reordering, and the
// systematic and random sub-samples, each on private copies, and the texts of their page lines.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zavel/data/point_array.h"

namespace zavel::stats {

// Where the random steps take their seeds: the clock unless a test installs a fixed source.
using SeedSource = std::uint32_t (*)();
// Installs the seed source of the random steps; nullptr puts the clock back.
void set_seed_source(SeedSource source);

// Sub-samples that would hold fewer fixes than this are skipped.
inline constexpr std::uint16_t min_sub_sample = 10;

// t^2(a) = sum over i = 1..n-1 of (a[i+1] - a[i])^2, divided by n - 1 (n >= 2), in extended precision.
long double successive_squares(std::uint32_t n, std::span<const float> a);
// r^2(a) = sum over i = 1..n of (a[i] - c)^2, divided by n - 1 (n >= 2), in extended precision.
long double spread_squares(std::uint32_t n, long double c, std::span<const float> a);
// (t^2(X) + t^2(Y)) / (r^2(X) + r^2(Y)) about (cx, cy); nullopt when r^2 is 0 (every fix at the centre).
std::optional<long double> schoener_ratio(std::uint32_t n, long double cx, long double cy,
                                          const data::PointArray& x, const data::PointArray& y);

// Reorders fixes 1..n of a and b at random (for i = 1..n, swap pair i with a random pair j in 1..n),
// seeded afresh; the pairs stay together.
void randomize_order(std::uint32_t n, data::PointArray& a, data::PointArray& b);
// Thins a and b in place to the fixes k, 2k, 3k, ... in file order; the count m, or nullopt (arrays
// untouched) when n div k is below min_sub_sample.
std::optional<std::uint32_t> systematic_sub_sample(std::uint32_t n, std::uint16_t k, data::PointArray& a,
                                                   data::PointArray& b);
// Thins a and b in place to m = n div k distinct fixes chosen at random (seeded afresh), kept in
// file order; nullopt (arrays untouched, no seed taken) when m is below min_sub_sample.
std::optional<std::uint32_t> pick_random_sub_sample(std::uint32_t n, std::uint16_t k, data::PointArray& a,
                                                    data::PointArray& b);

// A sub-sample's size and its ratio about its own centre (nullopt ratio: r^2 = 0).
struct SubSampleRatio {
    std::uint32_t m = 0;
    std::optional<long double> ratio;
};
// The ratio of a random reordering of copies of x and y about (cx, cy), the centre of the unshuffled set.
std::optional<long double> randomized_ratio(std::uint32_t n, long double cx, long double cy,
                                            const data::PointArray& x, const data::PointArray& y);
// The systematic sub-sample of copies of x and y with its own centre; nullopt when it is skipped.
std::optional<SubSampleRatio> sub_sample_ratio(std::uint32_t n, std::uint16_t k, const data::PointArray& x,
                                               const data::PointArray& y);
// The random sub-sample of copies of x and y with its own centre; nullopt when it is skipped.
std::optional<SubSampleRatio> random_sub_sample_ratio(std::uint32_t n, std::uint16_t k, const data::PointArray& x,
                                                      const data::PointArray& y);

// Shown in place of a ratio whose r^2 is 0.
inline constexpr std::string_view undefined_ratio_text = "undefined (all at centre)";
// A page line: the label, then the ratio as fixed 15.4 or the undefined text. No line end.
std::string ratio_line(std::string_view label, std::optional<long double> ratio);
// "Sub-sample " or "Random sub-sample " line for m fixes. No line end.
std::string sub_sample_line(bool random, const SubSampleRatio& result);

}  // namespace zavel::stats
