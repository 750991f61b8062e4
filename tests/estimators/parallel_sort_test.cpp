// The parallel stable sort gives std::stable_sort's order, ties included, for any thread count.
#include "zavel/estimators/parallel_sort.h"
#include "zavel/estimators/float_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <cstdint>
#include <cstring>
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

// Singles with many ties, both zeros, negatives, subnormals and infinities, each size below, at and above the
// threshold where the threads start: the radix sorts give std::stable_sort's order (compared bit for bit, so
// -0 and +0 must keep their input order among themselves) for every thread count; the sort of values alone
// refuses a -0 and otherwise gives the same values.
TEST(FloatSort, SameOrderAsStdStableSortTiesAndZerosIncluded) {
    std::mt19937 random(2027);
    const float specials[] = {0.0f, -0.0f, std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min(),
                              -std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(),
                              -std::numeric_limits<float>::max()};
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{1000},
                                   std::size_t{16383}, std::size_t{16384}, std::size_t{100'003}}) {
        std::vector<float> input(size);
        for (std::size_t k = 0; k < size; ++k) {
            const std::uint32_t pick = random() % 16;
            if (pick < 4) input[k] = specials[random() % 8];
            else if (pick < 10) input[k] = static_cast<float>(static_cast<int>(random() % 200) - 100) * 0.25f;
            else input[k] = std::bit_cast<float>(static_cast<std::uint32_t>(random()) & 0xbfffffffu);  // no NaN
        }
        const auto bits = [](const std::vector<float>& v) {
            std::vector<std::uint32_t> b(v.size());
            std::transform(v.begin(), v.end(), b.begin(), [](float f) { return std::bit_cast<std::uint32_t>(f); });
            return b;
        };
        std::vector<float> ascending = input;
        std::stable_sort(ascending.begin(), ascending.end());
        std::vector<float> descending_sorted = input;
        std::stable_sort(descending_sorted.begin(), descending_sorted.end(), std::greater<float>());
        std::vector<std::uint32_t> order(size);
        for (std::size_t k = 0; k < size; ++k) order[k] = static_cast<std::uint32_t>(k);
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return input[a] < input[b]; });
        for (const int threads : {1, 2, 3, 7, 15}) {
            SCOPED_TRACE("size " + std::to_string(size) + ", threads " + std::to_string(threads));
            std::vector<float> values = input;
            ASSERT_TRUE(sort_floats(values, false, threads));
            EXPECT_TRUE(bits(values) == bits(ascending));
            values = input;
            ASSERT_TRUE(sort_floats(values, true, threads));
            EXPECT_TRUE(bits(values) == bits(descending_sorted));
            std::vector<std::uint32_t> positions(size);
            ASSERT_TRUE(sort_order_by_float(input, positions, threads));
            EXPECT_TRUE(positions == order);
            // The values alone: refused with a -0 among them, else the stable sort's values.
            const bool has_negative_zero = std::any_of(input.begin(), input.end(), [](float v) {
                return std::bit_cast<std::uint32_t>(v) == 0x80000000u;
            });
            for (const bool descending : {false, true}) {
                std::vector<float> ranked(size, 7.0f);
                const bool sorted = sort_float_values(
                    size, descending, threads, [&](std::size_t k) { return input[k]; },
                    [&](std::size_t k, float v) { ranked[k] = v; });
                EXPECT_EQ(sorted, !has_negative_zero);
                if (sorted) {
                    EXPECT_TRUE(bits(ranked) == bits(descending ? descending_sorted : ascending));
                }
            }
            std::vector<float> positive_zeros = input;
            for (float& v : positive_zeros)
                if (v == 0.0f) v = 0.0f;
            std::vector<float> expected = positive_zeros;
            std::stable_sort(expected.begin(), expected.end(), std::greater<float>());
            std::vector<float> ranked(size);
            ASSERT_TRUE(sort_float_values(
                size, true, threads, [&](std::size_t k) { return positive_zeros[k]; },
                [&](std::size_t k, float v) { ranked[k] = v; }));
            EXPECT_TRUE(bits(ranked) == bits(expected));
        }
    }
}

// A NaN has no place in the order: the sorts say so and leave the values as they were.
TEST(FloatSort, RefusesNaNAndLeavesTheValues) {
    for (const std::size_t size : {std::size_t{5}, std::size_t{40'000}}) {
        std::vector<float> input(size);
        for (std::size_t k = 0; k < size; ++k) input[k] = static_cast<float>((k * 7919) % 1000);
        input[size / 2] = std::numeric_limits<float>::quiet_NaN();
        for (const int threads : {1, 4}) {
            std::vector<float> values = input;
            EXPECT_FALSE(sort_floats(values, true, threads));
            EXPECT_EQ(0, std::memcmp(values.data(), input.data(), size * sizeof(float)));
            EXPECT_FALSE(sort_float_values(
                size, true, threads, [&](std::size_t k) { return input[k]; },
                [&](std::size_t, float) { ADD_FAILURE() << "a value was put"; }));
            std::vector<std::uint32_t> positions(size, 7u);
            EXPECT_FALSE(sort_order_by_float(input, positions, threads));
            EXPECT_TRUE(std::all_of(positions.begin(), positions.end(), [](std::uint32_t p) { return p == 7u; }));
        }
    }
}

}  // namespace
}  // namespace zavel::estimators
