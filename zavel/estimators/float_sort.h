// Stable sorts by a single-precision key on several threads, for the estimators' sorts of many fixes.
//
// Each key becomes a 32-bit code whose unsigned order is the order of the keys (negative keys with every bit
// flipped, the others with the sign bit set; -0 takes the code of +0, as the two compare equal), and the code
// with the input position beside it makes a 64-bit word. The words are all different, and their order is the
// order of the keys with ties in input order: exactly the order std::stable_sort gives with < on the keys,
// whatever the method or the thread count, as long as no key is a NaN (a NaN compares neither less nor
// greater, so no code can stand for it). With a NaN among the keys nothing is taken and the sort returns false.
//
// Values alone (sort_float_values) need no positions: equal values are equal bits, except -0 and +0, so a sort of
// the 32-bit codes gives the stable sort's values whenever no value is -0 (or a NaN); else it returns false.
//
// A sort is one parallel region with one barrier: every thread sorts its share of the input (a radix sort of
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
#include <memory>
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

// Sorts the words a[0..count) by their codes (the high 32 bits), stably, with b as room of the same size;
// returns a or b, whichever holds the result. For 64-bit words (a code and a position) and 32-bit ones (a code).
template <typename Word>
Word* radix_sort_words(Word* a, Word* b, std::size_t count) {
    constexpr int digit_bits = 8;
    constexpr std::size_t digits = std::size_t{1} << digit_bits;
    constexpr int passes = 32 / digit_bits;
    constexpr int code_shift = static_cast<int>(8 * sizeof(Word)) - 32;
    // The counts of every pass at once: a digit's count does not depend on the order of the words.
    std::uint32_t counts[passes][digits] = {};
    for (std::size_t k = 0; k < count; ++k) {
        const Word word = a[k];
        for (int pass = 0; pass < passes; ++pass)
            ++counts[pass][(word >> (code_shift + pass * digit_bits)) & (digits - 1)];
    }
    for (int pass = 0; pass < passes; ++pass) {
        const std::uint32_t* const count_of = counts[pass];
        // Every word has the same digit: the pass would move nothing.
        if (std::find(count_of, count_of + digits, static_cast<std::uint32_t>(count)) != count_of + digits) continue;
        std::size_t place[digits];
        std::size_t before = 0;
        for (std::size_t d = 0; d < digits; ++d) {
            place[d] = before;
            before += count_of[d];
        }
        const int shift = code_shift + pass * digit_bits;
        for (std::size_t k = 0; k < count; ++k) {
            const Word word = a[k];
            b[place[(word >> shift) & (digits - 1)]++] = word;
        }
        std::swap(a, b);
    }
    return a;
}

// The working storage of one sort of n words by a team of the given size: three arrays of n words and the
// samples, left uninitialised (each thread first touches the pages it writes) and freed with the sort.
template <typename Word>
struct Buffers {
    std::unique_ptr<Word[]> storage;
    Word* words;
    Word* spare;
    Word* third;
    Word* samples;

    Buffers(std::size_t n, int team) {
        const auto t = static_cast<std::size_t>(team);
        storage.reset(new Word[3 * n + t * t]);
        words = storage.get();
        spare = words + n;
        third = spare + n;
        samples = third + n;
    }
};

