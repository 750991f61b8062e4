// The Range submenu's Statistics entry: the page in its window under the busy box, the prompt, the
// wait for a key and the screen put back; a message instead of the page when there is none.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>

#include "tests/ui/feed_presenter.h"
#include "zavel/data/settings.h"
#include "zavel/platform/cell_screen.h"
#include "zavel/shell/main_menu.h"
#include "zavel/shell/range_menu.h"
#include "zavel/ui/menus.h"

namespace {

// While set, every nothrow allocation fails: the page takes its scratch storage that way.
bool fail_nothrow_allocations = false;

}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (fail_nothrow_allocations) return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

namespace zavel::shell {
namespace {

using zavel::testing::cell_attr;
using zavel::testing::cell_char;
using zavel::testing::cells_text;
using zavel::testing::FeedPresenter;

class StatisticsCommand : public ::testing::Test {
protected:
    void SetUp() override {
        zavel::testing::reset_text_screen(true);
        zavel::testing::fill_pattern();
        ui::reset_menu_records();
        data::set_area_divisor(10.0f);
        data::DataSet& set = shell_state().data_set;
        set.point_count = 40;
        for (std::uint16_t i = 1; i <= 40; ++i) {
            set.points_x[i] = static_cast<float>(34000 + (i * 37) % 300 + (i % 2) * 500);
            set.points_y[i] = static_cast<float>(451000 + (i * 53) % 250);
        }
        set.point_dates[1].assign("04/01/89");
        set.point_dates[40].assign("11/09/89");
        before_ = platform::video_buffer();
    }
    void TearDown() override { fail_nothrow_allocations = false; }
    void run(std::vector<platform::Key> keys) {
        FeedPresenter feed(std::move(keys));
        const data::DataSet& set = shell_state().data_set;
        run_range_menu(set.point_count, set.points_x, set.points_y, "BIRDS.DAT");
        key_screens_ = feed.key_screens;
        delay_screens_ = feed.delay_screens;
        ran_out_ = feed.ran_out;
    }
    platform::VideoBuffer before_{};
    std::vector<platform::VideoBuffer> key_screens_;
    std::vector<platform::VideoBuffer> delay_screens_;
    bool ran_out_ = false;
};

TEST_F(StatisticsCommand, PageWaitsForAKeyAndTheScreenComesBack) {
    run({{'S', 0}, {'x', 0}});
    EXPECT_FALSE(ran_out_);
    ASSERT_EQ(key_screens_.size(), 2u);  // the submenu, then the page
    const platform::VideoBuffer& page = key_screens_[1];
    EXPECT_EQ(cell_char(page, 5, 4), 201);
    EXPECT_EQ(cell_char(page, 68, 23), 188);
    EXPECT_EQ(cell_attr(page, 5, 4), ui::ui_colours.col_frame);
    EXPECT_EQ(cells_text(page, 6, 5, 20), "The File : BIRDS.DAT");
    EXPECT_EQ(cells_text(page, 35, 6, 28), "The Starting Date : 04/01/89");
    EXPECT_EQ(cells_text(page, 6, 7, 24), "Number of points :    40");
    EXPECT_EQ(cells_text(page, 6, 22, 7), "   0.20");
    EXPECT_EQ(cell_attr(page, 6, 22), ui::ui_colours.col_window);
    EXPECT_EQ(cells_text(page, 28, 23, 19), "Any key to continue");
    EXPECT_EQ(cell_attr(page, 28, 23), ui::ui_colours.col_message);
    // The busy box is gone before the wait; the Range submenu was closed first.
    EXPECT_NE(cells_text(page, 72, 4, 4), "WAIT");
    EXPECT_NE(cells_text(page, 52, 4, 15), "Jennrich/Turner");

    EXPECT_EQ(platform::video_buffer(), before_);
    EXPECT_EQ(platform::text_attr(), ui::ui_colours.col_normal);
    const platform::TextWindow whole = platform::text_window();
    EXPECT_EQ(whole.x1, 1);
    EXPECT_EQ(whole.y2, platform::screen_rows);
}

TEST_F(StatisticsCommand, MessageInsteadOfThePage) {
    struct MessageCase {
        const char* text;
        bool fail_allocations;
        bool one_place;
    };
    const MessageCase cases[] = {
        {"Error - Not enough memory", true, false},
        {"Error - All fixes at one place", false, true},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.text);
        SetUp();
        if (c.one_place) {
            for (std::uint16_t i = 1; i <= 40; ++i) {
                shell_state().data_set.points_x[i] = 34000.0f;
                shell_state().data_set.points_y[i] = 451000.0f;
            }
        }
        fail_nothrow_allocations = c.fail_allocations;
        run({{'S', 0}});
        fail_nothrow_allocations = false;
        EXPECT_FALSE(ran_out_);
        EXPECT_EQ(key_screens_.size(), 1u);  // no wait for a key: no page
        ASSERT_EQ(delay_screens_.size(), 1u);
        const std::string text = c.text;
        const int col = (77 - static_cast<int>(text.size())) / 2 + 2;
        EXPECT_EQ(cells_text(delay_screens_[0], col, 10, static_cast<int>(text.size())), text);
        // The empty window was closed before the message: no frame of it is left.
        EXPECT_NE(cell_char(delay_screens_[0], 5, 4), 201);
        EXPECT_EQ(platform::video_buffer(), before_);
    }
}

}  // namespace
}  // namespace zavel::shell
