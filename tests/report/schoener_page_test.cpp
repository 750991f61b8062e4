// The Schoener page on the headless screen: its lines, their columns, the frame prompt, the key wait.
#include "zavel/report/schoener_page.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zavel/data/point_array.h"
#include "zavel/platform/cell_screen.h"
#include "zavel/platform/keyboard.h"
#include "zavel/platform/presenter.h"
#include "zavel/format/number_format.h"
#include "zavel/stats/centre.h"
#include "zavel/stats/schoener.h"
#include "zavel/ui/screen.h"

namespace zavel::stats {
namespace {

using data::PointArray;
using platform::Key;
using platform::VideoBuffer;

// Feeds scripted keys and keeps a copy of the screen whenever a key is asked for or a delay runs.
class ScriptPresenter : public platform::Presenter {
public:
    explicit ScriptPresenter(std::deque<Key> keys) : keys_(std::move(keys)) {}
    void present() override {}
    std::optional<Key> next_key() override {
        key_screens.push_back(platform::video_buffer());
        if (keys_.empty()) return std::nullopt;
        const Key key = keys_.front();
        keys_.pop_front();
        return key;
    }
    bool key_waiting() override { return !keys_.empty(); }
    void delay(unsigned ms) override {
        delays.push_back(ms);
        delay_screens.push_back(platform::video_buffer());
    }
    void shutdown() override {}

