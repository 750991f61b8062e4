// Tests of the Range submenu and the kernel view submenu.
#include "zavel/shell/range_menu.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/ui/feed_presenter.h"
#include "zavel/graphics/graphics_state.h"
#include "zavel/platform/cell_screen.h"
#include "zavel/platform/graphics_page.h"
#include "zavel/shell/main_menu.h"
#include "zavel/ui/key_reader.h"
#include "zavel/ui/menus.h"

namespace zavel::shell {
namespace {

using zavel::testing::cell_attr;
using zavel::testing::cell_char;
using zavel::testing::cells_text;
using zavel::testing::FeedPresenter;
namespace keys = zavel::testing;

class RangeMenu : public ::testing::Test {
protected:
    void SetUp() override {
        zavel::testing::reset_text_screen(true);
        zavel::testing::fill_pattern();
        before_ = platform::video_buffer();
        // Five fixes with a spread, so that the kernel grid can be computed.
        const float xs[] = {100, 140, 125, 180, 160};
        const float ys[] = {200, 230, 260, 215, 250};
        for (std::size_t i = 1; i <= 5; ++i) {
            x_[i] = xs[i - 1];
            y_[i] = ys[i - 1];
        }
    }
    void run(std::vector<platform::Key> keys_fed) {
        feed_.reset();  // the old presenter uninstalls itself before the new one installs
        feed_ = std::make_unique<FeedPresenter>(std::move(keys_fed));
        run_range_menu(5, x_, y_, "BIRDS.DAT");
    }
    static bool shows_range_menu(const platform::VideoBuffer& screen) {
        return cell_char(screen, 50, 3) == 201 && cell_char(screen, 68, 9) == 188 &&
               cells_text(screen, 52, 4, 15) == "Jennrich/Turner" && cells_text(screen, 52, 8, 11) == "File output";
    }
    static bool shows_kernel_view_menu(const platform::VideoBuffer& screen) {
        return cell_char(screen, 43, 4) == 201 && cell_char(screen, 54, 7) == 188 &&
               cells_text(screen, 45, 5, 8) == "Contours" && cells_text(screen, 45, 6, 7) == "3d Plot";
    }
    platform::VideoBuffer before_{};
    data::PointArray x_;
    data::PointArray y_;
    std::unique_ptr<FeedPresenter> feed_;
};

TEST_F(RangeMenu, OpensAtColumnFiftyRowThreeInThePopupColours) {
    run({keys::escape_key});
    ASSERT_EQ(feed_->key_screens.size(), 1u);
    const auto& shown = feed_->key_screens[0];
    EXPECT_TRUE(shows_range_menu(shown));
    EXPECT_EQ(cell_attr(shown, 50, 3), 0x6F);
    EXPECT_EQ(cell_attr(shown, 52, 4), 0x1F);  // highlighted hot letter
    EXPECT_EQ(cell_attr(shown, 53, 4), 0x1C);
    EXPECT_EQ(cell_attr(shown, 52, 5), 0x3F);
    EXPECT_EQ(cell_attr(shown, 53, 5), 0x3E);
    EXPECT_EQ(platform::video_buffer(), before_);
    EXPECT_EQ(ui::range_menu.window, nullptr);
}

TEST_F(RangeMenu, EveryEntryClosesTheSubmenu) {
    for (const std::uint8_t key : {'J', 'M', 'S', 'F', 'j'}) {
        SCOPED_TRACE(std::string(1, static_cast<char>(key)));
        SetUp();
        // The statistics page and the maps wait for a key of their own; the file output submenu
        // is left by Q.
        if (key == 'S' || key == 'J' || key == 'M' || key == 'j') {
            run({{key, 0}, keys::enter_key});
        } else if (key == 'F') {
            run({{key, 0}, {'Q', 0}});
            ASSERT_EQ(feed_->key_screens.size(), 2u);
            EXPECT_FALSE(shows_range_menu(feed_->key_screens[1]));
            EXPECT_EQ(cells_text(feed_->key_screens[1], 1, 1, 3), "J/T");
        } else {
            run({{key, 0}});
        }
        EXPECT_EQ(feed_->keys_left(), 0u);
        EXPECT_FALSE(feed_->ran_out);
        EXPECT_EQ(platform::video_buffer(), before_);
        EXPECT_EQ(ui::range_menu.window, nullptr);
    }
}

TEST_F(RangeMenu, AdaptiveKernelOpensTheKernelViewOverTheRangeSubmenu) {
    // The surface plot reads keys of its own until escape: the kernel view is the read before.
    struct ViewCase {
        const char* name;
        std::vector<platform::Key> keys;
        std::size_t view_key;  // the key read that chose the view
    };
    const std::vector<ViewCase> cases = {
        {"contours, then a key on the map", {{'A', 0}, {'C', 0}, keys::enter_key}, 1},
        {"plot by lower-case key, then Esc on the surface", {{'a', 0}, {'p', 0}, keys::escape_key}, 1},
        {"escape", {{'A', 0}, keys::escape_key}, 1},
        {"enter on the second item",
         {keys::down_key, keys::enter_key, keys::down_key, keys::enter_key, keys::escape_key},
         3},
    };
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ui::reset_menu_records();
        run(c.keys);
        EXPECT_EQ(feed_->keys_left(), 0u);
        EXPECT_FALSE(feed_->ran_out);
        const auto& kernel_view = feed_->key_screens.at(c.view_key);
        EXPECT_TRUE(shows_kernel_view_menu(kernel_view));
        EXPECT_TRUE(cells_text(kernel_view, 52, 8, 11) == "File output");
        EXPECT_EQ(cell_attr(kernel_view, 43, 4), 0x6F);
        // Hot letters: "C" of "Contours" and the 4th character of "3d Plot"; one is highlighted.
        const std::uint8_t c_attr = cell_attr(kernel_view, 45, 5);
        const std::uint8_t p_attr = cell_attr(kernel_view, 48, 6);
        EXPECT_TRUE((c_attr == 0x1F && p_attr == 0x3F) || (c_attr == 0x3F && p_attr == 0x1F));
        // No busy box is left behind, and both submenus are closed.
        EXPECT_NE(cells_text(kernel_view, 72, 4, 4), "WAIT");
        EXPECT_EQ(platform::video_buffer(), before_);
        EXPECT_EQ(ui::range_menu.window, nullptr);
        EXPECT_EQ(ui::kernel_view_menu.window, nullptr);
    }
}

TEST_F(RangeMenu, SurfacePlotPrintsThroughTheInstalledPrinterAndGivesTheTextScreenBack) {
    struct PrinterCase {
        const char* name;
        std::uint8_t printer_type;
        std::vector<std::uint8_t> printed;
    };
    for (const PrinterCase& c : {PrinterCase{"no printer", 0, {}}, PrinterCase{"Epson", 1, {25, 17}}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        ui::reset_menu_records();
        graphics::reset_graphics_state();
        shell_state().settings.printer_type = c.printer_type;
        // The printer stands in for anything that writes over the text screen while the page is
        // shown: the whole screen must come back afterwards.
        std::vector<std::uint8_t> printed;
        ui::set_print_handler([&printed](std::uint8_t ext) {
            EXPECT_TRUE(platform::graphics_active());
            printed.push_back(ext);
            platform::video_buffer().fill(0x41);
            return true;
        });
        run({{'A', 0}, {'P', 0}, keys::alt_p_key, keys::alt_w_key, {'x', 0}, keys::escape_key});
        ui::set_print_handler({});
        EXPECT_EQ(feed_->keys_left(), 0u);
        EXPECT_FALSE(feed_->ran_out);
        EXPECT_EQ(printed, c.printed);
        EXPECT_FALSE(platform::graphics_active());
        EXPECT_FALSE(graphics::graphics_state().graphics_open);
        EXPECT_EQ(platform::video_buffer(), before_);
    }
    shell_state().settings = data::InputSettings{};
    graphics::reset_graphics_state();
}

TEST_F(RangeMenu, SelectionIsRememberedBetweenRuns) {
    ui::reset_menu_records();
    run({keys::down_key, keys::down_key, keys::escape_key});
    EXPECT_EQ(ui::range_menu.selected, 3);
    run({keys::enter_key});
    // Enter chose "MCP", the remembered item.
    EXPECT_EQ(cell_attr(feed_->key_screens.at(0), 52, 6), 0x1F);
    EXPECT_EQ(ui::range_menu.selected, 3);
}

}  // namespace
}  // namespace zavel::shell
