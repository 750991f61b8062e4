// Heapsorts of 1-based single arrays; their tie order decides later links, so they are kept exact.
#pragma once

namespace wendak16::kernel {

// Sorts a[1..n] into descending order in place (smaller child followed, smallest values sink).
// Does nothing for n < 2. `a` points at entry 1.
void heap_sort_descending(float* a, int n);

// Leaves a[1..n] exactly as heap_sort_descending would: when no value is NaN and no zero is
// negative, equal values are equal bits and any sort gives the same array, so a faster one is
// used; otherwise the heapsort. Does nothing for n < 2.
void rank_descending(float* a, int n);

// Sorts a[1..n] into ascending order and applies the same moves to b[1..n]. Does nothing for n < 2.
void heap_sort_pair(float* a, float* b, int n);

// Sorts a[1..n] ascending, moving b, c and d[1..n] along with every move. Does nothing for n < 2.
void heap_sort_four(float* a, float* b, float* c, float* d, int n);

}  // namespace wendak16::kernel
