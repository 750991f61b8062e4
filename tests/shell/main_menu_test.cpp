// Tests of the main menu loop, its dispatch, the centre box and the program's ending.
#include "zavel/shell/main_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/feed_presenter.h"
#include "zavel/platform/cell_screen.h"
#include "zavel/shell/program.h"
#include "zavel/stats/centre.h"
#include "zavel/ui/file_entry.h"
#include "zavel/ui/screen.h"

namespace zavel::shell {
namespace {

using zavel::testing::cell_attr;
using zavel::testing::cell_char;
using zavel::testing::cells_text;
using zavel::testing::FeedPresenter;
namespace keys = zavel::testing;

// The tests work on the program-wide shell_state() and stats globals, so values left by one test
// would show in the next; SetUp puts each back to a known start. Tests that loop over several
// cases call SetUp again at the top of each pass for the same reason. The keys come from a
// FeedPresenter, which also keeps the screen at each key read and each delay for checking
// afterwards.
class MainMenu : public ::testing::Test {
protected:
    void SetUp() override {
        zavel::testing::reset_text_screen(true);
        shell_state().file_loaded = false;
        shell_state().centre_box.reset();
        shell_state().data_set.point_count = 0;
        stats::centre_is_mode = false;
        stats::mode_cell_size = 20.0f;
        ui::init_file_entry();
    }
    // shell_state() outlives the fixture, so a box still open at the end of a test has to be
    // released here.
    void TearDown() override { shell_state().centre_box.reset(); }

    // 201 is the double-line top left corner of code page 437. The text sits one row below that
    // corner and two columns to its right, hence column 32 for a box at 30.
    static bool shows_no_file_selected(const platform::VideoBuffer& screen) {
        // "No file selected" is 16 long: the box starts at column (77 - 16) div 2 = 30.
        return cell_char(screen, 30, 9) == 201 && cells_text(screen, 32, 10, 16) == "No file selected";
    }

