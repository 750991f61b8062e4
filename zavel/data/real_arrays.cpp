// Real array operations.
#include "zavel/data/real_arrays.h"

#include <cassert>
#include <cmath>
#include <utility>

#include "zavel/data/reals.h"

namespace zavel::data {
namespace {

// Start values of the extreme searches: 3.4e38 held as a single (bit pattern 0x7F7FC99E).
constexpr float search_limit = 3.4e38f;

// The count is checked only where assert is active. The casts to void keep the parameters used
// when NDEBUG removes the assert.
void check(std::uint32_t n, std::size_t size) { assert(n <= size); (void)n; (void)size; }

// The Shell sort's comparison: does the later element belong before the earlier one?
bool out_of_order(float later, float earlier, bool ascending) {
    // Both comparisons are strict, so equal elements are never swapped and the sinking loops of
    // the sorts stop at them.
    return ascending ? later < earlier : later > earlier;
}

}  // namespace

void add_to_array(std::uint32_t n, float c, std::span<float> a) {
    check(n, a.size());
    // Each sum is formed in extended precision and goes through to_single once, when it is stored.
    for (std::size_t i = 0; i < n; ++i) a[i] = to_single(static_cast<long double>(a[i]) + c);
}

void scale_array(std::uint32_t n, float c, std::span<float> a) {
    check(n, a.size());
    for (std::size_t i = 0; i < n; ++i) a[i] = to_single(static_cast<long double>(a[i]) * c);
}

long double array_max(std::uint32_t n, std::span<const float> a) {
    check(n, a.size());
    if (n == 0) return 0.0L;
    // The search starts at the low end, so that ordinary elements replace the start value at once;
    // array_min mirrors this from the high end.
    float best = -search_limit;
    for (std::size_t i = 0; i < n; ++i)
        if (!(a[i] < best)) best = a[i];
    return best;
}

long double array_min(std::uint32_t n, std::span<const float> a) {
    check(n, a.size());
    if (n == 0) return 0.0L;
    float best = search_limit;
    for (std::size_t i = 0; i < n; ++i)
        if (!(a[i] > best)) best = a[i];
    return best;
}

long double array_mean(std::uint32_t n, std::span<const float> a) {
    check(n, a.size());
    if (n == 0) return 0.0L;
    long double sum = 0.0L;
    for (std::size_t i = 0; i < n; ++i) sum += a[i];
    return sum / n;
}

long double array_std_dev(std::uint32_t n, long double mean, std::span<const float> a) {
    check(n, a.size());
    if (n == 0) return 0.0L;
    // The divisor below is n - 1, so a single element would give 0 / 0; n = 0 has already
    // returned.
    assert(n >= 2);
    long double sum = 0.0L;
    for (std::size_t i = 0; i < n; ++i) {
        const long double d = mean - a[i];
        sum += d * d;
    }
    return std::sqrt(sum / (n - 1));
}

void copy_array(std::span<const float> source, std::span<float> destination, std::uint32_t n) {
    check(n, source.size());
    check(n, destination.size());
    for (std::size_t i = 0; i < n; ++i) destination[i] = source[i];
}

void copy_array(const PointArray& source, PointArray& destination, std::uint32_t n) {
    // Growing comes before the spans are taken: a resize may move the cells, and a span made
    // earlier would point at the old block.
    destination.reserve_fixes(n);
    copy_array(std::span<const float>(source), std::span<float>(destination), n);
}

void round_array(std::uint32_t n, float factor, std::span<const float> source, std::span<std::int16_t> dest) {
    check(n, source.size());
    check(n, dest.size());
    for (std::size_t i = 0; i < n; ++i) {
        const long double product =
            factor == 1.0f ? static_cast<long double>(source[i]) : static_cast<long double>(source[i]) * factor;
        // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives
        // 4.
        const long double rounded = std::nearbyint(product);
        // Callers pass screen coordinates; anything outside 16 bits is a fault of the caller.
        assert(rounded >= -32768.0L && rounded <= 32767.0L);
        dest[i] = static_cast<std::int16_t>(rounded);
    }
}

// Counts how often n can be halved before it reaches 1. The sorts halve their gap the same way, so
// their last pass has gap 1: n = 10 gives 3 passes with gaps 5, 2 and 1.
int shell_sort_passes(std::uint32_t n) {
    int passes = 0;
    for (std::uint32_t m = n; m > 1; m /= 2) ++passes;
    return passes;
}

void shell_sort(std::uint32_t n, std::span<float> a, bool ascending) {
    check(n, a.size());
    std::size_t gap = n;
    for (int pass = shell_sort_passes(n); pass > 0; --pass) {
        gap /= 2;
        for (std::size_t i = 0; i + gap < n; ++i) {
            std::size_t j = i;
            while (out_of_order(a[j + gap], a[j], ascending)) {
                std::swap(a[j + gap], a[j]);
                // j is unsigned, so the start of the chain must be caught before the subtraction,
                // which would otherwise wrap round.
                if (j < gap) break;
                j -= gap;
            }
        }
    }
}

// Sorts 1-based positions and leaves a untouched: 30, 10, 20 ascending gives the index 2, 3, 1.
void shell_sort_index(std::uint32_t n, std::span<const float> a, std::span<std::uint32_t> index, bool ascending) {
    check(n, a.size());
    check(n, index.size());
    // Whatever index held before is overwritten, so the caller need not prepare it.
    for (std::size_t k = 0; k < n; ++k) index[k] = static_cast<std::uint32_t>(k + 1);
    std::size_t gap = n;
    for (int pass = shell_sort_passes(n); pass > 0; --pass) {
        gap /= 2;
        for (std::size_t i = 0; i + gap < n; ++i) {
            std::size_t j = i;
            // The entries count from 1 and the span from 0, hence the - 1u.
            while (out_of_order(a[index[j + gap] - 1u], a[index[j] - 1u], ascending)) {
                std::swap(index[j + gap], index[j]);
                if (j < gap) break;
                j -= gap;
            }
        }
    }
}

}  // namespace zavel::data
