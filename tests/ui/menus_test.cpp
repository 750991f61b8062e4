// Tests of the bar and pop-up menus.
#include "zavel/ui/menus.h"

#include <gtest/gtest.h>

#include <vector>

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

// Drives the bar and pop-up menus with scripted keys and reads the drawn cells back as characters
// and attributes. FeedPresenter keeps a copy of the screen for each key request, so key_screens[0]
// is the menu before the first key took effect and a later entry shows what the keys before it
// did. The menus are shared objects that hold their own selection and, for pop-ups, their window.
// A pop-up is drawn, run and then closed by the caller, in that order, while a bar menu is drawn
// and run by a single call.
BarMenu five_item_menu() {
    BarMenu m = file_output_bar_menu;
    m.selected = 1;
    return m;
}

TEST(BarMenuPlacement, ItemsStartAtEqualSteps) {
    struct PlacementCase {
        const char* name;
        BarMenu menu;
        std::vector<int> columns;
    };
    zavel::testing::reset_text_screen(true);
    // Expected columns are 1 + i * (80 / item count): 80 / 5 = 16 gives 1, 17, 33, 49, 65, and 80
    // / 8 = 10 gives 1, 11, 21 and so on up to 71.
    const std::vector<PlacementCase> cases = {
        {"5 items", five_item_menu(), {1, 17, 33, 49, 65}},
        {"8 items", main_menu, {1, 11, 21, 31, 41, 51, 61, 71}},
    };
    // Each case is copied because run_bar_menu fills in item_columns and needs a menu it may
    // change, while the list is const.
    for (PlacementCase c : cases) {
        SCOPED_TRACE(c.name);
        zavel::testing::reset_text_screen(true);
        FeedPresenter feed({keys::escape_key});
        EXPECT_EQ(run_bar_menu(c.menu, bar_menu_colours), 27);
        for (std::size_t i = 0; i < c.columns.size(); ++i) {
            const int col = c.columns[i];
            EXPECT_EQ(c.menu.item_columns[i], col);
            const std::string& label = c.menu.items[i];
            // The labels as drawn before the first key, with item 1 highlighted.
            const auto& screen = feed.key_screens.at(0);
            EXPECT_EQ(cells_text(screen, col, 1, static_cast<int>(label.size())), label);
            // The first cell of a label is its hot letter and has a colour of its own: 0x1C
            // highlighted or 0x3C plain, against 0x1F or 0x3F for the rest of the label.
            EXPECT_EQ(cell_attr(screen, col, 1), i == 0 ? 0x1C : 0x3C) << label;
            EXPECT_EQ(cell_attr(screen, col + 1, 1), i == 0 ? 0x1F : 0x3F) << label;
        }
        // The gap after the last label is bar colour.
        EXPECT_EQ(cell_attr(80, 1), 0x3F);
    }
}

// One scripted run. Items are counted from 1 in start and selected, and result is the character
// that run_bar_menu returns: the hot key of the chosen item, or 27 for Escape.
struct BarRunCase {
    const char* name;
    std::uint8_t start;
    std::vector<platform::Key> keys;
    std::uint8_t result;
    std::uint8_t selected;
};

