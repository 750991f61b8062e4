// Tests of the text screen: console output inside a text window, cursor bounds and clearing.
#include "zavel/platform/cell_screen.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

namespace zavel::platform {
namespace {

// Drives the text screen through its free functions, then checks the outcome in the bytes of
// video_buffer() and in the reported cursor position. The fixture resets the screen and paints the
// cells with a known character and attribute, so written, scrolled and untouched cells can be told
// apart. goto_xy and where_x/where_y count from 1 inside the current window, while char_at and
// attr_at count from 1 on the whole screen. A window has to be set before goto_xy, because setting
// it moves the cursor to its first cell.
constexpr std::uint8_t background_attr = 0x07;
// Must differ from background_attr, since the attribute check tells a written or blanked cell from
// an untouched one.
constexpr std::uint8_t written_attr = 0x1E;

// A cell takes two bytes, the character and then its attribute, and a row of 80 cells takes 160.
// Column 10, row 5 is at 9 * 2 + 4 * 160 = 658, with its attribute at 659.
std::uint8_t char_at(int col, int row) {
    return video_buffer()[static_cast<std::size_t>((col - 1) * 2 + (row - 1) * 160)];
}
std::uint8_t attr_at(int col, int row) {
    return video_buffer()[static_cast<std::size_t>((col - 1) * 2 + (row - 1) * 160 + 1)];
}
// Both end columns are included: x1 = 10 and x2 = 14 give five characters.
std::string row_chars(int row, int x1, int x2) {
    std::string s;
    for (int col = x1; col <= x2; ++col) s += static_cast<char>(char_at(col, row));
    return s;
}

// Every cell starts as "." in the background attribute, so that untouched cells show.
class CellScreen : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes before the fill because it sets the whole buffer to zero and would wipe
        // the dots.
        reset_screen();
        for (std::size_t at = 0; at < screen_bytes; at += 2) {
            video_buffer()[at] = '.';
            video_buffer()[at + 1] = background_attr;
        }
    }
    // The screen state outlives the fixture object, so it is put back for whatever runs next in
    // the same process.
    void TearDown() override { reset_screen(); }

    // Every cell outside the window is as SetUp left it.
    static void expect_outside_untouched(const TextWindow& w) {
        // ASSERT_EQ returns from this helper at the first wrong cell, which avoids a failure
        // message for each of the others, but the calling test carries on.
        for (int row = 1; row <= screen_rows; ++row)
            for (int col = 1; col <= screen_columns; ++col) {
                // The window's edges belong to it, so cells at x1, x2, y1 and y2 are skipped too.
                if (col >= w.x1 && col <= w.x2 && row >= w.y1 && row <= w.y2) continue;
                ASSERT_EQ(char_at(col, row), '.') << "col " << col << " row " << row;
                ASSERT_EQ(attr_at(col, row), background_attr) << "col " << col << " row " << row;
            }
    }
};

// A 5 x 3 window at columns 10..14, rows 5..7 for all write cases.
constexpr TextWindow small_window{10, 5, 14, 7};

// Start and end positions are relative to the window. Each string in rows needs exactly five
// characters, because the test indexes it by column offset 0 to 4.
struct WriteCase {
    std::string_view name;
    int start_x, start_y;
    std::string_view text;
    std::array<std::string_view, 3> rows;  // the window's rows afterwards; "." is untouched
    int end_x, end_y;
};

// A space in rows means a cell blanked by a scroll, unlike an untouched ".". In "wrapping past the
// bottom scrolls", X and Y fill columns 4 and 5 of row 3, the window scrolls so they sit in row 2,
// and Z lands in column 1 of the blanked row 3, leaving the cursor at 2, 3.
const WriteCase write_cases[] = {
    {"plain text advances the cursor", 1, 1, "AB", {"AB...", ".....", "....."}, 3, 1},
    {"wraps at the right edge", 1, 1, "HELLOWORLD", {"HELLO", "WORLD", "....."}, 1, 3},
    {"the last cell of the bottom row scrolls at once", 1, 1, "HELLOWORLDABCDE", {"WORLD", "ABCDE", "     "}, 1, 3},
    {"wrapping past the bottom scrolls", 4, 3, "XYZ", {".....", "...XY", "Z    "}, 2, 3},
    {"CR returns to the first column", 1, 1, "ABC\rX", {"XBC..", ".....", "....."}, 2, 1},
    {"LF moves down and keeps the column", 1, 1, "AB\nC", {"AB...", "..C..", "....."}, 4, 2},
    {"CR LF starts the next line", 1, 1, "AB\r\nC", {"AB...", "C....", "....."}, 2, 2},
    {"LF on the bottom row scrolls", 2, 3, "Q\nZ", {".....", ".Q...", "  Z  "}, 4, 3},
    {"BS moves left without erasing", 1, 1, "AB\bX", {"AX...", ".....", "....."}, 3, 1},
    {"BS stops at the first column", 1, 2, "\b\bA", {".....", "A....", "....."}, 2, 2},
    {"BEL is ignored", 1, 1, "A\aB", {"AB...", ".....", "....."}, 3, 1},
    {"other control codes are glyphs", 1, 1, "\x01\x1b", {"\x01\x1b...", ".....", "....."}, 3, 1},
};

