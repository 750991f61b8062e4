// Arrays indexed from 1, for the program's 1-based tables: fixed ones, and growable ones for per-fix tables.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <vector>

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

// An array indexed from 1 that starts with N elements and grows on request.
template <typename T, std::size_t N>
struct OneBasedVector {
    std::vector<T> cells = std::vector<T>(N);

    // Grows to at least n elements; never shrinks.
    void reserve_entries(std::size_t n) {
        if (cells.size() < n) cells.resize(n);
    }
    std::size_t size() const { return cells.size(); }

    // Element i, 1-based.
    T& operator[](std::size_t i) {
        assert(i >= 1 && i <= cells.size());
        return cells[i - 1];
    }
    const T& operator[](std::size_t i) const {
        assert(i >= 1 && i <= cells.size());
        return cells[i - 1];
    }
};

}  // namespace zavel::data