TEST(BarMenuRun, KeysMoveWrapAndChoose) {
    // A hot key chooses at once, without Enter: 'R' pressed on item 1 returns 'R' and leaves item
    // 7 selected. Lower case works too and comes back in upper case. Escape returns 27 but leaves
    // the selection where it was.
    const std::vector<BarRunCase> cases = {
        {"enter on the start item", 1, {keys::enter_key}, 'F', 1},
        {"left wraps to the last", 1, {keys::left_key, keys::enter_key}, 'Q', 8},
        {"right wraps to the first", 8, {keys::right_key, keys::enter_key}, 'F', 1},
        {"right twice", 1, {keys::right_key, keys::right_key, keys::enter_key}, 'I', 3},
        {"hot key", 1, {{'R', 0}}, 'R', 7},
        {"lower-case hot key", 2, {{'t', 0}}, 'T', 5},
        {"digit hot key", 1, {{'3', 0}}, '3', 4},
        {"escape keeps the selection", 4, {keys::escape_key}, 27, 4},
        {"other keys are ignored", 2,
         {keys::alt_p_key, keys::up_key, keys::down_key, {'x', 0}, {' ', 0}, keys::backspace_key, keys::enter_key},
         'S', 2},
    };
    for (const BarRunCase& c : cases) {
        SCOPED_TRACE(c.name);
        zavel::testing::reset_text_screen(true);
        // The selection lives in the shared menu, so each case sets its own start value before the
        // run.
        main_menu.selected = c.start;
        FeedPresenter feed(c.keys);
        EXPECT_EQ(run_bar_menu(main_menu, bar_menu_colours), c.result);
        EXPECT_EQ(main_menu.selected, c.selected);
        // Together these two checks show that the run used up exactly the scripted keys, neither
        // stopping early nor asking for more.
        EXPECT_FALSE(feed.ran_out);
        EXPECT_EQ(feed.keys_left(), 0u);
    }
}

TEST(BarMenuRun, HighlightAndHelpLineFollowTheSelection) {
    zavel::testing::reset_text_screen(true);
    FeedPresenter feed({keys::right_key, keys::right_key, keys::escape_key});
    run_bar_menu(main_menu, bar_menu_colours);
    // Three keys give three copies. The third was taken after both moves to the right but before
    // Escape took effect, so it still shows the highlight.
    ASSERT_EQ(feed.key_screens.size(), 3u);
    const auto& third = feed.key_screens[2];
    // "Input" at column 21 highlighted, "File" back to the bar colours.
    EXPECT_EQ(cell_attr(third, 21, 1), 0x1C);
    EXPECT_EQ(cell_attr(third, 22, 1), 0x1F);
    EXPECT_EQ(cell_attr(third, 1, 1), 0x3C);
    EXPECT_EQ(cell_attr(third, 2, 1), 0x3F);
    // The help text is 25 characters long and 55 blanks fill the row up to 80, so nothing of a
    // longer help text from another item can remain behind it.
    EXPECT_EQ(cells_text(third, 1, 2, 80), std::string("Set file input parameters") + std::string(55, ' '));
    EXPECT_EQ(cell_attr(third, 1, 2), 0x70);
    EXPECT_EQ(cell_attr(third, 80, 2), 0x70);
    // After the run the highlight is gone.
    EXPECT_EQ(cell_attr(21, 1), 0x3C);
}

TEST(BarMenuRun, SelectionIsRememberedFromOneRunToTheNext) {
    zavel::testing::reset_text_screen(true);
    // One feed serves both runs with one key each, so key_screens.at(1) is the opening screen of
    // the second run.
    FeedPresenter feed({{'m', 0}, keys::escape_key});
    EXPECT_EQ(run_bar_menu(main_menu, bar_menu_colours), 'M');
    EXPECT_EQ(run_bar_menu(main_menu, bar_menu_colours), 27);
    // The second run shows "Mode/mean" (column 51) highlighted from the start.
    EXPECT_EQ(cell_attr(feed.key_screens.at(1), 51, 1), 0x1C);
    EXPECT_EQ(cells_text(feed.key_screens.at(1), 1, 2, 24), "Toggle from mean to mode");
}

TEST(BarMenuRun, MonochromeKeepsTheMenusOwnColours) {
    zavel::testing::reset_text_screen(false);
    FeedPresenter feed({keys::escape_key});
    // The colours passed in don't show on this display: the highlighted item has 0x01 and 0x70 and
    // the others 0x0F and 0x07, not the 0x1C, 0x1F, 0x3C and 0x3F of a colour screen.
    run_bar_menu(main_menu, bar_menu_colours);
    const auto& screen = feed.key_screens.at(0);
    EXPECT_EQ(cell_attr(screen, 1, 1), 0x01);  // highlighted hot letter: underlined
    EXPECT_EQ(cell_attr(screen, 2, 1), 0x70);
    EXPECT_EQ(cell_attr(screen, 11, 1), 0x0F);
    EXPECT_EQ(cell_attr(screen, 12, 1), 0x07);
    EXPECT_EQ(cell_attr(screen, 1, 2), 0x0F);
}

