// Tests of saved rectangles, frames, shadows and framed windows.
#include "zavel/ui/windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/feed_presenter.h"
#include "zavel/platform/cell_screen.h"
#include "zavel/ui/screen.h"

namespace zavel::ui {
namespace {

using zavel::testing::cell_attr;
using zavel::testing::cell_char;
using zavel::testing::cells_text;

// Draws frames, shadows and windows over a known pattern and checks both the cells that must
// change and those that must not. Opening a window saves the cells under the box and its shadow in
// a SavedRect, and close_window puts them back and empties the handle. A block holds what was on
// the screen when its window opened, so with overlapping windows the order of closing decides what
// reappears. A window that doesn't fit is refused with true, a null handle and an error text at
// the cursor.
class Windows : public ::testing::Test {
protected:
    void SetUp() override {
        zavel::testing::reset_text_screen(true);
        zavel::testing::fill_pattern();
        before_ = platform::video_buffer();
    }
    // True when cell (col, row) holds what it held after SetUp.
    bool unchanged(int col, int row) const {
        // The attribute is compared as well as the character, so a cell that only changed colour
        // counts as changed.
        return cell_char(col, row) == cell_char(before_, col, row) && cell_attr(col, row) == cell_attr(before_, col, row);
    }
    platform::VideoBuffer before_{};
};

// A line style together with the 5 by 4 box it should produce.
struct FrameCase {
    const char* name;
    FrameChars chars;
    std::vector<std::string> picture;  // rows of the box as PC character bytes
};

TEST_F(Windows, DrawFrameDrawsCornersSidesAndFill) {
    const std::vector<FrameCase> cases = {
        {"double", double_line, {"\xC9\xCD\xCD\xCD\xBB", "\xBA   \xBA", "\xBA   \xBA", "\xC8\xCD\xCD\xCD\xBC"}},
        {"single", single_line, {"\xDA\xC4\xC4\xC4\xBF", "\xB3   \xB3", "\xB3   \xB3", "\xC0\xC4\xC4\xC4\xD9"}},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        draw_frame(10, 5, 14, 8, 0x3F, 0x1E, c.chars);
        for (int r = 0; r < 4; ++r) {
            EXPECT_EQ(cells_text(10, 5 + r, 5), c.picture[static_cast<std::size_t>(r)]) << "row " << 5 + r;
            for (int col = 10; col <= 14; ++col) {
                // The frame cells take the first colour and only the 3 by 2 cells inside take the
                // second.
                const bool interior = r > 0 && r < 3 && col > 10 && col < 14;
                EXPECT_EQ(cell_attr(col, 5 + r), interior ? 0x1E : 0x3F) << col << "," << 5 + r;
            }
        }
        // The ring of cells just outside the box, rows 4 and 9 and columns 9 and 15, must still
        // show the pattern.
        for (int col = 9; col <= 15; ++col) {
            EXPECT_TRUE(unchanged(col, 4));
            EXPECT_TRUE(unchanged(col, 9));
        }
        for (int row = 5; row <= 8; ++row) {
            EXPECT_TRUE(unchanged(9, row));
            EXPECT_TRUE(unchanged(15, row));
        }
    }
}

// An attribute and what a shadow makes of it. 0x1E loses its background 1, and its foreground 14
// drops by 8 to 6, which leaves 0x06.
struct DimCase {
    std::uint8_t before;
    std::uint8_t after;
};

TEST_F(Windows, ShadowDimsTheColumnRightAndTheRowBelow) {
    // Foreground on black; 9..15 lose 8, 8 stays 8; blink and background go.
    constexpr DimCase dims[] = {{0x1F, 0x07}, {0x4F, 0x07}, {0x70, 0x00}, {0x1E, 0x06}, {0x18, 0x08},
                                {0x09, 0x01}, {0x8F, 0x07}, {0x07, 0x07}, {0xF0, 0x00}, {0x3C, 0x04}};
    for (const DimCase& d : dims) {
        SCOPED_TRACE(::testing::PrintToString(static_cast<int>(d.before)));
        SetUp();
        // The whole screen gets one character and one attribute, so every cell near the box can be
        // checked against the same two values.
        fill_cells(0, 2000, 'o', d.before);
        draw_shadow(10, 5, 14, 8);
        for (int row = 4; row <= 10; ++row) {
            for (int col = 9; col <= 16; ++col) {
                // The shadow is set off by one cell: column 15 starts at row 6, one below the top,
                // and row 9 starts at column 11, one right of the left side. Cells (15, 5) and
                // (10, 9) therefore stay as they were.
                const bool shaded = (col == 15 && row >= 6 && row <= 9) || (row == 9 && col >= 11 && col <= 15);
                EXPECT_EQ(cell_attr(col, row), shaded ? d.after : d.before) << col << "," << row;
                EXPECT_EQ(cell_char(col, row), 'o');
            }
        }
    }
}

TEST_F(Windows, ShadowAtTheScreenEdgeLeavesTheFirstCellAlone) {
    // This shadow would fall on column 81 and row 26. For a cell such as (71, 26) cell_offset
    // answers 0, the first cell of the screen, which must not be dimmed in its place.
    draw_shadow(70, 20, 80, 25);
    EXPECT_TRUE(unchanged(1, 1));
    EXPECT_TRUE(unchanged(2, 1));
}

// Corners of a window and whether opening it is refused. A shadow needs one more column and row,
// so 79 by 24 from the top left corner still fits with one but 80 by 24 doesn't.
struct FitCase {
    int x1, y1, x2, y2;
    bool shadow;
    bool refused;
};

TEST_F(Windows, OpenFramedWindowRefusesWindowsOffTheScreen) {
    constexpr FitCase cases[] = {
        {1, 1, 80, 25, false, false}, {1, 1, 79, 24, true, false}, {1, 1, 80, 24, true, true},
        {1, 1, 79, 25, true, true},   {60, 20, 81, 22, false, true}, {60, 20, 70, 26, false, true},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.x2) + "," + ::testing::PrintToString(c.y2) +
                     (c.shadow ? " shadow" : ""));
        SetUp();
        platform::set_text_window(1, 1, 80, 25);
        platform::set_text_attr(0x07);
        // The cursor is put at a known place because a refusal writes there. Afterwards it stands
        // at column 1 of row 13, so the text ends with a line break.
        platform::goto_xy(3, 12);
        SavedRect handle;
        EXPECT_EQ(open_framed_window(handle, c.x1, c.y1, c.x2, c.y2, 0x3F, 0x1E, c.shadow), c.refused);
        if (c.refused) {
            EXPECT_EQ(handle, nullptr);
            EXPECT_EQ(cells_text(3, 12, 36), "Error - window dimensions off screen");
            EXPECT_EQ(platform::where_x(), 1);
            EXPECT_EQ(platform::where_y(), 13);
            EXPECT_TRUE(unchanged(c.x1, c.y1));
        } else {
            ASSERT_NE(handle, nullptr);
            EXPECT_EQ(cell_char(c.x1, c.y1), 201);
            // The saved block includes the shadow: 1..79 with a shadow saves 80 columns.
            EXPECT_EQ(handle->columns, c.x2 - c.x1 + 1 + (c.shadow ? 1 : 0));
            EXPECT_EQ(handle->rows, c.y2 - c.y1 + 1 + (c.shadow ? 1 : 0));
            // Two bytes are kept per cell, so a full screen of 80 by 25 takes 4000.
            EXPECT_EQ(handle->cells.size(), std::size_t{2} * handle->rows * handle->columns);
        }
    }
}

