// Single-precision storage with extended-precision arithmetic, and 1-based blocks.
#pragma once

#include <cassert>
#include <cfloat>
#include <cstddef>
#include <vector>

namespace wendak16::kernel {

static_assert(LDBL_MANT_DIG == 64, "extended precision means the x87 80-bit format");

// Rounds an extended value to the single it is held as.
constexpr float to_single(long double value) { return static_cast<float>(value); }

// A block of values indexed 1..size(), sized when made and grown on demand; the one place where
// 1-based indices are shifted. New entries hold zero.
template <class T>
class OneBasedBlock {
public:
    using reference = typename std::vector<T>::reference;
    using const_reference = typename std::vector<T>::const_reference;

    explicit OneBasedBlock(int size = 0) : values_(static_cast<std::size_t>(size)) {}

    // Entry i, 1 <= i <= size().
    reference operator[](int i) {
        assert(i >= 1 && i <= size());
        return values_[static_cast<std::size_t>(i - 1)];
    }
    // Entry i, 1 <= i <= size().
    const_reference operator[](int i) const {
        assert(i >= 1 && i <= size());
        return values_[static_cast<std::size_t>(i - 1)];
    }
    int size() const { return static_cast<int>(values_.size()); }
    // Makes the block hold n entries; entries up to the old size keep their values.
    void resize(int n) { values_.resize(static_cast<std::size_t>(n)); }
    // Entries 1..size() as a contiguous block (not for bool).
    T* data() { return values_.data(); }
    // Entries 1..size() as a contiguous block (not for bool).
    const T* data() const { return values_.data(); }

private:
    std::vector<T> values_;
};

}  // namespace wendak16::kernel
