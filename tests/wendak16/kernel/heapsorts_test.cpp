// Tests of the heapsorts: order, companions moving along, and the tie order links depend on.
#include "wendak16/kernel/heapsorts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

namespace wendak16::kernel {
namespace {

TEST(HeapSortDescending, SortsTheContourValuesExample) {
    std::vector<float> a = {0.5f, 0.95f, 0.75f};
    heap_sort_descending(a.data(), 3);
    EXPECT_EQ(a, (std::vector<float>{0.95f, 0.75f, 0.5f}));
}

TEST(HeapSortDescending, MatchesAStandardSortOnManySizes) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, 20);  // small range: many ties
    for (int n : {2, 3, 4, 5, 8, 17, 100, 2500}) {
        SCOPED_TRACE(n);
        std::vector<float> a(static_cast<std::size_t>(n));
        for (float& v : a) {
            v = static_cast<float>(pick(random)) * 0.25f;
        }
        std::vector<float> expected = a;
        // Equal floats cannot be told apart here, so the many ties do not matter and std::sort
        // gives the one correct result. Tie order only shows once companions move along, as in the
        // pair tests below.
        std::sort(expected.begin(), expected.end(), std::greater<float>());
        heap_sort_descending(a.data(), n);
        EXPECT_EQ(a, expected);
    }
}

TEST(HeapSortDescending, LeavesASingleValueAlone) {
    float a[2] = {3.0f, -1.0f};
    heap_sort_descending(a, 1);
    EXPECT_EQ(a[0], 3.0f);
    EXPECT_EQ(a[1], -1.0f);
}

TEST(HeapSortPair, SortsAscendingAndMovesTheCompanions) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(0.0f, 1000.0f);
    for (int n : {2, 3, 7, 64, 2500}) {
        SCOPED_TRACE(n);
        std::vector<float> a(static_cast<std::size_t>(n));
        std::vector<float> b(static_cast<std::size_t>(n));
        for (std::size_t k = 0; k < a.size(); ++k) {
            a[k] = value(random);
            // The check after the sort repeats this same expression on the moved key, so exact
            // equality holds despite rounding. Two equal keys would also have equal companions, so
            // a chance tie cannot fail the test.
            b[k] = a[k] * 2.0f + 1.0f;  // companion tied to its key
        }
        heap_sort_pair(a.data(), b.data(), n);
        EXPECT_TRUE(std::is_sorted(a.begin(), a.end()));
        for (std::size_t k = 0; k < a.size(); ++k) {
            EXPECT_EQ(b[k], a[k] * 2.0f + 1.0f);
        }
    }
}

// Hand-traced: keys all equal, companions 1, 2, 3 (n = 3) end as 2, 3, 1; with four equal keys
// companions 1, 2, 3, 4 end as 2, 3, 4, 1.
TEST(HeapSortPair, EqualKeysEndInTheHeapsortOrder) {
    {
        float a[3] = {5.0f, 5.0f, 5.0f};
        float b[3] = {1.0f, 2.0f, 3.0f};
        heap_sort_pair(a, b, 3);
        // With equal keys nothing sinks in the heap. The root's companion 1 goes to the last slot
        // and 3 takes the root; then 3 goes to the middle slot and 2 is left in front, giving 2,
        // 3, 1. A stable sort would leave 1, 2, 3 and fail here, so it cannot replace the heapsort
        // unnoticed.
        EXPECT_EQ(std::vector<float>(b, b + 3), (std::vector<float>{2.0f, 3.0f, 1.0f}));
    }
    {
        float a[4] = {5.0f, 5.0f, 5.0f, 5.0f};
        float b[4] = {1.0f, 2.0f, 3.0f, 4.0f};
        heap_sort_pair(a, b, 4);
        // The same steps with four keys: 1 goes to slot 4, then 4 to slot 3, then 3 to slot 2, and
        // 2 remains first.
        EXPECT_EQ(std::vector<float>(b, b + 4), (std::vector<float>{2.0f, 3.0f, 4.0f, 1.0f}));
    }
}

TEST(HeapSortFour, MovesAllThreeCompanions) {
    // Each companion is derived from its key (ten times, negated, a tenth), so a value left behind
    // or swapped between arrays shows up at once.
    float a[5] = {4.0f, 1.0f, 3.0f, 5.0f, 2.0f};
    float b[5] = {40.0f, 10.0f, 30.0f, 50.0f, 20.0f};
    float c[5] = {-4.0f, -1.0f, -3.0f, -5.0f, -2.0f};
    float d[5] = {0.4f, 0.1f, 0.3f, 0.5f, 0.2f};
    heap_sort_four(a, b, c, d, 5);
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(a[k], static_cast<float>(k + 1));
        EXPECT_EQ(b[k], a[k] * 10.0f);
        EXPECT_EQ(c[k], -a[k]);
    }
    // The tenths are compared with literals because 0.1 has no exact single form, and a product
    // with a[k] need not round to the same value. The whole multiples checked above are exact.
    EXPECT_EQ(std::vector<float>(d, d + 5), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f}));
}

}  // namespace
}  // namespace wendak16::kernel
