// Table tests of the batch number forms.
#include "wendak16/contour/number_forms.h"

#include <gtest/gtest.h>

namespace wendak16::contour {
namespace {

struct FixedCase {
    long double value;
    int width;
    int decimals;
    const char* text;
};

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

struct FreeCase {
    long double value;
    int width;
    const char* text;
};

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

TEST(IntegerForm, RightAlignedAndWiderWhenTheNumberNeedsIt) {
    EXPECT_EQ(integer_form(75, 6), "    75");
    EXPECT_EQ(integer_form(-3, 3), " -3");
    EXPECT_EQ(integer_form(1, 11), "          1");
    EXPECT_EQ(integer_form(999999, 6), "999999");
    EXPECT_EQ(integer_form(1000000, 6), "1000000");  // a million fixes widen the field
    EXPECT_EQ(integer_form(12345, 3), "12345");
}

}  // namespace
}  // namespace wendak16::contour
