// Heapsorts of 1-based single arrays in the exact scheme the contour links depend on.
#include "wendak16/kernel/heapsorts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <functional>

namespace wendak16::kernel {

namespace {

// Ascending heapsort of key[1..n] (entries at key[-1 + i]); every companion moves with its key.
template <std::size_t C>
void heap_sort_ascending(float* key, std::array<float*, C> companions, int n) {
    // With n = 1 the extraction branch would take r to 0, miss the r == 1 exit and read outside
    // the array.
    if (n < 2) {
        return;
    }
    auto at = [](float* base, int i) -> float& { return base[i - 1]; };
    // While l > 1 the loop builds the heap from the last parent down; for n = 5, l starts at 3, so
    // entry 2 is sifted first.
    int l = n / 2 + 1;
    int r = n;
    for (;;) {
        float v = 0.0f;
        std::array<float, C> vc{};
        if (l > 1) {
            --l;
            v = at(key, l);
            for (std::size_t k = 0; k < C; ++k) {
                vc[k] = at(companions[k], l);
            }
        } else {
            // The heap is built, so entry 1 holds the largest key; it takes place r, and the entry
            // displaced from there is sifted into the shortened heap.
            v = at(key, r);
            at(key, r) = at(key, 1);
            for (std::size_t k = 0; k < C; ++k) {
                vc[k] = at(companions[k], r);
                at(companions[k], r) = at(companions[k], 1);
            }
            --r;
            if (r == 1) {
                at(key, 1) = v;
                for (std::size_t k = 0; k < C; ++k) {
                    at(companions[k], 1) = vc[k];
                }
                return;
            }
        }
        int i = l;
        int j = l + l;
        while (j <= r) {
            // The test j < r comes first so that entry j + 1, already sorted or past the end, is
            // not compared.
            if (j < r && at(key, j) < at(key, j + 1)) {
                ++j;
            }
            // Strict, so an equal child stops the sift; accepting equality would change the order
            // of companions under tied keys.
            if (v < at(key, j)) {
                at(key, i) = at(key, j);
                for (std::size_t k = 0; k < C; ++k) {
                    at(companions[k], i) = at(companions[k], j);
                }
                i = j;
                j = j + j;
            } else {
                j = r + 1;
            }
        }
        at(key, i) = v;
        for (std::size_t k = 0; k < C; ++k) {
            at(companions[k], i) = vc[k];
        }
    }
}

}  // namespace

void heap_sort_descending(float* a, int n) {
    if (n < 2) {
        return;
    }
    auto at = [a](int i) -> float& { return a[i - 1]; };
    int l = n / 2 + 1;
    int r = n;
    for (;;) {
        float v = 0.0f;
        if (l > 1) {
            --l;
            v = at(l);
        } else {
            v = at(r);
            at(r) = at(1);
            --r;
            if (r == 1) {
                at(1) = v;
                return;
            }
        }
        int i = l;
        int j = l + l;
        while (j <= r) {
            // Following the smaller child keeps the minimum at entry 1, from where extraction
            // moves it to the end.
            if (j < r && at(j) > at(j + 1)) {
                ++j;
            }
            if (at(j) < v) {
                at(i) = at(j);
                i = j;
                j = j + j;
            } else {
                j = r + 1;
            }
        }
        at(i) = v;
    }
}

void rank_descending(float* a, int n) {
    if (n < 2) {
        return;
    }
    for (int i = 0; i < n; ++i) {
        // NaN breaks the ordering std::sort requires, and -0.0f equals 0.0f with different bits,
        // so their final order depends on the algorithm.
        if (std::isnan(a[i]) || (a[i] == 0.0f && std::signbit(a[i]))) {
            heap_sort_descending(a, n);
            return;
        }
    }
    std::sort(a, a + n, std::greater<float>());
}

// Ties are not stable: a = {2, 1, 2} with b = {10, 20, 30} becomes {1, 2, 2} with {20, 30, 10}.
void heap_sort_pair(float* a, float* b, int n) { heap_sort_ascending<1>(a, {b}, n); }

void heap_sort_four(float* a, float* b, float* c, float* d, int n) {
    heap_sort_ascending<3>(a, {b, c, d}, n);
}

}  // namespace wendak16::kernel
