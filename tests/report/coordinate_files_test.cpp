// Tests of the coordinate files: the ring and line writers, the submenu, its dialogs and the files they write.
#include "zavel/report/coordinate_files.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/full_disk.h"
#include "tests/ui/feed_presenter.h"
#include "zavel/estimators/contours.h"
#include "zavel/platform/cell_screen.h"
#include "zavel/ui/menus.h"
#include "zavel/ui/messages.h"

namespace zavel::report {
namespace {

namespace fs = std::filesystem;
using zavel::testing::cell_attr;
using zavel::testing::cell_char;
using zavel::testing::cells_text;
using zavel::testing::FeedPresenter;
namespace keys = zavel::testing;

// The bytes written to a temporary stream.
std::string stream_text(std::FILE* file) {
    std::rewind(file);
    std::string text;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    return text;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A coordinate line as it must be: each value right-aligned with three decimals in 20 characters.
std::string line_of(double x, double y) {
    char text[64];
    std::snprintf(text, sizeof text, "%20.3f%20.3f", x, y);
    return text;
}

// Restores the line end after each test: it is program-wide.
class LineEnd : public ::testing::Test {
protected:
    void TearDown() override { line_end_unix = false; }
};

class RingWriter : public LineEnd {
protected:
    void SetUp() override {
        file_ = std::tmpfile();
        ASSERT_NE(file_, nullptr);
    }
    void TearDown() override {
        if (file_ != nullptr) std::fclose(file_);
        LineEnd::TearDown();
    }
    std::FILE* file_ = nullptr;
};

TEST_F(RingWriter, LinesEndInCrLfOrLfByTheFlag) {
    EXPECT_FALSE(write_line(file_, "END"));
    line_end_unix = true;
    EXPECT_FALSE(write_line(file_, "END"));
    line_end_unix = false;
    EXPECT_FALSE(write_line(file_, "12"));
    EXPECT_EQ(stream_text(file_), "END\r\nEND\n12\r\n");
}

TEST_F(RingWriter, CoordinatesAreMultipliedByTheUnitSizeWithThreeDecimals) {
    struct Case {
        float x, y, unit;
        const char* line;
    };
    const Case cases[] = {
        {1.5f, 2.25f, 10.0f, "              15.000              22.500"},
        {431164.0f, 5123167.0f, 10.0f, "         4311640.000        51231670.000"},
        {-3.0625f, 0.0f, 1.0f, "              -3.062               0.000"},  // 3.0625 is a tie: to even
        {0.1f, 7.0f, 0.5f, "               0.050               3.500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(coordinate_line(c.x, c.y, c.unit), c.line);
    }
}

TEST_F(RingWriter, CoordinateWiderThanTwentyCharactersIsWrittenInFull) {
    // 1e17 as a single is 99999998430674944; times 10 it needs 22 characters with its decimals.
    const std::string line = coordinate_line(1.0e17f, 1.0f, 10.0f);
    EXPECT_EQ(line, "999999984306749440.000" + std::string(14, ' ') + "10.000");
}

TEST_F(RingWriter, RingHoldsItsNumberEntriesFirstEntryAgainAndEnd) {
    data::PointArray x;
    data::PointArray y;
    const float xs[] = {10, 20, 30, 40, 50};
    const float ys[] = {1, 2, 3, 4, 5};
    for (std::size_t i = 1; i <= 5; ++i) {
        x[i] = xs[i - 1];
        y[i] = ys[i - 1];
    }
    // Entries 2 to 4 as ring 7, in UNIX line ends, unit size 10.
    line_end_unix = true;
    EXPECT_FALSE(write_ring(2, 4, 7, file_, x, y, 10.0f));
    EXPECT_EQ(stream_text(file_), "7\n" + line_of(200, 20) + "\n" + line_of(300, 30) + "\n" + line_of(400, 40) + "\n" +
                                      line_of(200, 20) + "\nEND\n");
}

TEST_F(RingWriter, RingOfOneEntryIsLeftOutEntirely) {
    data::PointArray x;
    data::PointArray y;
    x[3] = 5.0f;
    y[3] = 6.0f;
    EXPECT_FALSE(write_ring(3, 3, 1, file_, x, y, 1.0f));
    EXPECT_EQ(stream_text(file_), "");
}

TEST(RingWriterFailure, FailedLineStopsTheRingAndIsReported) {
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (full == nullptr) GTEST_SKIP() << "no /dev/full here";
    data::PointArray x;
    data::PointArray y;
    EXPECT_TRUE(write_line(full, "END"));
    EXPECT_TRUE(write_ring(1, 3, 1, full, x, y, 1.0f));
    std::fclose(full);
}

// Hand-made contour: polygon 1 has three entries, polygon 2 one entry, polygon 3 two entries.
std::unique_ptr<estimators::ContourResult> three_polygons() {
    auto c = std::make_unique<estimators::ContourResult>();
    c->polygon_count = 3;
    const float px[] = {1, 2, 3, 9, 4, 5};
    const float py[] = {1, 3, 1, 9, 4, 6};
    for (std::size_t i = 1; i <= 6; ++i) {
        c->point_x[i] = px[i - 1];
        c->point_y[i] = py[i - 1];
    }
    c->first_point[1] = 1;
    c->last_point[1] = 3;
    c->first_point[2] = 4;
    c->last_point[2] = 4;
    c->first_point[3] = 5;
    c->last_point[3] = 6;
    return c;
}

TEST_F(RingWriter, SkippedContourPolygonLeavesAGapInTheNumbers) {
    const auto contour = three_polygons();
    EXPECT_FALSE(write_contour_rings(*contour, file_, 2.0f));
    const std::string expected = "1\r\n" + line_of(2, 2) + "\r\n" + line_of(4, 6) + "\r\n" + line_of(6, 2) + "\r\n" +
                                 line_of(2, 2) + "\r\nEND\r\n" + "3\r\n" + line_of(8, 8) + "\r\n" + line_of(10, 12) +
                                 "\r\n" + line_of(8, 8) + "\r\nEND\r\n";
    EXPECT_EQ(stream_text(file_), expected);
}

TEST_F(RingWriter, ContourWithoutPolygonsWritesNothingBeforeTheFinalEnd) {
    const auto contour = std::make_unique<estimators::ContourResult>();
    EXPECT_FALSE(write_contour_rings(*contour, file_, 1.0f));
    EXPECT_FALSE(write_line(file_, "END"));
    EXPECT_EQ(stream_text(file_), "END\r\n");
}

TEST(ContourRingsFailure, EveryRingIsTriedAfterAFailure) {
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (full == nullptr) GTEST_SKIP() << "no /dev/full here";
    const auto contour = three_polygons();
    EXPECT_TRUE(write_contour_rings(*contour, full, 1.0f));
    std::fclose(full);
}

// The submenu and its dialogs on a colour display, in a directory of their own.
class FileOutputMenu : public LineEnd {
protected:
    void SetUp() override {
        zavel::testing::reset_text_screen(true);
        zavel::testing::fill_pattern();
        before_ = platform::video_buffer();
        std::string pattern = (fs::temp_directory_path() / "zavel-output-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = fs::canonical(pattern);
        old_dir_ = fs::current_path();
        fs::current_path(dir_);
        // Six fixes with a spread: a rectangle's corners and two inner points.
        const float xs[] = {100, 300, 300, 100, 200, 180};
        const float ys[] = {50, 50, 250, 250, 150, 120};
        for (std::size_t i = 1; i <= 6; ++i) {
            x_[i] = xs[i - 1];
            y_[i] = ys[i - 1];
        }
    }
    void TearDown() override {
        fs::current_path(old_dir_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
        LineEnd::TearDown();
    }
    void run(std::vector<platform::Key> keys_fed, float unit_size = 1.0f, std::uint32_t n = 6) {
        feed_.reset();
        feed_ = std::make_unique<FeedPresenter>(std::move(keys_fed));
        const data::PointArray x_kept = x_;
        const data::PointArray y_kept = y_;
        file_output_menu(n, x_, y_, unit_size);
        EXPECT_FALSE(feed_->ran_out);
        EXPECT_EQ(feed_->keys_left(), 0u);
        // The submenu leaves the screen and the fixes as it found them.
        EXPECT_EQ(platform::video_buffer(), before_);
        EXPECT_EQ(x_.cells, x_kept.cells);
        EXPECT_EQ(y_.cells, y_kept.cells);
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(dir_)) {
            if (e.is_regular_file()) names.push_back(fs::relative(e.path(), dir_).string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // Keys of a whole choice: the bar key, the level, then the file name and Enter.
    static std::vector<platform::Key> choice(char bar_key, char level, const std::string& name) {
        std::vector<platform::Key> k = {
            {static_cast<std::uint8_t>(bar_key), 0}, {static_cast<std::uint8_t>(level), 0}, keys::enter_key};
        for (const char c : name) k.push_back({static_cast<std::uint8_t>(c), 0});
        k.push_back(keys::enter_key);
        return k;
    }
    static std::vector<platform::Key> join(std::vector<std::vector<platform::Key>> parts) {
        std::vector<platform::Key> all;
        for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    }
    // The screens at which the program showed a message for one second.
    std::vector<std::string> messages_shown(int length) const {
        std::vector<std::string> texts;
        for (std::size_t i = 0; i < feed_->delay_screens.size(); ++i) {
            EXPECT_EQ(feed_->delays_ms[i], 1000u);
            texts.push_back(cells_text(feed_->delay_screens[i], (77 - length) / 2 + 2, 10, length));
        }
        return texts;
    }

    platform::VideoBuffer before_{};
    fs::path dir_;
    fs::path old_dir_;
    data::PointArray x_;
    data::PointArray y_;
    std::unique_ptr<FeedPresenter> feed_;
};

TEST_F(FileOutputMenu, ShadesTheScreenShowsTheBarAndTheLineEndBox) {
    run({{'Q', 0}});
    ASSERT_EQ(feed_->key_screens.size(), 1u);
    const auto& shown = feed_->key_screens[0];
    // Rows 3 to 23 in the medium shade of col_output (away from the box); rows 24 and 25 untouched.
    for (int row = 3; row <= 23; ++row) {
        for (const int col : {1, 34, 80}) {
            SCOPED_TRACE(row * 100 + col);
            EXPECT_EQ(cell_char(shown, col, row), 177);
            EXPECT_EQ(cell_attr(shown, col, row), 0x6F);
        }
    }
    EXPECT_EQ(cell_char(shown, 1, 24), before_[23 * 160]);
    // The bar: five items 16 columns apart, the help line of the selected item.
    EXPECT_EQ(cells_text(shown, 1, 1, 80),
              "J/T             MCP             AK              UNIX/DOS        Quit"
              "            ");
    EXPECT_EQ(cells_text(shown, 1, 2, 30), "Output Jennrich-Turner contour");
    EXPECT_EQ(cell_attr(shown, 17, 1), 0x3C);
    // The indicator at column 35, row 10: frame in col_frame, "DOS" in col_dialog, a shadow.
    EXPECT_EQ(cell_char(shown, 35, 10), 201);
    EXPECT_EQ(cell_attr(shown, 35, 10), 0x3F);
    EXPECT_EQ(cells_text(shown, 37, 11, 3), "DOS");
    EXPECT_EQ(cell_attr(shown, 37, 11), 0x3E);
    EXPECT_EQ(cell_char(shown, 41, 12), 188);
    EXPECT_EQ(cell_attr(shown, 42, 11), 0x07);  // shadow: the shade's white darkened, on black
    EXPECT_TRUE(files().empty());
}

TEST_F(FileOutputMenu, UnixDosTogglesTheFlagAndTheBox) {
    run({{'U', 0}, {'u', 0}, keys::escape_key});
    ASSERT_EQ(feed_->key_screens.size(), 3u);
    EXPECT_EQ(cells_text(feed_->key_screens[0], 37, 11, 3), "DOS");
    EXPECT_EQ(cells_text(feed_->key_screens[1], 37, 11, 4), "UNIX");
    EXPECT_EQ(cell_char(feed_->key_screens[1], 42, 12), 188);
    EXPECT_EQ(cells_text(feed_->key_screens[2], 37, 11, 3), "DOS");
    // The wider box has gone: the shade is back where its right edge was.
    EXPECT_EQ(cell_char(feed_->key_screens[2], 42, 12), 177);
    EXPECT_FALSE(line_end_unix);
}

TEST_F(FileOutputMenu, UnixStaysChosenAfterLeavingAndComingBack) {
    run({{'U', 0}, {'Q', 0}});
    EXPECT_TRUE(line_end_unix);
    run(join({choice('M', '1', "a.out"), {{'Q', 0}}}));
    EXPECT_EQ(cells_text(feed_->key_screens[0], 37, 11, 4), "UNIX");
    const std::string text = read_file(dir_ / "a.out");
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.substr(0, 2), "1\n");
}

TEST_F(FileOutputMenu, LevelDialogsListTheirRunsOfEntries) {
    struct Case {
        char key;
        const char* title;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {'J', "Jennrich Turner", {"1. 0.95 Contour", "2. 0.90 Contour", "3. 0.75 Contour"}},
        {'M', "Minimum Convex Polygon", {"1. 1.00 Polygon"}},
        {'A',
         "Adaptive Kernel",
         {"1. 0.95 Contour", "2. 0.90 Contour", "3. 0.75 Contour", "4. 0.50 Contour", "5. 0.20 Contour"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        run({{static_cast<std::uint8_t>(c.key), 0}, keys::escape_key, {'Q', 0}});
        ASSERT_EQ(feed_->key_screens.size(), 3u);
        const auto& shown = feed_->key_screens[1];
        EXPECT_EQ(cell_char(shown, 10, 5), 201);
        EXPECT_EQ(cell_attr(shown, 10, 5), 0x70);  // frame in col_window
        EXPECT_EQ(cell_char(shown, 35, 16), 188);
        EXPECT_EQ(cell_attr(shown, 36, 7), 0x07);  // shadow over the shade
        EXPECT_EQ(cells_text(shown, 11, 6, 24), std::string(c.title) + std::string(24 - std::strlen(c.title), ' '));
        EXPECT_EQ(cell_attr(shown, 11, 6), 0x3E);
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(cells_text(shown, 11, 8 + static_cast<int>(i), 15), c.lines[i]);
            EXPECT_EQ(cell_attr(shown, 11, 8 + static_cast<int>(i)), 0x3F);
        }
        EXPECT_EQ(cells_text(shown, 11, 8 + static_cast<int>(c.lines.size()), 15), std::string(15, ' '));
        EXPECT_EQ(cells_text(shown, 11, 14, 16), "Choose a number:");
        // The text area is the whole screen again.
        const platform::TextWindow area = platform::text_window();
        EXPECT_EQ(area.x1 * 1000 + area.y1 * 100 + area.x2, 1100 + 80);
        EXPECT_EQ(area.y2, 25);
        // Escape went back to the bar: no file dialog was opened.
        EXPECT_EQ(cell_char(feed_->key_screens[2], 10, 5), 177);
        EXPECT_EQ(platform::cursor_shape(), ui::cursor_hidden);
    }
    EXPECT_TRUE(files().empty());
}

TEST_F(FileOutputMenu, LevelOutsideTheOfferedRunIsRefused) {
    // 4 in the J/T list of three: the bounds box, then escape leaves the dialog.
    run({{'J', 0}, {'4', 0}, keys::enter_key, keys::escape_key, {'Q', 0}});
    ASSERT_EQ(feed_->key_screens.size(), 5u);
    EXPECT_EQ(cells_text(feed_->key_screens[3], 28, 9, 27), "Error - Value out of Bounds");
    EXPECT_TRUE(files().empty());
}

TEST_F(FileOutputMenu, FileDialogAsksForTheNameAndEscapeWritesNothing) {
    run({{'M', 0}, {'1', 0}, keys::enter_key, {'x', 0}, keys::escape_key, {'Q', 0}});
    ASSERT_EQ(feed_->key_screens.size(), 6u);
    const auto& shown = feed_->key_screens[3];
    EXPECT_EQ(cell_char(shown, 10, 5), 201);
    EXPECT_EQ(cell_char(shown, 70, 9), 188);
    EXPECT_EQ(cell_attr(shown, 10, 5), 0x70);
    EXPECT_EQ(cells_text(shown, 11, 7, 59), "The output file :" + std::string(42, ' '));
    EXPECT_EQ(cell_attr(shown, 11, 7), 0x3E);
    EXPECT_EQ(cells_text(feed_->key_screens[4], 29, 7, 2), "x ");
    EXPECT_EQ(cell_char(feed_->key_screens[5], 10, 5), 177);
    EXPECT_TRUE(files().empty());
}

TEST_F(FileOutputMenu, McpFileListsTheFirstVertexThreeTimes) {
    run(join({choice('M', '1', "hull.out"), {{'Q', 0}}}), 10.0f);
    // The hull of the rectangle's corners, clockwise from the lowest-northing corner found first.
    const std::string expected = "1\r\n" + line_of(1000, 500) + "\r\n" + line_of(1000, 2500) + "\r\n" +
                                 line_of(3000, 2500) + "\r\n" + line_of(3000, 500) + "\r\n" + line_of(1000, 500) +
                                 "\r\n" + line_of(1000, 500) + "\r\nEND\r\nEND\r\n";
    EXPECT_EQ(read_file(dir_ / "hull.out"), expected);
}

TEST_F(FileOutputMenu, JennrichTurnerFileHoldsOneHundredAndTwoCoordinateLines) {
    run(join({choice('J', '3', "jt.out"), {{'Q', 0}}}));
    std::istringstream in(read_file(dir_ / "jt.out"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.back(), '\r');
        line.pop_back();
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 105u);
    EXPECT_EQ(lines[0], "1");
    EXPECT_EQ(lines[103], "END");
    EXPECT_EQ(lines[104], "END");
    EXPECT_EQ(lines[102], lines[1]);  // the closing line repeats entry 1
    // Every point lies on the 0.75 ellipse of the fixes: (d' S^-1 d) = 2.77 about the mean, with the
    // moments divided by n - 2.
    const double xs[] = {100, 300, 300, 100, 200, 180};
    const double ys[] = {50, 50, 250, 250, 150, 120};
    double mx = 0, my = 0;
    for (int i = 0; i < 6; ++i) {
        mx += xs[i] / 6;
        my += ys[i] / 6;
    }
    double sxx = 0, syy = 0, sxy = 0;
    for (int i = 0; i < 6; ++i) {
        sxx += (xs[i] - mx) * (xs[i] - mx) / 4;
        syy += (ys[i] - my) * (ys[i] - my) / 4;
        sxy += (xs[i] - mx) * (ys[i] - my) / 4;
    }
    const double det = sxx * syy - sxy * sxy;
    for (std::size_t i = 1; i <= 102; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(lines[i].size(), 40u);
        const double dx = std::stod(lines[i].substr(0, 20)) - mx;
        const double dy = std::stod(lines[i].substr(20)) - my;
        const double q = (syy * dx * dx - 2 * sxy * dx * dy + sxx * dy * dy) / det;
        // Written to 1e-3 on values near 200 and traced in singles: q is good to about 1e-4.
        EXPECT_NEAR(q, 2.77, 1e-3);
    }
    // Entries 51 and 101 come back to entry 1 (the step goes twice round), within rounding.
    for (const std::size_t again : {51u, 101u}) {
        EXPECT_NEAR(std::stod(lines[again].substr(0, 20)), std::stod(lines[1].substr(0, 20)), 1e-2);
        EXPECT_NEAR(std::stod(lines[again].substr(20)), std::stod(lines[1].substr(20)), 1e-2);
    }
}

TEST_F(FileOutputMenu, AdaptiveKernelFileHasClosedRingsAndAFinalEnd) {
    run(join({choice('A', '1', "ak.out"), {{'Q', 0}}}));
    const std::string text = read_file(dir_ / "ak.out");
    ASSERT_GE(text.size(), 5u);
    EXPECT_EQ(text.substr(text.size() - 10), "END\r\nEND\r\n");
    EXPECT_EQ(text.substr(0, 3), "1\r\n");
}

TEST_F(FileOutputMenu, EmptyNameWritesContourOut) {
    run(join({choice('M', '1', ""), {{'Q', 0}}}));
    EXPECT_EQ(files(), std::vector<std::string>{"Contour.out"});
}

TEST_F(FileOutputMenu, NameMissingItsDirectoryIsAskedForAgain) {
    run(join({choice('M', '1', "nodir/a.out"), {{'b', 0}, keys::enter_key}, {{'Q', 0}}}));
    EXPECT_EQ(messages_shown(23), std::vector<std::string>{"Problem with file write"});
    // The field was cleared for the second name, in the same window.
    bool asked_again = false;
    for (const auto& screen : feed_->key_screens) {
        if (cells_text(screen, 11, 7, 59) == "The output file :" + std::string(42, ' ') &&
            cell_char(screen, 10, 5) == 201) {
            asked_again = true;
        }
    }
    EXPECT_TRUE(asked_again);
    EXPECT_EQ(files(), std::vector<std::string>{"b"});
}

TEST_F(FileOutputMenu, NamesFollowTheFileCommandsPathRules) {
    fs::create_directory(dir_ / "SUB");
    std::ofstream(dir_ / "SUB" / "OLD.OUT") << "old contents";
    // "\" separates directories, a drive letter is dropped, an existing name is matched without case.
    run(join({choice('M', '1', "c:sub\\old.out"), choice('M', '1', "sub\\new.out"), {{'Q', 0}}}));
    EXPECT_EQ(files(), (std::vector<std::string>{"SUB/OLD.OUT", "SUB/new.out"}));
    EXPECT_EQ(read_file(dir_ / "SUB" / "OLD.OUT").substr(0, 3), "1\r\n");
    EXPECT_TRUE(feed_->delay_screens.empty());
}

TEST_F(FileOutputMenu, WildcardNamesNoFile) {
    run(join({choice('M', '1', "a*.out"), {keys::escape_key}, {{'Q', 0}}}));
    EXPECT_EQ(messages_shown(23), std::vector<std::string>{"Problem with file write"});
    EXPECT_TRUE(files().empty());
}

TEST_F(FileOutputMenu, FullDiskLeavesTheOldFileAndSaysSo) {
    fs::create_directory(dir_ / "disk");
    platform::testing::TinyFileSystem disk(dir_ / "disk", "16k");
    const std::string old_bytes = "1\r\n" + line_of(1, 2) + "\r\nEND\r\nEND\r\n";
    ASSERT_TRUE(disk.write("old.out", old_bytes));
    disk.fill();
    for (const char kind : {'J', 'M', 'A'}) {
        SCOPED_TRACE(kind);
        run(join({choice(kind, '1', "disk/old.out"), {{'Q', 0}}}));
        EXPECT_EQ(messages_shown(23), std::vector<std::string>{"Problem with file write"});
        // The message comes under the busy box, after the estimate was made.
        ASSERT_EQ(feed_->delay_screens.size(), 1u);
        EXPECT_EQ(cells_text(feed_->delay_screens[0], 72, 4, 4), "WAIT");
        EXPECT_EQ(disk.read("old.out"), old_bytes);
        EXPECT_EQ(disk.names(), std::vector<std::string>{"old.out"});
    }
    // With room again the same choice replaces the file whole.
    disk.unfill();
    run(join({choice('M', '1', "disk/old.out"), {{'Q', 0}}}));
    EXPECT_TRUE(feed_->delay_screens.empty());
    const std::string text = disk.read("old.out");
    EXPECT_EQ(text.substr(0, 3), "1\r\n");
    EXPECT_EQ(text.substr(text.size() - 10), "END\r\nEND\r\n");
    EXPECT_EQ(disk.names(), std::vector<std::string>{"old.out"});
}

TEST_F(FileOutputMenu, DeviceNameIsAskedForAgain) {
    // A device is never renamed over: the name is refused like one that cannot be created.
    run(join({choice('J', '1', "/dev/null"), {keys::escape_key}, {{'Q', 0}}}));
    EXPECT_EQ(messages_shown(23), std::vector<std::string>{"Problem with file write"});
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(files().empty());
}

TEST_F(FileOutputMenu, AllFixesAtOnePlaceHaveNoKernelFile) {
    for (std::size_t i = 1; i <= 6; ++i) {
        x_[i] = 5.0f;
        y_[i] = 7.0f;
    }
    // The refusal comes before the file dialog: the next key is the bar's again.
    run({{'A', 0}, {'1', 0}, keys::enter_key, {'Q', 0}});
    const std::string text = ui::all_fixes_at_one_place_text;
    EXPECT_EQ(messages_shown(static_cast<int>(text.size())), std::vector<std::string>{text});
    EXPECT_EQ(feed_->key_screens.size(), 4u);
    EXPECT_TRUE(files().empty());
}

TEST_F(FileOutputMenu, McpOfFixesAtOnePlaceIsThatPlace) {
    for (std::size_t i = 1; i <= 6; ++i) {
        x_[i] = 5.0f;
        y_[i] = 7.0f;
    }
    run(join({choice('M', '1', "one.out"), {{'Q', 0}}}));
    const std::string l = line_of(5, 7) + "\r\n";
    EXPECT_EQ(read_file(dir_ / "one.out"), "1\r\n" + l + l + l + "END\r\nEND\r\n");
}

}  // namespace
}  // namespace zavel::report
