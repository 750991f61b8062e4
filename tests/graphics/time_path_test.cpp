// Tests of the time path: colour rules, date pacing, the replay's path, markers, legend and
// kilometre bar on the page, the key tests during the animation and the command around it.
#include "zavel/graphics/time_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "tests/ui/feed_presenter.h"
#include "zavel/data/points_file.h"
#include "zavel/graphics/graphics_state.h"
#include "zavel/platform/cell_screen.h"
#include "zavel/platform/font.h"
#include "zavel/platform/graphics_page.h"
#include "zavel/platform/presenter.h"
#include "zavel/stats/centre.h"
#include "zavel/ui/key_reader.h"
#include "zavel/ui/messages.h"

namespace zavel::graphics {
namespace {

namespace platform = zavel::platform;
using zavel::testing::cells_text;

// The page as a test sees it at one moment: its colour numbers and settings.
struct PageShot {
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int bk_colour = 0;
    platform::Rgb6 register_1{};
    std::array<platform::Rgb8, 16> shown{};  // what each colour number shows

    int at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

PageShot shoot_page() {
    const platform::GraphicsPage& g = platform::graphics_page();
    return {g.pixels(), g.width(), g.get_bk_colour(), g.get_rgb_register(1), g.shown_colours()};
}

// Keys and idles as the headless script has them: an idle of N answers N key tests with no.
// Keeps the page at every key test and every key read, and the delays asked for.
class PathPresenter final : public platform::Presenter {
public:
    PathPresenter() { platform::install_presenter(this); }
    ~PathPresenter() override { platform::install_presenter(nullptr); }
    PathPresenter(const PathPresenter&) = delete;
    PathPresenter& operator=(const PathPresenter&) = delete;

    void key(std::uint8_t ch, std::uint8_t ext = 0) { items_.push_back({false, 0, {ch, ext}}); }
    void text(std::string_view keys) {
        for (const char c : keys) key(static_cast<std::uint8_t>(c));
    }
    void idle(unsigned count) { items_.push_back({true, count, {}}); }

    void present() override {}
    std::optional<platform::Key> next_key() override {
        key_screens.push_back(platform::video_buffer());
        key_pages.push_back(platform::graphics_active() ? std::optional<PageShot>(shoot_page()) : std::nullopt);
        while (!items_.empty() && items_.front().idle) items_.pop_front();
        if (items_.empty()) {
            ran_out = true;
            return platform::Key{27, 0};
        }
        const platform::Key k = items_.front().key;
        items_.pop_front();
        return k;
    }
    bool key_waiting() override {
        if (platform::graphics_active()) poll_pages.push_back(shoot_page());
        ++polls;
        while (!items_.empty() && items_.front().idle) {
            if (items_.front().count > 0) {
                --items_.front().count;
                return false;
            }
            items_.pop_front();
        }
        return !items_.empty();
    }
    void delay(unsigned ms) override {
        delays_ms.push_back(ms);
        delay_screens.push_back(platform::video_buffer());
        delay_in_graphics.push_back(platform::graphics_active());
    }
    void shutdown() override {}

    std::vector<platform::VideoBuffer> key_screens;
    std::vector<std::optional<PageShot>> key_pages;
    std::vector<PageShot> poll_pages;
    std::vector<unsigned> delays_ms;
    std::vector<platform::VideoBuffer> delay_screens;
    std::vector<bool> delay_in_graphics;
    unsigned polls = 0;
    bool ran_out = false;

private:
    struct Item {
        bool idle;
        unsigned count;
        platform::Key key;
    };
    std::deque<Item> items_;
};

// A data set built in place: fixes at offsets from a UTM-like origin, with dates and runs.
struct PathData {
    data::DataSet set;
    PathFixes fixes{set.point_dates, set.bird_index, set.bird_names};

