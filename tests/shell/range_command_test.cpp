// The Range submenu's Adaptive kernel entry end to end: the grid is computed on the loaded fixes
// before the view menu opens; a set with all fixes at one place is refused.
#include <gtest/gtest.h>

#include <string>

#include "zavel_run.h"

namespace zavel::testing {
namespace {

TEST(RangeCommand, AdaptiveKernelOpensTheViewMenuOverTheRangeMenu) {
    ZavelRun run;
    run.copy_points_file("BIRDS.DAT");
    ASSERT_EQ(run.run("FBIRDS.DAT<Enter>RA<Snap><Esc><Snap>Q"), 0);
    ASSERT_EQ(run.snap_count(), 2u);
    const Snap views = run.snap(1);
    // The kernel view submenu at column 43, row 4, items from column 45.
    EXPECT_EQ(views.text(45, 5, 8), U"Contours");
    EXPECT_EQ(views.text(45, 6, 7), U"3d Plot");
    EXPECT_TRUE(views.row_has(4, U"╔"));
    // Escape closes both submenus: the desk is back under them.
    const Snap after = run.snap(2);
    EXPECT_EQ(after.text(45, 5, 8), std::u32string(8, U'░'));
    EXPECT_EQ(after.text(52, 4, 15), std::u32string(15, U'░'));
}

TEST(RangeCommand, AllFixesAtOnePlaceAreRefusedWithAMessage) {
    ZavelRun run;
    std::string points;
    for (int i = 0; i < 6; ++i) points += "A12 FIX   01  04   89   001                     34515  451239\r\n";
    run.write_file("SPOT.DAT", points);
    ASSERT_EQ(run.run("FSPOT.DAT<Enter>RA<Snap><Idle 1><Snap>Q"), 0);
    ASSERT_EQ(run.snap_count(), 2u);
    EXPECT_TRUE(run.snap(1).row_has(10, U"Error - All fixes at one place"));
    // Back at the main menu with the Range submenu closed and no view menu drawn.
    const Snap after = run.snap(2);
    EXPECT_FALSE(after.row_has(10, U"Error - All fixes at one place"));
    EXPECT_EQ(after.text(52, 4, 15), std::u32string(15, U'░'));
    EXPECT_EQ(after.text(45, 5, 8), std::u32string(8, U'░'));
}

}  // namespace
}  // namespace zavel::testing
