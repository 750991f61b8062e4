// Tests of points file loading, field conversion, date texts and day numbers.
#include "zavel/data/points_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace zavel::data {
namespace {

namespace fs = std::filesystem;

// One line of the default layout: name 1-3, day 11-12, month 15-16, year 20-21, X 48-53, Y 55-61.
std::string fix_line(std::string_view name, int month, int day, int year, std::string_view x, std::string_view y) {
    // 61 blanks make the line end exactly at the last Y column. Offsets below are the column less
    // one, so the day in column 11 goes to offset 10.
    std::string line(61, ' ');
    line.replace(0, name.size(), name);
    char two[8];
    std::snprintf(two, sizeof two, "%02d", day);
    line.replace(10, 2, two);
    std::snprintf(two, sizeof two, "%02d", month);
    line.replace(14, 2, two);
    std::snprintf(two, sizeof two, "%02d", year);
    line.replace(19, 2, two);
    // Coordinates right-aligned in their columns.
    line.replace(53 - x.size(), x.size(), x);
    // The text ends in column 61 whatever its length: "451001" starts at offset 55, column 56. It
    // must not be longer than the field, or it would run into the columns before it. An empty text
    // leaves the field blank.
    line.replace(61 - y.size(), y.size(), y);
    return line;
}

// The k-th fix of a simple track, all of animal "A1".
std::string track_line(int k) {
    // The day stays within 1 to 28, valid in any month. Fix 1 falls on day 2, which is why tests
    // expect "04/02/89" for it. Even k = 50000 gives 84000 and 501000, which still fit their
    // columns.
    return fix_line("A1", 4, 1 + k % 28, 89, std::to_string(34000 + k), std::to_string(451000 + k));
}

// Lines joined with an end of line after each.
std::string join(const std::vector<std::string>& lines, std::string_view eol = "\r\n") {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += eol;
    }
    return text;
}

std::vector<std::string> track(int count) {
    std::vector<std::string> lines;
    for (int k = 1; k <= count; ++k) lines.push_back(track_line(k));
    return lines;
}

InputSettings without_name() {
    InputSettings settings;
    // A start column of 0 marks the name as absent from the layout; the stop column is then of no
    // account.
    settings.name_cols.start = 0;
    return settings;
}

InputSettings without_date() {
    InputSettings settings;
    // Clearing the month's start alone switches the whole date off, although the day and year
    // columns keep their values.
    settings.month_cols.start = 0;
    return settings;
}

