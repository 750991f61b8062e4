// Decimal text to extended precision: the fast path gives std::from_chars's value bit for bit.
#include "zavel/data/decimal_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <system_error>

namespace zavel::data {
namespace {

// Two readers are held against each other: each text goes through std::from_chars, whose answer
// here is the reference, and through read_extended, and both must refuse it or both give the same
// bits. One test feeds hand-picked texts, the other generated ones. The reference counts only when
// the whole text is consumed, so "12a" and "1e", where from_chars stops after the digits, become
// nullopt, as does an out-of-range "1e5000".
std::optional<long double> from_chars_value(const std::string& text) {
    long double value = 0.0L;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The 80 bits of an extended value (the padding of the type left out).
bool same_bits(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }

void expect_as_from_chars(const std::string& text) {
    SCOPED_TRACE(text);
    const std::optional<long double> expected = from_chars_value(text);
    const std::optional<long double> got = read_extended(text);
    // A mismatch here leaves this helper before got is dereferenced; the caller's loop goes on
    // with its next text.
    ASSERT_EQ(got.has_value(), expected.has_value());
    if (expected) {
        // Bits are compared because == would let a lost sign pass: -0 equals 0.
        EXPECT_TRUE(same_bits(*got, *expected));
    }
}

TEST(ReadExtended, EdgeCasesAsFromChars) {
    // 1e27 is the largest power of ten that a 64-bit significand holds exactly, since 5^27 is
    // below 2^64 and 5^28 above it; 18446744073709551615 is 2^64 - 1.
    for (const char* text : {"0",
                             "-0",
                             "0.0",
                             "-0.000",
                             "000123",
                             "1",
                             "-1",
                             "7.",
                             "0.1",
                             "0.3",
                             "-0.7",
                             "123456.789",
                             "1e27",
                             "1e28",
                             "1e-27",
                             "1e-28",
                             "9999999999999999999",
                             "18446744073709551615",
                             "1234567890123456789.5",
                             "0.0000000000000000000000000001",
                             "1.0000000000000000000000001",
                             "3.4028235e38",
                             "1e4932",
                             "1e5000",
                             "1e-5000",
                             "1E5",
                             "2.5e+3",
                             "2.5e-3",
                             "1e",
                             "1e+",
                             "-",
                             ".",
                             "",
                             "1.2.3",
                             "12a",
                             "5e00000000000000000001"})
        expect_as_from_chars(text);
}

// Coordinates as files hold them (up to 12 digits, up to 6 decimals, signs) and random mantissas and
// exponents across the fast path's bounds.
TEST(ReadExtended, RandomNumbersAsFromChars) {
    // The fixed seed makes a failing text come up again on the next run.
    std::mt19937_64 random(2027);
    for (int k = 0; k < 200000; ++k) {
        const std::uint64_t mantissa = random() % 1'000'000'000'000ull;
        const int decimals = static_cast<int>(random() % 7);
        std::string text = std::to_string(mantissa);
        if (decimals > 0) {
            // Zeros are padded in so that a digit stays before the point: 42 with 4 decimals
            // becomes 00042, then 0.0042.
            if (text.size() <= static_cast<std::size_t>(decimals))
                text.insert(0, static_cast<std::size_t>(decimals) + 1 - text.size(), '0');
            text.insert(text.size() - static_cast<std::size_t>(decimals), ".");
        }
        // The sign goes on last, as the padding above counts characters as digits.
        if (random() % 2 != 0) text.insert(0, "-");
        // About one text in four gets an exponent, from -35 to 34.
        if (random() % 4 == 0) text += "e" + std::to_string(static_cast<int>(random() % 70) - 35);
        expect_as_from_chars(text);
    }
    for (int k = 0; k < 50000; ++k) {
        // Up to 19 digits, which still fit in 64 bits, with exponents from -30 to 29.
        std::string text = std::to_string(random() % 10'000'000'000'000'000'000ull) + "e" +
                           std::to_string(static_cast<int>(random() % 60) - 30);
        expect_as_from_chars(text);
    }
}

}  // namespace
}  // namespace zavel::data
