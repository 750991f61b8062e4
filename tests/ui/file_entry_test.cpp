// Tests of path resolution, template completion and the list's movement and display rules.
#include "zavel/ui/file_entry.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/ui/feed_presenter.h"
#include "zavel/platform/cell_screen.h"
#include "zavel/ui/file_list.h"

namespace zavel::ui {
namespace {

namespace fs = std::filesystem;

// A home directory with a data directory in it; the current file lies in that data directory.
class FileEntryPaths : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zavel-entry-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        home_ = fs::canonical(pattern).string() + "/";
        fs::create_directories(home_ + "Data/Sub");
        std::ofstream(home_ + "Data/bird1.dat") << "x\n";
        std::ofstream(home_ + "NOTES.TXT") << "x\n";
        file_selection.home_directory = home_;
        reset_file_selection();
        file_selection.current_file = home_ + "Data/bird1.dat";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(home_, ec);
    }
    std::string home_;
};

TEST_F(FileEntryPaths, ResolvePathAgainstCurrentFileHomeOrRoot) {
    struct ResolveCase {
        std::string typed;
        std::string expected;
    };
    const ResolveCase cases[] = {
        {"BIRD1.DAT", home_ + "Data/bird1.dat"},          // relative to the current file's directory
        {"SUB\\X.DAT", home_ + "Data/Sub/X.DAT"},         // real case for what exists, the rest as typed
        {"..\\NOTES.TXT", home_ + "NOTES.TXT"},
        {".\\SUB\\..\\BIRD1.DAT", home_ + "Data/bird1.dat"},
        {"0\\NOTES.TXT", home_ + "NOTES.TXT"},            // 0\ is the home directory
        {"0/DATA/", home_ + "Data/"},
        {"0\\", home_},
        {home_ + "DATA/SUB", home_ + "Data/Sub"},         // a full name stays full
        {"\\", "/"},
        {"C:" + home_ + "NOTES.TXT", home_ + "NOTES.TXT"},  // the drive letter is ignored
        {"*.DAT", home_ + "Data/*.DAT"},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(resolve_path(c.typed), c.expected);
    }
}

TEST_F(FileEntryPaths, ResolvePathFollowsTheCurrentFile) {
    file_selection.current_file = home_ + "???";
    EXPECT_EQ(resolve_path("NOTES.TXT"), home_ + "NOTES.TXT");
    EXPECT_EQ(resolve_path("BIRD1.DAT"), home_ + "BIRD1.DAT");  // not in the home directory: as typed
}

TEST_F(FileEntryPaths, CompleteTemplateFillsNameAndExtension) {
    struct CompleteCase {
        std::string typed;
        std::string expected;
    };
    const CompleteCase cases[] = {
        {"BIRD1", home_ + "Data/BIRD1.*"},
        {"*", home_ + "Data/*.*"},
        {".DAT", home_ + "Data/*.DAT"},
        {"SUB\\", home_ + "Data/Sub/*.*"},
        {"0\\*.TXT", home_ + "*.TXT"},
        {"FOO.", home_ + "Data/FOO."},                    // an extension of "." alone stays
        {home_ + "data/B?RD.D*", home_ + "Data/B?RD.D*"},
        {"NONE\\X", home_ + "Data/NONE/X.*"},
    };
    for (const CompleteCase& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(complete_template(c.typed), c.expected);
    }
}

TEST_F(FileEntryPaths, ResetBringsTheStartValuesBack) {
    file_selection.file_template = "/elsewhere/*.DAT";
    file_selection.list_page = 3;
    file_selection.list_index = 7;
    reset_file_selection();
    EXPECT_EQ(file_selection.current_file, home_ + "???");
    EXPECT_EQ(file_selection.file_template, home_ + "*.*");
    EXPECT_EQ(file_selection.list_page, 1);
    EXPECT_EQ(file_selection.list_index, 1);
}

struct MoveCase {
    int index;
    int n;
    int expected;
};

