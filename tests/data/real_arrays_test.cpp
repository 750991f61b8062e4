// Tests of the real array operations and the Shell sorts.
#include "zavel/data/real_arrays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <numeric>
#include <random>
#include <vector>

#include "zavel/data/point_array.h"

namespace zavel::data {
namespace {

// One edge case: what an operation returns on a small input, against a value worked out by hand.
struct EdgeCase {
    const char* label;
    std::function<long double()> actual;
    long double expected;
};

// Takes its vector by value, so the sort works on a copy and the callers can pass literals. The
// count is narrowed to 16 bits: above 65535 elements it would wrap and only a leading part would
// be sorted.
std::vector<float> sorted_copy(std::vector<float> a, bool ascending) {
    shell_sort(static_cast<std::uint16_t>(a.size()), a, ascending);
    return a;
}

// Sends a single value through round_array. The destination starts at -999, which no case expects,
// so a call that stored nothing would show. The factor is applied before rounding and ties go to
// the even number: 1.25 with factor 2 is 2.5 and gives 2, while 1.75 gives 3.5 and then 4.
std::int16_t rounded(float value, float factor) {
    const float source[] = {value};
    std::int16_t dest[] = {-999};
    round_array(1, factor, source, dest);
    return dest[0];
}

// 1 when value carries a minus sign (also -0), else 0.
long double negative(long double value) { return std::signbit(value) ? 1.0L : 0.0L; }

TEST(RealArrays, EdgeCases) {
    // Some lambdas in the table hold references to these two vectors and run only in the loop at
    // the end, so both must outlive the table.
    const std::vector<float> none;
    const std::vector<float> two_four = {2.0f, 4.0f};
    // The expected pass counts match a gap that starts at n / 2 and halves, rounding down, until
    // it reaches 1. For 5 elements the gaps are 2 and 1, so 2 passes; for 2300 they are 1150, 575,
    // 287, 143, 71, 35, 17, 8, 4, 2 and 1, so 11.
    const EdgeCase cases[] = {
        {"mean of 0 elements", [&] { return array_mean(0, none); }, 0.0L},
        {"max of 0 elements", [&] { return array_max(0, none); }, 0.0L},
        {"min of 0 elements", [&] { return array_min(0, none); }, 0.0L},
        {"std dev of 0 elements", [&] { return array_std_dev(0, 3.0L, none); }, 0.0L},
        {"std dev of 2, 4 with mean 3", [&] { return array_std_dev(2, 3.0L, two_four); }, std::sqrt(2.0L)},
        {"mean of 2, 4", [&] { return array_mean(2, two_four); }, 3.0L},
        // Summed in extended precision: a single sum would lose the 1.
        {"mean of 1e8, 1, -1e8", [] { return array_mean(3, std::vector<float>{1e8f, 1.0f, -1e8f}); }, 1.0L / 3},
        {"mean of the first 2 of 3", [] { return array_mean(2, std::vector<float>{1.0f, 2.0f, 100.0f}); }, 1.5L},
        {"max of -1, 5, 5, 2", [] { return array_max(4, std::vector<float>{-1.0f, 5.0f, 5.0f, 2.0f}); }, 5.0L},
        {"min of -1, 5, -3, 2", [] { return array_min(4, std::vector<float>{-1.0f, 5.0f, -3.0f, 2.0f}); }, -3.0L},
        {"max of the first 2 of 3", [] { return array_max(2, std::vector<float>{1.0f, 2.0f, 100.0f}); }, 2.0L},
        // Below the start value of the search nothing replaces it.
        {"max of -FLT_MAX", [] { return array_max(1, std::vector<float>{-FLT_MAX}); }, -3.4e38f},
        {"min of FLT_MAX", [] { return array_min(1, std::vector<float>{FLT_MAX}); }, 3.4e38f},
        // An equal later element replaces the current one: the sign of zero shows which one is returned.
        {"sign of max of 0, -0", [] { return negative(array_max(2, std::vector<float>{0.0f, -0.0f})); }, 1.0L},
        {"sign of min of -0, 0", [] { return negative(array_min(2, std::vector<float>{-0.0f, 0.0f})); }, 0.0L},
        {"round 2.5 with factor 1", [] { return rounded(2.5f, 1.0f); }, 2.0L},
        {"round 3.5 with factor 1", [] { return rounded(3.5f, 1.0f); }, 4.0L},
        {"round -2.5 with factor 1", [] { return rounded(-2.5f, 1.0f); }, -2.0L},
        {"round 1.25 with factor 2", [] { return rounded(1.25f, 2.0f); }, 2.0L},
        {"round 1.75 with factor 2", [] { return rounded(1.75f, 2.0f); }, 4.0L},
        {"round 0.3 with factor 10", [] { return rounded(0.3f, 10.0f); }, 3.0L},
        {"passes for 0 elements", [] { return shell_sort_passes(0); }, 0.0L},
        {"passes for 1 element", [] { return shell_sort_passes(1); }, 0.0L},
        {"passes for 3 elements", [] { return shell_sort_passes(3); }, 1.0L},
        {"passes for 4 elements", [] { return shell_sort_passes(4); }, 2.0L},
        {"passes for 5 elements", [] { return shell_sort_passes(5); }, 2.0L},
        {"passes for 2300 elements", [] { return shell_sort_passes(2300); }, 11.0L},
        {"passes for 65535 elements", [] { return shell_sort_passes(65535); }, 15.0L},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The comparison is exact, in long double, so an expected value must be written in the
        // precision the operation yields: 3.4e38f and 3.4e38L are different numbers.
        EXPECT_EQ(c.actual(), c.expected);
    }
}

TEST(RealArrays, SortEdgeCases) {
    EXPECT_EQ(sorted_copy({1.0f, 3.0f, 2.0f}, false), (std::vector<float>{3.0f, 2.0f, 1.0f}));
    EXPECT_EQ(sorted_copy({1.0f, 3.0f, 2.0f}, true), (std::vector<float>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(sorted_copy({7.0f}, true), (std::vector<float>{7.0f}));
    EXPECT_EQ(sorted_copy({}, true), (std::vector<float>{}));

    const float one[] = {42.0f};
    // One element needs no pass, so the 1 expected below can only come from the numbering of the
    // index itself. Starting at 0 makes a missing fill visible; element numbers count from 1.
    std::uint32_t index[] = {0};
    shell_sort_index(1, one, index, true);
    EXPECT_EQ(index[0], 1);

    // Only the first n elements take part.
    std::vector<float> partial = {3.0f, 2.0f, 1.0f, 0.0f};
    // The fourth element is the smallest, so a sort that reached past n would bring it to the
    // front.
    shell_sort(3, partial, true);
    EXPECT_EQ(partial, (std::vector<float>{1.0f, 2.0f, 3.0f, 0.0f}));
}

TEST(RealArrays, ShiftScaleCopy) {
    std::vector<float> a = {1.0f, 2.0f, 3.0f};
    // The count of 2 leaves the third element at 3 throughout. The first two go 1 + 0.5 = 1.5,
    // times 4 = 6, and 2 + 0.5 = 2.5, times 4 = 10.
    add_to_array(2, 0.5f, a);
    EXPECT_EQ(a, (std::vector<float>{1.5f, 2.5f, 3.0f}));
    scale_array(2, 4.0f, a);
    EXPECT_EQ(a, (std::vector<float>{6.0f, 10.0f, 3.0f}));
    // Held as a single: 1 + 1e-8 is 1 again.
    add_to_array(1, 1e-8f, a);
    // The element is 6 by now, where neighbouring singles lie about 4.8e-7 apart, so adding 1e-8
    // rounds back to 6.
    EXPECT_EQ(a[0], 6.0f);

    std::vector<float> destination = {9.0f, 9.0f, 9.0f};
    // Here the count comes last, after source and destination. The third 9 shows that copying
    // stops at the count although both arrays are longer.
    copy_array(a, destination, 2);
    EXPECT_EQ(destination, (std::vector<float>{6.0f, 10.0f, 9.0f}));

    const std::vector<float> source = {0.4f, 0.6f, -1.5f, 100.0f};
    std::vector<std::int16_t> integers(4, -1);
    // The fourth source value would give 1000; the -1 left in its place shows that nothing is
    // written past the count of 3.
    round_array(3, 10.0f, source, integers);
    EXPECT_EQ(integers, (std::vector<std::int16_t>{4, 6, -15, -1}));
}

TEST(RealArrays, WorksOnPointArrays) {
    PointArray x;
    // Elements are numbered from 1 here, and the loop stores 5, 4, 3, 2, 1. The sort must
    // therefore start at x[1], not at a slot before it.
    for (std::size_t i = 1; i <= 5; ++i) x[i] = static_cast<float>(6 - i);
    shell_sort(5, x, true);
    for (std::size_t i = 1; i <= 5; ++i) EXPECT_EQ(x[i], static_cast<float>(i));
    EXPECT_EQ(array_max(5, x), 5.0L);
    // Nothing in this test writes element 6, so it must still hold the 0 of a fresh PointArray.
    EXPECT_EQ(x[6], 0.0f);
}

// Hand-worked on the gaps 2 and 1: the two equal elements come out in reverse order, where a stable sort
// would keep them.
TEST(ShellSort, OrderOfEqualElements) {
    const float a[] = {3.0f, 1.0f, 1.0f, 2.0f};
    std::uint32_t index[4] = {};
    // Gap 2 swaps elements 1 and 3, giving the order 3, 2, 1, 4. Gap 1 leaves the equal elements 3
    // and 2 alone and moves element 4 (value 2) before element 1 (value 3), giving 3, 2, 4, 1.
    shell_sort_index(4, a, index, true);
    EXPECT_EQ(std::vector<std::uint32_t>(index, index + 4), (std::vector<std::uint32_t>{3, 2, 4, 1}));

    // The same case in place, with +0 and -0 as the two equal elements.
    std::vector<float> zeros = {3.0f, 0.0f, -0.0f, 2.0f};
    shell_sort(4, zeros, true);
    // +0 and -0 compare equal, so only the sign bit can tell which of the two came first.
    EXPECT_TRUE(std::signbit(zeros[0]));
    EXPECT_FALSE(std::signbit(zeros[1]));
    EXPECT_EQ(zeros[2], 2.0f);
    EXPECT_EQ(zeros[3], 3.0f);

    // Descending, 5 elements: gap 2 moves element 5 before element 1 and stops at the equal element 3.
    const float b[] = {1.0f, 2.0f, 2.0f, 1.0f, 2.0f};
    std::uint32_t index5[5] = {};
    // Gap 2 first swaps elements 1 and 3, giving 3, 2, 1, 4, 5, and then element 5 passes element
    // 1, giving 3, 2, 5, 4, 1. The values are now 2, 2, 2, 1, 1, so gap 1 moves nothing.
    shell_sort_index(5, b, index5, false);
    EXPECT_EQ(std::vector<std::uint32_t>(index5, index5 + 5), (std::vector<std::uint32_t>{3, 2, 5, 4, 1}));
}

TEST(ShellSort, AgreesWithStdSortOnRandomArrays) {
    // The fixed seed repeats the same generator sequence on every run, so a failure can be
    // reproduced with the same standard library.
    std::mt19937 random(20240611);
    const std::uint16_t sizes[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 31, 100, 257, 1000, 2300};
    for (const std::uint32_t n : sizes) {
        for (const bool ascending : {true, false}) {
            // Range 3 allows just four different values, so every array of more than four elements
            // has duplicates; the wide range makes them rare.
            for (const int value_range : {3, 1000000}) {
                SCOPED_TRACE(testing::Message() << "n " << n << (ascending ? " ascending" : " descending")
                                                << " values 0.." << value_range);
                std::uniform_int_distribution<int> pick(0, value_range);
                std::vector<float> a(n);
                // Quarter steps of this size are exact in a single, so no rounding blurs the
                // comparisons. A pick of 0 gives -7 and a pick of 28 gives 0, so the wide range
                // covers both signs.
                for (float& v : a) v = static_cast<float>(pick(random)) * 0.25f - 7.0f;

                std::vector<float> expected = a;
                if (ascending)
                    std::sort(expected.begin(), expected.end());
                else
                    std::sort(expected.begin(), expected.end(), std::greater<float>());

                std::vector<float> sorted = a;
                shell_sort(n, sorted, ascending);
                // Equal values cannot be told apart here, so the two sorts must agree even though
                // neither keeps the order of equal elements.
                EXPECT_EQ(sorted, expected);

                // Kept to show that the index sort leaves its input as it was.
                const std::vector<float> original = a;
                std::vector<std::uint32_t> index(n);
                shell_sort_index(n, a, index, ascending);
                EXPECT_EQ(a, original);
                std::vector<std::uint32_t> numbers = index;
                // Sorted, the index must read 1 to n, so each element is named exactly once. The
                // value check below could not see this alone: with duplicates, one element named
                // twice in place of its equal would pass.
                std::sort(numbers.begin(), numbers.end());
                std::vector<std::uint32_t> one_to_n(n);
                std::iota(one_to_n.begin(), one_to_n.end(), std::uint32_t{1});
                EXPECT_EQ(numbers, one_to_n);
                std::vector<float> through_index(n);
                for (std::size_t k = 0; k < n; ++k) through_index[k] = a[index[k] - 1u];
                EXPECT_EQ(through_index, expected);
            }
        }
    }
}

}  // namespace
}  // namespace zavel::data