    // Appends a fix at (34000 + dx, 451000 + dy) of the named run with its date text.
    void add(float dx, float dy, std::string_view bird, std::string_view date) {
        const std::uint16_t i = ++set.point_count;
        set.points_x[i] = 34000.0f + dx;
        set.points_y[i] = 451000.0f + dy;
        set.point_dates[i].assign(date);
        const std::uint16_t count = set.bird_index.bird_count;
        if (count == 0 || set.bird_names[count].view() != bird) {
            set.bird_index.bird_count = static_cast<std::uint16_t>(count + 1);
            set.bird_index.first_point[count + 1u] = i;
            set.bird_names[count + 1u].assign(bird);
        }
    }
};

// The pacing set: bird A12 on three sides of a square of side 200, bird B07 on the left and top
// edges; dates across a year end, a 29-day and a 32-day gap, and the second bird's dates counted
// from the first bird's last.
PathData pacing_data() {
    PathData d;
    d.add(0, 0, "A12", "12/30/88");
    d.add(200, 0, "A12", "01/01/89");    // 2 days
    d.add(200, 200, "A12", "01/30/89");  // 29 days
    d.add(100, 200, "A12", "03/03/89");  // 32 days: no pause
    d.add(0, 100, "B07", "06/15/89");    // a new bird: no pause, the previous day stays 03/03/89
    d.add(0, 200, "B07", "03/10/89");    // 7 days after 03/03/89
    d.add(50, 200, "B07", "03/13/89");   // 3 days
    return d;
}

// The pixel of a shifted point as the layout puts it, computed here for a 640 x 480 page.
struct Layout {
    long double sx, sy;
    int ox0 = 96, oy0 = 24, max_y = 479;

    explicit Layout(long double r) : sx(static_cast<float>(0.7L * 639 / r)), sy(static_cast<float>(0.9L * 479 / r)) {}
    int column(long double x) const { return static_cast<int>(std::nearbyint(x * sx)) + ox0; }
    int row(long double y) const { return max_y - (static_cast<int>(std::nearbyint(y * sy)) + oy0); }
};

// Whether every set bit of the glyph at top-left (x, y) shows the colour; with clear_colour,
// whether every clear bit shows that one.
bool glyph_in(const PageShot& shot, int x, int y, std::uint8_t code, int colour, std::optional<int> clear_colour = {}) {
    const platform::FontGlyph& glyph = platform::font_glyph(code);
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            const bool set = (glyph[static_cast<std::size_t>(r)] & (0x80 >> c)) != 0;
            const int got = shot.at(x + c, y + r);
            if (set && got != colour) return false;
            if (!set && clear_colour && got != *clear_colour) return false;
        }
    }
    return true;
}

// Whether a text lies with its top-left at (x, y) in the colour.
bool text_in(const PageShot& shot, int x, int y, std::string_view text, int colour,
             std::optional<int> clear_colour = {}) {
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (!glyph_in(shot, x + 8 * static_cast<int>(k), y, static_cast<std::uint8_t>(text[k]), colour, clear_colour)) {
            return false;
        }
    }
    return true;
}

class TimePathTest : public ::testing::Test {
protected:
    void SetUp() override {
        zavel::testing::reset_text_screen(true);
        reset_graphics_state();
        path_colouring = 0;
        stats::centre_is_mode = false;
        stats::mode_cell_size = 20.0f;
    }
    void TearDown() override {
        ui::set_print_handler({});
        reset_graphics_state();
        path_colouring = 0;
        stats::centre_is_mode = false;
        stats::mode_cell_size = 20.0f;
        platform::reset_screen();
    }

    static ReplayEnd replay(const PathData& d, std::uint16_t delay, float unit_size = 10.0f) {
        return replay_path(d.set.point_count, d.set.points_x, d.set.points_y, d.fixes, "PATH.DAT", delay, unit_size);
    }
    static void show(const PathData& d, float unit_size = 10.0f) {
        show_time_path(d.set.point_count, d.set.points_x, d.set.points_y, d.fixes, "PATH.DAT", unit_size);
    }
};

TEST(TimePathColours, BirdColoursAndLettersFollowFileOrder) {
    // Bird 1 white, then blue, green ... grey, white again for the 16th.
    const int expected[] = {15, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 1};
    for (int b = 1; b <= 17; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(bird_colour(b), expected[b - 1]);
    }
    EXPECT_EQ(bird_letter(1), 'A');
    EXPECT_EQ(bird_letter(26), 'Z');
    EXPECT_EQ(bird_letter(27), '[');
    EXPECT_EQ(static_cast<std::uint8_t>(bird_letter(100)), 164);
}

TEST(TimePathColours, SeasonAndBreedingColoursByMonth) {
    struct Case {
        int month;
        std::optional<int> season, breeding;
    };
    const Case cases[] = {
        {0, {}, {}}, {1, 11, 14}, {2, 11, 14},  {3, 11, 12},  {4, 10, 12},  {5, 10, 12},  {6, 10, 12},  {7, 12, 12},
        {8, 12, 12}, {9, 12, 14}, {10, 14, 14}, {11, 14, 14}, {12, 14, 14}, {13, {}, {}}, {-1, {}, {}}, {99, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.month);
        EXPECT_EQ(season_colour(c.month), c.season);
        EXPECT_EQ(breeding_colour(c.month), c.breeding);
    }
}

