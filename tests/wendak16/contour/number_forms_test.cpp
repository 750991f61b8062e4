// Table tests of the batch number forms.
#include "wendak16/contour/number_forms.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace wendak16::contour {
namespace {

struct FixedCase {
    long double value;
    int width;
    int decimals;
    const char* text;
};

// Two roundings follow one another: first to seven significant digits, then to the decimals asked
// for. 99.999 keeps its five digits in the first step and becomes 100.00 in the second, which
// needs six characters, so a field of five is filled with stars.
TEST(BatchFixed, Examples) {
    const FixedCase cases[] = {
        {123.456789L, 12, 6, "  123.456800"},  // only 7 significant digits are used
        {0.95f, 5, 2, "  .95"},                // no 0 before the point
        {0.523456L, 10, 6, "   .523456"},
        {-0.5L, 5, 2, " -.50"},
        {1.0L, 5, 2, " 1.00"},
        {0.2f, 5, 2, "  .20"},
        {99.999L, 5, 2, "*****"},              // rounds to 100.00: does not fit
        {12345.678L, 10, 6, "**********"},
        {0.0L, 10, 2, "       .00"},
        {0.004L, 5, 2, "  .00"},
        {-0.004L, 5, 2, "  .00"},              // no sign on a value that rounds to 0
        {0.125L, 5, 2, "  .13"},               // half away from zero
        {-0.125L, 5, 2, " -.13"},
        {1234567.5L, 12, 1, "   1234568.0"},   // 8 digits: the 7th rounds half away
        {1234566.5L, 12, 1, "   1234567.0"},
        {9999999.5L, 12, 1, "  10000000.0"},
        {123456789.0L, 20, 6, "    123456800.000000"},
        {3307.772L, 20, 6, "         3307.772000"},
        {36000.0L, 10, 2, "  36000.00"},
        {2.5L, 3, 0, " 3."},
    };
    for (const FixedCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(batch_fixed(c.value, c.width, c.decimals), c.text);
    }
}

// No decimals here: the free form has six digits after the point in both of its shapes, fixed and
// with an exponent.
struct FreeCase {
    long double value;
    int width;
    const char* text;
};

// The shape is chosen after rounding to seven digits: from 1 up to 9999999 the number is fixed,
// otherwise it has an exponent. So 0.99999999 becomes 1.000000, while 10000000 becomes
// 1.000000E+07. Zero takes the exponent form.
TEST(FreeFormReal, Examples) {
    const FreeCase cases[] = {
        {12.3456789L, 10, " 12.345680"},
        {0.0123L, 12, "1.230000E-02"},
        {0.0123L, 15, "   1.230000E-02"},
        {1.0L, 15, "       1.000000"},
        {9999999.0L, 15, " 9999999.000000"},
        {10000000.0L, 15, "   1.000000E+07"},
        {451229.8f, 16, "   451229.800000"},
        {34488.84f, 15, "   34488.840000"},
        {-0.5L, 15, "  -5.000000E-01"},
        {0.0L, 15, "   0.000000E+00"},
        {-12345.678L, 15, "  -12345.680000"},
        {6.02e23L, 15, "   6.020000E+23"},
        {0.99999999L, 15, "       1.000000"},  // rounds to 1: the fixed form
    };
    for (const FreeCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(free_form_real(c.value, c.width), c.text);
    }
}

// Unlike the batch fixed form, which fills a field that is too small with stars, an integer pushes
// past its width and keeps all its digits.
TEST(IntegerForm, RightAlignedAndWiderWhenTheNumberNeedsIt) {
    EXPECT_EQ(integer_form(75, 6), "    75");
    EXPECT_EQ(integer_form(-3, 3), " -3");
    EXPECT_EQ(integer_form(1, 11), "          1");
    EXPECT_EQ(integer_form(999999, 6), "999999");
    EXPECT_EQ(integer_form(1000000, 6), "1000000");  // a million fixes widen the field
    EXPECT_EQ(integer_form(12345, 3), "12345");
}

// The forms as they were made before: the digits read from a 61-digit printf. Kept here as the
// reference the exact integer digits must reproduce byte for byte.
namespace printf_reference {

// The value is digits * 10^(exponent - 6). For a nonzero value digits lies between 1000000 and
// 9999999, so exponent is the power of ten of the leading digit; 0.95 is held as 9500000 with
// exponent -1.
struct Significant {
    bool negative = false;
    std::int64_t digits = 0;
    int exponent = 0;
};

Significant seven_digits(long double value) {
    Significant s;
    // signbit also reports a negative zero. The sign is kept here and dropped later by the
    // formatting functions when the printed value is zero.
    s.negative = std::signbit(value);
    if (value == 0.0L) {
        return s;
    }
    char text[128];
    // One digit before the point and 60 after it give far more than the eight digits read below,
    // so rounding by printf can hardly reach them. Even with a four-digit exponent the text is
    // under 70 characters and fits the buffer.
    std::snprintf(text, sizeof text, "%.60Le", std::fabs(value));
    std::int64_t digits = 0;
    int count = 0;
    int eighth = 0;
    const char* c = text;
    // The mantissa ends at the letter e; the decimal separator is skipped as a non-digit. The
    // first seven digits build the number, the eighth is kept for rounding and the rest are merely
    // counted.
    for (; *c != 'e'; ++c) {
        if (*c < '0' || *c > '9') {
            continue;
        }
        if (count < 7) {
            digits = digits * 10 + (*c - '0');
        } else if (count == 7) {
            eighth = *c - '0';
        }
        ++count;
    }
    // What follows the e is a signed decimal exponent, which atoi reads with its sign.
    s.exponent = std::atoi(c + 1);
    // Half is rounded away from zero, and the eighth digit alone decides: if it is 5 or more, the
    // remainder is at least half, whatever follows.
    if (eighth >= 5) {
        ++digits;
        // A carry through seven nines would leave eight digits. 9999999.5 goes from 9999999 to
        // 10000000, which is stored as 1000000 with the exponent raised from 6 to 7.
        if (digits == 10'000'000) {
            digits = 1'000'000;
            ++s.exponent;
        }
    }
    s.digits = digits;
    return s;
}

// A text longer than the field is replaced by stars over the full width. The test also keeps the
// subtraction below from wrapping, since size() is unsigned.
std::string right_aligned(const std::string& text, int width) {
    if (static_cast<int>(text.size()) > width) {
        return std::string(static_cast<std::size_t>(width), '*');
    }
    return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

// Writes the number as a whole count of its last decimal place, then cuts that digit string in two
// at the point. For 0.95 with two decimals, places is 7 and drop is 5, so 9500000 / 100000 = 95
// and the text is ".95".
std::string fixed_text(const Significant& s, int decimals) {
    const int places = 6 - s.exponent;
    std::string scaled;
    if (places > decimals) {
        const int drop = places - decimals;
        std::int64_t q = 0;
        // digits is below 10^7, so from eight dropped places on the quotient rounds to 0. Stopping
        // there also keeps p from overflowing, as it would for the tiny extended values, whose
        // drop runs into the thousands.
        if (drop <= 8) {
            std::int64_t p = 1;
            for (int k = 0; k < drop; ++k) {
                p *= 10;
            }
            q = s.digits / p;
            // Rounds half away from zero on the seven digits. 0.125 with two decimals drops 4 + 2
            // places: 1250000 / 100000 is not the case there but 1250000 / 100000 = 12 rest 50000,
            // which is exactly half and gives 13.
            if (s.digits % p >= p / 2) {
                ++q;
            }
        }
        scaled = std::to_string(q);
    } else {
        // More places are asked for than the seven digits have, so zeros are appended. 123456789
        // is held as 1234568 with exponent 8, places is -2, and six decimals add eight zeros:
        // 123456800.000000.
        scaled = std::to_string(s.digits) + std::string(static_cast<std::size_t>(decimals - places), '0');
    }
    // Judged after rounding, so that -0.004 with two decimals prints as .00 without a sign.
    const bool zero = scaled.find_first_not_of('0') == std::string::npos;
    // Leading zeros lost in the integer are put back: 0.05 with two decimals gives "5", which must
    // become "05" before the cut, or the fraction would be a digit short.
    if (static_cast<int>(scaled.size()) < decimals) {
        scaled.insert(0, static_cast<std::size_t>(decimals) - scaled.size(), '0');
    }
    std::string whole = scaled.substr(0, scaled.size() - static_cast<std::size_t>(decimals));
    const std::string fraction = scaled.substr(whole.size());
    // An empty or all-zero whole part is dropped, which is why no 0 stands before the point.
    if (whole.find_first_not_of('0') == std::string::npos) {
        whole.clear();
    } else {
        whole.erase(0, whole.find_first_not_of('0'));
    }
    std::string text;
    if (s.negative && !zero) {
        text += '-';
    }
    text += whole;
    text += '.';
    text += fraction;
    return text;
}

// Bears the name of the tested function but takes digits already split, so one call of
// seven_digits serves every width and number of decimals.
std::string batch_fixed(const Significant& s, int width, int decimals) {
    return right_aligned(fixed_text(s, decimals), width);
}

std::string free_form_real(const Significant& s, int width) {
    // Exponents 0 to 6 cover 1 to 9999999, where seven digits reach at least the units place. Zero
    // also has exponent 0 and must be kept out by the first condition.
    if (s.digits != 0 && s.exponent >= 0 && s.exponent <= 6) {
        return right_aligned(fixed_text(s, 6), width);
    }
    // std::to_string(0) would give a single digit and leave nothing after the point, so the seven
    // zeros are written out.
    const std::string digits = s.digits == 0 ? std::string("0000000") : std::to_string(s.digits);
    const int exponent = s.digits == 0 ? 0 : s.exponent;
    char tail[16];
    // At least two exponent digits are printed and more when needed, as in E+4000 for the large
    // extended values.
    std::snprintf(tail, sizeof tail, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    std::string text;
    if (s.negative && s.digits != 0) {
        text += '-';
    }
    text += digits[0];
    text += '.';
    text.append(digits, 1);
    text += tail;
    // The exponent form is returned whole when it is wider than the field, whereas the fixed form
    // turns into stars.
    if (static_cast<int>(text.size()) > width) {
        return text;
    }
    return right_aligned(text, width);
}

}  // namespace printf_reference

// Every form the program writes, for one value, by both makers; false with a message on the first
// difference.
::testing::AssertionResult same_as_printf(long double value) {
    const printf_reference::Significant s = printf_reference::seven_digits(value);
    struct Form {
        int width;
        int decimals;
    };
    // The pair 40 and 12 asks for more decimals than small numbers have in their seven digits,
    // which reaches the zero-appending branch, and 3 and 0 leaves nothing after the point.
    static constexpr Form fixed_forms[] = {{5, 2}, {10, 6}, {20, 6}, {10, 2}, {12, 1}, {3, 0}, {40, 12}};
    for (const Form f : fixed_forms) {
        const std::string expected = printf_reference::batch_fixed(s, f.width, f.decimals);
        const std::string got = batch_fixed(value, f.width, f.decimals);
        if (got != expected) {
            char shown[80];
            std::snprintf(shown, sizeof shown, "%.25Lg", value);
            return ::testing::AssertionFailure() << shown << " as batch fixed " << f.width << "." << f.decimals
                                                 << ": \"" << got << "\", printf gave \"" << expected << "\"";
        }
    }
    for (const int width : {15, 16}) {
        const std::string expected = printf_reference::free_form_real(s, width);
        const std::string got = free_form_real(value, width);
        if (got != expected) {
            char shown[80];
            std::snprintf(shown, sizeof shown, "%.25Lg", value);
            return ::testing::AssertionFailure() << shown << " as free-form real " << width << ": \"" << got
                                                 << "\", printf gave \"" << expected << "\"";
        }
    }
    return ::testing::AssertionSuccess();
}

// An extended value from its sign, biased exponent and 64-bit significand.
long double extended_from_bits(bool negative, unsigned exponent, std::uint64_t significand) {
    // Bytes beyond the ten used stay zero, since a long double may be stored in 12 or 16. The
    // layout is the little-endian x87 one: eight bytes of significand, then two of sign and
    // exponent.
    unsigned char bytes[sizeof(long double)] = {};
    std::memcpy(bytes, &significand, 8);
    // The sign is the top bit of the 16, and the biased exponent fills the lower 15, so it must
    // stay below 32768.
    const std::uint16_t top = static_cast<std::uint16_t>((negative ? 0x8000u : 0u) | exponent);
    std::memcpy(bytes + 8, &top, 2);
    long double v = 0.0L;
    std::memcpy(&v, bytes, sizeof bytes);
    return v;
}

TEST(ExactDigits, TiesAndExtremesOfBothPrecisionsMatchThePrintf) {
    const long double cases[] = {
        // Ties of the 7-digit rounding (an exact 5 in the eighth digit) and of the decimals.
        12345675.0f,
        12345665.0f,
        1234567.5f,
        1234566.5f,
        9999999.5f,
        99999995.0f,
        0.5L,
        2.5L,
        0.125L,
        -0.125L,
        0.375L,
        1.5L,
        2.5e-5L,
        0.95f,
        0.9f,
        0.75f,
        0.5f,
        0.2f,
        0.05f,
        0.99999995f,
        0.9999999f,
        99.995f,
        99.994995f,
        1e7f,
        9999999.0f,
        10000000.5L,
        // A tie at the 61st digit: 2^-88 has 62 significant digits, the last a 5.
        0x1p-88L,
        0x1p-89L,
        3.0L * 0x1p-100L,
        // Extremes of singles.
        FLT_MAX,
        -FLT_MAX,
        FLT_MIN,
        FLT_TRUE_MIN,
        -FLT_TRUE_MIN,
        std::nextafter(FLT_MAX, 0.0f),
        std::nextafter(FLT_MIN, 0.0f),
        16777215.0f,
        16777216.0f,
        0.1f,
        1.0f / 3.0f,
        // Extremes of extended values: largest, smallest normal, smallest subnormal, and powers
        // of ten that are not exact.
        LDBL_MAX,
        -LDBL_MAX,
        LDBL_MIN,
        LDBL_TRUE_MIN,
        std::nextafter(LDBL_MIN, 0.0L),
        std::nextafter(1.0L, 2.0L),
        std::nextafter(1.0L, 0.0L),
        1e4000L,
        1e-4000L,
        1e100L,
        1e-100L,
        123.456789L,
        0.0L,
        -0.0L,
        // Typical coordinates, areas and ratios of the contour files.
        451229.8f,
        34488.84f,
        5412800.5f,
        7290000.0f,
        3307.772f,
        1.234567f,
        0.012345675f,
    };
    // EXPECT lets the remaining table values run after a mismatch; the random test uses ASSERT and
    // stops at its first one.
    for (const long double v : cases) {
        EXPECT_TRUE(same_as_printf(v));
    }
}

TEST(ExactDigits, RandomSinglesAndExtendedValuesMatchThePrintf) {
    // The fixed seed makes each run draw the same values, so a failure can be repeated.
    std::mt19937_64 random(15);
    // Singles of every binade, the values the program writes.
    for (int k = 0; k < 60000; ++k) {
        std::uint32_t bits = static_cast<std::uint32_t>(random());
        // An exponent field of all ones marks infinity or NaN. Clearing bit 30 turns 255 into 127,
        // an ordinary number, and leaves sign and fraction as drawn.
        if (((bits >> 23) & 0xffu) == 0xffu) {
            bits &= ~(1u << 30);  // no infinity or NaN
        }
        float v = 0.0f;
        std::memcpy(&v, &bits, sizeof v);
        ASSERT_TRUE(same_as_printf(v));
    }
    // Singles next to values with 8 significant digits ending in 5, where rounding turns.
    for (int k = 0; k < 20000; ++k) {
        const long double d = 10'000'000 + static_cast<long double>(random() % 90'000'000);
        // Exponents run from -30 to 29, which keeps the scaled value within the normal range of a
        // float.
        const int exponent = static_cast<int>(random() % 60) - 30;
        const float near = static_cast<float>((d + 0.5L) * std::pow(10.0L, exponent - 7));
        // The conversion to float may land on either side of the turning point, so the neighbours
        // below and above are checked too.
        for (const float v : {near, std::nextafter(near, 0.0f), std::nextafter(near, 1e38f)}) {
            ASSERT_TRUE(same_as_printf(v));
        }
    }
    // Extended values over the whole exponent range, subnormals included.
    for (int k = 0; k < 4000; ++k) {
        // The remainder is at most 32766, because 32767 is the exponent of infinities and NaNs.
        const unsigned exponent = static_cast<unsigned>(random() % 32767);
        std::uint64_t significand = random();
        // The extended format stores its leading bit explicitly. It has to be clear for a
        // subnormal and set for a normal number; otherwise the bits would not be a valid encoding
        // of that kind.
        if (exponent == 0) {
            significand &= ~(std::uint64_t{1} << 63);
        } else {
            significand |= std::uint64_t{1} << 63;
        }
        ASSERT_TRUE(same_as_printf(extended_from_bits(random() % 2 == 1, exponent, significand)));
    }
    // Extended values of moderate size, as the console and the files hold them.
    for (int k = 0; k < 20000; ++k) {
        // With the bias of 16383 the powers run from 2^-40 to 2^39. The shift in the next line
        // binds before the |, so it sets the top bit of the drawn significand.
        const unsigned exponent = 16383u - 40u + static_cast<unsigned>(random() % 80);
        const std::uint64_t significand = random() | std::uint64_t{1} << 63;
        ASSERT_TRUE(same_as_printf(extended_from_bits(false, exponent, significand)));
    }
}

// Infinity and NaN have no digits to show, so both forms fill the whole width with stars. The sign
// is lost too, and the free form does not widen here as it may for a long finite number.
TEST(ExactDigits, NonFiniteValuesFillTheField) {
    EXPECT_EQ(batch_fixed(std::numeric_limits<float>::infinity(), 5, 2), "*****");
    EXPECT_EQ(batch_fixed(std::nanf(""), 10, 6), "**********");
    EXPECT_EQ(free_form_real(-std::numeric_limits<long double>::infinity(), 15), "***************");
}

}  // namespace
}  // namespace wendak16::contour
