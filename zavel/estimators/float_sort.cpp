// Stable radix sorts by single-precision keys on the estimators' threads.
#include "zavel/estimators/float_sort.h"

#include <array>
#include <cassert>

namespace zavel::estimators {
namespace float_sort_detail {
namespace {

// Four passes of eight bits over the 32-bit code in the high half of each word.
constexpr int digit_bits = 8;
constexpr std::size_t digits = std::size_t{1} << digit_bits;
constexpr int passes = 32 / digit_bits;

// Working storage of the calling thread, grown to the largest sort seen.
thread_local std::vector<std::uint64_t> words;
thread_local std::vector<std::uint64_t> spare;
thread_local std::vector<std::uint64_t> third;
thread_local std::vector<std::uint64_t> samples;

}  // namespace

std::uint64_t* radix_sort_words(std::uint64_t* a, std::uint64_t* b, std::size_t count) {
    // The counts of every pass at once: a digit's count does not depend on the order of the words.
    std::array<std::array<std::uint32_t, digits>, passes> counts{};
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint64_t word = a[k];
        for (int pass = 0; pass < passes; ++pass) ++counts[pass][(word >> (32 + pass * digit_bits)) & (digits - 1)];
    }
    for (int pass = 0; pass < passes; ++pass) {
        const std::array<std::uint32_t, digits>& count_of = counts[static_cast<std::size_t>(pass)];
        // Every word has the same digit: the pass would move nothing.
        if (std::find(count_of.begin(), count_of.end(), static_cast<std::uint32_t>(count)) != count_of.end())
            continue;
        std::array<std::size_t, digits> place;
        std::size_t before = 0;
        for (std::size_t d = 0; d < digits; ++d) {
            place[d] = before;
            before += count_of[d];
        }
        const int shift = 32 + pass * digit_bits;
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint64_t word = a[k];
            b[place[(word >> shift) & (digits - 1)]++] = word;
        }
        std::swap(a, b);
    }
    return a;
}

Buffers buffers(std::size_t n, int team) {
    if (words.size() < n) {
        words.resize(n);
        spare.resize(n);
        third.resize(n);
    }
    const auto t = static_cast<std::size_t>(team);
    if (samples.size() < t * t) samples.resize(t * t);
    return {words.data(), spare.data(), third.data(), samples.data()};
}

}  // namespace float_sort_detail

bool sort_floats(std::span<float> values, bool descending, int threads) {
    std::vector<float> copy(values.size());
    return sort_by_float_key(
        values.size(), threads,
        [&](std::size_t k) {
            copy[k] = values[k];
            return descending ? -copy[k] : copy[k];
        },
        [&](std::size_t k, std::uint32_t position) { values[k] = copy[position]; }, nullptr);
}

bool sort_order_by_float(std::span<const float> keys, std::span<std::uint32_t> order, int threads) {
    assert(order.size() == keys.size());
    return sort_by_float_key(
        keys.size(), threads, [&](std::size_t k) { return keys[k]; },
        [&](std::size_t k, std::uint32_t position) { order[k] = position; }, nullptr);
}

}  // namespace zavel::estimators
