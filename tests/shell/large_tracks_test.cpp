// Data sets beyond the default fix limit through the real program: the limit, the raised limit and the
// statistics page of a collar-sized track.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/gis/gis_test_support.h"
#include "tests/ui/feed_presenter.h"
#include "zavel/data/point_array.h"
#include "zavel/shell/main_menu.h"
#include "zavel/ui/file_entry.h"
#include "zavel_run.h"

namespace zavel::testing {
namespace {

// One line of the default layout: name, day, month and year, then X in columns 48-53 and Y in 55-61.
std::string fix_line(int index, int x, int y) {
    char line[80];
    std::snprintf(line, sizeof line, "B%02d FIX   %02d  %02d   89   001                    %6d %7d\r\n",
                  index % 4, index % 28 + 1, index / 28 % 12 + 1, x, y);
    return line;
}

// n fixes in coordinate units of 10 m: three home ranges and excursions between them.
std::vector<std::pair<int, int>> collar_track(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<std::pair<int, int>> fixes;
    for (std::size_t k = 0; k < n; ++k) {
        const double centres[3][3] = {{61130, 512240, 60}, {61390, 512470, 90}, {60980, 512090, 35}};
        const double* c = centres[k % 3];
        const double spread = k % 23 == 0 ? 4.0 * c[2] : c[2];
        fixes.emplace_back(static_cast<int>(std::lround(c[0] + spread * normal(gen))),
                           static_cast<int>(std::lround(c[1] + 0.7 * spread * normal(gen))));
    }
    return fixes;
}

std::string points_file(const std::vector<std::pair<int, int>>& fixes) {
    std::string text;
    for (std::size_t i = 0; i < fixes.size(); ++i) text += fix_line(static_cast<int>(i), fixes[i].first, fixes[i].second);
    return text;
}

// Twice the area of the convex hull (monotone chain), in squared units.
double hull_area(std::vector<std::pair<int, int>> p) {
    std::sort(p.begin(), p.end());
    p.erase(std::unique(p.begin(), p.end()), p.end());
    const auto cross = [](std::pair<int, int> o, std::pair<int, int> a, std::pair<int, int> b) {
        return static_cast<double>(a.first - o.first) * (b.second - o.second) -
               static_cast<double>(a.second - o.second) * (b.first - o.first);
    };
    std::vector<std::pair<int, int>> h(2 * p.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    for (std::size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(h[k - 2], h[k - 1], p[i - 1]) <= 0) --k;
        h[k++] = p[i - 1];
    }
    double twice = 0.0;
    for (std::size_t i = 0; i + 1 < k; ++i)
        twice += static_cast<double>(h[i].first) * h[i + 1].second - static_cast<double>(h[i + 1].first) * h[i].second;
    return twice / 2.0;
}

// A number on the statistics page: the text of the row from the column, up to the next blank after digits.
double page_number(const Snap& snap, int col, int row, std::size_t width) {
    const std::u32string text = snap.text(col, row, width);
    return std::stod(std::string(text.begin(), text.end()));
}

// The statistics page's rows: 6 count, 7 ratio, 11-13 the ellipse, 12 the hull, 17-21 the kernel levels.
struct PageAreas {
    double points, jt[3], mcp, kernel[5];
};

PageAreas read_page(const Snap& s) {
    PageAreas a{};
    a.points = page_number(s, 24, 7, 6);
    for (int r = 0; r < 3; ++r) a.jt[r] = page_number(s, 17, 12 + r, 15);
    a.mcp = page_number(s, 47, 13, 15);
    for (int r = 0; r < 5; ++r) a.kernel[r] = page_number(s, 17, 18 + r, 15);
    return a;
}

const std::string statistics_keys = "FTRACK.DAT<Enter><Idle 1>RS<Idle 1><Snap>xQ";

TEST(LargeTracks, OneFixAboveTheDefaultLimitIsRefusedUnlessTheLimitIsRaised) {
    ZavelRun run;
    const std::vector<std::pair<int, int>> fixes = collar_track(2301, 5);
    run.write_file("TRACK.DAT", points_file(fixes));
    // The message box waits for a key: snapped while it is up.
    ASSERT_EQ(run.run("FTRACK.DAT<Enter><Snap>xQ"), 0);
    bool refused = false;
    for (int row = 1; row <= 25; ++row) refused = refused || run.snap(1).row_has(row, U"Too many points");
    EXPECT_TRUE(refused);

    ASSERT_EQ(run.run(statistics_keys, {"--max-fixes", "5000"}), 0);
    const PageAreas page = read_page(run.snap(1));
    EXPECT_EQ(page.points, 2301.0);
    // The hull against an independent one: 10 m units, so squared units / 100 are hectares.
    EXPECT_NEAR(page.mcp, hull_area(fixes) / 100.0, 0.006);
}

// The same track as a collar table of eastings and northings in metres.
std::string collar_table(const std::vector<std::pair<int, int>>& fixes) {
    std::string text = "animal,easting,northing\n";
    for (const auto& [x, y] : fixes) text += "B01," + std::to_string(10 * x) + "," + std::to_string(10 * y) + "\n";
    return text;
}

// Whether some row of the snap holds the text.
bool shown(const Snap& snap, std::u32string_view text) {
    for (int row = 1; row <= 25; ++row)
        if (snap.row_has(row, text)) return true;
    return false;
}

TEST(LargeTracks, FieldDataTakeAnyNumberOfFixesWithoutOptions) {
    ZavelRun run;
    run.write_file("track.csv", collar_table(collar_track(5000, 8)));
    ASSERT_EQ(run.run("FTRACK.CSV<Enter><Idle 1>S<Snap>xQ"), 0);
    EXPECT_TRUE(run.snap(1).row_has(25, U"The file: track.csv"));
    EXPECT_TRUE(shown(run.snap(1), U"5000 points"));
}

// Loads the file in process with the limit the user gave, and returns the screens of its delays: the
// messages and notes, one a second.
std::vector<platform::VideoBuffer> refusal_screens(const std::string& path, std::optional<std::uint32_t> max_fixes) {
    reset_text_screen(true);
    ui::init_file_entry();
    shell::shell_state().settings = data::InputSettings{};
    shell::shell_state().max_fixes = max_fixes;
    FeedPresenter feed(text_keys(path + "\r"));
    shell::file_command();
    EXPECT_FALSE(shell::shell_state().file_loaded);
    EXPECT_EQ(cells_text(1, 25, 14), "The file: ??? ");
    shell::shell_state().max_fixes.reset();
    data::set_fix_limit(data::max_points);
    ui::reset_file_selection();
    return feed.delay_screens;
}

std::string message_at(const platform::VideoBuffer& screen, std::size_t size) {
    return cells_text(screen, (77 - static_cast<int>(size)) / 2 + 2, 10, static_cast<int>(size));
}

// Without a limit from the user, field data set their own: the points files' limit up to 2300 fixes, so that
// every capacity stays as it is for them, and the file's count above.
TEST(LargeTracks, FieldDataWithinTheLimitKeepTheCapacitiesOfPointsFiles) {
    gis::testing_support::ScratchDirectory dir;
    for (const std::size_t n : {std::size_t{100}, std::size_t{5000}}) {
        SCOPED_TRACE(n);
        const std::string path = (dir / ("track" + std::to_string(n) + ".csv")).string();
        gis::testing_support::write_bytes(path, collar_table(collar_track(n, 9)));
        reset_text_screen(true);
        ui::init_file_entry();
        shell::shell_state().settings = data::InputSettings{};
        FeedPresenter feed(text_keys(path + "\r"));
        shell::file_command();
        EXPECT_TRUE(shell::shell_state().file_loaded);
        EXPECT_EQ(shell::shell_state().data_set.point_count, n);
        EXPECT_EQ(data::fix_limit(), std::max<std::uint32_t>(data::max_points, static_cast<std::uint32_t>(n)));
        EXPECT_EQ(data::beyond_default_limit(), n > data::max_points);
    }
    shell::shell_state().file_loaded = false;
    data::set_fix_limit(data::max_points);
    ui::reset_file_selection();
}

// The message as it always was, then the note with the count for a second of its own.
TEST(LargeTracks, ARefusedFileKeepsItsMessageAndThenNamesTheLimitThatTakesIt) {
    gis::testing_support::ScratchDirectory dir;
    gis::testing_support::write_bytes(dir / "TRACK.DAT", points_file(collar_track(2301, 5)));
    gis::testing_support::write_bytes(dir / "track.csv", collar_table(collar_track(5000, 8)));
    struct Case {
        const char* file;
        std::optional<std::uint32_t> max_fixes;
        const char* note;
    };
    const Case cases[] = {
        {"TRACK.DAT", std::nullopt, "Note - 2301 fixes; start zavel with --max-fixes 2301 or more"},
        {"TRACK.DAT", 2000, "Note - 2301 fixes; start zavel with --max-fixes 2301 or more"},
        {"track.csv", 4000, "Note - 5000 fixes; start zavel with --max-fixes 5000 or more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<platform::VideoBuffer> screens = refusal_screens((dir / c.file).string(), c.max_fixes);
        ASSERT_EQ(screens.size(), 2u);
        EXPECT_EQ(message_at(screens[0], 15), "Too many points");
        EXPECT_EQ(message_at(screens[1], std::strlen(c.note)), c.note);
    }
}

TEST(LargeTracks, TwentyThousandFixesGiveNestedPlausibleAreas) {
    ZavelRun run;
    const std::vector<std::pair<int, int>> fixes = collar_track(20000, 6);
    run.write_file("TRACK.DAT", points_file(fixes));
    ASSERT_EQ(run.run(statistics_keys, {"--max-fixes", "30000"}), 0);
    const PageAreas page = read_page(run.snap(1));
    EXPECT_EQ(page.points, 20000.0);
    EXPECT_NEAR(page.mcp, hull_area(fixes) / 100.0, 0.006);
    for (int r = 0; r + 1 < 3; ++r) EXPECT_GT(page.jt[r], page.jt[r + 1]) << "ellipse row " << r;
    for (int r = 0; r + 1 < 5; ++r) EXPECT_GT(page.kernel[r], page.kernel[r + 1]) << "kernel row " << r;
    EXPECT_GT(page.kernel[4], 0.0);
    // The 0.95 kernel lies between the 0.50 kernel and the hull of every fix.
    EXPECT_GT(page.kernel[0], page.kernel[3]);
    EXPECT_LT(page.kernel[0], page.mcp);
}

}  // namespace
}  // namespace zavel::testing