TEST(TimePathDates, MonthsAndDayNumbersOfDateTexts) {
    struct Case {
        const char* text;
        int month;
        std::int32_t day_number;  // Julian day numbers of the calendar dates
    };
    const Case cases[] = {
        {"03/07/89", 3, 2447593},
        {"12/30/88", 12, 2447526},
        {"01/01/89", 1, 2447528},
        {"01/01/00", 1, 2415021},
        // No date columns: month 0, day 0 of 1900; nothing fails.
        {"00/00/00", 0, data::day_number(0, 0, 1900)},
        // A month outside 1 to 12 still converts.
        {"13/01/89", 13, data::day_number(13, 1, 1989)},
        // Fields that are no number count as 0: month "0-", day "/0", year "/8" (month -5 of 1989).
        {"0-5/07/8", 0, data::day_number(0, 0, 1900)},
        {"", 0, data::day_number(0, 0, 1900)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        data::DateText date;
        date.assign(c.text);
        EXPECT_EQ(date_month(date), c.month);
        EXPECT_EQ(date_day_number(date), c.day_number);
    }
}

TEST(TimePathDates, PausesFollowTheDaysBetweenFixes) {
    struct Case {
        std::uint16_t delay;
        std::int32_t previous, day;
        std::optional<std::uint16_t> pause;
    };
    const Case cases[] = {
        {50, 1000, 1000, 0},       {50, 1000, 1001, 50},
        {50, 1000, 1029, 1450},    {50, 1000, 1030, {}},
        {50, 1000, 999, {}},       {1000, 1000, 1029, 29000},
        {7, 2447526, 2447528, 14}, {50, 1000, 1000 + 65536 + 3, 150},  // the difference is taken in 16 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.delay << " " << c.previous << " " << c.day);
        EXPECT_EQ(path_pause_ms(c.delay, c.previous, c.day), c.pause);
    }
}

TEST_F(TimePathTest, ReplayByBirdDrawsEachBirdsPathAtItsPixels) {
    PathData d = pacing_data();
    path_colouring = colour_by_bird;
    PathPresenter keys;
    keys.idle(100);
    keys.key('x');
    EXPECT_EQ(replay(d, 0), ReplayEnd::finished);
    EXPECT_FALSE(keys.ran_out);
    EXPECT_FALSE(platform::graphics_active());
    ASSERT_EQ(keys.key_pages.size(), 1u);
    ASSERT_TRUE(keys.key_pages[0]);
    const PageShot& page = *keys.key_pages[0];

    // VGA by bird: black background and palette set 1.
    EXPECT_EQ(page.bk_colour, 0);
    EXPECT_EQ(page.register_1, (platform::Rgb6{0x2C, 0x16, 0x3C}));

    const Layout at(200.0L);
    const int x0 = at.column(0), x50 = at.column(50), x100 = at.column(100), x200 = at.column(200);
    const int y0 = at.row(0), y100 = at.row(100), y200 = at.row(200);
    // Bird A in white: bottom edge, right edge, top edge from the right to x = 100.
    for (int x = x0 + 5; x <= x200 - 5; ++x) ASSERT_EQ(page.at(x, y0), 15) << x;
    for (int y = y200 + 5; y <= y0 - 5; ++y) ASSERT_EQ(page.at(x200, y), 15) << y;
    for (int x = x100 + 5; x <= x200 - 5; ++x) ASSERT_EQ(page.at(x, y200), 15) << x;
    // Bird B in blue: up the left edge from y = 100, then along the top to x = 50.
    for (int y = y200 + 5; y <= y100 - 5; ++y) ASSERT_EQ(page.at(x0, y), 1) << y;
    for (int x = x0 + 5; x <= x50 - 5; ++x) ASSERT_EQ(page.at(x, y200), 1) << x;
    // Nothing joins the last fix of A to the first of B.
    for (const double t : {0.25, 0.5, 0.75}) {
        const int x = static_cast<int>(std::lround(x100 + t * (x0 - x100)));
        const int y = static_cast<int>(std::lround(y200 + t * (y100 - y200)));
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) EXPECT_EQ(page.at(x + dx, y + dy), 0) << t;
        }
    }
    // The letters centred on the fixes in the birds' colours.
    const int columns[] = {x0, x200, x200, x100, x0, x0, x50};
    const int rows[] = {y0, y0, y200, y200, y100, y200, y200};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_TRUE(glyph_in(page, columns[i] - 4, rows[i] - 4, i < 4 ? 'A' : 'B', i < 4 ? 15 : 1));
    }
    // The mean of the shifted fixes: a light grey square of 11 pixels.
    const int cx = at.column(550.0L / 7), cy = at.row(900.0L / 7);
    for (int y = cy - 5; y <= cy + 5; ++y) {
        for (int x = cx - 5; x <= cx + 5; ++x) ASSERT_EQ(page.at(x, y), 7) << x << "," << y;
    }
    EXPECT_NE(page.at(cx - 6, cy), 7);
    EXPECT_NE(page.at(cx + 6, cy), 7);
    EXPECT_NE(page.at(cx, cy - 6), 7);
    EXPECT_NE(page.at(cx, cy + 6), 7);
    // The legend in the birds' colours, the closing prompt in light red.
    EXPECT_TRUE(text_in(page, 639 - 70, 30, "A = A12", 15));
    EXPECT_TRUE(text_in(page, 639 - 70, 40, "B = B07", 1));
    EXPECT_TRUE(text_in(page, 639 / 2 - 136, 479 - 10 - 4, "Any key to continue, Alt+S to save", 12, 0));
    // The file name in white, centred on (max_x - 100, 10) as the last marker left the alignment.
    EXPECT_TRUE(text_in(page, 639 - 100 - 32, 10 - 4, "PATH.DAT", 15));
    // Closing: palette set 6 is back and the page is cleared.
    EXPECT_EQ(platform::graphics_page().get_rgb_register(1), (platform::Rgb6{0x00, 0x00, 0x30}));
    EXPECT_EQ(platform::graphics_page().get_bk_colour(), 0);
}

