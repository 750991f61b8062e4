// The main menu's Schoener and Mode/mean commands on the headless presenter, over the example fixes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "zavel/platform/cell_screen.h"
#include "zavel/platform/presenter.h"
#include "zavel/platform/presenters/headless.h"
#include "zavel/format/number_format.h"
#include "zavel/shell/main_menu.h"
#include "zavel/stats/centre.h"
#include "zavel/stats/schoener.h"
#include "zavel/ui/screen.h"

namespace zavel::shell {
namespace {

namespace fs = std::filesystem;
using platform::presenters::HeadlessPresenter;

// The example points file, read at its default columns (X 48-53, Y 55-61) straight into the
// shell's data set, as a successful File command leaves it.
void load_example_fixes() {
    std::ifstream file(fs::path(HOMERANGE_SOURCE_DIR) / "examples" / "BIRDS.DAT");
    ASSERT_TRUE(file.good());
    std::string line;
    std::uint32_t n = 0;
    while (std::getline(file, line)) {
        if (line.size() < 61) continue;
        ++n;
        shell_state().data_set.points_x[n] = std::stof(line.substr(47, 6));
        shell_state().data_set.points_y[n] = std::stof(line.substr(54, 7));
    }
    ASSERT_GE(n, 40);
    shell_state().data_set.point_count = n;
    shell_state().file_loaded = true;
}

// A snap's 25 lines as code points (a snap holds the PC glyphs in UTF-8).
std::vector<std::u32string> decode_snap(const std::string& s) {
    std::vector<std::u32string> rows(1);
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? b : b & (0x3F >> (length - 1));
        for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += length;
        if (c == U'\n') {
            rows.emplace_back();
        } else {
            rows.back() += c;
        }
    }
    rows.pop_back();
    return rows;
}
std::vector<std::u32string> read_snap(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return decode_snap(bytes.str());
}
std::vector<std::u32string> current_screen() {
    return decode_snap(platform::presenters::snap_text(platform::video_buffer()));
}

// Screen columns first..last of a snap row (1-based), ASCII only, trailing blanks dropped.
std::string snap_columns(const std::vector<std::u32string>& rows, int row, int first, int last) {
    std::string text;
    for (int col = first; col <= last; ++col) {
        const char32_t c = rows.at(static_cast<std::size_t>(row - 1)).at(static_cast<std::size_t>(col - 1));
        text += c < 0x80 ? static_cast<char>(c) : '?';
    }
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}
// Line `line` of the Schoener page's interior (window columns 1..62).
std::string page_line(const std::vector<std::u32string>& rows, int line) {
    return snap_columns(rows, 4 + line, 8, 69);
}

std::uint32_t fixed_seed() { return 777; }

struct SchoenerCommand : testing::Test {
    void SetUp() override {
        platform::reset_screen();
        platform::set_colour_display(true);
        ui::detect_display();
        ui::apply_colour_scheme();
        stats::centre_is_mode = false;
        stats::mode_cell_size = 20.0f;
        stats::set_seed_source(fixed_seed);
        dump = fs::temp_directory_path() /
               ("schoener_command_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dump);
        fs::create_directories(dump);
    }
    void TearDown() override {
        platform::install_presenter(nullptr);
        stats::set_seed_source(nullptr);
        stats::centre_is_mode = false;
        stats::mode_cell_size = 20.0f;
        ui::close_window(shell_state().centre_box);
        shell_state().file_loaded = false;
        platform::set_colour_display(false);
        fs::remove_all(dump);
    }
    // Runs the main-menu keys with the script serving the page's waits; returns the snaps taken.
    unsigned run(const std::string& script, const std::string& keys) {
        const platform::presenters::ScriptParse parse = platform::presenters::parse_script(script);
        EXPECT_FALSE(parse.error.has_value());
        HeadlessPresenter presenter(parse.tokens, dump);
        platform::install_presenter(&presenter);
        for (const char key : keys) dispatch_main_menu_key(static_cast<std::uint8_t>(key));
        platform::install_presenter(nullptr);
        return presenter.snaps_taken();
    }
    fs::path dump;
};

TEST_F(SchoenerCommand, PageOfTheExampleFileAboutTheMean) {
    load_example_fixes();
    const std::uint32_t n = shell_state().data_set.point_count;
    const platform::VideoBuffer before = platform::video_buffer();
    ASSERT_EQ(run("<Snap>x", "S"), 1u);
    const std::vector<std::u32string> rows = read_snap(dump / "001.txt");
    ASSERT_EQ(rows.size(), 25u);

    // The whole set's values, computed here directly from the file's fixes.
    long double sx = 0, sy = 0;
    for (std::uint16_t i = 1; i <= n; ++i) {
        sx += shell_state().data_set.points_x[i];
        sy += shell_state().data_set.points_y[i];
    }
    const long double cx = sx / n, cy = sy / n;
    long double t2 = 0, r2 = 0;
    for (std::uint16_t i = 1; i <= n; ++i) {
        if (i < n) {
            const long double dx = shell_state().data_set.points_x[i + 1] - static_cast<long double>(shell_state().data_set.points_x[i]);
            const long double dy = shell_state().data_set.points_y[i + 1] - static_cast<long double>(shell_state().data_set.points_y[i]);
            t2 += dx * dx + dy * dy;
        }
        const long double ex = shell_state().data_set.points_x[i] - cx, ey = shell_state().data_set.points_y[i] - cy;
        r2 += ex * ex + ey * ey;
    }

    EXPECT_EQ(page_line(rows, 1), std::to_string(n) + " points");
    EXPECT_EQ(page_line(rows, 2), "");
    EXPECT_EQ(page_line(rows, 3), "The arithmetic mean  : " + format::format_fixed(cx, 15, 4) +
                                      format::format_fixed(cy, 15, 4));
    EXPECT_EQ(page_line(rows, 4), "");
    EXPECT_EQ(page_line(rows, 5), "Schoener ratio                 : " + format::format_fixed(t2 / r2, 15, 4));
    EXPECT_EQ(page_line(rows, 6).substr(0, 33), "Randomized Schoener ratio      : ");
    EXPECT_EQ(page_line(rows, 7), "");
    // 75 fixes: every 2nd, 3rd and 4th give 37, 25 and 18.
    const char* const labels[] = {"Sub-sample  37 pts.         : ", "Sub-sample  25 pts.         : ",
                                  "Sub-sample  18 pts.         : ", "Random sub-sample  37 pts.  : ",
                                  "Random sub-sample  25 pts.  : ", "Random sub-sample  18 pts.  : "};
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(labels[k]);
        const std::string text = page_line(rows, 8 + k);
        EXPECT_EQ(text.substr(0, 30), labels[k]);
        // The ratio ends in window column 45 with four decimals.
        EXPECT_EQ(text.size(), 45u);
        EXPECT_EQ(text[40], '.');
    }
    EXPECT_EQ(page_line(rows, 5).size(), 48u);
    EXPECT_EQ(page_line(rows, 6).size(), 48u);
    EXPECT_EQ(page_line(rows, 6)[43], '.');
    EXPECT_EQ(page_line(rows, 14), "");
    EXPECT_EQ(snap_columns(rows, 20, 30, 48), "Any key to continue");

