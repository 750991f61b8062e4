// Tests of the direct-video layer.
#include "zavel/ui/screen.h"

#include <gtest/gtest.h>

#include <array>

#include "tests/ui/feed_presenter.h"
#include "zavel/platform/cell_screen.h"

namespace zavel::ui {
namespace {

using testing::cell_attr;
using testing::cell_char;
using testing::cells_text;

// Checks the layer that puts characters and attributes straight into the cells of the 80 by 25
// text screen. cell_offset turns a column and row, both counted from 1, into a byte offset, and
// the cell calls work onward from such an offset, so a run of cells can cross from one row into
// the next. The last tests cover the colours and cursor shapes, which depend on the display kind
// given to reset_text_screen, and two text helpers.
struct OffsetCase {
    int col;
    int row;
    std::uint16_t offset;
};

TEST(CellOffset, MapsCellsAndSendsOffScreenCellsToTheFirst) {
    // A cell takes 2 bytes and a row 160, so (40, 13) is 12 * 160 + 39 * 2 = 1998. The limit
    // applies to the resulting offset, not to the column alone: (81, 24) gives 3840, which is the
    // cell (1, 25), while (81, 25) would give 4000, past the last cell, and becomes 0.
    constexpr OffsetCase cases[] = {
        {1, 1, 0},    {2, 1, 2},  {80, 1, 158}, {1, 2, 160}, {40, 13, 1998}, {80, 25, 3998},
        {81, 25, 0},  {1, 26, 0}, {0, 1, 0},    {1, 0, 0},   {81, 24, 3840}, {255, 255, 0},
    };
    for (const OffsetCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.col) + "," + ::testing::PrintToString(c.row));
        EXPECT_EQ(cell_offset(c.col, c.row), c.offset);
    }
}

class DirectVideo : public ::testing::Test {
protected:
    void SetUp() override { zavel::testing::reset_text_screen(true); }
};

TEST_F(DirectVideo, WriteCellsRunsOnAcrossTheRowEndAndStopsAtTheScreenEnd) {
    write_cells(cell_offset(79, 1), 0x1E, "abcd");
    EXPECT_EQ(cells_text(79, 1, 2), "ab");
    EXPECT_EQ(cells_text(1, 2, 2), "cd");
    EXPECT_EQ(cell_attr(2, 2), 0x1E);
    EXPECT_EQ(cell_char(3, 2), 0);

    // Only two cells remain from column 79 of the last row, so "yz" is dropped.
    write_cells(cell_offset(79, 25), 0x2A, "wxyz");
    EXPECT_EQ(cells_text(79, 25, 2), "wx");
    EXPECT_EQ(cell_attr(80, 25), 0x2A);
    // Nothing wrapped round to the first cell.
    EXPECT_EQ(cell_char(1, 1), 0);
}

TEST_F(DirectVideo, FillAndAttributeChanges) {
    // A count of zero must write nothing, not even the first cell.
    fill_cells(cell_offset(5, 3), 0, 'x', 0x11);
    EXPECT_EQ(cell_char(5, 3), 0);

    fill_cells(cell_offset(5, 3), 4, 'x', 0x11);
    put_cell(cell_offset(6, 3), 'y', 0x22);
    // The length is passed because the text begins with a NUL, which would otherwise end it at
    // once.
    EXPECT_EQ(cells_text(4, 3, 6), std::string("\0xyxx\0", 6));
    // Three cells from column 5 change colour but keep their characters, and column 8 keeps 0x11.
    set_cell_attr(cell_offset(5, 3), 3, 0x47);
    EXPECT_EQ(cells_text(5, 3, 4), "xyxx");
    EXPECT_EQ(get_cell_attr(cell_offset(5, 3)), 0x47);
    EXPECT_EQ(get_cell_attr(cell_offset(7, 3)), 0x47);
    EXPECT_EQ(get_cell_attr(cell_offset(8, 3)), 0x11);
}

