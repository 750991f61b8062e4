// The statistics page end to end: the real zavel loads a points file, runs Range and Statistics,
// and the window it shows is compared with a reviewed page.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "tests/shell/zavel_run.h"

namespace zavel::testing {
namespace {

namespace fs = std::filesystem;

// The window of the page: columns 5 to 68 of rows 4 to 23, frame included.
constexpr int window_left = 5;
constexpr int window_top = 4;
constexpr int window_width = 64;
constexpr int window_height = 20;

// Interior cell (col, row) of the page as a screen position.
int screen_col(int col) { return window_left + col; }
int screen_row(int row) { return window_top + row; }

// The window of a snap, one line per row.
std::string window_text(const Snap& snap) {
    std::string text;
    for (int row = 0; row < window_height; ++row) {
        text += utf8(snap.text(window_left, window_top + row, window_width)) + "\n";
    }
    return text;
}

std::string interior_line(const Snap& snap, int row) {
    return utf8(snap.text(screen_col(1), screen_row(row), 62));
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Compares the page with golden/<name>; HOMERANGE_UPDATE_GOLDEN=1 writes it for review instead.
void check_golden_page(const std::string& name, const Snap& snap) {
    const fs::path golden = fs::path(HOMERANGE_TEST_DIR) / "golden" / name;
    const std::string page = window_text(snap);
    if (std::getenv("HOMERANGE_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(golden, std::ios::binary) << page;
        return;
    }
    ASSERT_TRUE(fs::exists(golden)) << golden << " is missing: run with HOMERANGE_UPDATE_GOLDEN=1";
    EXPECT_EQ(page, read_file(golden)) << golden;
}

// The 17-byte settings record: printer, name, month, day, year, X and Y columns, unit size.
std::string settings_record(std::uint8_t x1, std::uint8_t x2, std::uint8_t y1, std::uint8_t y2, bool dates,
                            const char (&unit_size_le)[5]) {
    const std::uint8_t bytes[13] = {2,  1,  3,  static_cast<std::uint8_t>(dates ? 15 : 0), 16, 11, 12, 20, 21,
                                    x1, x2, y1, y2};
    std::string record(reinterpret_cast<const char*>(bytes), sizeof bytes);
    record.append(unit_size_le, 4);
    return record;
}

class StatisticsScript : public ::testing::Test {
protected:
    // Loads the file, runs Range and Statistics twice with a snap at each page.
    void run_twice(const std::string& file_name) {
        ASSERT_EQ(run_.run("F" + file_name + "<Enter>RS<Snap><Enter>RS<Snap><Enter>Q"), 0);
        ASSERT_EQ(run_.snap_count(), 2u);
    }
    ZavelRun run_;
};

TEST_F(StatisticsScript, PageOfAFileWithDates) {
    run_.copy_points_file("BIRDS.DAT");
    run_twice("BIRDS.DAT");
    const Snap page = run_.snap(1);
    check_golden_page("birds_page.txt", page);

    // Frame and interior colours, the prompt on the bottom frame, the shadow on the right.
    EXPECT_EQ(page.attr(window_left, window_top), 0x3F);
    EXPECT_EQ(page.attr(screen_col(1), screen_row(1)), 0x70);
    EXPECT_EQ(page.text(28, 23, 19), U"Any key to continue");
    EXPECT_EQ(page.attr(28, 23), 0x4F);
    EXPECT_EQ(page.attr(69, 10), 0x07);
    EXPECT_EQ(page.attr(70, 10), 0x1F);

    // Twice in a row: the same page (the loaded arrays are not reordered by the kernel step).
    EXPECT_EQ(window_text(run_.snap(2)), window_text(page));
}

TEST_F(StatisticsScript, PageOfAFileWithoutDates) {
    run_.write_file("Sch10_28.SET", settings_record(1, 6, 8, 14, false, "\x00\x00\x80\x3F"));  // unit 1 m
    run_.write_file("HERON.DAT", read_file(fs::path(HOMERANGE_TEST_DIR) / "fixtures" / "HERON.DAT"));
    run_twice("HERON.DAT");
    const Snap page = run_.snap(1);
    check_golden_page("heron_page.txt", page);
    EXPECT_EQ(interior_line(page, 2).substr(29, 28), "The Starting Date : 00/00/00");
    EXPECT_EQ(interior_line(page, 3).substr(29, 28), "The Ending   Date : 00/00/00");
    EXPECT_EQ(window_text(run_.snap(2)), window_text(page));
}

// A file name longer than the title row's room (50 characters after "The File : ") is shortened
// in the middle with a "~", as the status rows shorten names: the dates stay on their rows and the
// rest of the page where it was; a name that fits is shown whole.
TEST_F(StatisticsScript, LongTitleIsShortenedVisiblyAndKeepsThePageInPlace) {
    const std::string long_name = "Spring_2024_radio_tracking_of_the_female_golden_eagle_AQ17.dat";
    const std::string fitting = "Spring_2024_radio_tracking_of_female_eagle_AQ7.dat";
    ASSERT_EQ(fitting.size(), 50u);
    run_.copy_points_file(long_name);
    run_.copy_points_file(fitting);
    const std::string expected_shown = long_name.substr(0, 19) + "~" + long_name.substr(long_name.size() - 30);
    for (const auto& [name, shown] : {std::pair{long_name, expected_shown}, std::pair{fitting, fitting}}) {
        SCOPED_TRACE(name);
        run_twice(name);
        const Snap page = run_.snap(1);
        EXPECT_EQ(interior_line(page, 1), "The File : " + shown + std::string(51 - shown.size(), ' '));
        EXPECT_EQ(interior_line(page, 2).substr(29, 28), "The Starting Date : 04/01/89");
        EXPECT_EQ(interior_line(page, 3), "Number of points :    75     The Ending   Date : 11/09/89     ");
        // Everything below the title as for the short name of the golden page.
        const std::string golden = read_file(fs::path(HOMERANGE_TEST_DIR) / "golden" / "birds_page.txt");
        const std::string text = window_text(page);
        EXPECT_EQ(text.substr(text.find("Number of points")), golden.substr(golden.find("Number of points")));
    }
}

// 2300 fixes in four clusters, at whole metres, from a fixed linear congruential sequence.
std::string many_fixes() {
    std::uint32_t state = 2300;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 16) % 1000);
    };
    std::string text;
    for (int i = 0; i < 2300; ++i) {
        const int cx = 431000 + (i % 4) * 900;
        const int cy = 5123000 + (i % 4 / 2) * 700;
        char line[32];
        std::snprintf(line, sizeof line, "%6d %7d\r\n", cx + next() / 2, cy + next() / 3);
        text += line;
    }
    return text;
}

TEST_F(StatisticsScript, TwoThousandThreeHundredFixesFillTheWindowWithoutScrolling) {
    run_.write_file("Sch10_28.SET", settings_record(1, 6, 8, 14, false, "\x00\x00\x80\x3F"));
    run_.write_file("MANY.DAT", many_fixes());
    ASSERT_EQ(run_.run("FMANY.DAT<Enter>RS<Snap><Enter>Q"), 0);
    ASSERT_EQ(run_.snap_count(), 1u);
    const Snap page = run_.snap(1);
    EXPECT_EQ(interior_line(page, 1).substr(0, 19), "The File : MANY.DAT");
    EXPECT_EQ(interior_line(page, 3).substr(0, 24), "Number of points :  2300");
    EXPECT_EQ(interior_line(page, 12).substr(0, 15), "Adaptive Kernel");
    // The 0.20 row is the interior's last line, with the frame right below it.
    EXPECT_EQ(interior_line(page, 18).substr(0, 7), "   0.20");
    EXPECT_EQ(interior_line(page, 17).substr(0, 7), "   0.50");
    EXPECT_EQ(page.text(window_left, window_top + window_height - 1, 1), U"╚");
}

}  // namespace
}  // namespace zavel::testing
