// Tests of the numbered messages and the small boxes.
#include "zavel/ui/messages.h"

#include <gtest/gtest.h>

#include "tests/ui/feed_presenter.h"
#include "zavel/platform/cell_screen.h"
#include "zavel/ui/screen.h"

namespace zavel::ui {
namespace {

using zavel::testing::cell_attr;
using zavel::testing::cell_char;
using zavel::testing::cells_text;
using zavel::testing::FeedPresenter;
namespace keys = zavel::testing;

// Checks the texts chosen for error codes and the boxes that show messages, the wait notice and
// numeric errors. show_error waits and numeric_error reads a key, and both put the screen back
// before they return, so their boxes are visible only in the copies FeedPresenter makes at the
// delay or key request. message_box and show_wait_box leave their box open and hand the saved
// cells to the caller, who passes them to close_window. Comparing the screen with an earlier copy
// shows that every cell came back.
struct TextCase {
    std::uint8_t code;
    const char* text;
};

TEST(ErrorText, EveryNumberedMessage) {
    // Codes with no text of their own, here 0, 7 and 255, get "DOS Error # " followed by the
    // number.
    constexpr TextCase cases[] = {
        {1, "Error - Not enough memory"}, {2, "Note - Incomplete file List"}, {3, "Error - Directory does not exist"},
        {4, "Error - Path not found"},    {5, "No file selected"},            {18, "File not found"},
        {100, "Too many points"},         {101, "Too few points"},            {102, "Problem with file write"},
        {0, "DOS Error # 0"},             {7, "DOS Error # 7"},               {255, "DOS Error # 255"},
    };
    for (const TextCase& c : cases) {
        // The code is cast because a uint8_t would be printed as a character in the trace.
        SCOPED_TRACE(static_cast<int>(c.code));
        EXPECT_EQ(error_text(c.code), c.text);
    }
}

// Fills the screen with a pattern and keeps a copy in before_, against which the tests check the
// cells a box must leave alone or put back.
class Messages : public ::testing::Test {
protected:
    void SetUp() override {
        zavel::testing::reset_text_screen(true);
        zavel::testing::fill_pattern();
        before_ = platform::video_buffer();
    }
    platform::VideoBuffer before_{};
};

TEST_F(Messages, ShowErrorCentresTheBoxForOneSecond) {
    struct ShowCase {
        std::uint8_t code;
        int x;  // (77 - length) div 2
    };
    // Code 102 has 23 characters, so its box starts at (77 - 23) / 2 = 27. Code 5 has 16, and 61 /
    // 2 drops the half to give 30.
    constexpr ShowCase cases[] = {{102, 27}, {5, 30}, {7, 32}, {3, 22}};
    for (const ShowCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        SetUp();
        FeedPresenter feed;
        show_error(c.code);
        ASSERT_EQ(feed.delays_ms.size(), 1u);
        EXPECT_EQ(feed.delays_ms[0], 1000u);
        EXPECT_TRUE(feed.key_screens.empty());
        const auto& shown = feed.delay_screens[0];
        const std::string text = error_text(c.code);
        // Frame, blank, text, blank and frame make the box 4 columns wider than the text: for code
        // 102 it ends at 27 + 23 + 3 = 53.
        const int x2 = c.x + static_cast<int>(text.size()) + 3;
        EXPECT_EQ(cell_char(shown, c.x - 1, 9), cell_char(before_, c.x - 1, 9));
        EXPECT_EQ(cell_char(shown, c.x, 9), 201);
        EXPECT_EQ(cell_char(shown, x2, 11), 188);
        EXPECT_EQ(cells_text(shown, c.x + 2, 10, static_cast<int>(text.size())), text);
        EXPECT_EQ(cell_attr(shown, c.x, 9), 0x4F);
        EXPECT_EQ(cell_attr(shown, c.x + 2, 10), 0x4F);
        // Shadow below.
        EXPECT_EQ(cell_attr(shown, c.x + 1, 12), cell_attr(before_, c.x + 1, 12) & 0x0F);
        // The box is gone when show_error returns, so there is nothing for the caller to close.
        EXPECT_EQ(platform::video_buffer(), before_);
    }
}

TEST_F(Messages, MessageBoxFitsTheText) {
    SavedRect box;
    // Eleven characters plus 4 give 15 columns. The first colour goes to the frame and the second
    // to the inside, and with no shadow asked for column 47 keeps its attribute.
    message_box(box, 32, 9, 0x3F, 0x2E, "Mean Chosen", false);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->columns, 15);  // 32..46
    EXPECT_EQ(box->rows, 3);
    EXPECT_EQ(cells_text(32, 9, 15), "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB");
    EXPECT_EQ(cells_text(32, 10, 15), "\xBA Mean Chosen \xBA");
    EXPECT_EQ(cell_attr(33, 10), 0x2E);
    EXPECT_EQ(cell_attr(34, 10), 0x2E);
    EXPECT_EQ(cell_attr(32, 10), 0x3F);
    EXPECT_EQ(cell_attr(47, 10), cell_attr(before_, 47, 10));
    close_window(box);
    EXPECT_EQ(platform::video_buffer(), before_);
}

TEST_F(Messages, MessageBoxOffTheScreenLeavesNoneAndWritesOnlyTheOffScreenText) {
    // The handle starts out holding a block, so the test can tell that a refused box empties it
    // and doesn't just leave it as it was.
    SavedRect box = std::make_unique<SavedBlock>();
    platform::goto_xy(1, 20);
    // A box 15 columns wide from column 70 would end at 84, off the screen.
    message_box(box, 70, 9, 0x3F, 0x2E, "Mean Chosen", true);
    EXPECT_EQ(box, nullptr);
    EXPECT_EQ(cells_text(1, 20, 36), "Error - window dimensions off screen");
    EXPECT_EQ(cells_text(70, 10, 11), cells_text(before_, 70, 10, 11));
}

TEST_F(Messages, WaitBoxBlinks) {
    for (const bool colour : {true, false}) {
        SCOPED_TRACE(colour ? "colour" : "mono");
        zavel::testing::reset_text_screen(colour);
        SavedRect box;
        show_wait_box(box);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->offset, cell_offset(70, 3));
        EXPECT_EQ(box->columns, 9);  // 70..77 and the shadow
        EXPECT_EQ(box->rows, 4);
        EXPECT_EQ(cell_char(77, 5), 188);
        EXPECT_EQ(cells_text(72, 4, 4), "WAIT");
        const std::uint8_t message = colour ? 0x4F : 0x70;
        // Bit 0x80 makes a cell blink: 0x4F becomes 0xCF and 0x70 becomes 0xF0. Only the text has
        // it, while the frame stays steady.
        EXPECT_EQ(cell_attr(72, 4), message | 0x80);
        EXPECT_EQ(cell_attr(70, 3), message);
        close_window(box);
    }
}