// The list's cells hold PC characters: the UTF-8 é of a name on disk is character 130 of the set
// (ü 129), a character the set lacks is "?"; the name chosen is the one on disk.
TEST_F(FileEntryPaths, ListShowsUtf8NamesInPcCharactersAndGivesTheNameOnDisk) {
    std::ofstream(home_ + "Data/caf\xC3\xA9_\xC3\xBC.dat") << "x\n";  // café_ü.dat
    std::ofstream(home_ + "Data/\xE2\x82\xAC.dat") << "x\n";          // €.dat
    platform::reset_screen();
    testing::FeedPresenter keys({testing::down_key, testing::down_key, testing::enter_key});
    std::string name;
    std::uint16_t page = 1;
    std::uint16_t index = 1;
    ASSERT_EQ(file_list(home_ + "Data/*.*", name, page, index, false), FileListResult::Chosen);
    ASSERT_FALSE(keys.key_screens.empty());
    const platform::VideoBuffer& shown = keys.key_screens.front();
    // Entries in byte order: bird1.dat, café_ü.dat, €.dat at column 3 of rows 2 to 4.
    EXPECT_EQ(testing::cells_text(shown, 3, 2, 12), "bird1.dat   ");
    EXPECT_EQ(testing::cells_text(shown, 3, 3, 12), "caf\x82_\x81.dat  ");
    EXPECT_EQ(testing::cells_text(shown, 3, 4, 12), "?.dat       ");
    EXPECT_EQ(name, "\xE2\x82\xAC.dat");
    EXPECT_EQ(index, 3);
}

TEST(FileListMoves, LeftGoesToTheSameRowOfTheRightmostColumnThatHasIt) {
    constexpr MoveCase cases[] = {
        {3, 30, 25}, {1, 30, 23}, {9, 30, 20}, {11, 30, 22},  // rows 9 to 11 are short in column 3
        {25, 30, 14}, {12, 30, 1},
        {3, 55, 47}, {11, 55, 55},
        {5, 8, 5},                                            // a single column keeps the entry
        {1, 12, 12}, {2, 12, 2},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + " of " + std::to_string(c.n));
        EXPECT_EQ(list_index_left(c.index, c.n), c.expected);
    }
}

TEST(FileListMoves, RightGoesOnOrBackToTheFirstColumn) {
    constexpr MoveCase cases[] = {
        {25, 30, 3}, {3, 30, 14}, {19, 30, 30}, {20, 30, 9}, {22, 30, 11},
        {45, 55, 1}, {55, 55, 11}, {44, 55, 55},
        {5, 8, 5}, {12, 12, 1},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + " of " + std::to_string(c.n));
        EXPECT_EQ(list_index_right(c.index, c.n), c.expected);
    }
}

TEST(FileListFrame, WidthGrowsByColumnAndStopsAt79) {
    constexpr std::pair<int, int> cases[] = {{1, 18}, {10, 18}, {11, 33}, {30, 48}, {43, 63}, {44, 78}, {55, 79}};
    for (const auto& [n, width] : cases) {
        SCOPED_TRACE(n);
        EXPECT_EQ(list_frame_width(n), width);
    }
}

TEST(ShortenForDisplay, CutsTheMiddleWithAVisibleMarkAndKeepsTheEnd) {
    struct Case {
        const char* text;
        std::size_t width;
        const char* shown;
    };
    const Case cases[] = {
        {"BIRD1.DAT", 12, "BIRD1.DAT"},
        {"ABCDEFGH.DAT", 12, "ABCDEFGH.DAT"},
        {"ABCDEFGHI.DAT", 12, "ABCD~GHI.DAT"},
        {"ANIMAL_WITH_LONG_NAME_01.PTS", 12, "ANIM~_01.PTS"},
        {"ANIMAL_WITH_LONG_NAME_02.PTS", 12, "ANIM~_02.PTS"},
        {"ABCDEFGHIJ", 5, "A~HIJ"},
        {"ABC", 2, "~C"},
        {"ABC", 1, "~"},
        {"ABC", 0, ""},
        {"", 12, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SCOPED_TRACE(c.width);
        EXPECT_EQ(shorten_for_display(c.text, c.width), c.shown);
    }
}

}  // namespace
}  // namespace zavel::ui