TEST_F(TimePathTest, PausesComeFromTheDayNumbersOfEachBirdsFixes) {
    PathData d = pacing_data();
    path_colouring = colour_by_bird;
    PathPresenter keys;
    keys.idle(100);
    keys.key('x');
    EXPECT_EQ(replay(d, 10), ReplayEnd::finished);
    // 2 days, 29 days; 32 days and the new bird give none; 7 days after fix 4, then 3 days.
    EXPECT_EQ(keys.delays_ms, (std::vector<unsigned>{20, 290, 70, 30}));
    // One key test per fix after the first.
    EXPECT_EQ(keys.polls, 6u);
}

TEST_F(TimePathTest, FilesWithoutDatesPauseNothingAndDelayZeroWaitsNowhere) {
    PathData d;
    for (int k = 0; k < 6; ++k) d.add(static_cast<float>(40 * k), static_cast<float>(k % 2 * 100), "001", "00/00/00");
    path_colouring = colour_by_season;
    {
        PathPresenter keys;
        keys.idle(100);
        keys.key('x');
        EXPECT_EQ(replay(d, 50), ReplayEnd::finished);
        EXPECT_EQ(keys.delays_ms, (std::vector<unsigned>(5, 0u)));
    }
    {
        PathPresenter keys;
        keys.idle(100);
        keys.key('x');
        EXPECT_EQ(replay(d, 0), ReplayEnd::finished);
        EXPECT_TRUE(keys.delays_ms.empty());
    }
}

// Fix 1 is a bird of its own so that no line crosses its letter; the other months cover the
// seasons and two months outside 1 to 12.
PathData colour_data() {
    PathData d;
    d.add(0, 0, "A12", "01/05/89");
    d.add(60, 0, "B07", "04/05/89");
    d.add(120, 0, "B07", "07/05/89");
    d.add(180, 60, "B07", "10/05/89");
    d.add(120, 120, "B07", "13/05/89");
    d.add(60, 120, "B07", "00/00/00");
    d.add(0, 180, "B07", "09/05/89");
    return d;
}

