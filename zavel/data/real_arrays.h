// Tight loops over 1-based arrays of singles: shift, scale, extremes, mean, spread, copy, round, Shell sorts.
// Every array is passed as a span whose element 0 is element 1; n elements are used, n <= span size.
// Arithmetic is extended precision; stored results are singles.
#pragma once

#include <cstdint>
#include <span>

#include "zavel/data/point_array.h"

namespace zavel::data {

// a[i] := a[i] + c for i = 1..n.
void add_to_array(std::uint32_t n, float c, std::span<float> a);
// a[i] := a[i] * c for i = 1..n.
void scale_array(std::uint32_t n, float c, std::span<float> a);
// Largest element; 0 when n = 0.
long double array_max(std::uint32_t n, std::span<const float> a);
// Smallest element; 0 when n = 0.
long double array_min(std::uint32_t n, std::span<const float> a);
// Sum of a[1..n] in index order divided by n; 0 when n = 0.
long double array_mean(std::uint32_t n, std::span<const float> a);
// sqrt(sum (mean - a[i])^2 / (n - 1)); 0 when n = 0. Needs n >= 2 otherwise.
long double array_std_dev(std::uint32_t n, long double mean, std::span<const float> a);
// Copies n elements of source into destination.
void copy_array(std::span<const float> source, std::span<float> destination, std::uint32_t n);
// The same into a point block, grown first to hold n fixes and a ring's closing entry.
void copy_array(const PointArray& source, PointArray& destination, std::uint32_t n);
// dest[i] := source[i] * factor rounded to nearest, ties to even (no multiplication when factor is 1).
void round_array(std::uint32_t n, float factor, std::span<const float> source, std::span<std::int16_t> dest);
// Number of halving passes of the Shell sorts: floor(log2 n), 0 for n <= 1.
int shell_sort_passes(std::uint32_t n);
// Sorts a[1..n] in place with the halving-gap Shell sort (not stable).
void shell_sort(std::uint32_t n, std::span<float> a, bool ascending);
// Fills index[1..n] with 1..n and sorts it so that a[index[k]] is ordered; a is not changed.
void shell_sort_index(std::uint32_t n, std::span<const float> a, std::span<std::uint32_t> index, bool ascending);

}  // namespace zavel::data