    // Fixes spanning 400 in X (100..500) and 1000 in Y (-200..800).
    void load_points() {
        // The Y range is the larger one on purpose: a cell size taken from X would come out as 400
        // / 40 = 10 instead of 25.
        const float xs[] = {100, 300, 500, 250, 120};
        const float ys[] = {0, -200, 800, 100, 50};
        shell_state().data_set.point_count = 5;
        // The point arrays count from 1, so the zero-based sources are read at i - 1.
        for (std::size_t i = 1; i <= 5; ++i) {
            shell_state().data_set.points_x[i] = xs[i - 1];
            shell_state().data_set.points_y[i] = ys[i - 1];
        }
        // No file is read here; setting the flag by hand is enough for the dispatcher to let the
        // data commands through.
        shell_state().file_loaded = true;
    }
};

TEST_F(MainMenu, DataCommandsWithoutAFileShowMessageFive) {
    struct DispatchCase {
        std::uint8_t key;
        bool refused;
    };
    // The refused keys are the commands that work on loaded fixes. File and Input must run without
    // any, as they are the way to get them.
    constexpr DispatchCase cases[] = {{'S', true}, {'3', true}, {'T', true}, {'M', true},
                                      {'R', true}, {'F', false}, {'I', false}};
    for (const DispatchCase& c : cases) {
        SCOPED_TRACE(std::string(1, static_cast<char>(c.key)));
        SetUp();
        // File and Input open their dialogs, which escape leaves at once.
        FeedPresenter feed;
        if (!c.refused) feed.add({keys::escape_key});
        dispatch_main_menu_key(c.key);
        EXPECT_FALSE(shell_state().file_loaded);
        // A refused command reads no key: its message goes away after the one-second delay by
        // itself. A dialog reads just the escape and shows no message.
        EXPECT_EQ(feed.key_screens.size(), c.refused ? 0u : 1u);
        EXPECT_FALSE(feed.ran_out);
        if (c.refused) {
            ASSERT_EQ(feed.delay_screens.size(), 1u);
            EXPECT_EQ(feed.delays_ms[0], 1000u);
            EXPECT_TRUE(shows_no_file_selected(feed.delay_screens[0]));
            // The box is gone afterwards.
            EXPECT_NE(cell_char(30, 9), 201);
        } else {
            EXPECT_TRUE(feed.delay_screens.empty());
        }
    }
    EXPECT_FALSE(stats::centre_is_mode);
}

// Leaving the dialog by escape still drops the fixes loaded before. The S that follows confirms it
// through the dispatcher, which answers with the message instead of the statistics.
TEST_F(MainMenu, InputAndFileLeaveNoFileLoaded) {
    for (const std::uint8_t key : {'I', 'F'}) {
        SCOPED_TRACE(std::string(1, static_cast<char>(key)));
        SetUp();
        load_points();
        FeedPresenter feed({keys::escape_key});
        dispatch_main_menu_key(key);
        EXPECT_FALSE(shell_state().file_loaded);
        dispatch_main_menu_key('S');
        ASSERT_EQ(feed.delay_screens.size(), 1u);
        EXPECT_TRUE(shows_no_file_selected(feed.delay_screens[0]));
    }
}

TEST_F(MainMenu, FileCommandPutsTheStartValuesBackIntoTheStatusRows) {
    ui::file_selection.current_file = "/data/BIRD1.DAT";
    FeedPresenter feed({keys::escape_key});
    file_command();
    const std::string line = "The file: ???";
    // The text is 13 characters long; the 14th cell must be blank, so that nothing of a longer
    // earlier name stays behind it.
    EXPECT_EQ(cells_text(1, 25, 14), line + " ");
    EXPECT_EQ(cell_attr(1, 25), 0x4F);
    const std::string row24 = ui::file_selection.home_directory + "*.*";
    EXPECT_EQ(cells_text(1, 24, static_cast<int>(row24.size())), row24);
    EXPECT_EQ(cell_attr(1, 24), 0x1E);
    // With an empty home directory the row would be just "*.*" and the comparison above would
    // still hold; the leading slash rules that out.
    EXPECT_EQ(row24.front(), '/');
}

TEST_F(MainMenu, ToggleCentreReplacesTheBoxAndSetsTheCellSizeOnTheWayToTheMode) {
    load_points();
    FeedPresenter feed;
    show_centre_choice(shell_state().centre_box);
    EXPECT_EQ(cells_text(34, 10, 11), "Mean Chosen");
    EXPECT_EQ(cell_attr(34, 10), 0x3F);
    EXPECT_EQ(cell_attr(32, 9), 0x3F);

    dispatch_main_menu_key('M');
    EXPECT_TRUE(stats::centre_is_mode);
    EXPECT_EQ(cells_text(34, 10, 11), "Mode Chosen");
    // The Y range -200..800 replaces the 20 from SetUp.
    EXPECT_EQ(stats::mode_cell_size, 25.0f);  // 1000 / 40

    // Back to the mean: the cell size stays.
    shell_state().data_set.points_y[3] = 5000;
    dispatch_main_menu_key('M');
    EXPECT_FALSE(stats::centre_is_mode);
    EXPECT_EQ(cells_text(34, 10, 11), "Mean Chosen");
    // Had the size been worked out again, the range -200..5000 would give 5200 / 40 = 130.
    EXPECT_EQ(stats::mode_cell_size, 25.0f);

    ui::close_window(shell_state().centre_box);
    // The cell goes back to its content before the first box. If the toggle had stacked a new box
    // on the old one, closing it would uncover the old text.
    EXPECT_EQ(cell_char(34, 10), 0);
}

TEST_F(MainMenu, CellSizeTakesTheLargerRange) {
    load_points();
    shell_state().data_set.points_x[2] = 2100;  // X now spans 2000
    stats::set_mode_cell_size(shell_state().data_set.point_count, shell_state().data_set.points_x,
                              shell_state().data_set.points_y);
    // 2000 / 40; the unchanged Y range would give 25.
    EXPECT_EQ(stats::mode_cell_size, 50.0f);
}

TEST_F(MainMenu, LoopDrawsTheMainScreenAndClearsTheBannerAfterTheFirstChoice) {
    // "i" opens the Input dialog, which escape leaves; then Right and escape on the menu.
    FeedPresenter feed({{'i', 0}, keys::escape_key, keys::right_key, keys::escape_key});
    run_main_menu();
    // One screen per key read: 0 is the untouched menu, 1 the Input dialog, 2 the menu after the
    // dialog, 3 the menu after Right.
    ASSERT_EQ(feed.key_screens.size(), 4u);
    const auto& first = feed.key_screens[0];
    EXPECT_EQ(cell_char(first, 1, 3), 176);
    EXPECT_EQ(cell_attr(first, 1, 3), 0x1F);
    EXPECT_EQ(cell_char(first, 80, 22), 176);
    EXPECT_EQ(cells_text(first, 51, 23, 30), " zavel 1.0 Home range analysis");
    EXPECT_EQ(cell_attr(first, 51, 23), 0x1E);
    // " zavel 1.0 " takes columns 51 to 61 in yellow on blue; the rest of the banner up to column
    // 80 is white.
    EXPECT_EQ(cell_attr(first, 61, 23), 0x1E);
    EXPECT_EQ(cell_attr(first, 62, 23), 0x1F);
    EXPECT_EQ(cell_attr(first, 80, 23), 0x1F);
    EXPECT_EQ(cells_text(first, 34, 10, 11), "Mean Chosen");
    // Bit 5 of the start line, the high byte, hides the cursor. It is still hidden when the loop
    // returns; run_program brings it back.
    EXPECT_EQ(platform::cursor_shape(), 0x2000);

    const auto& second = feed.key_screens[2];
    EXPECT_EQ(cells_text(second, 51, 23, 30), std::string(30, static_cast<char>(176)));
    EXPECT_EQ(cell_attr(second, 51, 23), 0x1F);
    // "Input" stays selected.
    EXPECT_EQ(cell_attr(second, 21, 1), 0x1C);
    EXPECT_EQ(cells_text(feed.key_screens[3], 1, 2, 19), "3D histogram to scr");

    // The centre box is closed: the screen under it was the shading.
    EXPECT_EQ(cell_char(32, 9), 176);
    EXPECT_EQ(cell_attr(47, 10), 0x1F);
    // The loop closes the box itself and does not leave it to TearDown.
    EXPECT_EQ(shell_state().centre_box, nullptr);
}

TEST_F(MainMenu, QuitAndEscapeEndTheLoop) {
    for (const platform::Key key : {platform::Key{'Q', 0}, platform::Key{'q', 0}, keys::escape_key}) {
        SCOPED_TRACE(static_cast<int>(key.ch));
        SetUp();
        FeedPresenter feed({key});
        run_main_menu();
        // The key was taken, and ran_out shows that the loop asked for no further one.
        EXPECT_EQ(feed.keys_left(), 0u);
        EXPECT_FALSE(feed.ran_out);
        EXPECT_TRUE(feed.delay_screens.empty());
    }
}

TEST_F(MainMenu, ProgramEndsWithTheStartAttributeTheNormalCursorAndAClearScreen) {
    for (const bool colour : {true, false}) {
        SCOPED_TRACE(colour ? "colour" : "mono");
        platform::reset_screen();
        platform::set_colour_display(colour);
        // The program has to hand back the attribute it found, so it is set before the start.
        platform::set_text_attr(0x07);
        FeedPresenter feed({keys::escape_key});
        EXPECT_EQ(run_program(), 0);
        EXPECT_EQ(platform::text_attr(), 0x07);
        EXPECT_EQ(platform::cursor_shape(), colour ? 0x0607 : 0x0B0C);
        for (int row = 1; row <= 25; ++row) {
            EXPECT_EQ(cells_text(1, row, 80), std::string(80, ' ')) << row;
            EXPECT_EQ(cell_attr(80, row), 0x07) << row;
        }
        EXPECT_EQ(platform::where_x(), 1);
        EXPECT_EQ(platform::where_y(), 1);
        // The main screen had the display's colours.
        EXPECT_EQ(cell_attr(feed.key_screens.at(0), 1, 3), colour ? 0x1F : 0x07);
    }
}

}  // namespace
}  // namespace zavel::shell