TEST_F(TimePathTest, MarkersTakeTheSeasonOrBreedingColourOfTheirMonth) {
    struct Case {
        std::uint8_t colouring;
        int colours[7];  // by the rule table of each colouring; 15 where the month is none
        const char* legend[2];
        int legend_colours[2];
    };
    const Case cases[] = {
        {colour_by_season, {11, 10, 12, 14, 15, 15, 12}, {"Spring ", "Summer "}, {10, 12}},
        {colour_by_breeding, {14, 12, 12, 14, 15, 15, 14}, {"Breeding ", "Non-Breeding "}, {12, 14}},
    };
    const PathData d = colour_data();
    const Layout at(180.0L);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.colouring));
        reset_graphics_state();
        path_colouring = c.colouring;
        PathPresenter keys;
        keys.idle(100);
        keys.key('x');
        EXPECT_EQ(replay(d, 0), ReplayEnd::finished);
        // One page per key test, after fixes 2 to 7.
        ASSERT_EQ(keys.poll_pages.size(), 6u);
        EXPECT_EQ(keys.poll_pages[0].bk_colour, 1);  // blue in these colourings
        EXPECT_TRUE(glyph_in(keys.poll_pages[0], at.column(0) - 4, at.row(0) - 4, 'A', c.colours[0]));
        for (std::size_t i = 2; i <= 7; ++i) {
            SCOPED_TRACE(i);
            const PageShot& page = keys.poll_pages[i - 2];
            const int x = at.column(d.set.points_x[i] - 34000.0f);
            const int y = at.row(d.set.points_y[i] - 451000.0f);
            EXPECT_TRUE(glyph_in(page, x - 4, y - 4, 'B', c.colours[i - 1]));
            // The fix's date in white on colour number 0 (showing the blue background), lower right.
            EXPECT_TRUE(text_in(page, 639 - 100, 479 - 10 - 4, d.set.point_dates[i].view(), 15, 0));
        }
        // Lines are white in these colourings: the middle of the segment from fix 2 to fix 3.
        EXPECT_EQ(keys.poll_pages[1].at((at.column(60) + at.column(120)) / 2, at.row(0)), 15);
        // The legend: birds in white, the periods from (10, 10) one after the other.
        const PageShot& last = *keys.key_pages.back();
        EXPECT_TRUE(text_in(last, 639 - 70, 30, "A = A12", 15));
        EXPECT_TRUE(text_in(last, 639 - 70, 40, "B = B07", 15));
        EXPECT_TRUE(text_in(last, 10, 10, c.legend[0], c.legend_colours[0]));
        EXPECT_TRUE(text_in(last, 10 + 8 * static_cast<int>(std::string_view(c.legend[0]).size()), 10, c.legend[1],
                            c.legend_colours[1]));
        // Left/top since the last date label: the file name from (max_x - 100, 10).
        EXPECT_TRUE(text_in(last, 639 - 100, 10, "PATH.DAT", 15));
    }
}

// The three labels (the quit prompt, the date of the fix, the closing prompt) on every adapter:
// their text in its colour (lit on Hercules) on a band of colour number 0, so that the text
// differs from its box on the screen and on paper (which prints every colour but 0). On EGA and
// VGA the band shows exactly what the background colour's own number showed before: the pages
// look as they did.
TEST_F(TimePathTest, LabelsAreReadableOnEveryAdapterAndOnPaper) {
    struct Case {
        platform::Adapter adapter;
        int max_x, max_y;
        int quit_colour, date_colour, continue_colour;
    };
    const Case cases[] = {
        {platform::Adapter::vga, 639, 479, 14, 15, 12},
        {platform::Adapter::ega, 639, 349, 14, 15, 12},
        {platform::Adapter::hercules, 719, 347, 1, 1, 1},
    };
    const PathData d = colour_data();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.adapter));
        reset_graphics_state();
        platform::set_display_adapter(c.adapter);
        path_colouring = colour_by_season;
        PathPresenter keys;
        keys.idle(100);
        keys.key('x');
        ASSERT_EQ(replay(d, 0), ReplayEnd::finished);
        ASSERT_FALSE(keys.poll_pages.empty());
        ASSERT_TRUE(keys.key_pages.back());
        const PageShot& during = keys.poll_pages.back();
        const PageShot& last = *keys.key_pages.back();
        // The band reaches one row below the text and one column past it.
        const auto readable = [&](const PageShot& page, int x, int row, std::string_view text, int colour) {
            SCOPED_TRACE(text);
            EXPECT_TRUE(text_in(page, x, row - 4, text, colour, 0));
            const int right = x + 8 * static_cast<int>(text.size());
            for (int px = x; px <= right; ++px) EXPECT_EQ(page.at(px, row + 4), 0) << px;
            for (int py = row - 4; py <= row + 4; ++py) EXPECT_EQ(page.at(right, py), 0) << py;
        };
        // The prompts centred on the page, the date at the lower right.
        const std::string_view quit = "<ESC> to quit, Alt+S to save";
        const std::string_view next = "Any key to continue, Alt+S to save";
        const auto centred = [&](std::string_view text) { return c.max_x / 2 - 4 * static_cast<int>(text.size()); };
        readable(during, centred(quit), c.max_y - 10, quit, c.quit_colour);
        readable(during, c.max_x - 100, c.max_y - 10, d.set.point_dates[d.set.point_count].view(), c.date_colour);
        readable(last, centred(next), c.max_y - 10, next, c.continue_colour);
        if (c.adapter == platform::Adapter::hercules) {
            EXPECT_EQ(last.shown[0], (platform::Rgb8{0, 0, 0}));
        } else {
            // Blue behind the season colours; colour number 1 (the band before) shows the same.
            EXPECT_EQ(last.bk_colour, 1);
            EXPECT_EQ(last.shown[0], last.shown[1]);
        }
    }
}