TEST_F(Windows, ClosingRestoresTheCellsUnderBoxAndShadowEvenAfterLaterWindows) {
    SavedRect first;
    SavedRect second;
    ASSERT_FALSE(open_framed_window(first, 10, 5, 30, 12, 0x3F, 0x1E, true));
    // Copied between the two openings: this is what the second window saves, and what must return
    // where the two overlap.
    const platform::VideoBuffer with_first = platform::video_buffer();
    ASSERT_FALSE(open_framed_window(second, 25, 10, 50, 15, 0x4F, 0x4F, true));
    // Later changes inside the first window's rectangle, and outside it.
    fill_cells(cell_offset(12, 7), 5, 'z', 0x5A);
    put_cell(cell_offset(40, 20), 'q', 0x66);

    // Copied after all drawing, so closing the first window can be shown to leave everything
    // outside its own rectangle alone.
    const platform::VideoBuffer drawn = platform::video_buffer();
    // The older window is closed first, on purpose out of order. It writes its saved cells over
    // the corner of the second window that overlaps it.
    close_window(first);
    EXPECT_EQ(first, nullptr);
    for (int row = 1; row <= 25; ++row) {
        for (int col = 1; col <= 80; ++col) {
            // Box 10..30 by 5..12 plus one column and one row of shadow.
            const bool under_first = col >= 10 && col <= 31 && row >= 5 && row <= 13;
            if (under_first) {
                EXPECT_TRUE(unchanged(col, row)) << col << "," << row;
            } else {
                EXPECT_EQ(cell_char(col, row), cell_char(drawn, col, row)) << col << "," << row;
                EXPECT_EQ(cell_attr(col, row), cell_attr(drawn, col, row)) << col << "," << row;
            }
        }
    }
    // The second window saved the first one's frame where they overlap, and puts it back.
    close_window(second);
    for (int row = 1; row <= 25; ++row) {
        for (int col = 1; col <= 80; ++col) {
            const bool under_second = col >= 25 && col <= 51 && row >= 10 && row <= 16;
            const bool under_first = col >= 10 && col <= 31 && row >= 5 && row <= 13;
            // The 'q' put here lies outside both windows, so neither closing takes it away.
            if (col == 40 && row == 20) continue;
            if (under_second && under_first) {
                // In the overlap the first window's cells reappear although it is already closed.
                // Getting the old screen back in full takes closing the windows in reverse order
                // of opening.
                EXPECT_EQ(cell_char(col, row), cell_char(with_first, col, row)) << col << "," << row;
                EXPECT_EQ(cell_attr(col, row), cell_attr(with_first, col, row)) << col << "," << row;
            } else {
                EXPECT_TRUE(unchanged(col, row)) << col << "," << row;
            }
        }
    }
}