TEST_F(DirectVideo, SavedCellsComeBack) {
    zavel::testing::fill_pattern();
    const platform::VideoBuffer before = platform::video_buffer();
    // Ten cells at 2 bytes each, character and attribute, need these 20 bytes.
    std::array<std::uint8_t, 20> buffer{};
    // The ten cells are columns 75 to 80 of row 2 and 1 to 4 of row 3, so the saved run crosses a
    // row end.
    save_cells(buffer, cell_offset(75, 2), 10);
    fill_cells(0, 2000, ' ', 0x00);
    restore_cells(buffer, cell_offset(75, 2), 10);
    for (int col = 75; col <= 80; ++col) {
        EXPECT_EQ(cell_char(col, 2), cell_char(before, col, 2));
        EXPECT_EQ(cell_attr(col, 2), cell_attr(before, col, 2));
    }
    for (int col = 1; col <= 4; ++col) EXPECT_EQ(cell_char(col, 3), cell_char(before, col, 3));
    // The first cell past the run stays blank, so no more than ten cells came back.
    EXPECT_EQ(cell_char(5, 3), ' ');
}

TEST(ColourScheme, ColourDisplayTakesTheColourValues) {
    zavel::testing::reset_text_screen(true);
    EXPECT_TRUE(colour_display());
    EXPECT_EQ(cursor_normal(), 0x0607);
    EXPECT_EQ(ui_colours.col_normal, 0x1E);
    EXPECT_EQ(ui_colours.col_desk, 0x1F);
    EXPECT_EQ(ui_colours.col_output, 0x6F);
    EXPECT_EQ(ui_colours.col_window, 0x70);
    EXPECT_EQ(ui_colours.col_frame, 0x3F);
    EXPECT_EQ(ui_colours.col_dialog, 0x3E);
    EXPECT_EQ(ui_colours.col_message, 0x4F);
    // Text output starts out in the desk colour.
    EXPECT_EQ(platform::text_attr(), 0x1F);
}

TEST(ColourScheme, MonochromeDisplayKeepsTheStartValues) {
    zavel::testing::reset_text_screen(false);
    EXPECT_FALSE(colour_display());
    EXPECT_EQ(cursor_normal(), 0x0B0C);
    EXPECT_EQ(ui_colours.col_normal, 0x07);
    EXPECT_EQ(ui_colours.col_desk, 0x07);
    EXPECT_EQ(ui_colours.col_output, 0x07);
    EXPECT_EQ(ui_colours.col_window, 0x70);
    EXPECT_EQ(ui_colours.col_frame, 0x70);
    EXPECT_EQ(ui_colours.col_dialog, 0x70);
    EXPECT_EQ(ui_colours.col_message, 0x70);
    EXPECT_EQ(platform::text_attr(), 0x07);
}

TEST(CursorShape, HiddenAndNormal) {
    zavel::testing::reset_text_screen(false);
    hide_cursor();
    EXPECT_EQ(platform::cursor_shape(), 0x2000);
    show_cursor();
    // The normal shape is that of the current display, 0x0B0C on monochrome against 0x0607 on
    // colour.
    EXPECT_EQ(platform::cursor_shape(), 0x0B0C);
}

TEST(TextHelpers, CharPosAndUpperCase) {
    // Positions count from 1, so 0 is free to mean "not found". The search respects case, which is
    // why 'f' isn't found.
    EXPECT_EQ(char_pos('F', "FSI3TMRQ"), 1);
    EXPECT_EQ(char_pos('3', "FSI3TMRQ"), 4);
    EXPECT_EQ(char_pos('Q', "FSI3TMRQ"), 8);
    EXPECT_EQ(char_pos('f', "FSI3TMRQ"), 0);
    EXPECT_EQ(char_pos('\0', "FSI3TMRQ"), 0);
    EXPECT_EQ(char_pos('A', ""), 0);
    EXPECT_EQ(upper_case_text("abz AZ 09-\x82\xE1"), "ABZ AZ 09-\x82\xE1");
    // '`' and '{' are the direct neighbours of 'a' and 'z', so these two checks catch a range that
    // is one too wide at either end.
    EXPECT_EQ(upper_case(static_cast<std::uint8_t>('`')), '`');
    EXPECT_EQ(upper_case(static_cast<std::uint8_t>('{')), '{');
}

}  // namespace
}  // namespace zavel::ui