TEST_F(TimePathTest, ByBirdOnEgaKeepsTheStandardPaletteOnBlue) {
    platform::set_display_adapter(platform::Adapter::ega);
    path_colouring = colour_by_bird;
    PathPresenter keys;
    keys.idle(100);
    keys.key('x');
    EXPECT_EQ(replay(pacing_data(), 0), ReplayEnd::finished);
    ASSERT_TRUE(keys.key_pages.back());
    EXPECT_EQ(keys.key_pages.back()->bk_colour, 1);
    EXPECT_EQ(keys.key_pages.back()->register_1, platform::default_register(1));
}

TEST_F(TimePathTest, EscapeStopsTheReplayAtOnce) {
    path_colouring = colour_by_bird;
    PathPresenter keys;
    keys.idle(2);
    keys.key(27);
    EXPECT_EQ(replay(pacing_data(), 10), ReplayEnd::quit);
    EXPECT_FALSE(keys.ran_out);
    EXPECT_FALSE(platform::graphics_active());
    EXPECT_FALSE(graphics_state().graphics_open);
    EXPECT_EQ(platform::graphics_page().get_bk_colour(), 0);
    // Key tests after fixes 2, 3 and 4; the Esc came at the third, before fix 4's pause (none
    // anyway) and before fix 5.
    EXPECT_EQ(keys.polls, 3u);
    EXPECT_EQ(keys.delays_ms, (std::vector<unsigned>{20, 290}));
    ASSERT_EQ(keys.key_pages.size(), 1u);
    const PageShot& page = *keys.key_pages[0];
    const Layout at(200.0L);
    EXPECT_TRUE(glyph_in(page, at.column(100) - 4, at.row(200) - 4, 'A', 15));
    EXPECT_FALSE(glyph_in(page, at.column(0) - 4, at.row(100) - 4, 'B', 1));
}

TEST_F(TimePathTest, AnyKeyPausesUntilTheNextKeyEvenEscapeAndPrintKeysPrint) {
    std::vector<std::uint8_t> printed;
    ui::set_print_handler([&](std::uint8_t ext) {
        printed.push_back(ext);
        return true;
    });
    path_colouring = colour_by_bird;
    PathPresenter keys;
    keys.idle(1);
    keys.key('p');  // pauses after fix 3
    keys.key(0, platform::keys::alt_p);
    keys.key(27);  // resumes
    keys.idle(100);
    keys.key('x');
    EXPECT_EQ(replay(pacing_data(), 10), ReplayEnd::finished);
    EXPECT_FALSE(keys.ran_out);
    EXPECT_EQ(printed, (std::vector<std::uint8_t>{platform::keys::alt_p}));
    // Every fix was drawn and paced: the pause held the replay, it did not end it.
    EXPECT_EQ(keys.polls, 6u);
    EXPECT_EQ(keys.delays_ms, (std::vector<unsigned>{20, 290, 70, 30}));
    // The pause read its keys with the page showing fix 3 and not yet fix 4.
    ASSERT_GE(keys.key_pages.size(), 3u);
    const Layout at(200.0L);
    ASSERT_TRUE(keys.key_pages[1]);
    EXPECT_TRUE(glyph_in(*keys.key_pages[1], at.column(200) - 4, at.row(200) - 4, 'A', 15));
    EXPECT_FALSE(glyph_in(*keys.key_pages[1], at.column(100) - 4, at.row(200) - 4, 'A', 15));
}

TEST_F(TimePathTest, KilometreBarIsOneKilometreOnTheVerticalScale) {
    open_graphics();
    draw_km_bar(200.0f, 10.0f);
    const PageShot page = shoot_page();
    // 1000 m at 10 m a unit: 100 units of 0.9 * 479 / 200 pixels.
    const int l = static_cast<int>(std::nearbyint(100.0L * static_cast<float>(0.9L * 479 / 200)));
    ASSERT_EQ(l, 216);
    for (int y = 479 - l; y <= 479; ++y) ASSERT_EQ(page.at(5, y), 15) << y;
    EXPECT_EQ(page.at(5, 479 - l - 1), 0);
    for (const int y : {479, 479 - l}) {
        for (int x = 2; x <= 8; ++x) EXPECT_EQ(page.at(x, y), 15) << x << "," << y;
        EXPECT_EQ(page.at(1, y), 0);
        EXPECT_EQ(page.at(9, y), 0);
    }
    EXPECT_TRUE(text_in(page, 7, 479 - l / 2, "Km", 15));
}

