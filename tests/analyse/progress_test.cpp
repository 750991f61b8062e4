// The progress bar's line.
#include <gtest/gtest.h>

#include "zavel/analyse/progress.h"

namespace zavel::analyse {
namespace {

TEST(ProgressLine, CountsTimesAndTheBar) {
    EXPECT_EQ(progress_line(0, 100, 0.4, 10), "[..........]   0/100 files  0:00 elapsed  --:-- left");
    // The bar rounds down: 25 of 100 over 10 cells is 2.5, so 2 are filled. Time left scales
    // elapsed time by files remaining over files done: 12 s * 75 / 25 = 36 s.
    EXPECT_EQ(progress_line(25, 100, 12.0, 10), "[##........]  25/100 files  0:12 elapsed  0:36 left");
    EXPECT_EQ(progress_line(100, 100, 61.0, 10), "[##########] 100/100 files  1:01 elapsed  0:00 left");
    EXPECT_EQ(progress_line(1, 3, 4000.0, 3), "[#..] 1/3 files  1:06:40 elapsed  2:13:20 left");
    EXPECT_EQ(progress_line(0, 1, 0.0, 4), "[....] 0/1 file  0:00 elapsed  --:-- left");
}

}  // namespace
}  // namespace zavel::analyse