// Sorts the words make(k, word) gives for k = 0..n-1 by their codes on up to threads threads, and calls
// take(k, word) with each word in its sorted place k; words with equal codes must be equal (or take cannot
// tell them apart). Then finish(first, last, part, parts) as below. make returns false to refuse its key, which
// stops the sort before anything is taken.
template <typename Word, typename Make, typename Take, typename Finish>
bool sort_words(std::size_t n, int threads, Make make, Take take, Finish finish) {
    const int team = n >= parallel_min && threads > 1 ? threads : 1;
    const Buffers<Word> memory(n, team);
    bool refused = false;
#pragma omp parallel num_threads(team) if (team > 1)
    {
        const auto t = static_cast<std::size_t>(omp_get_thread_num());
        const auto size = static_cast<std::size_t>(omp_get_num_threads());
        const std::size_t lo = n * t / size;
        const std::size_t hi = n * (t + 1) / size;
        bool refused_here = false;
        for (std::size_t k = lo; k < hi; ++k) refused_here |= !make(k, memory.words[k]);
        const Word* const run = radix_sort_words(memory.words + lo, memory.spare + lo, hi - lo);
        if (run != memory.words + lo) std::memcpy(memory.words + lo, run, (hi - lo) * sizeof(Word));
        // A regular sample of the sorted share: size - 1 words at even steps (or beyond every word when empty).
        for (std::size_t j = 1; j < size; ++j)
            memory.samples[t * (size - 1) + j - 1] = hi > lo ? memory.words[lo + (hi - lo) * j / size] : ~Word{0};
        if (refused_here) {
#pragma omp atomic write
            refused = true;
        }
#pragma omp barrier
        bool stop;
#pragma omp atomic read
        stop = refused;
        if (!stop) {
            // Thread t takes the words from splitter t (included) to splitter t + 1 (excluded); splitter 0 lies
            // below every word, splitter size above. Equal words go to one thread.
            std::vector<Word> sample(memory.samples, memory.samples + size * (size - 1));
            std::sort(sample.begin(), sample.end());
            const auto cut = [&](std::size_t r, std::size_t j) {
                const Word* const first = memory.words + n * r / size;
                const Word* const last = memory.words + n * (r + 1) / size;
                if (j == 0) return first;
                if (j == size) return last;
                return std::lower_bound(first, last, sample[sample.size() * j / size]);
            };
            std::size_t place = 0;
            for (std::size_t r = 0; r < size; ++r)
                place += static_cast<std::size_t>(cut(r, t) - (memory.words + n * r / size));
            const std::size_t begin = place;
            for (std::size_t r = 0; r < size; ++r) {
                const Word* const from = cut(r, t);
                const Word* const to = cut(r, t + 1);
                std::memcpy(memory.spare + place, from, static_cast<std::size_t>(to - from) * sizeof(Word));
                place += static_cast<std::size_t>(to - from);
            }
            const Word* const sorted = radix_sort_words(memory.spare + begin, memory.third + begin, place - begin);
            for (std::size_t k = begin; k < place; ++k) take(k, sorted[k - begin]);
            if constexpr (!std::is_same_v<Finish, std::nullptr_t>) {
#pragma omp barrier
                finish(lo, hi, t, size);
            }
        }
    }
    return !refused;
}

// The single a code stands for (no -0: it shares the code of +0).
inline float value_of_code(std::uint32_t code) {
    return std::bit_cast<float>((code & 0x80000000u) != 0 ? code & 0x7fffffffu : ~code);
}

}  // namespace float_sort_detail

// Sorts positions 0..n-1 by key(k), stably, on up to threads threads, and calls take(k, position) with each
// position in its sorted place k. Then, after every take, finish(first, last, part, parts) once on each of the
// team's threads (unless finish is nullptr), the parts' ranges [first, last) following each other from 0 to n:
// a take that gathers values into a scratch array can copy them back there. key and take are called once per
// position, on any thread. Returns false, after the keys only, when a key is a NaN.
template <typename Key, typename Take, typename Finish>
bool sort_by_float_key(std::size_t n, int threads, Key key, Take take, Finish finish) {
    using namespace float_sort_detail;
    return sort_words<std::uint64_t>(
        n, threads,
        [&](std::size_t k, std::uint64_t& word) {
            const float v = key(k);
            word = static_cast<std::uint64_t>(ordered_code(v)) << 32 | static_cast<std::uint32_t>(k);
            return !std::isnan(v);
        },
        [&](std::size_t k, std::uint64_t word) { take(k, static_cast<std::uint32_t>(word)); }, finish);
}

// The values value(k), k = 0..n-1, in the order std::stable_sort gives them with std::less (std::greater when
// descending): put(k, v) with the value v in its sorted place k. Values alone, in words of 32 bits: equal
// values are equal bits, so their order among themselves is not needed, except for -0 and +0, which compare
// equal; a -0 (or a NaN) among the values makes the sort return false, after the values only.
template <typename Value, typename Put>
bool sort_float_values(std::size_t n, bool descending, int threads, Value value, Put put) {
    using namespace float_sort_detail;
    const std::uint32_t flip = descending ? 0xffffffffu : 0u;
    return sort_words<std::uint32_t>(
        n, threads,
        [&](std::size_t k, std::uint32_t& word) {
            const float v = value(k);
            word = ordered_code(v) ^ flip;
            return !std::isnan(v) && std::bit_cast<std::uint32_t>(v) != 0x80000000u;
        },
        [&](std::size_t k, std::uint32_t word) { put(k, value_of_code(word ^ flip)); }, nullptr);
}

// Orders values as std::stable_sort(values, std::less) does (std::greater when descending), on up to threads
// threads. Returns false, values untouched, when one is a NaN.
bool sort_floats(std::span<float> values, bool descending, int threads);

// Fills order[k] with the position (0-based) of the key that std::stable_sort(keys, std::less) would put k-th,
// on up to threads threads; order has keys.size() entries. Returns false when a key is a NaN.
bool sort_order_by_float(std::span<const float> keys, std::span<std::uint32_t> order, int threads);

}  // namespace zavel::estimators