TEST_F(CellScreen, WriteTextInsideWindow) {
    for (const WriteCase& c : write_cases) {
        SCOPED_TRACE(std::string(c.name));
        // The cases share one fixture object, so the screen is repainted here for each; otherwise
        // text, window and cursor from the previous case would carry over.
        SetUp();
        set_text_window(small_window.x1, small_window.y1, small_window.x2, small_window.y2);
        set_text_attr(written_attr);
        goto_xy(c.start_x, c.start_y);
        write_text(c.text);
        for (int i = 0; i < 3; ++i) {
            const int row = small_window.y1 + i;
            EXPECT_EQ(row_chars(row, small_window.x1, small_window.x2), c.rows[static_cast<std::size_t>(i)])
                << "window row " << i + 1;
            for (int col = small_window.x1; col <= small_window.x2; ++col) {
                // A "." that scrolled up counts as untouched as well, since a scroll moves the
                // attribute along with the character.
                const bool untouched = c.rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(col - small_window.x1)] == '.';
                EXPECT_EQ(attr_at(col, row), untouched ? background_attr : written_attr) << "col " << col << " row " << row;
            }
        }
        EXPECT_EQ(where_x(), c.end_x);
        EXPECT_EQ(where_y(), c.end_y);
        // Window column 3 in a window starting at screen column 10 is screen column 10 + 3 - 1 =
        // 12.
        EXPECT_EQ(cursor_screen_column(), small_window.x1 + c.end_x - 1);
        EXPECT_EQ(cursor_screen_row(), small_window.y1 + c.end_y - 1);
        expect_outside_untouched(small_window);
    }
}

// No window is set, so the one left by the reset, the full 80 x 25 screen, applies. Filling its
// last cell scrolls at once, without waiting for another character.
TEST_F(CellScreen, FullScreenBottomRightScrollsWholeScreen) {
    set_text_attr(written_attr);
    goto_xy(80, 25);
    write_text("Z");
    // Z moved up to row 24 with the rest; row 25 is blank in the text attribute.
    EXPECT_EQ(char_at(80, 24), 'Z');
    EXPECT_EQ(char_at(1, 24), '.');
    EXPECT_EQ(row_chars(25, 1, 80), std::string(80, ' '));
    EXPECT_EQ(attr_at(40, 25), written_attr);
    EXPECT_EQ(where_x(), 1);
    EXPECT_EQ(where_y(), 25);
}

TEST_F(CellScreen, WriteLineEndIsCrLf) {
    set_text_window(small_window.x1, small_window.y1, small_window.x2, small_window.y2);
    // Starting in column 3 tells the two halves apart: LF alone would end at 3, 2 and CR alone at
    // 1, 1.
    goto_xy(3, 1);
    write_line_end();
    EXPECT_EQ(where_x(), 1);
    EXPECT_EQ(where_y(), 2);
    EXPECT_EQ(row_chars(5, 10, 14), ".....");
}

struct GotoCase {
    int x, y;
    bool moves;
};

TEST_F(CellScreen, GotoXyKeepsTheCursorInsideTheWindow) {
    // A target outside the window is refused as a whole, not clamped: {6, 1} leaves the cursor at
    // 2, 2 rather than at 5, 1 or 2, 1.
    const GotoCase cases[] = {
        {1, 1, true}, {5, 3, true}, {3, 2, true}, {6, 1, false}, {1, 4, false},
        {0, 1, false}, {1, 0, false}, {-2, 2, false}, {5, -1, false}, {81, 1, false},
    };
    set_text_window(small_window.x1, small_window.y1, small_window.x2, small_window.y2);
    for (const GotoCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        // Gives a known position to fall back on. No case targets 2, 2, so a refused move can't be
        // mistaken for one that worked.
        goto_xy(2, 2);
        goto_xy(c.x, c.y);
        EXPECT_EQ(where_x(), c.moves ? c.x : 2);
        EXPECT_EQ(where_y(), c.moves ? c.y : 2);
        EXPECT_EQ(cursor_screen_column(), small_window.x1 - 1 + (c.moves ? c.x : 2));
        EXPECT_EQ(cursor_screen_row(), small_window.y1 - 1 + (c.moves ? c.y : 2));
    }
}