    std::vector<VideoBuffer> key_screens;
    std::vector<VideoBuffer> delay_screens;
    std::vector<unsigned> delays;
    std::size_t keys_left() const { return keys_.size(); }

private:
    std::deque<Key> keys_;
};

// The characters of screen row `row` (1-based), columns first..last.
std::string row_text(const VideoBuffer& screen, int row, int first = 1, int last = 80) {
    std::string text;
    for (int col = first; col <= last; ++col)
        text += static_cast<char>(screen[static_cast<std::size_t>((col - 1) * 2 + (row - 1) * 160)]);
    return text;
}
std::uint8_t attr_at(const VideoBuffer& screen, int col, int row) {
    return screen[static_cast<std::size_t>((col - 1) * 2 + (row - 1) * 160 + 1)];
}
// A line of the page's interior: window columns 1..62 are screen columns 8..69, rows 1..15 screen 5..19.
std::string page_line(const VideoBuffer& screen, int line) {
    std::string text = row_text(screen, 4 + line, 8, 69);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::uint32_t fixed_seed() { return 20240; }

struct PageFixture : testing::Test {
    void SetUp() override {
        platform::reset_screen();
        // The page's colours as at start-up, whatever a test before this one chose.
        ui::ui_colours = ui::mono_ui_colours;
        // A desk of light shade under the page, so that restoring it shows.
        for (std::size_t i = 0; i < platform::screen_bytes; i += 2) {
            platform::video_buffer()[i] = 176;
            platform::video_buffer()[i + 1] = 0x07;
        }
        desk = platform::video_buffer();
        set_seed_source(fixed_seed);
        centre_is_mode = false;
        mode_cell_size = 20.0f;
    }
    void TearDown() override {
        platform::install_presenter(nullptr);
        set_seed_source(nullptr);
        centre_is_mode = false;
        mode_cell_size = 20.0f;
    }
    // Runs the page with one key to end it and returns the screen while it waited.
    VideoBuffer run_page(std::uint32_t n) {
        ScriptPresenter presenter({Key{'x', 0}});
        platform::install_presenter(&presenter);
        report::schoener_page(n, f->x, f->y);
        platform::install_presenter(nullptr);
        EXPECT_EQ(presenter.keys_left(), 0u);
        EXPECT_EQ(presenter.key_screens.size(), 1u);
        delays = presenter.delays;
        delay_screens = presenter.delay_screens;
        return presenter.key_screens.empty() ? VideoBuffer{} : presenter.key_screens.front();
    }

    struct Fixes {
        PointArray x;
        PointArray y;
    };
    std::unique_ptr<Fixes> f = std::make_unique<Fixes>();
    VideoBuffer desk{};
    std::vector<unsigned> delays;
    std::vector<VideoBuffer> delay_screens;
};

TEST_F(PageFixture, StraightLineOfFortyFixesAboutTheMean) {
    for (std::uint16_t i = 1; i <= 40; ++i) {
        f->x[i] = static_cast<float>(i);
        f->y[i] = 0.0f;
    }
    const VideoBuffer screen = run_page(40);

    // Independent values: X = 1..40 about 20.5: t^2 = 1, r^2 = 5330 / 39; every k-th fix: t^2 = k^2,
    // r^2 = k^2 m (m^2 - 1) / 12 / (m - 1).
    EXPECT_EQ(page_line(screen, 1), "40 points");
    EXPECT_EQ(page_line(screen, 2), "");
    EXPECT_EQ(page_line(screen, 3), "The arithmetic mean  :         20.5000         0.0000");
    EXPECT_EQ(page_line(screen, 4), "");
    EXPECT_EQ(page_line(screen, 5), "Schoener ratio                 :          0.0073");
    const std::string randomized = page_line(screen, 6);
    EXPECT_EQ(randomized.substr(0, 33), "Randomized Schoener ratio      : ");
    EXPECT_EQ(page_line(screen, 7), "");
    EXPECT_EQ(page_line(screen, 8), "Sub-sample  20 pts.         :          0.0286");
    EXPECT_EQ(page_line(screen, 9), "Sub-sample  13 pts.         :          0.0659");
    EXPECT_EQ(page_line(screen, 10), "Sub-sample  10 pts.         :          0.1091");
    EXPECT_EQ(page_line(screen, 11).substr(0, 30), "Random sub-sample  20 pts.  : ");
    EXPECT_EQ(page_line(screen, 12).substr(0, 30), "Random sub-sample  13 pts.  : ");
    EXPECT_EQ(page_line(screen, 13).substr(0, 30), "Random sub-sample  10 pts.  : ");
    EXPECT_EQ(page_line(screen, 14), "");
    EXPECT_EQ(page_line(screen, 15), "");

    // Ratio columns end in column 48 (full set) and 45 (sub-samples) of the window: a digit there
    // and nothing after it.
    for (int line : {5, 6}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(page_line(screen, line).size(), 48u);
    }
    for (int line = 8; line <= 13; ++line) {
        SCOPED_TRACE(line);
        const std::string text = page_line(screen, line);
        EXPECT_EQ(text.size(), 45u);
        EXPECT_EQ(text[40], '.');  // four decimals
    }

    // The random lines: a shuffled line steps further than the ordered one; values are reproduced
    // with the same seed from the computations.
    EXPECT_GT(std::stod(randomized.substr(33)), 0.0073);
    const std::optional<long double> expected = randomized_ratio(40, 20.5L, 0.0L, f->x, f->y);
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(randomized.substr(33), format::format_fixed(*expected, 15, 4));

    // Frame, prompt on the bottom frame line, window interior attribute.
    EXPECT_EQ(row_text(screen, 20, 30, 48), "Any key to continue");
    EXPECT_EQ(attr_at(screen, 30, 20), 0x70);
    EXPECT_EQ(static_cast<std::uint8_t>(row_text(screen, 4, 7, 7)[0]), 201);
    EXPECT_EQ(static_cast<std::uint8_t>(row_text(screen, 20, 70, 70)[0]), 188);
    EXPECT_EQ(attr_at(screen, 8, 5), 0x70);
    // No note for the mean.
    EXPECT_TRUE(delays.empty());

    // Closed: the screen under the window and its shadow is back.
    EXPECT_TRUE(platform::video_buffer() == desk);
    EXPECT_EQ(platform::text_attr(), 0x07);
    const platform::TextWindow window = platform::text_window();
    EXPECT_EQ(window.x1, 1);
    EXPECT_EQ(window.y2, 25);
}

TEST_F(PageFixture, TwentyFiveFixesShowOnlyTheHalfSubSamples) {
    for (std::uint16_t i = 1; i <= 25; ++i) {
        f->x[i] = static_cast<float>(i % 5) * 10.0f;
        f->y[i] = static_cast<float>(i / 5) * 10.0f;
    }
    const VideoBuffer screen = run_page(25);
    EXPECT_EQ(page_line(screen, 1), "25 points");
    EXPECT_EQ(page_line(screen, 8).substr(0, 30), "Sub-sample  12 pts.         : ");
    EXPECT_EQ(page_line(screen, 9).substr(0, 30), "Random sub-sample  12 pts.  : ");
    EXPECT_EQ(page_line(screen, 10), "");
}

TEST_F(PageFixture, ModeCentreWithItsScalarAndTheNote) {
    // 100 fixes spread over 100 cells of 20: the mode cell holds 1 < 5, the note shows for a second.
    for (std::uint16_t i = 1; i <= 100; ++i) {
        f->x[i] = static_cast<float>((i - 1) % 10) * 20.0f + 3.0f;
        f->y[i] = static_cast<float>((i - 1) / 10) * 20.0f + 3.0f;
    }
    centre_is_mode = true;
    const VideoBuffer screen = run_page(100);
    EXPECT_EQ(page_line(screen, 1), "100 points");
    EXPECT_EQ(page_line(screen, 3), "The mode   :         10.0000        10.0000");
    EXPECT_EQ(page_line(screen, 4), "The scalar :         20.0000");
    EXPECT_EQ(page_line(screen, 5), "");
    EXPECT_EQ(page_line(screen, 6).substr(0, 33), "Schoener ratio                 : ");
    EXPECT_EQ(page_line(screen, 6).size(), 48u);
    EXPECT_EQ(page_line(screen, 14).substr(0, 30), "Random sub-sample  25 pts.  : ");

    // Only the whole set's centre may show the note: one box, one second, at column 20, row 18.
    ASSERT_EQ(delays.size(), 1u);
    EXPECT_EQ(delays[0], 1000u);
    const std::string note = "Note : Mode poorly defined = 1";
    EXPECT_EQ(row_text(delay_screens[0], 19, 22, 21 + static_cast<int>(note.size())), note);
    EXPECT_EQ(static_cast<std::uint8_t>(row_text(delay_screens[0], 18, 20, 20)[0]), 201);
    // The note has gone when the page waits; the page line under it is intact.
    EXPECT_EQ(row_text(screen, 19, 22, 25), "    ");
}

TEST_F(PageFixture, NoNoteWhenTheModeCellHoldsEnough) {
    // 100 fixes, 5 of them in one cell: the limit is 5, no note.
    for (std::uint16_t i = 1; i <= 100; ++i) {
        f->x[i] = static_cast<float>((i - 1) % 10) * 20.0f + 3.0f;
        f->y[i] = static_cast<float>((i - 1) / 10) * 20.0f + 3.0f;
    }
    for (std::uint16_t i = 1; i <= 4; ++i) {
        f->x[i * 10] = 3.0f;
        f->y[i * 10] = 3.0f;
    }
    centre_is_mode = true;
    run_page(100);
    EXPECT_TRUE(delays.empty());
    // One fewer: 4 in the cell, the note is shown.
    f->x[40] = 150.0f;
    run_page(100);
    EXPECT_EQ(delays.size(), 1u);
}

TEST_F(PageFixture, AllFixesOnOneSpotShowTheUndefinedText) {
    for (std::uint16_t i = 1; i <= 40; ++i) {
        f->x[i] = 345.0f;
        f->y[i] = 4512.0f;
    }
    const VideoBuffer screen = run_page(40);
    EXPECT_EQ(page_line(screen, 5), "Schoener ratio                 : undefined (all at centre)");
    EXPECT_EQ(page_line(screen, 6), "Randomized Schoener ratio      : undefined (all at centre)");
    EXPECT_EQ(page_line(screen, 8), "Sub-sample  20 pts.         : undefined (all at centre)");
    EXPECT_EQ(page_line(screen, 13), "Random sub-sample  10 pts.  : undefined (all at centre)");
}

}  // namespace
}  // namespace zavel::stats