TEST_F(TimePathTest, KilometreBarTallerThanThePageOrWithoutUnitIsLeftOut) {
    open_graphics();
    struct Case {
        float r, unit_size;
    };
    // 100 units of 0.9 * 479 / 50 pixels is 862 rows; a unit size of 0 gives no length.
    for (const Case c : {Case{50.0f, 10.0f}, Case{200.0f, 0.0f}, Case{200.0f, -1.0f}}) {
        SCOPED_TRACE(c.unit_size);
        platform::graphics_page().clear_device();
        draw_km_bar(c.r, c.unit_size);
        const std::vector<std::uint8_t>& pixels = platform::graphics_page().pixels();
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0), static_cast<long>(pixels.size()));
    }
}

TEST_F(TimePathTest, AHundredBirdsReplayWithoutReadingPastTheIndex) {
    PathData d;
    for (int b = 1; b <= 100; ++b) {
        const std::string name = std::to_string(b);
        d.add(static_cast<float>(100 - b), static_cast<float>(100 - b), name, "05/05/89");
    }
    // A second fix of the last bird: the replay looks for a bird 101 there and must not.
    d.add(0, 100, "100", "05/07/89");
    ASSERT_EQ(d.set.bird_index.bird_count, 100);
    path_colouring = colour_by_bird;
    PathPresenter keys;
    keys.idle(200);
    keys.key('x');
    EXPECT_EQ(replay(d, 10), ReplayEnd::finished);
    // Only the last fix follows a fix of its own bird: one pause, two days, one line.
    EXPECT_EQ(keys.delays_ms, (std::vector<unsigned>{20}));
    const PageShot& page = *keys.key_pages.back();
    const Layout at(100.0L);
    EXPECT_TRUE(glyph_in(page, at.column(0) - 4, at.row(100) - 4, 164, bird_colour(100)));
    EXPECT_EQ(page.at(at.column(0), at.row(50)), bird_colour(100));
    EXPECT_TRUE(text_in(page, 639 - 70, 30 + 10 * 26, "[ = 27", bird_colour(27)));
}

TEST_F(TimePathTest, ModeCentreOfTheShiftedFixesWithItsNoteBeforeThePage) {
    PathData d;
    for (int k = 0; k < 40; ++k) d.add(static_cast<float>(5 * k), static_cast<float>(195 - 5 * k), "001", "05/05/89");
    stats::centre_is_mode = true;
    stats::mode_cell_size = 5.0f;
    path_colouring = colour_by_season;
    PathPresenter keys;
    keys.idle(100);
    keys.key('x');
    EXPECT_EQ(replay(d, 0), ReplayEnd::finished);
    // Every cell holds one fix, below 40 / 20: the note for one second on the text screen.
    ASSERT_EQ(keys.delays_ms, (std::vector<unsigned>{1000}));
    EXPECT_FALSE(keys.delay_in_graphics[0]);
    EXPECT_EQ(cells_text(keys.delay_screens[0], 22, 19, 30), "Note : Mode poorly defined = 1");
    // The mode is the first fix's cell of the shifted fixes: (0, 39), centre (2.5, 197.5).
    const Layout at(195.0L);
    const PageShot& page = *keys.key_pages.back();
    const int cx = at.column(2.5L), cy = at.row(197.5L);
    EXPECT_EQ(page.at(cx - 5, cy - 5), 7);
    EXPECT_EQ(page.at(cx + 5, cy + 5), 7);
    EXPECT_EQ(page.at(cx, cy), 7);
}

TEST_F(TimePathTest, AllFixesAtOnePlaceAreRefused) {
    PathData d;
    for (int k = 0; k < 6; ++k) d.add(10, 20, "001", "05/05/89");
    path_colouring = colour_by_bird;
    {
        PathPresenter keys;
        EXPECT_EQ(replay(d, 50), ReplayEnd::all_fixes_at_one_place);
        EXPECT_EQ(graphics_state().graphics_driver, 0);  // never opened
        EXPECT_EQ(keys.polls, 0u);
    }
    zavel::testing::fill_pattern();
    const platform::VideoBuffer before = platform::video_buffer();
    PathPresenter keys;
    show(d);
    // The message for one second, no menu and no key read; the screen as it was.
    ASSERT_EQ(keys.delay_screens.size(), 1u);
    const platform::VideoBuffer& shown = keys.delay_screens[0];
    bool found = false;
    for (int row = 1; row <= 25 && !found; ++row) {
        found = cells_text(shown, 1, row, 80).find(ui::all_fixes_at_one_place_text) != std::string::npos;
    }
    EXPECT_TRUE(found);
    EXPECT_TRUE(keys.key_screens.empty());
    EXPECT_EQ(graphics_state().graphics_driver, 0);
    EXPECT_EQ(platform::video_buffer(), before);
}

