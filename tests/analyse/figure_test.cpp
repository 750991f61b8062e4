// The figure's layout steps: round tick steps, their labels, the scale bar, and the figures' file names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zavel/analyse/figure.h"

namespace zavel::analyse {
namespace {

TEST(FigureLayout, TickStepsAreRoundAndNearTheCount) {
    struct StepCase {
        double range;
        int count;
        double step;
    };
    // Each step is 1, 2 or 5 times a power of ten, and range / count may be rounded either way:
    // 250 / 6 = 41.7 goes up to 50, 4200 / 6 = 700 down to 500.
    const StepCase cases[] = {
        {300.0, 6, 50.0}, {250.0, 6, 50.0},     {100.0, 6, 20.0},   {7.0, 6, 1.0},
        {0.9, 6, 0.2},    {12000.0, 6, 2000.0}, {4200.0, 6, 500.0},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.range);
        EXPECT_DOUBLE_EQ(tick_step(c.range, c.count), c.step);
    }
    // Ticks are multiples of the step inside the range: 34500 is the first above 34471.3, and
    // 34650 would pass 34612.
    EXPECT_EQ(tick_values(34471.3, 34612.0, 50.0), (std::vector<double>{34500.0, 34550.0, 34600.0}));
    EXPECT_EQ(tick_values(-0.3, 0.45, 0.2), (std::vector<double>{-0.2, 0.0, 0.2, 0.4}));
    EXPECT_EQ(tick_label(451200.0, 50.0), "451200");
    // The step sets the decimals, one for 0.2 and two for 0.05. A tiny negative left by rounding
    // must not be labelled "-0.0".
    EXPECT_EQ(tick_label(0.4, 0.2), "0.4");
    EXPECT_EQ(tick_label(0.05, 0.05), "0.05");
    EXPECT_EQ(tick_label(-1e-17, 0.2), "0.0");
}

TEST(FigureLayout, ScaleBarIsTheLongestRoundLengthThatFits) {
    struct BarCase {
        double longest_m;
        double length_m;
        const char* label;
    };
    // A length equal to the limit fits, so 1000 gives 1 km, while 1999 falls back to 1000 because
    // 2000 is too long.
    const BarCase cases[] = {
        {900.0, 500.0, "500 m"},     {1000.0, 1000.0, "1 km"}, {1999.0, 1000.0, "1 km"}, {4300.0, 2000.0, "2 km"},
        {60000.0, 50000.0, "50 km"}, {7.5, 5.0, "5 m"},        {0.3, 0.2, "0.2 m"},
    };
    for (const BarCase& c : cases) {
        SCOPED_TRACE(c.longest_m);
        const ScaleBar bar = scale_bar(c.longest_m);
        EXPECT_DOUBLE_EQ(bar.length_m, c.length_m);
        EXPECT_EQ(bar.label, c.label);
    }
}

TEST(FigureNames, StemsUnlessTheyClashThenNumbers) {
    EXPECT_EQ(figure_base_names({"data/BIRDS.DAT", "collars.csv"}), (std::vector<std::string>{"BIRDS", "collars"}));
    // Only the clashing stems take their extension; where whole file names clash too, later ones
    // are numbered from 2 in input order.
    EXPECT_EQ(figure_base_names({"BIRDS.DAT", "BIRDS.XY", "FOX.DAT"}),
              (std::vector<std::string>{"BIRDS.DAT", "BIRDS.XY", "FOX"}));
    EXPECT_EQ(figure_base_names({"a/FOX.DAT", "b/FOX.DAT", "FOX.DAT"}),
              (std::vector<std::string>{"FOX", "FOX-2", "FOX-3"}));
    EXPECT_EQ(figure_name("BIRDS", ""), "BIRDS");
    EXPECT_EQ(figure_name("BIRDS", "A12"), "BIRDS-A12");
    // The slash, colon, asterisk and control byte each become an underscore, but the two-byte
    // UTF-8 letter stays.
    EXPECT_EQ(figure_name("c", "a/b:c*\x01\xc3\xa9"), "c-a_b_c__\xc3\xa9");
}

}  // namespace
}  // namespace zavel::analyse