// One call of numeric_error with the key that answers it. escaped is the expected return value,
// true for Escape and false for any other key, arrow keys included.
struct NumericErrorCase {
    const char* name;
    NumericErrorKind kind;
    long double low, high;
    platform::Key key;
    bool escaped;
    const char* line9;
    const char* line10;  // empty: row 10 is blank inside the box
};

TEST_F(Messages, NumericErrorBoxShowsKindAndBoundsAndAnswersEscape) {
    const NumericErrorCase cases[] = {
        {"format, any key", NumericErrorKind::Format, 1, 255, {'x', 0}, false, "Error in Numeric Format", ""},
        {"bounds, escape", NumericErrorKind::Bounds, 1, 255, keys::escape_key, true, "Error - Value out of Bounds",
         "1.00 \xF3 X \xF3 255.00"},
        {"negative bounds, arrow key", NumericErrorKind::Bounds, -10, 20, keys::up_key, false,
         "Error - Value out of Bounds", "-10.00 \xF3 X \xF3 20.00"},
    };
    for (const NumericErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The cursor is turned on first, so the 0x0607 checked at the end is the shape it had
        // before the call.
        show_cursor();
        FeedPresenter feed({c.key});
        EXPECT_EQ(numeric_error(c.low, c.high, c.kind), c.escaped);
        ASSERT_EQ(feed.key_screens.size(), 1u);
        const auto& shown = feed.key_screens[0];
        EXPECT_EQ(cell_char(shown, 20, 8), 218);
        EXPECT_EQ(cell_char(shown, 61, 8), 191);
        EXPECT_EQ(cell_char(shown, 20, 12), 192);
        EXPECT_EQ(cell_char(shown, 61, 12), 217);
        EXPECT_EQ(cell_attr(shown, 40, 10), 0x4F);
        // No shadow.
        EXPECT_EQ(cell_attr(shown, 62, 9), cell_attr(before_, 62, 9));
        const std::string line9 = c.line9;
        // Text is centred on column 41 with the half length rounded down: 27 characters start at
        // 41 - 13 = 28.
        EXPECT_EQ(cells_text(shown, 41 - static_cast<int>(line9.size()) / 2, 9, static_cast<int>(line9.size())), line9);
        const std::string line10 = c.line10;
        if (line10.empty()) {
            // The frame stands in columns 20 and 61, which leaves the 40 inner cells 21 to 60.
            EXPECT_EQ(cells_text(shown, 21, 10, 40), std::string(40, ' '));
        } else {
            EXPECT_EQ(cells_text(shown, 41 - static_cast<int>(line10.size()) / 2, 10, static_cast<int>(line10.size())),
                      line10);
        }
        EXPECT_EQ(cells_text(shown, 22, 11, 38), "Hit Any Key to Continue, <ESC> to Quit");
        EXPECT_EQ(platform::video_buffer(), before_);
        EXPECT_EQ(platform::cursor_shape(), 0x0607);
    }
}

}  // namespace
}  // namespace zavel::ui
