// A fixed array indexed from 1, for the program's 1-based tables.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>

namespace zavel::data {

// A fixed array of N elements indexed from 1.
template <typename T, std::size_t N>
struct OneBasedArray {
    std::array<T, N> cells{};

    // Element i, 1-based.
    T& operator[](std::size_t i) {
        assert(i >= 1 && i <= N);
        return cells[i - 1];
    }
    const T& operator[](std::size_t i) const {
        assert(i >= 1 && i <= N);
        return cells[i - 1];
    }
};

}  // namespace zavel::data