// Puts a known pattern on the screen before each test and keeps a copy of it, so a test can tell
// whether the cells under a closed menu came back.
class PopupMenus : public ::testing::Test {
protected:
    void SetUp() override {
        zavel::testing::reset_text_screen(true);
        zavel::testing::fill_pattern();
        // The copy has to come after the pattern is drawn, as it stands for the screen before any
        // menu.
        before_ = platform::video_buffer();
    }
    platform::VideoBuffer before_{};
};

TEST_F(PopupMenus, DrawPlacesFrameItemsAndHotLetters) {
    draw_popup_menu(50, 3, range_menu, popup_menu_colours, true);
    ASSERT_NE(range_menu.window, nullptr);
    // The longest item is 15 long: the box is columns 50..68, rows 3..9, shadow to 69 and 10.
    EXPECT_EQ(range_menu.window->columns, 20);
    EXPECT_EQ(range_menu.window->rows, 8);
    EXPECT_EQ(cell_char(50, 3), 201);
    EXPECT_EQ(cell_char(68, 3), 187);
    EXPECT_EQ(cell_char(50, 9), 200);
    EXPECT_EQ(cell_char(68, 9), 188);
    EXPECT_EQ(cell_attr(50, 3), 0x6F);
    const char* items[] = {"Jennrich/Turner", "Adaptive kernel", "MCP", "Statistics", "File output"};
    for (int i = 0; i < 5; ++i) {
        const std::string label = items[i];
        EXPECT_EQ(cells_text(52, 4 + i, static_cast<int>(label.size())), label);
        EXPECT_EQ(cell_attr(52, 4 + i), 0x3F) << label;
        EXPECT_EQ(cell_attr(53, 4 + i), 0x3E) << label;
        // Column 67 is the blank before the right frame. It has the item colour whatever the
        // length of the label.
        EXPECT_EQ(cell_attr(67, 4 + i), 0x3E) << label;
    }
    // Masking with 0x0F gives the shadow colour only for foregrounds 0 to 8, since brighter ones
    // also lose 8: 0x1F would become 0x07, not 0x0F.
    EXPECT_EQ(cell_attr(69, 4), cell_attr(before_, 69, 4) & 0x0F);  // the pattern has dark foregrounds
    close_window(range_menu.window);
    EXPECT_EQ(platform::video_buffer(), before_);
}

TEST_F(PopupMenus, HotLetterAtItsPosition) {
    draw_popup_menu(43, 4, kernel_view_menu, popup_menu_colours, true);
    // "3d Plot": its hot letter is the 4th character.
    EXPECT_EQ(cells_text(45, 6, 7), "3d Plot");
    EXPECT_EQ(cell_attr(45, 6), 0x3E);
    // The label starts at column 45, two right of the box edge, so its 4th character is at 45 + 3
    // = 48. The leading "3" has the ordinary item colour.
    EXPECT_EQ(cell_attr(48, 6), 0x3F);
    EXPECT_EQ(cell_char(54, 4), 187);  // "Contours" is the longest: 43 + 8 + 3
    close_window(kernel_view_menu.window);
}

// One scripted run of range_menu, with start and selected counted from 1 and result the returned
// character.
struct PopupRunCase {
    const char* name;
    std::uint8_t start;
    std::vector<platform::Key> keys;
    std::uint8_t result;
    std::uint8_t selected;
};

