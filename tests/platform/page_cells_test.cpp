// Tests of the page's reduction to half-block cells and of the terminal colour matching.
#include "zavel/platform/presenters/page_cells.h"

#include <gtest/gtest.h>

namespace zavel::platform::presenters {
namespace {

GraphicsPage page_of(int width, int height) {
    GraphicsMode mode;
    mode.width = width;
    mode.height = height;
    return GraphicsPage(mode);
}

TEST(PageCells, PictureKeepsFourToThreeAndIsCentred) {
    const GraphicsPage g = page_of(640, 480);
    struct Case {
        int cols, rows, columns, cell_rows, left;
    };
    const Case cases[] = {
        {80, 24, 64, 24, 8},  // height-bound: 48 half rows -> 64 columns
        {80, 50, 80, 30, 0},  // width-bound: 80 columns -> 60 half rows
        {200, 60, 160, 60, 20},
        {1, 1, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
        const PageCells cells = page_cells(g, c.cols, c.rows);
        EXPECT_EQ(cells.columns, c.columns);
        EXPECT_EQ(cells.rows, c.cell_rows);
        EXPECT_EQ(cells.left, c.left);
        EXPECT_EQ(cells.top.size(), static_cast<std::size_t>(c.columns * c.cell_rows));
    }
    EXPECT_EQ(page_cells(g, 0, 10).columns, 0);
}

TEST(PageCells, ThinLinesSurviveAndTheMostFrequentColourWins) {
    GraphicsPage g = page_of(640, 480);
    // 80 x 30 cells: each half cell covers 8 x 8 pixels.
    g.set_colour(14);
    g.line(0, 3, 639, 3);  // a one-pixel line in the upper half of cell row 0
    g.set_fill_style(FillPattern::solid, 2);
    g.bar(8, 8, 15, 15);  // the lower half of cell (1, 0) all green
    g.set_colour(4);
    g.line(8, 9, 15, 9);  // with one red line in it
    const PageCells cells = page_cells(g, 80, 30);
    ASSERT_EQ(cells.columns, 80);
    ASSERT_EQ(cells.rows, 30);
    EXPECT_EQ(cells.top[0], 14);
    EXPECT_EQ(cells.top[79], 14);
    EXPECT_EQ(cells.bottom[0], 0);
    EXPECT_EQ(cells.bottom[1], 2);
    EXPECT_EQ(cells.top[80], 0);  // cell row 1 is empty
    EXPECT_EQ(cells.bottom[80], 0);
}

TEST(TerminalColours, NearestPcAndXtermColours) {
    EXPECT_EQ(nearest_pc_colour(Rgb8{170, 85, 0}, 16), 6);
    EXPECT_EQ(nearest_pc_colour(Rgb8{250, 250, 90}, 16), 14);
    EXPECT_EQ(nearest_pc_colour(Rgb8{250, 250, 90}, 8), 7);  // no bright ones among eight
    EXPECT_EQ(nearest_xterm_colour(Rgb8{0, 0, 0}), 16);
    EXPECT_EQ(nearest_xterm_colour(Rgb8{255, 255, 255}), 231);
    EXPECT_EQ(nearest_xterm_colour(Rgb8{255, 0, 0}), 196);
    EXPECT_EQ(nearest_xterm_colour(Rgb8{0, 0, 170}), 16 + 3);    // blue level 175
    EXPECT_EQ(nearest_xterm_colour(Rgb8{85, 85, 85}), 232 + 8);  // grey 88 beats cube 95
    EXPECT_EQ(nearest_xterm_colour(Rgb8{170, 85, 0}), 16 + 36 * 3 + 6 * 1);
}

}  // namespace
}  // namespace zavel::platform::presenters