TEST_F(Windows, RestoreKeepsTheBlockAndNoneIsIgnored) {
    SavedRect handle;
    save_rect(1, 1, 80, 25, handle);
    fill_cells(0, 2000, ' ', 0);
    // restore_rect copies the cells back but keeps the block, so the same handle can be used again
    // after the second fill. close_window also restores, and then gives the block up.
    restore_rect(handle);
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(unchanged(80, 25));
    fill_cells(0, 2000, ' ', 0);
    close_window(handle);
    EXPECT_TRUE(unchanged(1, 1));
    EXPECT_TRUE(unchanged(80, 25));

    SavedRect none;
    // A marker in the first cell shows that restoring and closing an empty handle write nothing to
    // the screen.
    fill_cells(0, 1, 'n', 0x12);
    restore_rect(none);
    close_window(none);
    EXPECT_EQ(cell_char(1, 1), 'n');
}

TEST_F(Windows, TextWindowConfinesOutputToTheInterior) {
    SavedRect handle;
    EXPECT_FALSE(open_text_window(handle, 5, 4, 68, 23, 0x3F, 0x70, true));
    // The text window lies one cell inside the frame on each side: 5..68 by 4..23 gives 6..67 by
    // 5..22.
    const platform::TextWindow w = platform::text_window();
    EXPECT_EQ(w.x1, 6);
    EXPECT_EQ(w.y1, 5);
    EXPECT_EQ(w.x2, 67);
    EXPECT_EQ(w.y2, 22);

    platform::set_text_window(1, 1, 80, 25);
    // Starts with a block in it, so the null check shows that the refusal emptied the handle.
    SavedRect refused = std::make_unique<SavedBlock>();
    // The box itself ends at column 80, but its shadow would need column 81.
    EXPECT_TRUE(open_text_window(refused, 5, 4, 80, 23, 0x3F, 0x70, true));
    EXPECT_EQ(refused, nullptr);
    // A refused opening leaves the text window as it was set before, at the full width.
    EXPECT_EQ(platform::text_window().x2, 80);
}

}  // namespace
}  // namespace zavel::ui
