// Data at the edges of what loads, through every command of the real program: each one ends
// back at the main menu (the sanitizer build also checks that nothing overflows on the way).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zavel_run.h"

namespace zavel::testing {
namespace {

// One line of the default layout with the X and Y texts right-aligned in columns 48-53 and 55-61.
std::string fix_line(int day, const std::string& x, const std::string& y) {
    std::string line = "A12 FIX   01  04   89   001                    ";
    line.replace(10, 2, (day < 10 ? "0" : "") + std::to_string(day));
    line += std::string(6 - x.size(), ' ') + x + " " + std::string(7 - y.size(), ' ') + y;
    return line + "\r\n";
}

// Every command that computes from the fixes, each ended with a key, then Quit.
const std::string every_command =
    "S<Idle 1>x"
    "3<Enter><PgDn>x<Esc>"
    "TB<Enter><Idle 20>x"
    "M"
    "RJx"
    "RMx"
    "RS<Idle 1>x"
    "RACx"
    "RAPx<Esc>"
    "RFA1<Enter>K.TXT<Enter>J1<Enter>J.TXT<Enter>Q"
    "<Snap>Q";

TEST(ExtremeData, CoordinatesOfTheLargestKeptMagnitudeRunEveryCommand) {
    ZavelRun run;
    const std::vector<std::pair<std::string, std::string>> fixes = {
        {"-1E15", "1E15"}, {"1E15", "-1E15"}, {"5E14", "2E14"}, {"-3E14", "-7E14"}, {"1E14", "9E14"}, {"0", "0"}};
    std::string points;
    for (std::size_t i = 0; i < fixes.size(); ++i)
        points += fix_line(static_cast<int>(i) + 1, fixes[i].first, fixes[i].second);
    run.write_file("WIDE.DAT", points);
    ASSERT_EQ(run.run("FWIDE.DAT<Enter><Idle 1>" + every_command), 0);
    const Snap last = run.snap(run.snap_count());
    EXPECT_EQ(last.text(1, 25, 18), U"The file: WIDE.DAT");
    EXPECT_EQ(last.text(1, 1, 4), U"File");
}

TEST(ExtremeData, CoordinatesBeyondTheSingleSpreadEndTheReading) {
    ZavelRun run;
    // Spreads of 1e20 and more overflow the squared bandwidth held as a single: the line is bad.
    std::string points;
    for (int i = 1; i <= 6; ++i) points += fix_line(i, std::to_string(34500 + i), "451239");
    points += fix_line(7, "1E20", "3E38");
    points += fix_line(8, "-1E38", "-3E38");
    run.write_file("HUGE.DAT", points);
    ASSERT_EQ(run.run("FHUGE.DAT<Enter>RS<Idle 1><Snap>x" + every_command), 0);
    // Six fixes were read: the statistics page counts them.
    EXPECT_EQ(run.snap(1).text(6, 7, 24), U"Number of points :     6");
}

}  // namespace
}  // namespace zavel::testing
