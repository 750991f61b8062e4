// Stable sorts by a single-precision key on several threads, for the estimators' sorts of many fixes.
//
// Each key becomes a 32-bit code whose unsigned order is the order of the keys (negative keys with every bit
// flipped, the others with the sign bit set; -0 takes the code of +0, as the two compare equal), and the code
// with the input position beside it makes a 64-bit word. The words are all different, and their order is the
// order of the keys with ties in input order: exactly the order std::stable_sort gives with < on the keys,
// whatever the method or the thread count, as long as no key is a NaN (a NaN compares neither less nor
// greater, so no code can stand for it). With a NaN among the keys nothing is taken and the sort returns false.
//
// The sort is one parallel region with one barrier: every thread sorts its share of the input (a radix sort of
// eight-bit digits), then takes one range of codes, cut at quantiles of a regular sample of the sorted shares,
// gathers that range from every share and sorts it; the ranges follow each other, so each thread knows where its
// range lies in the result.
#pragma once

#include <omp.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

namespace zavel::estimators {

namespace float_sort_detail {

// Below this many elements one thread sorts alone.
inline constexpr std::size_t parallel_min = std::size_t{1} << 14;

// Unsigned order of the codes = order of the keys; -0 and +0 (equal keys) share one code.
inline std::uint32_t ordered_code(float key) {
    std::uint32_t bits = std::bit_cast<std::uint32_t>(key);
    if ((bits & 0x7fffffffu) == 0) bits = 0;
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

// Sorts the words a[0..count) by their codes (the high halves), stably, with b as room of the same size;
// returns a or b, whichever holds the result.
std::uint64_t* radix_sort_words(std::uint64_t* a, std::uint64_t* b, std::size_t count);

// The calling thread's working storage for n words and a team of the given size (grown, never shrunk): three
// arrays of n words and the samples.
struct Buffers {
    std::uint64_t* words;
    std::uint64_t* spare;
    std::uint64_t* third;
    std::uint64_t* samples;
};
Buffers buffers(std::size_t n, int team);

}  // namespace float_sort_detail

// Sorts positions 0..n-1 by key(k), stably, on up to threads threads, and calls take(k, position) with each
// position in its sorted place k. Then, after every take, finish(first, last, part, parts) once on each of the
// team's threads (unless finish is nullptr), the parts' ranges [first, last) following each other from 0 to n:
// a take that gathers values into a scratch array can copy them back there. key and take are called once per
// position, on any thread. Returns false, after the keys only, when a key is a NaN.
template <typename Key, typename Take, typename Finish>
bool sort_by_float_key(std::size_t n, int threads, Key key, Take take, Finish finish) {
    using namespace float_sort_detail;
    const int team = n >= parallel_min && threads > 1 ? threads : 1;
    const Buffers memory = buffers(n, team);
    bool found_nan = false;
#pragma omp parallel num_threads(team) if (team > 1)
    {
        const auto t = static_cast<std::size_t>(omp_get_thread_num());
        const auto size = static_cast<std::size_t>(omp_get_num_threads());
        const std::size_t lo = n * t / size;
        const std::size_t hi = n * (t + 1) / size;
        bool nan_here = false;
        for (std::size_t k = lo; k < hi; ++k) {
            const float v = key(k);
            nan_here |= std::isnan(v);
            memory.words[k] = static_cast<std::uint64_t>(ordered_code(v)) << 32 | static_cast<std::uint32_t>(k);
        }
        const std::uint64_t* const run = radix_sort_words(memory.words + lo, memory.spare + lo, hi - lo);
        if (run != memory.words + lo) std::memcpy(memory.words + lo, run, (hi - lo) * sizeof(std::uint64_t));
        // A regular sample of the sorted share: size - 1 words at even steps (or beyond every word when empty).
        for (std::size_t j = 1; j < size; ++j)
            memory.samples[t * (size - 1) + j - 1] =
                hi > lo ? memory.words[lo + (hi - lo) * j / size] : ~std::uint64_t{0};
        if (nan_here) {
#pragma omp atomic write
            found_nan = true;
        }
#pragma omp barrier
        bool stop;
#pragma omp atomic read
        stop = found_nan;
        if (!stop) {
            // Thread t takes the words from splitter t (included) to splitter t + 1 (excluded); splitter 0 lies
            // below every word, splitter size above.
            std::vector<std::uint64_t> sample(memory.samples, memory.samples + size * (size - 1));
            std::sort(sample.begin(), sample.end());
            const auto cut = [&](std::size_t r, std::size_t j) {
                const std::uint64_t* const first = memory.words + n * r / size;
                const std::uint64_t* const last = memory.words + n * (r + 1) / size;
                if (j == 0) return first;
                if (j == size) return last;
                return std::lower_bound(first, last, sample[sample.size() * j / size]);
            };
            std::size_t place = 0;
            for (std::size_t r = 0; r < size; ++r)
                place += static_cast<std::size_t>(cut(r, t) - (memory.words + n * r / size));
            const std::size_t begin = place;
            for (std::size_t r = 0; r < size; ++r) {
                const std::uint64_t* const from = cut(r, t);
                const std::uint64_t* const to = cut(r, t + 1);
                std::memcpy(memory.spare + place, from, static_cast<std::size_t>(to - from) * sizeof(std::uint64_t));
                place += static_cast<std::size_t>(to - from);
            }
            const std::uint64_t* const sorted =
                radix_sort_words(memory.spare + begin, memory.third + begin, place - begin);
            for (std::size_t k = begin; k < place; ++k)
                take(k, static_cast<std::uint32_t>(sorted[k - begin]));
            if constexpr (!std::is_same_v<Finish, std::nullptr_t>) {
#pragma omp barrier
                finish(lo, hi, t, size);
            }
        }
    }
    return !found_nan;
}

// Orders values as std::stable_sort(values, std::less) does (std::greater when descending), on up to threads
// threads. Returns false, values untouched, when one is a NaN.
bool sort_floats(std::span<float> values, bool descending, int threads);

// Fills order[k] with the position (0-based) of the key that std::stable_sort(keys, std::less) would put k-th,
// on up to threads threads; order has keys.size() entries. Returns false when a key is a NaN.
bool sort_order_by_float(std::span<const float> keys, std::span<std::uint32_t> order, int threads);

}  // namespace zavel::estimators