class PointsFileTest : public ::testing::Test {
protected:
    // The random number keeps two runs of the same test at the same time out of each other's
    // directory.
    void SetUp() override {
        const std::string test_name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dir_ = fs::temp_directory_path() / ("zavel_points_" + test_name + "_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Writes bytes to a file of the temporary directory and returns its path.
    fs::path write(std::string_view file_name, std::string_view bytes) {
        const fs::path path = dir_ / file_name;
        std::ofstream out(path, std::ios::binary);
        // The explicit length matters: some cases hold NUL bytes, which must reach the file. The
        // stream closes when the function returns, before a caller can open the path.
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // Every call writes the same file and fills the same data set, so within one test a later load
    // also has to replace what an earlier one stored.
    LoadResult load(std::string_view bytes, const InputSettings& settings = {}) {
        return load_points_file(write("points.dat", bytes), settings, *data_);
    }

    fs::path dir_;
    // The data set is large; it lives on the heap like the shell's one lives in static storage.
    std::unique_ptr<DataSet> data_ = std::make_unique<DataSet>();
};

struct FileCase {
    std::string label;
    std::string bytes;
    InputSettings settings;
    LoadStatus status;
    // The count is checked for failed loads too: a file that is too short or too long still leaves
    // the number of lines counted.
    std::uint16_t point_count;
};

std::vector<FileCase> file_cases() {
    std::vector<FileCase> cases;
    // The lambda takes the settings last so that most cases can omit them, while FileCase holds
    // them before the status.
    const auto add = [&](std::string label, std::string bytes, LoadStatus status, std::uint16_t count,
                         InputSettings settings = {}) {
        cases.push_back({std::move(label), std::move(bytes), settings, status, count});
    };
    add("2300 lines load", join(track(2300)), LoadStatus::Loaded, 2300);
    add("2301 lines are too many", join(track(2301)), LoadStatus::TooManyPoints, 2301);
    add("a huge file stops after 2301 lines", join(track(50000)), LoadStatus::TooManyPoints, 2301);
    // The 2301st line counts before it is read, so even a trailing blank line makes it too many.
    add("2300 lines and a blank line", join(track(2300)) + "\r\n", LoadStatus::TooManyPoints, 2301);
    add("4 lines are too few", join(track(4)), LoadStatus::TooFewPoints, 4);
    add("5 lines load", join(track(5)), LoadStatus::Loaded, 5);
    add("empty file", "", LoadStatus::TooFewPoints, 0);
    {
        // The blank line stands between fixes 10 and 11, so a count of 10 shows that reading ended
        // there and did not resume with the ten good lines after it.
        std::vector<std::string> lines = track(10);
        lines.push_back("");
        for (int k = 11; k <= 20; ++k) lines.push_back(track_line(k));
        add("blank line after the 10th fix", join(lines), LoadStatus::Loaded, 10);
        add("blank line, no name column", join(lines), LoadStatus::Loaded, 10, without_name());
    }
    {
        // Index 7 is the eighth of nine lines, and the cases below replace it in turn. A count of
        // 7 means that it ended the reading, 9 that it was accepted and the ninth line was read as
        // well; 8 would mean a line skipped.
        std::vector<std::string> lines = track(7);
        lines.push_back(fix_line("A1", 4, 9, 89, "12a", "451009"));
        lines.push_back(track_line(9));
        add("12a in X ends the reading", join(lines), LoadStatus::Loaded, 7);
        lines[7] = fix_line("A1", 4, 9, 89, "34009", "45.0.1");
        add("two points in Y end the reading", join(lines), LoadStatus::Loaded, 7);
        lines[7] = fix_line("A1", 4, 9, 89, "34009", "");
        add("empty Y ends the reading", join(lines), LoadStatus::Loaded, 7);
        // Coordinates whose spreads would overflow the estimates' singles end the reading.
        lines[7] = fix_line("A1", 4, 9, 89, "1E20", "451009");
        add("X of 1E20 ends the reading", join(lines), LoadStatus::Loaded, 7);
        lines[7] = fix_line("A1", 4, 9, 89, "34009", "-3E38");
        add("Y of -3E38 ends the reading", join(lines), LoadStatus::Loaded, 7);
        lines[7] = fix_line("A1", 4, 9, 89, "1.1E15", "451009");
        add("X just beyond 1E15 ends the reading", join(lines), LoadStatus::Loaded, 7);
        // Both signs of the limit in one line: a magnitude of exactly 1E15 is still inside the
        // range, where 1.1E15 above is not.
        lines[7] = fix_line("A1", 4, 9, 89, "-1E15", "1E15");
        add("coordinates of magnitude 1E15 are kept", join(lines), LoadStatus::Loaded, 9);
        // Y starts in column 55, so a line cut to 54 characters has a whole X but no Y at all.
        lines[7] = fix_line("A1", 4, 9, 89, "34009", "451009").substr(0, 54);
        add("line ending before Y ends the reading", join(lines), LoadStatus::Loaded, 7);
        // Cut to 58 characters, the line keeps columns 55 to 58 of Y, " 451", which is a valid
        // number by itself.
        lines[7] = fix_line("A1", 4, 9, 89, "34009", "451009").substr(0, 58);
        add("line ending inside Y keeps the digits there", join(lines), LoadStatus::Loaded, 9);
        lines[7] = "A1";
        add("line shorter than the name ends the reading", join(lines), LoadStatus::Loaded, 7);
        lines[7] = fix_line("A1", 4, 9, 89, "34009", "451009");
        // Offset 14 is column 15, the first digit of the month. The same line passes once the
        // layout has no date, since the month is then not read.
        lines[7][14] = 'x';
        add("bad month ends the reading", join(lines), LoadStatus::Loaded, 7);
        add("bad month is ignored without date columns", join(lines), LoadStatus::Loaded, 9, without_date());
        // The month must be made good again first, or the cases below would end at the date
        // instead of testing the bytes they are about.
        lines[7][14] = '0';
        lines[7][2] = '\0';
        add("NUL byte inside the name is kept", join(lines), LoadStatus::Loaded, 9);
        lines[7][2] = ' ';
        // Offsets 30 and 31 are columns 31 and 32, between the year and X, so no field reads them.
        lines[7][30] = '\0';
        lines[7][31] = static_cast<char>(0xE9);
        add("NUL and high bytes outside the fields", join(lines), LoadStatus::Loaded, 9);
        // Offset 50 is column 51, inside X (48 to 53), where it replaces the third digit of
        // "34009".
        lines[7][50] = static_cast<char>(0xE9);
        add("high byte inside X ends the reading", join(lines), LoadStatus::Loaded, 7);
        lines[7][50] = '\0';
        add("NUL byte inside X ends the reading", join(lines), LoadStatus::Loaded, 7);
    }
    add("final Ctrl-Z", join(track(6)) + "\x1a", LoadStatus::Loaded, 6);
    add("final form feed", join(track(6)) + "\f", LoadStatus::Loaded, 6);
    add("final form feed line", join(track(6)) + "\f\r\n", LoadStatus::Loaded, 6);
    add("Ctrl-Z ends the file", join(track(6)) + "\x1a" + join(track(6)), LoadStatus::Loaded, 6);
    add("no end of line after the last line", join(track(6)) + track_line(7), LoadStatus::Loaded, 7);
    add("lone CR ends lines", join(track(6), "\r"), LoadStatus::Loaded, 6);
    {
        // The third line grows to 461 characters. A loader that took the excess for a further line
        // would meet a bad line there and stop at 3 fixes instead of 6.
        std::vector<std::string> lines = track(6);
        lines[2] += std::string(400, 'z');
        add("long line is cut, the next line follows", join(lines), LoadStatus::Loaded, 6);
    }
    return cases;
}

TEST_F(PointsFileTest, FileCases) {
    for (const FileCase& c : file_cases()) {
        SCOPED_TRACE(c.label);
        const LoadResult result = load(c.bytes, c.settings);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(data_->point_count, c.point_count);
        // None of the cases has anywhere near 100 changes of name, so the merge flag must stay
        // clear in all of them.
        EXPECT_FALSE(result.runs_merged);
    }
}

TEST_F(PointsFileTest, BinaryFileDoesNotLoad) {
    // The fixed seed gives the same million bytes on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string bytes(1'000'000, '\0');
    for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
    // Without name columns one field fewer stands in the way of accepting a line of noise.
    const LoadResult result = load(bytes, without_name());
    EXPECT_NE(result.status, LoadStatus::Loaded);
    // One more than max_points is allowed because the line over the limit is counted before it is
    // read.
    EXPECT_LE(data_->point_count, max_points + 1);
}

TEST_F(PointsFileTest, MissingFileAndDirectoryAreNotFound) {
    EXPECT_EQ(load_points_file(dir_ / "missing.dat", {}, *data_).status, LoadStatus::FileNotFound);
    EXPECT_EQ(load_points_file(dir_, {}, *data_).status, LoadStatus::FileNotFound);
    // With no file read there is no run, and bird_count then holds the unused marker rather than a
    // count.
    EXPECT_EQ(data_->bird_index.bird_count, unused_index_entry);
}

TEST_F(PointsFileTest, FieldsAreStoredAsRead) {
    std::vector<std::string> lines = track(5);
    // The first Y has a blank inside it: blanks are dropped, and "1 234.5" reads as 1234.5. At
    // seven characters it fills columns 55 to 61 exactly.
    lines[0] = fix_line("A1", 3, 7, 89, "   .5", "1 234.5");
    lines[1] = fix_line("A1", 12, 31, 99, "-12.25", "4.5e+2");
    // The smallest denormal single is about 1.4E-45. 1.0E-45 is more than half of that, so it
    // rounds up to it and not down to zero.
    lines[2] = fix_line("A1", 1, 1, 0, "+1E1", "1.0E-45");
    lines[3] = fix_line("A1", 1, 1, 0, "34004", "451009").substr(0, 58);
    ASSERT_EQ(load(join(lines)).status, LoadStatus::Loaded);
    EXPECT_EQ(data_->points_x[1], 0.5f);
    EXPECT_EQ(data_->points_y[1], 1234.5f);
    EXPECT_EQ(data_->points_x[2], -12.25f);
    EXPECT_EQ(data_->points_y[2], 450.0f);
    EXPECT_EQ(data_->points_x[3], 10.0f);
    // Held as a single: the nearest one is the smallest denormal.
    EXPECT_EQ(data_->points_y[3], std::numeric_limits<float>::denorm_min());
    // The line ends in column 58: Y is what stands in columns 55 to 58, " 451".
    EXPECT_EQ(data_->points_y[4], 451.0f);
    EXPECT_EQ(data_->points_x[5], 34005.0f);
    EXPECT_EQ(data_->points_y[5], 451005.0f);
    EXPECT_EQ(data_->point_dates[1].view(), "03/07/89");
    EXPECT_EQ(data_->point_dates[2].view(), "12/31/99");
    EXPECT_EQ(data_->point_dates[3].view(), "01/01/00");
}

TEST_F(PointsFileTest, FourDigitYearIsCut) {
    InputSettings settings;
    // The wider field takes in all of 1989, but a date text holds eight characters: "04/02/1989"
    // is cut to "04/02/19", which keeps the century and not the year within it.
    settings.year_cols = {20, 23};
    std::vector<std::string> lines = track(5);
    for (std::string& line : lines) line.replace(19, 4, "1989");
    ASSERT_EQ(load(join(lines), settings).status, LoadStatus::Loaded);
    EXPECT_EQ(data_->point_dates[1].view(), "04/02/19");
}

TEST_F(PointsFileTest, FieldsUpToColumn255OfLongLines) {
    // X in columns 250 to 255 of lines of 400 characters, followed by more digits.
    InputSettings settings = without_date();
    settings.name_cols.start = 0;
    settings.x_cols = {250, 255};
    settings.y_cols = {1, 6};
    // 6 + 243 = 249 characters come before "123456", which puts it in columns 250 to 255. The
    // sevens start in column 256 and would change X if a single one were read with it.
    const std::string line = "451000" + std::string(243, ' ') + "123456" + std::string(145, '7');
    ASSERT_EQ(line.size(), 400u);
    // The sixth line, "1", has nothing in the X columns and ends the reading, so the good seventh
    // line is not counted. The five before it are just enough to load.
    ASSERT_EQ(load(join({line, line, line, line, line, "1", line}), settings).status, LoadStatus::Loaded);
    EXPECT_EQ(data_->point_count, 5);
    EXPECT_EQ(data_->points_x[1], 123456.0f);
    EXPECT_EQ(data_->points_y[5], 451000.0f);
}

TEST_F(PointsFileTest, CrLfAndLfFilesGiveTheSameSet) {
    std::vector<std::string> lines = track(30);
    lines[4].replace(0, 2, "B2");
    lines[5].replace(0, 2, "C3");
    // Y reaching past the end of the line would take in a CR left on it.
    InputSettings wide_y;
    wide_y.y_cols = {55, 70};
    for (const InputSettings& settings : {InputSettings{}, wide_y}) {
        SCOPED_TRACE(settings.y_cols.stop);
        // The CR LF file needs a data set of its own, because load() below fills the fixture's one
        // and both must exist for the comparison.
        const auto first = std::make_unique<DataSet>();
        ASSERT_EQ(load_points_file(write("dos.dat", join(lines, "\r\n") + "\x1a"), settings, *first).status,
                  LoadStatus::Loaded);
        ASSERT_EQ(load(join(lines, "\n"), settings).status, LoadStatus::Loaded);
        ASSERT_EQ(first->point_count, 30);
        ASSERT_EQ(data_->point_count, first->point_count);
        for (std::uint16_t i = 1; i <= data_->point_count; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(data_->points_x[i], first->points_x[i]);
            EXPECT_EQ(data_->points_y[i], first->points_y[i]);
            EXPECT_EQ(data_->point_dates[i], first->point_dates[i]);
        }
        EXPECT_EQ(data_->bird_index.bird_count, 4);
        EXPECT_EQ(data_->bird_index.bird_count, first->bird_index.bird_count);
        // Comparing the cells takes in the whole array, so entries past the last run must agree as
        // well.
        EXPECT_EQ(data_->bird_index.first_point.cells, first->bird_index.first_point.cells);
        EXPECT_EQ(data_->bird_names.cells, first->bird_names.cells);
    }
}

TEST_F(PointsFileTest, NameChangesStartRuns) {
    std::vector<std::string> lines = track(5);
    const char* names[] = {"A1", "A1", "B2", "A1", "A1"};
    for (std::size_t k = 0; k < lines.size(); ++k) lines[k].replace(0, 2, names[k]);
    const LoadResult result = load(join(lines));
    ASSERT_EQ(result.status, LoadStatus::Loaded);
    EXPECT_FALSE(result.runs_merged);
    const BirdIndex& index = data_->bird_index;
    // A run is a stretch of equal names, not an animal: when A1 comes back after B2 it opens a
    // third run, at point 4.
    EXPECT_EQ(index.bird_count, 3);
    EXPECT_EQ(index.first_point[1], 1);
    EXPECT_EQ(index.first_point[2], 3);
    EXPECT_EQ(index.first_point[3], 4);
    // The entry after the last run holds the marker, not 6. The last run therefore ends at
    // point_count and cannot be bounded by the next entry.
    EXPECT_EQ(index.first_point[4], unused_index_entry);
    EXPECT_EQ(index.first_point[100], unused_index_entry);
    // The name columns are 1 to 3, blanks kept.
    EXPECT_EQ(data_->bird_names[1].view(), "A1 ");
    EXPECT_EQ(data_->bird_names[2].view(), "B2 ");
    EXPECT_EQ(data_->bird_names[3].view(), "A1 ");
}

TEST_F(PointsFileTest, ReloadClearsTheOldIndex) {
    std::vector<std::string> lines = track(8);
    // Overwriting the first letter gives the names A1, B1 and so on to H1, eight runs of one fix
    // each. The second load has one run, so entry 2 would still hold a 2 if the index were not
    // cleared.
    for (std::size_t k = 0; k < lines.size(); ++k) lines[k][0] = static_cast<char>('A' + k);
    ASSERT_EQ(load(join(lines)).status, LoadStatus::Loaded);
    ASSERT_EQ(data_->bird_index.bird_count, 8);
    ASSERT_EQ(load(join(track(6))).status, LoadStatus::Loaded);
    EXPECT_EQ(data_->bird_index.bird_count, 1);
    EXPECT_EQ(data_->bird_index.first_point[2], unused_index_entry);
}

TEST_F(PointsFileTest, BadLineStartsNoRun) {
    std::vector<std::string> lines = track(6);
    // The name B2 is new and would open run 2, but X is bad. A run may start only once the whole
    // line has been converted, or the index would point to a fix that was never stored.
    lines.push_back(fix_line("B2", 4, 9, 89, "12a", "451009"));
    ASSERT_EQ(load(join(lines)).status, LoadStatus::Loaded);
    EXPECT_EQ(data_->point_count, 6);
    EXPECT_EQ(data_->bird_index.bird_count, 1);
    EXPECT_EQ(data_->bird_index.first_point[2], unused_index_entry);
}

TEST_F(PointsFileTest, EmptyNameColumnsStillStartTheFirstRun) {
    // A damaged settings file can hold a name stop before its start: every name is then empty, the
    // same as no name before the first line, and the first fix must still open run 1.
    InputSettings settings;
    settings.name_cols = {255, 15};
    ASSERT_EQ(load(join(track(6)), settings).status, LoadStatus::Loaded);
    const BirdIndex& index = data_->bird_index;
    EXPECT_EQ(index.bird_count, 1);
    EXPECT_EQ(index.first_point[1], 1);
    EXPECT_EQ(index.first_point[2], unused_index_entry);
    // Comparing names alone cannot open this run, as the empty name equals the one held before the
    // first line; being the first fix has to be enough.
    EXPECT_EQ(data_->bird_names[1].view(), "");
}

TEST_F(PointsFileTest, LayoutsWithoutNameOrDate) {
    std::vector<std::string> lines = track(6);
    // B2 on the fourth line makes runs 1 to 3, 4, and 5 to 6 when names are read. Without name
    // columns the same file is a single run with the made-up name "001".
    lines[3].replace(0, 2, "B2");
    ASSERT_EQ(load(join(lines), without_name()).status, LoadStatus::Loaded);
    EXPECT_EQ(data_->bird_index.bird_count, 1);
    EXPECT_EQ(data_->bird_index.first_point[1], 1);
    EXPECT_EQ(data_->bird_index.first_point[2], unused_index_entry);
    EXPECT_EQ(data_->bird_names[1].view(), "001");
    EXPECT_EQ(data_->point_dates[1].view(), "04/02/89");

    ASSERT_EQ(load(join(lines), without_date()).status, LoadStatus::Loaded);
    EXPECT_EQ(data_->bird_index.bird_count, 3);
    for (std::uint16_t i = 1; i <= 6; ++i) EXPECT_EQ(data_->point_dates[i].view(), "00/00/00");
}

TEST_F(PointsFileTest, RunsBeyondTheHundredthAreMergedIntoIt) {
    // Every line a new name: 105 runs for an index of 100.
    std::vector<std::string> lines = track(105);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        // Adding 1001 and dropping the first digit pads with zeros: k = 0 gives "001" and k = 104
        // gives "105", each filling the three name columns.
        const std::string number = std::to_string(k + 1001);
        lines[k].replace(0, 3, number.substr(1));
    }
    LoadResult result = load(join(lines));
    EXPECT_EQ(result.status, LoadStatus::Loaded);
    EXPECT_TRUE(result.runs_merged);
    EXPECT_EQ(data_->point_count, 105);
    EXPECT_EQ(data_->bird_index.bird_count, 100);
    EXPECT_EQ(data_->bird_index.first_point[99], 99);
    // Run 100 starts at fix 100 and keeps its name while fixes 101 to 105, each with another name,
    // are counted into it. No fix is lost; only the later run starts are.
    EXPECT_EQ(data_->bird_index.first_point[100], 100);
    EXPECT_EQ(data_->bird_names[100].view(), "100");

    // Exactly 100 runs fill the index without any merging, so the flag must be clear again. It
    // tells of merging, not of a full index.
    lines.resize(100);
    result = load(join(lines));
    EXPECT_EQ(result.status, LoadStatus::Loaded);
    EXPECT_FALSE(result.runs_merged);
    EXPECT_EQ(data_->bird_index.bird_count, 100);
}

TEST(PointsFileExample, ExampleFileLoads) {
    const fs::path path = fs::path(HOMERANGE_SOURCE_DIR) / "examples" / "BIRDS.DAT";
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto data = std::make_unique<DataSet>();
    ASSERT_EQ(load_points_file(path, {}, *data).status, LoadStatus::Loaded);
    // Counting line feeds gives the number of fixes only because each line of the example file
    // holds one fix and ends in a line feed. A heading or a blank last line would break this
    // check.
    EXPECT_EQ(data->point_count, std::count(bytes.begin(), bytes.end(), '\n'));
    EXPECT_EQ(data->points_x[1], 34515.0f);
    EXPECT_EQ(data->points_y[1], 451239.0f);
    EXPECT_EQ(data->point_dates[1].view(), "04/01/89");
    EXPECT_EQ(data->bird_index.bird_count, 2);
    EXPECT_EQ(data->bird_names[1].view(), "A12");
    EXPECT_EQ(data->bird_names[2].view(), "B07");
}

struct IntegerCase {
    const char* text;
    // An empty value means that the text is refused as a whole; there is no partial result such as
    // 12 for "12a".
    std::optional<std::int16_t> value;
};

TEST(ConvertIntegerField, Cases) {
    // Decimal texts must lie within -32768 to 32767, but hexadecimal ones after $ may use all 16
    // bits, so $FFFF is taken as the bit pattern of -1. $10000 needs a 17th bit and is refused.
    const IntegerCase cases[] = {
        {"89", 89},        {"07", 7},       {"-5", -5},           {"+7", 7},           {"32767", 32767},
        {"-32768", -32768}, {"32768", {}},   {"-32769", {}},       {"$1F", 31},         {"$ff", 255},
        {"$FFFF", -1},      {"-$A", -10},    {"$10000", {}},       {"", {}},            {"-", {}},
        {"$", {}},          {"1.0", {}},     {"12a", {}},          {"0x1F", {}},        {"$G", {}},
        {"--1", {}},        {"1-", {}},      {"1e2", {}},
    };
    for (const IntegerCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(convert_integer_field(c.text), c.value);
    }
}

struct RealCase {
    const char* text;
    std::optional<float> value;
};

TEST(ConvertRealField, Cases) {
    // The two ends of the range differ: 1e39 is too large for a single and is refused, while 1e-50
    // is too small and becomes 0. A point alone is 0 and ".5" is accepted, yet a sign directly
    // before the point is not. Singles near 4512345.67 are 0.5 apart, so it is held as 4512345.5.
    // The limit of 1E15 is the loader's, as 3.4e38 passes here.
    const RealCase cases[] = {
        {"1234.5", 1234.5f}, {".5", 0.5f},      {"-3", -3.0f},       {"+2.5", 2.5f},     {"1.", 1.0f},
        {".", 0.0f},         {"1e3", 1000.0f},  {"1E+3", 1000.0f},   {"2.5e-1", 0.25f},  {"0.1", 0.1f},
        {"-.5", {}},         {"e5", {}},        {"1e", {}},          {"1e+", {}},        {"inf", {}},
        {"nan", {}},         {"0x1p3", {}},     {"1,5", {}},         {"--1", {}},        {"1-", {}},
        {"12a", {}},         {"", {}},          {"1e39", {}},        {"-1e39", {}},      {"1e99999", {}},
        {"..5", {}},         {"1.5.", {}},      {"3.4e38", 3.4e38f}, {"1e-50", 0.0f},
        {"4512345.67", 4512345.5f},
    };
    for (const RealCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(convert_real_field(c.text), c.value);
    }
}

struct DateCase {
    std::int16_t month, day, year;
    const char* text;
};

TEST(MakeDateText, Cases) {
    // The text is built in full and then cut to eight characters: 100/07/89 loses its last digit.
    // A number below 10 gets a zero in front, and a negative one does too, so -5 becomes "0-5".
    const DateCase cases[] = {
        {3, 7, 89, "03/07/89"},    {12, 31, 99, "12/31/99"}, {10, 10, 10, "10/10/10"}, {0, 0, 0, "00/00/00"},
        {3, 7, 1989, "03/07/19"},  {100, 7, 89, "100/07/8"}, {-5, 1, 2, "0-5/01/0"},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(make_date_text(c.month, c.day, c.year).view(), c.text);
    }
}

// Days of a month in the Julian calendar before October 1582 and the Gregorian one after.
int days_in_month(int month, int year) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month != 2) return days[month - 1];
    // Testing the year alone is enough although the calendar changed in October, because 1582 is
    // no leap year under either rule. The year 1500 shows the difference: its February has 29 days
    // here, where the Gregorian rule would give 28.
    const bool gregorian = year > 1582;
    const bool leap = gregorian ? (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) : year % 4 == 0;
    return leap ? 29 : 28;
}

