// Tests of contour file names, contents, writing and the file list.
#include "wendak16/contour/contour_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "tests/wendak16/support/files.h"

namespace wendak16::contour {
namespace {

namespace fs = std::filesystem;
using wendak16::test_support::read_file;

// The code is the level in hundredths, padded to three digits. The float nearest 0.95 lies just
// below it, so its exact hundredfold is about 94.9999988 and has to be rounded, not cut, to give
// 095. A level of 0.001 rounds down to 000.
TEST(LevelCode, ThreeDigitsWithLeadingZeros) {
    struct Case { float level; const char* code; };
    const Case cases[] = {{0.95f, "095"}, {0.5f, "050"}, {1.0f, "100"}, {0.2f, "020"},
                          {0.9f, "090"}, {0.75f, "075"}, {0.05f, "005"}, {0.001f, "000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(level_code(c.level), c.code);
    }
}

TEST(ContourStem, FirstPointOfTheLastComponent) {
    struct Case { const char* input; const char* stem; };
    const Case cases[] = {{"BIRD7.DAT", "BIRD7"},
                          {"BIRD7", "BIRD7"},
                          {"./BIRD7.DAT", "./BIRD7"},
                          {"dir.v2/BIRD7.DAT", "dir.v2/BIRD7"},
                          {"../data/BIRD7.DAT", "../data/BIRD7"},
                          {"dir.v2/BIRD7", "dir.v2/BIRD7"},
                          {"BIRD7.V2.DAT", "BIRD7"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(contour_stem(c.input), c.stem);
    }
    // The file name is the stem, a point and the level code, so the directory part of the input is
    // kept and the contour lands beside its input file.
    EXPECT_EQ(contour_file_name("BIRD7.DAT", 0.95f), "BIRD7.095");
    EXPECT_EQ(contour_file_name("BIRD7.DAT", 0.5f), "BIRD7.050");
    EXPECT_EQ(contour_file_name("BIRD7", 0.2f), "BIRD7.020");
    EXPECT_EQ(contour_file_name("dir.v2/BIRD7.DAT", 0.95f), "dir.v2/BIRD7.095");
}

// The order matters: at most one form feed is taken from the end, and then the blanks before it.
// With two form feeds the inner one stays and stops the trimming. Leading and inner blanks are
// kept, and a text of blanks becomes empty.
TEST(TrimTrailing, DropsOneFormFeedThenBlanks) {
    EXPECT_EQ(trim_trailing("BIRD7.DAT   "), "BIRD7.DAT");
    EXPECT_EQ(trim_trailing("BIRD7.DAT  \f"), "BIRD7.DAT");
    EXPECT_EQ(trim_trailing("  a b  "), "  a b");
    EXPECT_EQ(trim_trailing("x\f\f"), "x\f");
    EXPECT_EQ(trim_trailing("    "), "");
}

// One closed triangle and one open chain, as the polygon builder leaves them.
std::unique_ptr<BatchPolygonSet> two_polygons() {
    auto p = std::make_unique<BatchPolygonSet>();
    // Points 1 to 3 are the closed triangle, which does not repeat its first point. Points 4 to 6
    // are the open chain, where point 6 repeats point 4.
    const float x[] = {500000.5f, 500010.0f, 500000.0f, 0.0123f, 1.0f, 0.0123f};
    const float y[] = {4100000.0f, 4100000.0f, 4100020.0f, 12.3456789f, 2.0f, 12.3456789f};
    p->point_count = 6;
    for (int i = 1; i <= 6; ++i) {
        p->point_x[i] = x[i - 1];
        p->point_y[i] = y[i - 1];
    }
    p->polygon_count = 2;
    p->first_point[1] = 1;
    p->last_point[1] = 3;
    p->is_closed[1] = true;
    p->first_point[2] = 4;
    p->last_point[2] = 6;
    p->is_closed[2] = false;
    // Set by hand and not equal to the area of these rings: the triangle alone has 9.5 * 20 / 2 =
    // 95. The expected text therefore shows that the stored area is printed, not one computed
    // anew.
    p->area = 94.75f;
    return p;
}

// After the name and the summary line come one index range per polygon, one line per point and the
// closing word, with CR LF line ends. The coordinates show both real forms: 0.0123 is below 1 and
// gets an exponent, while 12.3456789 is rounded to seven digits, 12.34568, and filled with a zero.
TEST(ContourFileText, LayoutLineByLine) {
    const std::string expected =
        " BIRD7.DAT\r\n"
        "   .95,   .523456,    75,     2,           94.750000\r\n"
        "           1,           3\r\n"
        "           4,           6\r\n"
        "   500000.500000,  4100000.000000\r\n"
        "   500010.000000,  4100000.000000\r\n"
        "   500000.000000,  4100020.000000\r\n"
        "    1.230000E-02,       12.345680\r\n"
        "        1.000000,        2.000000\r\n"
        "    1.230000E-02,       12.345680\r\n"
        " done\r\n";
    EXPECT_EQ(contour_file_text("BIRD7.DAT", 0.523456f, 0.95f, 75, *two_polygons()), expected);
}

// A fresh directory as the current directory for one test.
class InTempDir : public ::testing::Test {
protected:
    // The directory name can repeat between runs, so whatever an earlier run left there is removed
    // before the directory is made. The old working directory has to be read before it is changed,
    // since TearDown returns to it.
    void SetUp() override {
        old_ = fs::current_path();
        dir_ = fs::temp_directory_path() /
               ("wendak16_files_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
    }
    // Leaves the directory before deleting it, because some platforms refuse to remove the current
    // directory of a process.
    void TearDown() override {
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    // Working directory before the test, restored by TearDown.
    fs::path old_;
    fs::path dir_;
};

using WriteContourFile = InTempDir;

// The names in the current directory.
std::set<std::string> names_here() {
    // A set makes the comparison independent of the order in which the directory iterator yields
    // entries, which is unspecified.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(".")) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

TEST_F(WriteContourFile, WritesReplacesAndListsOnCommit) {
    {
        // The longer old file would show through as trailing x characters if the new text were
        // written over it without truncation or replacement.
        std::ofstream old("BIRD7.095", std::ios::binary);
        old << std::string(5000, 'x');  // longer than the new file
    }
    FileList list;
    ASSERT_TRUE(list.create("akfiles.lst"));
    auto polygons = two_polygons();
    std::string name;
    EXPECT_EQ(write_contour_file("BIRD7.DAT", 0.5f, 0.95f, 75, *polygons, list, name),
              WriteStatus::written);
    EXPECT_EQ(name, "BIRD7.095");
    EXPECT_EQ(write_contour_file("BIRD7.DAT", 0.5f, 0.5f, 75, *polygons, list, name),
              WriteStatus::written);
    // Nothing is in place before the commit.
    EXPECT_EQ(read_file("BIRD7.095"), std::string(5000, 'x'));
    EXPECT_FALSE(fs::exists("BIRD7.050"));
    EXPECT_FALSE(fs::exists("akfiles.lst"));
    std::string failed;
    // Commit is the step that puts both contour files and the list under their final names.
    ASSERT_EQ(list.commit(failed), FileList::CommitStatus::committed);
    EXPECT_EQ(read_file("BIRD7.095"), contour_file_text("BIRD7.DAT", 0.5f, 0.95f, 75, *polygons));
    EXPECT_EQ(read_file("BIRD7.050"), contour_file_text("BIRD7.DAT", 0.5f, 0.5f, 75, *polygons));
    // Names appear in the order they were written, each after one blank and ended by CR LF.
    EXPECT_EQ(read_file("akfiles.lst"), " BIRD7.095\r\n BIRD7.050\r\n");
    // Comparing the whole directory also proves that no temporary file is left after the commit.
    EXPECT_EQ(names_here(), (std::set<std::string>{"BIRD7.095", "BIRD7.050", "akfiles.lst"}));
}

TEST_F(WriteContourFile, AnUncommittedRunLeavesThePreviousFilesAndNoTemporaries) {
    {
        std::ofstream old("BIRD7.095", std::ios::binary);
        old << "old 95";
        std::ofstream list("akfiles.lst", std::ios::binary);
        list << " BIRD7.095\r\n";
    }
    {
        // The inner block limits the lifetime of the list: its destructor, reached without a
        // commit, has to delete the temporaries.
        FileList list;
        ASSERT_TRUE(list.create("akfiles.lst"));
        std::string name;
        EXPECT_EQ(write_contour_file("BIRD7.DAT", 0.5f, 0.95f, 75, *two_polygons(), list, name),
                  WriteStatus::written);
        // Two old files plus one temporary for the contour and one for the list make four.
        EXPECT_EQ(names_here().size(), 4u);  // two temporary files beside their targets
    }  // the run ends without a commit
    EXPECT_EQ(read_file("BIRD7.095"), "old 95");
    EXPECT_EQ(read_file("akfiles.lst"), " BIRD7.095\r\n");
    EXPECT_EQ(names_here(), (std::set<std::string>{"BIRD7.095", "akfiles.lst"}));
}

TEST_F(WriteContourFile, AFileThatCannotBeCreatedIsNotListed) {
    fs::create_directory("BIRD7.050");  // a directory where the file should go
    FileList list;
    ASSERT_TRUE(list.create("akfiles.lst"));
    std::string name;
    EXPECT_EQ(write_contour_file("BIRD7.DAT", 0.5f, 0.5f, 75, *two_polygons(), list, name),
              WriteStatus::cannot_write_file);
    // The name is reported on failure too, so a caller can say which file could not be written.
    EXPECT_EQ(name, "BIRD7.050");
    EXPECT_TRUE(fs::is_directory("BIRD7.050"));  // left alone
    std::string failed;
    // A failed contour write does not spoil the list: the commit still succeeds and leaves an
    // empty file.
    ASSERT_EQ(list.commit(failed), FileList::CommitStatus::committed);
    EXPECT_EQ(read_file("akfiles.lst"), "");
    EXPECT_FALSE(list.create("BIRD7.050"));  // nor can a list go there
}

TEST_F(WriteContourFile, ARenameThatFailsPartWayRemovesTheListThatWouldNameAMix) {
    {
        std::ofstream list("akfiles.lst", std::ios::binary);
        list << " BIRD7.095\r\n BIRD7.050\r\n";
    }
    FileList list;
    ASSERT_TRUE(list.create("akfiles.lst"));
    std::string name;
    auto polygons = two_polygons();
    ASSERT_EQ(write_contour_file("BIRD7.DAT", 0.5f, 0.95f, 75, *polygons, list, name),
              WriteStatus::written);
    ASSERT_EQ(write_contour_file("BIRD7.DAT", 0.5f, 0.5f, 75, *polygons, list, name),
              WriteStatus::written);
    // The target was free when the contour was written, so the obstacle is first met by the rename
    // inside commit. The directory is not empty and cannot be replaced by a file.
    fs::create_directories("BIRD7.050/in_the_way");  // appears between writing and renaming
    std::string failed;
    EXPECT_EQ(list.commit(failed), FileList::CommitStatus::cannot_write_file);
    EXPECT_EQ(failed, "BIRD7.050");
    // The renames run in writing order, so the first contour is already the new one when the
    // second fails, and it is not rolled back.
    EXPECT_EQ(read_file("BIRD7.095"), contour_file_text("BIRD7.DAT", 0.5f, 0.95f, 75, *polygons));
    // BIRD7.050 here is the obstructing directory. The old list is gone as well as the
    // temporaries, because it would name one new file and one that was not replaced.
    EXPECT_EQ(names_here(), (std::set<std::string>{"BIRD7.095", "BIRD7.050"}));  // no list
}

TEST_F(WriteContourFile, TheListIsCreatedAnew) {
    {
        std::ofstream old("akfiles.lst", std::ios::binary);
        old << " OLD.095\r\n OLD.090\r\n OLD.075\r\n";
    }
    FileList list;
    ASSERT_TRUE(list.create("akfiles.lst"));
    // Trailing blanks are dropped from the name before it is listed. No contour file was written
    // under it, and the commit does not mind.
    list.add("NEW.050  ");
    std::string failed;
    ASSERT_EQ(list.commit(failed), FileList::CommitStatus::committed);
    EXPECT_EQ(read_file("akfiles.lst"), " NEW.050\r\n");
}

}  // namespace
}  // namespace wendak16::contour
