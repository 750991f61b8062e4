// A stable sort on several threads that gives exactly std::stable_sort's order: the range is cut into one run
// per thread, each run sorted stably, and neighbouring runs merged in rounds, the left run's elements first on
// ties. For the estimators' sorts of many fixes, whose order the comparison and the input order define.
#pragma once

#include <omp.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

namespace zavel::estimators {

// Below this many elements one thread sorts alone: the threads would cost more than they save.
inline constexpr std::size_t parallel_sort_min = 1u << 15;

// Sorts [first, last) by less as std::stable_sort does, on up to threads threads.
template <typename RandomIt, typename Less>
void parallel_stable_sort(RandomIt first, RandomIt last, Less less, int threads) {
    using Value = typename std::iterator_traits<RandomIt>::value_type;
    const auto size = static_cast<std::size_t>(last - first);
    const std::size_t runs = static_cast<std::size_t>(std::max(threads, 1));
    if (runs <= 1 || size < parallel_sort_min) {
        std::stable_sort(first, last, less);
        return;
    }
    std::vector<std::size_t> bounds(runs + 1);
    for (std::size_t r = 0; r <= runs; ++r) bounds[r] = size * r / runs;
    const auto count = static_cast<std::ptrdiff_t>(runs);
    // Every region takes the whole team: the OpenMP runtime ends the threads a smaller team leaves out, and a
    // larger team after it has to start them again.
#pragma omp parallel for schedule(static, 1) num_threads(threads)
    for (std::ptrdiff_t r = 0; r < count; ++r) {
        const auto k = static_cast<std::size_t>(r);
        std::stable_sort(first + static_cast<std::ptrdiff_t>(bounds[k]),
                         first + static_cast<std::ptrdiff_t>(bounds[k + 1]), less);
    }
    // Merge rounds: runs 2k and 2k + 1 become one, until one is left. std::merge takes from the left run on
    // ties, so equal elements keep their input order, as in std::stable_sort.
    std::vector<Value> buffer(size);
    for (std::size_t width = 1; width < runs; width *= 2) {
        const auto pairs = static_cast<std::ptrdiff_t>((runs + 2 * width - 1) / (2 * width));
#pragma omp parallel for schedule(static, 1) num_threads(threads)
        for (std::ptrdiff_t p = 0; p < pairs; ++p) {
            const std::size_t left = static_cast<std::size_t>(p) * 2 * width;
            const std::size_t middle = std::min(left + width, runs);
            const std::size_t right = std::min(left + 2 * width, runs);
            const auto a = first + static_cast<std::ptrdiff_t>(bounds[left]);
            const auto b = first + static_cast<std::ptrdiff_t>(bounds[middle]);
            const auto c = first + static_cast<std::ptrdiff_t>(bounds[right]);
            const auto out = buffer.begin() + static_cast<std::ptrdiff_t>(bounds[left]);
            if (middle == right) {
                std::move(a, c, out);
            } else {
                std::merge(std::make_move_iterator(a), std::make_move_iterator(b), std::make_move_iterator(b),
                           std::make_move_iterator(c), out, less);
            }
            std::move(out, out + (c - a), a);
        }
    }
}

}  // namespace zavel::estimators
