// Single-precision storage with extended-precision arithmetic, and 1-based fixed arrays.
#pragma once

#include <array>
#include <cassert>
#include <cfloat>
#include <cstddef>

namespace wendak16::kernel {

static_assert(LDBL_MANT_DIG == 64, "extended precision means the x87 80-bit format");

// Rounds an extended value to the single it is held as.
constexpr float to_single(long double value) { return static_cast<float>(value); }

// A fixed block of `N` values indexed 1..N; the one place where 1-based indices are shifted.
template <class T, std::size_t N>
struct OneBased {
    std::array<T, N> values{};

    // Entry i, 1 <= i <= N.
    T& operator[](int i) {
        assert(i >= 1 && static_cast<std::size_t>(i) <= N);
        return values[static_cast<std::size_t>(i - 1)];
    }
    // Entry i, 1 <= i <= N.
    const T& operator[](int i) const {
        assert(i >= 1 && static_cast<std::size_t>(i) <= N);
        return values[static_cast<std::size_t>(i - 1)];
    }
    // Entries 1..n as a contiguous block.
    T* data() { return values.data(); }
    // Entries 1..n as a contiguous block.
    const T* data() const { return values.data(); }
};

}  // namespace wendak16::kernel
