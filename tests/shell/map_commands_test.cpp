// The Range submenu's map entries: Jennrich/Turner, MCP and the kernel view's Contours draw on
// the graphics page, wait for a key there (the print keys print and the wait goes on), close the
// page and put the text screen back whole; fixes at one place get a message and no page.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/ui/feed_presenter.h"
#include "zavel/data/settings.h"
#include "zavel/graphics/graphics_state.h"
#include "zavel/graphics/maps.h"
#include "zavel/platform/cell_screen.h"
#include "zavel/platform/font.h"
#include "zavel/platform/graphics_page.h"
#include "zavel/shell/range_menu.h"
#include "zavel/ui/key_reader.h"
#include "zavel/ui/menus.h"

namespace zavel::shell {
namespace {

namespace keys = zavel::testing;

// Feeds keys and keeps, at every key read, whether the graphics page was open and what it held.
class PagePresenter final : public platform::Presenter {
public:
    explicit PagePresenter(std::vector<platform::Key> keys) : keys_(keys.begin(), keys.end()) {
        platform::install_presenter(this);
    }
    ~PagePresenter() override { platform::install_presenter(nullptr); }
    PagePresenter(const PagePresenter&) = delete;
    PagePresenter& operator=(const PagePresenter&) = delete;

    void present() override {}
    std::optional<platform::Key> next_key() override {
        const bool open = platform::graphics_active();
        page_open.push_back(open);
        pages.push_back(open ? platform::graphics_page().pixels() : std::vector<std::uint8_t>{});
        if (keys_.empty()) {
            ran_out = true;
            return platform::Key{27, 0};
        }
        const platform::Key key = keys_.front();
        keys_.pop_front();
        return key;
    }
    bool key_waiting() override { return !keys_.empty(); }
    void delay(unsigned) override { delay_screens.push_back(platform::video_buffer()); }
    void shutdown() override {}

    std::size_t keys_left() const { return keys_.size(); }

    std::vector<bool> page_open;
    std::vector<std::vector<std::uint8_t>> pages;
    std::vector<platform::VideoBuffer> delay_screens;
    bool ran_out = false;

private:
    std::deque<platform::Key> keys_;
};

// Whether the pixels hold the text in the 8 x 8 font at (x, y) in the colour (set bits only).
bool page_has_text(const std::vector<std::uint8_t>& pixels, int width, int x, int y, const std::string& text,
                   int colour) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const platform::FontGlyph& glyph = platform::font_glyph(static_cast<std::uint8_t>(text[i]));
        for (int r = 0; r < 8; ++r)
            for (int b = 0; b < 8; ++b)
                if ((glyph[static_cast<std::size_t>(r)] >> (7 - b)) & 1) {
                    const int px = x + 8 * static_cast<int>(i) + b;
                    if (pixels[static_cast<std::size_t>((y + r) * width + px)] != colour) return false;
                }
    }
    return true;
}

class MapCommands : public ::testing::Test {
protected:
    void SetUp() override {
        zavel::testing::reset_text_screen(true);
        graphics::reset_graphics_state();
        ui::reset_menu_records();
        data::set_area_divisor(1.0f);
        for (std::size_t i = 1; i <= 30; ++i) {
            x_[i] = static_cast<float>(2000 + (i * 37) % 200 + (i % 3) * 150);
            y_[i] = static_cast<float>(7000 + (i * 53) % 180);
        }
        zavel::testing::fill_pattern();
        before_ = platform::video_buffer();
    }
    void TearDown() override {
        ui::set_print_handler({});
        graphics::reset_graphics_state();
    }
    void run(std::vector<platform::Key> keys_fed) {
        presenter_.reset();  // the old presenter uninstalls itself before the new one installs
        presenter_ = std::make_unique<PagePresenter>(std::move(keys_fed));
        run_range_menu(n_, x_, y_, "BIRDS.DAT");
    }
    // The map's page at the key read number k: open, with its heading.
    void expect_map_at(std::size_t k, const std::string& heading, int heading_offset) {
        ASSERT_LT(k, presenter_->page_open.size());
        EXPECT_TRUE(presenter_->page_open[k]);
        const int max_x = graphics::graphics_state().max_x;
        EXPECT_TRUE(page_has_text(presenter_->pages[k], max_x + 1, max_x - heading_offset, 20, heading, 15));
        EXPECT_TRUE(page_has_text(presenter_->pages[k], max_x + 1, max_x - 130, 10, "BIRDS.DAT",
                                  heading == graphics::jt_heading ? 12 : 11));
    }
    void expect_back_at_the_menu() {
        EXPECT_FALSE(platform::graphics_active());
        EXPECT_FALSE(graphics::graphics_state().graphics_open);
        EXPECT_EQ(platform::video_buffer(), before_);
        EXPECT_EQ(ui::range_menu.window, nullptr);
        EXPECT_EQ(ui::kernel_view_menu.window, nullptr);
        EXPECT_EQ(presenter_->keys_left(), 0u);
        EXPECT_FALSE(presenter_->ran_out);
    }

