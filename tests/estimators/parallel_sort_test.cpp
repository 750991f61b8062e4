// The parallel stable sort gives std::stable_sort's order, ties included, for any thread count.
#include "zavel/estimators/parallel_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace zavel::estimators {
namespace {

TEST(ParallelStableSort, SameOrderAsStdStableSortTiesIncluded) {
    std::mt19937 random(12345);
    // Sizes below, at and well above the threshold, and a run count that does not divide the size.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{1000}, parallel_sort_min - 1,
                                   parallel_sort_min, parallel_sort_min * 5 + 17, std::size_t{300'001}}) {
        // Keys with many ties (a few hundred values), each element tagged with its input position.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> input(size);
        for (std::size_t k = 0; k < size; ++k)
            input[k] = {static_cast<std::uint32_t>(random() % 300), static_cast<std::uint32_t>(k)};
        const auto by_key = [](const auto& a, const auto& b) { return a.first < b.first; };
        std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = input;
        std::stable_sort(expected.begin(), expected.end(), by_key);
        for (const int threads : {1, 2, 3, 7, 15}) {
            SCOPED_TRACE("size " + std::to_string(size) + ", threads " + std::to_string(threads));
            std::vector<std::pair<std::uint32_t, std::uint32_t>> sorted = input;
            parallel_stable_sort(sorted.begin(), sorted.end(), by_key, threads);
            EXPECT_TRUE(sorted == expected);
        }
    }
}

}  // namespace
}  // namespace zavel::estimators
