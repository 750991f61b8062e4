// Stable radix sorts by single-precision keys on the estimators' threads.
#include "zavel/estimators/float_sort.h"

#include <cassert>

namespace zavel::estimators {

bool sort_floats(std::span<float> values, bool descending, int threads) {
    // Takes scatter into values in sorted order while other threads still gather, so they read
    // from this copy, filled in the key phase.
    std::vector<float> copy(values.size());
    return sort_by_float_key(
        values.size(), threads,
        [&](std::size_t k) {
            copy[k] = values[k];
            // Negating, unlike reversing an ascending result, keeps ties in input order: 3, 1, 2
            // sorts as -3, -2, -1, giving 3, 2, 1.
            return descending ? -copy[k] : copy[k];
        },
        [&](std::size_t k, std::uint32_t position) { values[k] = copy[position]; }, nullptr);
}

// Positions are 32-bit, so keys must number at most 2^32; on a NaN, order stays unwritten.
bool sort_order_by_float(std::span<const float> keys, std::span<std::uint32_t> order, int threads) {
    assert(order.size() == keys.size());
    return sort_by_float_key(
        keys.size(), threads, [&](std::size_t k) { return keys[k]; },
        [&](std::size_t k, std::uint32_t position) { order[k] = position; }, nullptr);
}

}  // namespace zavel::estimators