TEST_F(CellScreen, TextWindowHomesTheCursorAndIgnoresImpossibleWindows) {
    set_text_window(small_window.x1, small_window.y1, small_window.x2, small_window.y2);
    EXPECT_EQ(cursor_screen_column(), 10);
    EXPECT_EQ(cursor_screen_row(), 5);
    // Moves off the first cell, so that an ignored call, which keeps 4, 3, differs from an
    // accepted one, which would go to 1, 1.
    goto_xy(4, 3);
    // Each window breaks a single rule: left or top below 1, right above 80, bottom above 25, left
    // past right, top past bottom.
    const TextWindow impossible[] = {{0, 1, 10, 10}, {1, 0, 10, 10}, {1, 1, 81, 10}, {1, 1, 10, 26}, {11, 1, 10, 10}, {1, 11, 10, 10}};
    for (const TextWindow& w : impossible) {
        SCOPED_TRACE(std::to_string(w.x1) + "," + std::to_string(w.y1) + "-" + std::to_string(w.x2) + "," + std::to_string(w.y2));
        set_text_window(w.x1, w.y1, w.x2, w.y2);
        const TextWindow now = text_window();
        EXPECT_EQ(now.x1, small_window.x1);
        EXPECT_EQ(now.y1, small_window.y1);
        EXPECT_EQ(now.x2, small_window.x2);
        EXPECT_EQ(now.y2, small_window.y2);
        EXPECT_EQ(where_x(), 4);
        EXPECT_EQ(where_y(), 3);
    }
    set_text_window(1, 1, 80, 25);
    EXPECT_EQ(text_window().x2, 80);
    EXPECT_EQ(where_x(), 1);
    EXPECT_EQ(where_y(), 1);
}

TEST_F(CellScreen, ClearWindowFillsOnlyTheWindow) {
    set_text_window(small_window.x1, small_window.y1, small_window.x2, small_window.y2);
    // Away from the first cell, so the check for 1, 1 below proves that clearing moves the cursor.
    goto_xy(3, 2);
    set_text_attr(written_attr);
    clear_window();
    for (int row = 5; row <= 7; ++row) {
        EXPECT_EQ(row_chars(row, 10, 14), "     ");
        for (int col = 10; col <= 14; ++col) EXPECT_EQ(attr_at(col, row), written_attr);
    }
    EXPECT_EQ(where_x(), 1);
    EXPECT_EQ(where_y(), 1);
    expect_outside_untouched(small_window);
}

TEST_F(CellScreen, ClearToLineEndStopsAtTheWindowEdge) {
    set_text_window(small_window.x1, small_window.y1, small_window.x2, small_window.y2);
    // Window position 3, 2 is screen column 12, row 6, so columns 12 to 14 are blanked while 10
    // and 11 keep their dots.
    goto_xy(3, 2);
    set_text_attr(written_attr);
    clear_to_line_end();
    EXPECT_EQ(row_chars(6, 10, 14), "..   ");
    EXPECT_EQ(attr_at(11, 6), background_attr);
    EXPECT_EQ(attr_at(12, 6), written_attr);
    EXPECT_EQ(where_x(), 3);
    EXPECT_EQ(where_y(), 2);
    // Passing only the cursor's row as the window makes the check cover rows 5 and 7 of the real
    // window too.
    expect_outside_untouched(TextWindow{10, 6, 14, 6});
}

TEST_F(CellScreen, ScrollFillsWithTheCurrentAttribute) {
    set_text_window(small_window.x1, small_window.y1, small_window.x2, small_window.y2);
    set_text_attr(0x4F);
    goto_xy(1, 3);
    // A lone LF on the bottom row scrolls without writing a glyph, so the new attribute in row 7
    // can only come from the blank fill.
    write_text("\n");
    for (int col = 10; col <= 14; ++col) EXPECT_EQ(attr_at(col, 7), 0x4F);
    // The rows above moved up unchanged.
    EXPECT_EQ(attr_at(10, 6), background_attr);
}

TEST_F(CellScreen, ResetRestoresStartState) {
    // The window, attribute, cursor shape and display flag are all changed first, so that the
    // reset has something to undo.
    set_text_window(2, 2, 9, 9);
    set_text_attr(0x70);
    set_cursor_shape(cursor_hidden);
    set_colour_display(false);
    reset_screen();
    EXPECT_EQ(text_attr(), 0x07);
    EXPECT_EQ(cursor_shape(), 0x0607);
    EXPECT_TRUE(colour_display());
    EXPECT_EQ(text_window().x1, 1);
    EXPECT_EQ(text_window().y2, 25);
    EXPECT_EQ(cursor_screen_column(), 1);
    EXPECT_EQ(cursor_screen_row(), 1);
    // SetUp left dots and attributes here, so zeros show that the reset clears the buffer as well
    // as the settings.
    for (const std::uint8_t b : video_buffer()) ASSERT_EQ(b, 0);
}

}  // namespace
}  // namespace zavel::platform