TEST_F(PopupMenus, KeysMoveWrapAndChoose) {
    const std::vector<PopupRunCase> cases = {
        {"enter on the start item", 1, {keys::enter_key}, 'J', 1},
        {"up wraps to the last", 1, {keys::up_key, keys::enter_key}, 'F', 5},
        {"down wraps to the first", 5, {keys::down_key, keys::enter_key}, 'J', 1},
        {"down twice", 1, {keys::down_key, keys::down_key, keys::enter_key}, 'M', 3},
        {"lower-case hot key", 1, {{'s', 0}}, 'S', 4},
        {"left and right are ignored", 2, {keys::left_key, keys::right_key, {'z', 0}, keys::enter_key}, 'A', 2},
        {"escape", 3, {keys::escape_key}, 27, 3},
    };
    for (const PopupRunCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Repeating SetUp gives each case a fresh pattern, since gtest itself calls it only once
        // for the whole test.
        SetUp();
        draw_popup_menu(50, 3, range_menu, popup_menu_colours, true);
        // Set after drawing, so the run starts from this item whatever drawing did to the
        // selection.
        range_menu.selected = c.start;
        FeedPresenter feed(c.keys);
        EXPECT_EQ(run_popup_menu(range_menu), c.result);
        EXPECT_EQ(range_menu.selected, c.selected);
        EXPECT_EQ(feed.keys_left(), 0u);
        // The window stays open until the caller closes it.
        ASSERT_NE(range_menu.window, nullptr);
        EXPECT_EQ(cell_char(50, 3), 201);
        // Closing puts the cells back and empties the handle, so the next case draws the shared
        // menu with no window open.
        close_window(range_menu.window);
    }
}

TEST_F(PopupMenus, HighlightUsesTheFourthAndFifthColours) {
    draw_popup_menu(43, 4, kernel_view_menu, popup_menu_colours, true);
    FeedPresenter feed({keys::down_key, keys::escape_key});
    run_popup_menu(kernel_view_menu);
    const auto& first = feed.key_screens.at(0);
    EXPECT_EQ(cell_attr(first, 45, 5), 0x1F);  // "C" of "Contours"
    EXPECT_EQ(cell_attr(first, 46, 5), 0x1C);
    // By this copy Down has been handled: item 1 has its plain colours again and item 2 has the
    // highlight, with its hot letter still in the 4th cell.
    const auto& second = feed.key_screens.at(1);
    EXPECT_EQ(cell_attr(second, 45, 5), 0x3F);
    EXPECT_EQ(cell_attr(second, 46, 5), 0x3E);
    EXPECT_EQ(cell_attr(second, 45, 6), 0x1C);
    EXPECT_EQ(cell_attr(second, 48, 6), 0x1F);  // "P" of "3d Plot"
    close_window(kernel_view_menu.window);
}

TEST_F(PopupMenus, MonochromeHighlightedHotLetterIsUnderlined) {
    zavel::testing::reset_text_screen(false);
    draw_popup_menu(50, 3, range_menu, popup_menu_colours, false);
    FeedPresenter feed({keys::escape_key});
    run_popup_menu(range_menu);
    const auto& screen = feed.key_screens.at(0);
    // The frame turns to 0x70 here, and the items use the same attribute pairs as the bar menu on
    // this display.
    EXPECT_EQ(cell_attr(screen, 50, 3), 0x70);
    EXPECT_EQ(cell_attr(screen, 52, 4), 0x01);
    EXPECT_EQ(cell_attr(screen, 53, 4), 0x70);
    EXPECT_EQ(cell_attr(screen, 52, 5), 0x0F);
    EXPECT_EQ(cell_attr(screen, 53, 5), 0x07);
    close_window(range_menu.window);
}

TEST_F(PopupMenus, MenuThatDidNotFitAnswersEscape) {
    // The refusal writes its error text at the cursor, so the cursor is put on a known row first.
    platform::goto_xy(1, 20);
    // The box would need columns 70 to 88, past the right edge at 80, so no window is opened.
    draw_popup_menu(70, 3, range_menu, popup_menu_colours, true);
    EXPECT_EQ(range_menu.window, nullptr);
    FeedPresenter feed({keys::enter_key});
    EXPECT_EQ(run_popup_menu(range_menu), 27);
    // The Enter key is still waiting: without a window the run answers 27 before it reads any key.
    EXPECT_EQ(feed.keys_left(), 1u);
}

}  // namespace
}  // namespace zavel::ui
