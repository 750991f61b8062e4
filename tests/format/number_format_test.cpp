// Table tests of the fixed w.d and integer w formats.
#include "zavel/format/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace zavel::format {
namespace {

struct FixedCase {
    long double value;
    int width;
    int decimals;
    const char* text;
};

constexpr FixedCase fixed_cases[] = {
    // Right-aligned in the field.
    {1.0L / 35.0L, 15, 4, "         0.0286"},
    {10.5L, 15, 4, "        10.5000"},
    {-1.5L, 6, 2, " -1.50"},
    {0.95L, 7, 2, "   0.95"},
    {2300.0L, 5, 2, "2300.00"},          // wider than the field: written in full
    {-123456.789L, 5, 1, "-123456.8"},
    {0.0L, 5, 2, " 0.00"},
    {-0.0L, 5, 2, " 0.00"},              // a zero carries no sign
    {7.0L, 0, 0, "7"},
    // Rounding to the decimals.
    {0.00005001L, 15, 4, "         0.0001"},
    {99.99996L, 7, 4, "100.0000"},
    {-0.00004L, 8, 4, " -0.0000"},       // negative values keep their sign
    // Exact halves go to even.
    {0.125L, 4, 2, "0.12"},
    {0.375L, 4, 2, "0.38"},
    {2.5L, 1, 0, "2"},
    // Just above a half in extended precision (0.5 + 2^-60 is 0.5 in double): rounds up.
    {0.5L + 0x1p-60L, 1, 0, "1"},
    // A single's exact value decides: 0.1f is 0.100000001490116..., 2.675f is 2.67499995...
    {static_cast<long double>(0.1f), 12, 10, "0.1000000015"},
    {static_cast<long double>(2.675f), 4, 2, "2.67"},
};

TEST(FormatFixed, AlignsRoundsAndGrows) {
    for (const FixedCase& c : fixed_cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_fixed(c.value, c.width, c.decimals), c.text);
    }
}

TEST(FormatFixed, HugeValueIsWrittenInFull) {
    // 10^300 has 301 integer digits; with one decimal the text is 303 characters long.
    const std::string text = format_fixed(1e300L, 15, 1);
    ASSERT_EQ(text.size(), 303u);
    EXPECT_EQ(text.substr(0, 10), "1000000000");
    EXPECT_EQ(text.substr(301), ".0");
}

struct IntegerCase {
    std::int64_t value;
    int width;
    const char* text;
};

constexpr IntegerCase integer_cases[] = {
    {12, 3, " 12"},   {10, 3, " 10"},     {2300, 5, " 2300"}, {1234, 3, "1234"},
    {-5, 3, " -5"},   {-1000, 3, "-1000"}, {0, 1, "0"},        {25, 0, "25"},
    {7, 9, "        7"},
};

TEST(FormatInteger, AlignsAndGrows) {
    for (const IntegerCase& c : integer_cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_integer(c.value, c.width), c.text);
    }
}

}  // namespace
}  // namespace zavel::format