TEST_F(TimePathTest, CommandRunsMenuAndDelayThenGivesTheTextScreenBack) {
    const PathData d = pacing_data();
    zavel::testing::fill_pattern();
    const platform::VideoBuffer before = platform::video_buffer();
    PathPresenter keys;
    keys.key('B');
    keys.key(13);  // a bare Enter: 50 ms a day
    keys.idle(100);
    keys.key('x');
    show(d);
    EXPECT_FALSE(keys.ran_out);
    EXPECT_EQ(path_colouring, colour_by_bird);
    EXPECT_EQ(keys.delays_ms, (std::vector<unsigned>{100, 1450, 350, 150}));
    // The menu at column 30, row 4, its items inside the frame.
    ASSERT_EQ(keys.key_screens.size(), 3u);
    const platform::VideoBuffer& menu = keys.key_screens[0];
    EXPECT_EQ(zavel::testing::cell_char(menu, 30, 4), 201);
    EXPECT_EQ(cells_text(menu, 32, 5, 13), "color by Bird");
    EXPECT_EQ(cells_text(menu, 32, 6, 15), "color by Season");
    EXPECT_EQ(cells_text(menu, 32, 7, 21), "breeding/Non-breeding");
    // The delay window from column 10, row 8, its prompt on its first line.
    const platform::VideoBuffer& window = keys.key_screens[1];
    EXPECT_EQ(zavel::testing::cell_char(window, 10, 8), 201);
    EXPECT_EQ(zavel::testing::cell_char(window, 50, 11), 188);
    EXPECT_EQ(cells_text(window, 11, 9, 28), "The Delay (milliseconds)  : ");
    EXPECT_EQ(zavel::testing::cell_attr(window, 11, 9), ui::ui_colours.col_window);
    // The last key was read on the page; afterwards the text screen is exactly as before.
    EXPECT_TRUE(keys.key_pages[2].has_value());
    EXPECT_FALSE(platform::graphics_active());
    EXPECT_EQ(platform::video_buffer(), before);
    EXPECT_EQ(platform::text_attr(), ui::ui_colours.col_normal);
}

TEST_F(TimePathTest, TypedDelayPacesAndZeroDoesNotWait) {
    const PathData d = pacing_data();
    struct Case {
        const char* typed;
        std::vector<unsigned> delays;
    };
    for (const Case& c : {Case{"7\r", {14, 203, 49, 21}}, Case{"0\r", {}}, Case{"1000\r", {2000, 29000, 7000, 3000}}}) {
        SCOPED_TRACE(c.typed);
        reset_graphics_state();
        PathPresenter keys;
        keys.text("N");
        keys.text(c.typed);
        keys.idle(100);
        keys.key('x');
        show(d);
        EXPECT_FALSE(keys.ran_out);
        EXPECT_EQ(path_colouring, colour_by_breeding);
        EXPECT_EQ(keys.delays_ms, c.delays);
    }
}

TEST_F(TimePathTest, EscapeInTheMenuOrTheDelayWindowOpensNoPage) {
    const PathData d = pacing_data();
    zavel::testing::fill_pattern();
    const platform::VideoBuffer before = platform::video_buffer();
    {
        PathPresenter keys;
        keys.key(27);
        show(d);
        EXPECT_EQ(path_colouring, 0);
        EXPECT_EQ(keys.key_screens.size(), 1u);
    }
    {
        PathPresenter keys;
        keys.key('S');
        keys.key(27);
        show(d);
        // The colouring was chosen before the window; it stays.
        EXPECT_EQ(path_colouring, colour_by_season);
        EXPECT_EQ(keys.key_screens.size(), 2u);
        EXPECT_EQ(keys.polls, 0u);
    }
    EXPECT_EQ(graphics_state().graphics_driver, 0);
    EXPECT_EQ(platform::video_buffer(), before);
    EXPECT_EQ(platform::text_attr(), ui::ui_colours.col_normal);
    const platform::TextWindow window = platform::text_window();
    EXPECT_EQ(window.x1, 1);
    EXPECT_EQ(window.y2, platform::screen_rows);
}

}  // namespace
}  // namespace zavel::graphics
