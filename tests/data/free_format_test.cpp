// Tests of free-format points files: separators, pairs over lines, what ends a file, bad numbers and counts.
#include "zavel/data/free_format.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zavel/data/point_array.h"
#include "zavel/data/reals.h"

namespace zavel::data {
namespace {

namespace fs = std::filesystem;

// A file in a directory of its own, removed afterwards.
class FreeFormatFile : public ::testing::Test {
protected:
    // mkdtemp creates the directory and writes its final name over the X's in place, so the
    // pattern must be a writable string and dir_ can be taken from it only after the call.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zavel-free-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    // The error_code overload keeps a failed removal from throwing out of the teardown. The fix
    // limit is not part of the fixture's data, so a raised or lowered limit would carry over into
    // later tests of the same process unless it is put back here.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
        set_fix_limit(max_points);
    }
    // The stream is a temporary that closes at the end of its statement, so the bytes are on file
    // before the loader opens it. Binary mode keeps CR, LF and Ctrl-Z as written. Repeated calls
    // overwrite the same file and data set, so a case also runs over what the case before it left.
    FreeFormatResult load(const std::string& contents) {
        const fs::path path = dir_ / "FIXES.XY";
        std::ofstream(path, std::ios::binary) << contents;
        return load_free_format_file(path, data_);
    }
    // Points are numbered from 1, so the last one stands at index point_count itself.
    std::vector<std::pair<float, float>> fixes() const {
        std::vector<std::pair<float, float>> out;
        for (std::uint32_t i = 1; i <= data_.point_count; ++i) out.emplace_back(data_.points_x[i], data_.points_y[i]);
        return out;
    }
    fs::path dir_;
    DataSet data_;
};

// Five fixes 1..5 at (i, 10 i) written in many ways.
const std::vector<std::pair<float, float>> five = {{1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}};

TEST_F(FreeFormatFile, SeparatorsLineEndsAndPairsOverLines) {
    struct LayoutCase {
        const char* what;
        std::string text;
    };
    const LayoutCase cases[] = {
        {"blanks and LF", "1 10\n2 20\n3 30\n4 40\n5 50\n"},
        {"commas, tabs and CR LF", "1,10\r\n2\t20\r\n3 , 30\r\n4,,40\r\n5, 50\r\n"},
        {"lone CRs, no last line end", "1 10\r2 20\r3 30\r4 40\r5 50"},
        {"a northing on the next line, blank lines passed over", "1\n10\n\n2 20\n   \n3 30\n4\n\n40\n5 50\n"},
        {"the rest of a line ignored", "1 10 ignored words\n2 20 7\n3 30\n4 40\n5 50 ,x\n"},
        {"signs, points and exponents", "+1 1E1\n2.0 2.0e+1\n3. 30.\n.4e1 4D1\n5 500d-1\n"},
        {"a Ctrl-Z ends the file",
         "1 10\n2 20\n3 30\n4 40\n5 50\n\x1A"
         "garbage 1 2\n"},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        const FreeFormatResult result = load(c.text);
        EXPECT_EQ(result.status, FreeFormatStatus::Loaded);
        EXPECT_EQ(fixes(), five);
        EXPECT_EQ(data_.bird_index.bird_count, 1u);
        EXPECT_EQ(data_.bird_names[1].view(), "001");
        EXPECT_EQ(data_.point_dates[5].view(), "00/00/00");
    }
}

// The expected values are long double literals narrowed once by to_single; going through a double
// first could round twice. The other four fixes are there because fewer than five do not load.
TEST_F(FreeFormatFile, NumbersAreRoundedToExtendedThenHeldAsSingles) {
    ASSERT_EQ(load("34515.123456789 451239.987654321\n1 1\n2 2\n3 3\n-4 -4\n").status, FreeFormatStatus::Loaded);
    EXPECT_EQ(data_.points_x[1], to_single(34515.123456789L));
    EXPECT_EQ(data_.points_y[1], to_single(451239.987654321L));
    EXPECT_EQ(data_.points_x[5], -4.0f);
}

TEST_F(FreeFormatFile, FailuresSayWhereAndWhy) {
    struct FailureCase {
        const char* what;
        std::string text;
        FreeFormatStatus status;
        std::uint32_t line;
        std::string token;
    };
    const FailureCase cases[] = {
        {"a header", "x y\n1 10\n", FreeFormatStatus::BadNumber, 1, "x"},
        {"a letter in a number", "1 10\n2 2O\n", FreeFormatStatus::BadNumber, 2, "2O"},
        {"a sign alone", "1 10\n2 20\n-\n", FreeFormatStatus::BadNumber, 3, "-"},
        {"an exponent without digits", "1 1e\n", FreeFormatStatus::BadNumber, 1, "1e"},
        {"beyond 1e15", "1 10\n2 2e16\n", FreeFormatStatus::BadNumber, 2, "2e16"},
        {"an easting alone at the end", "1 10\n2 20\n3 30\n4 40\n5 50\n6\n", FreeFormatStatus::UnpairedNumber, 6, ""},
        {"four fixes", "1 10\n2 20\n3 30\n4 40\n", FreeFormatStatus::TooFewPoints, 0, ""},
        {"nothing", "", FreeFormatStatus::TooFewPoints, 0, ""},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        const FreeFormatResult result = load(c.text);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.line, c.line);
        EXPECT_EQ(result.token, c.token);
    }
    EXPECT_EQ(load_free_format_file(dir_, data_).status, FreeFormatStatus::FileNotFound);
    EXPECT_EQ(load_free_format_file(dir_ / "NONE.XY", data_).status, FreeFormatStatus::FileNotFound);
}

// The first load must come before the limit is raised, as it shows that 3000 fixes exceed the
// default. With the limit at 2999, the line reported is that of the first fix over it, 3000.
TEST_F(FreeFormatFile, TheFixLimitHoldsAndTheBlocksGrowBeyondTheDefault) {
    std::string text;
    for (int i = 1; i <= 3000; ++i) text += std::to_string(i) + " " + std::to_string(2 * i) + "\n";
    EXPECT_EQ(load(text).status, FreeFormatStatus::TooManyPoints);
    set_fix_limit(3000);
    ASSERT_EQ(load(text).status, FreeFormatStatus::Loaded);
    EXPECT_EQ(data_.point_count, 3000u);
    EXPECT_EQ(data_.points_x[3000], 3000.0f);
    EXPECT_EQ(data_.points_y[3000], 6000.0f);
    set_fix_limit(2999);
    const FreeFormatResult over = load(text);
    EXPECT_EQ(over.status, FreeFormatStatus::TooManyPoints);
    EXPECT_EQ(over.line, 3000u);
}

}  // namespace
}  // namespace zavel::data