    std::uint16_t n_ = 30;
    data::PointArray x_, y_;
    platform::VideoBuffer before_{};
    std::unique_ptr<PagePresenter> presenter_;
};

TEST_F(MapCommands, EachMapWaitsForAKeyOnItsPageAndTheTextScreenComesBack) {
    struct Case {
        const char* name;
        std::vector<platform::Key> keys;
        std::size_t map_key;  // the key read on the map
        const char* heading;
        int heading_offset;
    };
    const std::vector<Case> cases = {
        {"Jennrich/Turner", {{'J', 0}, {'x', 0}}, 1, graphics::jt_heading, 170},
        {"MCP", {{'m', 0}, keys::escape_key}, 1, graphics::mcp_heading, 190},
        {"kernel contours", {{'A', 0}, {'C', 0}, keys::enter_key}, 2, graphics::kernel_heading, 190},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        run(c.keys);
        ASSERT_EQ(presenter_->page_open.size(), c.map_key + 1);
        // The menus were read on the text screen, the last key on the map.
        for (std::size_t k = 0; k < c.map_key; ++k) EXPECT_FALSE(presenter_->page_open[k]);
        expect_map_at(c.map_key, c.heading, c.heading_offset);
        expect_back_at_the_menu();
    }
}

TEST_F(MapCommands, PrintKeysOnAMapPrintAndTheWaitGoesOn) {
    std::vector<std::uint8_t> printed;
    ui::set_print_handler([&printed](std::uint8_t ext) {
        printed.push_back(ext);
        return true;
    });
    run({{'J', 0}, keys::alt_p_key, keys::alt_w_key, {' ', 0}});
    EXPECT_EQ(printed, (std::vector<std::uint8_t>{25, 17}));
    ASSERT_EQ(presenter_->page_open.size(), 4u);
    for (std::size_t k = 1; k < 4; ++k) expect_map_at(k, graphics::jt_heading, 170);
    expect_back_at_the_menu();
}

TEST_F(MapCommands, FixesAtOnePlaceGetAMessageAndNoPage) {
    for (const std::uint8_t key : {'J', 'M', 'A'}) {
        SCOPED_TRACE(std::string(1, static_cast<char>(key)));
        SetUp();
        for (std::size_t i = 1; i <= n_; ++i) {
            x_[i] = 2100.0f;
            y_[i] = 7100.0f;
        }
        run({{key, 0}});
        ASSERT_EQ(presenter_->page_open.size(), 1u);  // only the menu key
        EXPECT_FALSE(presenter_->page_open[0]);
        ASSERT_FALSE(presenter_->delay_screens.empty());
        const std::string row = keys::cells_text(presenter_->delay_screens.back(), 1, 10, 80);
        EXPECT_NE(row.find("Error - All fixes at one place"), std::string::npos) << row;
        EXPECT_EQ(graphics::graphics_state().graphics_driver, 0);  // the page was never opened
        expect_back_at_the_menu();
    }
}

}  // namespace
}  // namespace zavel::shell