TEST(DayNumber, KnownDays) {
    EXPECT_EQ(day_number(1, 1, 2000), 2451545);
    EXPECT_EQ(day_number(1, 1, 1970), 2440588);
    EXPECT_EQ(day_number(11, 17, 1858), 2400001);
    EXPECT_EQ(day_number(1, 1, 1900), 2415021);
    // The 4th and the 15th of October 1582 are neighbouring days, so their numbers differ by one.
    EXPECT_EQ(day_number(10, 4, 1582), 2299160);
    EXPECT_EQ(day_number(10, 15, 1582), 2299161);
}

TEST(DayNumber, ConsecutiveDaysAcrossMonthAndYearEnds) {
    // Walks every day from 1 January 1500 to 31 December 2100 with its own calendar, skipping the ten
    // days that the Gregorian reform dropped.
    std::int32_t previous = day_number(1, 1, 1500);
    int month = 1;
    int day = 1;
    int year = 1500;
    int steps = 0;
    while (year <= 2100) {
        ++day;
        // This comes before the test for the end of the month, so that the walk goes from the 4th
        // straight to the 15th and then on through October as usual.
        if (year == 1582 && month == 10 && day == 5) day = 15;
        if (day > days_in_month(month, year)) {
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
        // Stepping past 31 December 2100 has already made the year 2101. Leaving here keeps
        // previous at the number of that last day and the extra step out of the count.
        if (year > 2100) break;
        const std::int32_t current = day_number(static_cast<std::int16_t>(month), static_cast<std::int16_t>(day),
                                                static_cast<std::int16_t>(year));
        // The walk stops at its first gap, since one wrong month would otherwise report a failure
        // for many days after it.
        if (current != previous + 1) {
            ADD_FAILURE() << month << '/' << day << '/' << year << ": " << current << " after " << previous;
            return;
        }
        previous = current;
        ++steps;
    }
    // Anchors from the usual Julian and Gregorian day-number formulas.
    EXPECT_EQ(day_number(1, 1, 1500), 2268933);
    EXPECT_EQ(previous, 2488434);
    // The walk must have taken 219501 steps, one for each day number between the anchors, which
    // shows that it did not end early.
    EXPECT_EQ(steps, 2488434 - 2268933);
}

TEST(DayNumber, MonthsOutsideTheYearAndDayZero) {
    // Hand-worked: m = 0 takes jy = 1899, jm = 13: 693609 + 397 + 0 + 1720995 + 2 - 18 + 4.
    EXPECT_EQ(day_number(0, 0, 1900), 2414989);
    // Month 13 counts as January of the next year.
    EXPECT_EQ(day_number(13, 1, 1989), day_number(1, 1, 1990));
    // 1989 is no leap year, so the day before 1 March is the 28th.
    EXPECT_EQ(day_number(3, 0, 1989), day_number(2, 28, 1989));
    // Large values stay within 32 bits.
    EXPECT_GT(day_number(32767, 32767, 32767), 0);
}

}  // namespace
}  // namespace zavel::data