    // The prompt is in the message colour, the interior in the window colour, the frame in the frame colour.
    std::ifstream attrs(dump / "001.attr");
    std::vector<std::string> attr_rows;
    for (std::string line; std::getline(attrs, line);) attr_rows.push_back(line);
    ASSERT_EQ(attr_rows.size(), 25u);
    EXPECT_EQ(attr_rows[19].substr(29 * 2, 2), "4F");
    EXPECT_EQ(attr_rows[4].substr(7 * 2, 2), "70");
    EXPECT_EQ(attr_rows[3].substr(6 * 2, 2), "3F");

    // The key ended the page and the screen is as before; the loaded fixes are in file order still.
    EXPECT_TRUE(platform::video_buffer() == before);
    std::ifstream again(fs::path(HOMERANGE_SOURCE_DIR) / "examples" / "BIRDS.DAT");
    std::string first;
    std::getline(again, first);
    EXPECT_EQ(shell_state().data_set.points_x[1], std::stof(first.substr(47, 6)));
}

TEST_F(SchoenerCommand, ModeMeanTogglesTheBoxAndThePageFollows) {
    load_example_fixes();
    const std::uint32_t n = shell_state().data_set.point_count;
    show_centre_choice(shell_state().centre_box);
    EXPECT_EQ(snap_columns(current_screen(), 10, 34, 44), "Mean Chosen");

    dispatch_main_menu_key('M');
    EXPECT_TRUE(stats::centre_is_mode);
    EXPECT_EQ(snap_columns(current_screen(), 10, 34, 44), "Mode Chosen");
    // X spans 34480..34665 = 185, Y 451113..451269 = 156: 185 / 40.
    EXPECT_EQ(stats::mode_cell_size, 4.625f);

    // The example's mode cell holds 2 fixes, below 75 / 20 = 3.75 rounded to 4: the note shows
    // (first snap, during its second), then the page (second snap).
    ASSERT_EQ(run("<Snap><Idle 1><Snap>x", "S"), 2u);
    const std::vector<std::u32string> note = read_snap(dump / "001.txt");
    EXPECT_EQ(snap_columns(note, 19, 22, 51), "Note : Mode poorly defined = 2");
    const std::vector<std::u32string> page = read_snap(dump / "002.txt");
    EXPECT_EQ(snap_columns(page, 19, 8, 69), "");

    // The mode computed here: cells of 4.625 (factor 1 / 4.625 held as a single), first most
    // populated cell in order of opening.
    const float f = static_cast<float>(1.0L / 4.625L);
    std::vector<std::pair<long long, long long>> cells;
    std::vector<int> counts;
    for (std::uint16_t k = 1; k <= n; ++k) {
        const auto i = static_cast<long long>(std::trunc(static_cast<long double>(shell_state().data_set.points_x[k]) * f));
        const auto j = static_cast<long long>(std::trunc(static_cast<long double>(shell_state().data_set.points_y[k]) * f));
        std::size_t c = 0;
        while (c < cells.size() && cells[c] != std::make_pair(i, j)) ++c;
        if (c == cells.size()) {
            cells.emplace_back(i, j);
            counts.push_back(0);
        }
        ++counts[c];
    }
    std::size_t best = 0;
    for (std::size_t c = 1; c < cells.size(); ++c)
        if (counts[c] > counts[best]) best = c;
    EXPECT_EQ(counts[best], 2);
    const long double mx = cells[best].first * 4.625L + 2.3125L;
    const long double my = cells[best].second * 4.625L + 2.3125L;
    EXPECT_EQ(page_line(page, 3),
              "The mode   : " + format::format_fixed(mx, 15, 4) + format::format_fixed(my, 15, 4));
    EXPECT_EQ(page_line(page, 4), "The scalar :          4.6250");
    EXPECT_EQ(page_line(page, 5), "");
    EXPECT_EQ(page_line(page, 6).substr(0, 33), "Schoener ratio                 : ");
    EXPECT_EQ(page_line(page, 6).size(), 48u);
    EXPECT_EQ(page_line(page, 14).substr(0, 30), "Random sub-sample  18 pts.  : ");

    // Back to the mean: the cell size stays as the first toggle set it.
    dispatch_main_menu_key('M');
    EXPECT_FALSE(stats::centre_is_mode);
    EXPECT_EQ(snap_columns(current_screen(), 10, 34, 44), "Mean Chosen");
    EXPECT_EQ(stats::mode_cell_size, 4.625f);
}

}  // namespace
}  // namespace zavel::shell
