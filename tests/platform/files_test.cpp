// Tests of the file services: wildcards, path splitting and expansion, case-insensitive lookups, the search.
#include "zavel/platform/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace zavel::platform {
namespace {

namespace fs = std::filesystem;

struct MatchCase {
    const char* pattern;
    const char* name;
    bool matches;
};

constexpr MatchCase match_cases[] = {
    {"*.*", "BIRD1.DAT", true},
    {"*.*", "README", true},             // a name without a "." has an empty extension
    {"*.*", "a.b.c", true},
    {"*", "README", true},
    {"*", "BIRD1.DAT", false},           // no extension in the pattern: only names without one
    {"*.", "README", true},
    {"*.DAT", "bird1.dat", true},         // case is ignored on both sides
    {"*.dat", "BIRD1.DAT", true},
    {"*.DAT", "BIRD1.DATA", false},
    {"*.DAT", "notes.txt.dat", true},     // the extension is what follows the last "."
    {"BIRD?.DAT", "BIRD1.DAT", true},
    {"BIRD?.DAT", "BIRD.DAT", true},      // a trailing "?" also matches nothing
    {"BIRD?.DAT", "BIRD12.DAT", false},
    {"B?RD.DAT", "BRD.DAT", false},       // an inner "?" needs a character
    {"B?RD.DAT", "Bird.dat", true},
    {"BIRD1.*", "bird1", true},
    {"BIRD1.*", "BIRD1.TXT", true},
    {"BIRD1.*", "BIRD10.TXT", false},
    {"B*1.*", "BIG1.TXT", true},
    {"B*1.*", "BIG2.TXT", false},
    {"*.D?T", "x.DOT", true},
    {"*.D?T", "x.DT", false},
    {"LONGFILENAME_OF_BIRDS.CSV", "LongFileName_of_birds.csv", true},
    {"A.B", "A.C", false},
    // UTF-8 names: "?" is one character, and Latin-1 letters match in either case.
    {"CAF?.DAT", "café.dat", true},
    {"CAF??.DAT", "café.dat", true},                // trailing "?" again matches nothing
    {"CAFÉ.DAT", "café.dat", true},
    {"PEÑA*.*", "peña_müller.dat", true},
    {"*MÜLLER.DAT", "peña_müller.dat", true},
    {"*MULLER.DAT", "peña_müller.dat", false},      // ü is not u
    {"?.DAT", "\xE9.dat", true},                   // a byte that is not UTF-8 counts as one character
    {"\xE9.DAT", "\xE9.dat", true},
    {"\xC9.DAT", "\xE9.dat", false},              // and matches only itself
    {"ß.DAT", "SS.dat", false},
};

TEST(WildcardMatch, NameAndExtensionMatchSeparatelyIgnoringCase) {
    for (const MatchCase& c : match_cases) {
        SCOPED_TRACE(std::string(c.pattern) + " vs " + c.name);
        EXPECT_EQ(wildcard_match(c.pattern, c.name), c.matches);
    }
}

TEST(HasWildcards, QuestionMarkOrStar) {
    EXPECT_TRUE(has_wildcards("A?.DAT"));
    EXPECT_TRUE(has_wildcards("/x/*.*"));
    EXPECT_FALSE(has_wildcards("/x/BIRD1.DAT"));
    EXPECT_FALSE(has_wildcards(""));
}

TEST(SplitPath, DirectoryNameAndExtension) {
    struct SplitCase {
        const char* path;
        const char* directory;
        const char* name;
        const char* extension;
    };
    constexpr SplitCase cases[] = {
        {"/a/b/BIRD1.DAT", "/a/b/", "BIRD1", ".DAT"},
        {"C:\\DATA\\X.TXT", "C:\\DATA\\", "X", ".TXT"},
        {"BIRD1", "", "BIRD1", ""},
        {"/a/b/", "/a/b/", "", ""},
        {"/a.b/c", "/a.b/", "c", ""},
        {"C:X.Y", "C:", "X", ".Y"},
        {"/a/x.y.z", "/a/", "x.y", ".z"},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.path);
        const PathParts parts = split_path(c.path);
        EXPECT_EQ(parts.directory, c.directory);
        EXPECT_EQ(parts.name, c.name);
        EXPECT_EQ(parts.extension, c.extension);
    }
}

// A directory of its own under the system's temporary directory, removed afterwards.
class FilesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zavel-files-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern + "/";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    void touch(const std::string& relative) { std::ofstream(root_ + relative) << "x\n"; }
    void make_dir(const std::string& relative) { fs::create_directories(root_ + relative); }

    std::string root_;
};

TEST_F(FilesFixture, ExpandResolvesDotsSeparatorsAndDrive) {
    make_dir("data/sub");
    struct ExpandCase {
        std::string path;
        std::string expected;
    };
    const ExpandCase cases[] = {
        {"data\\sub\\..\\X.DAT", root_ + "data/X.DAT"},
        {"./data/./sub/", root_ + "data/sub/"},          // the trailing separator stays
        {root_ + "data/sub/../../..", fs::path(root_).parent_path().parent_path().string()},
        {"/../..", "/"},                                  // never above the root
        {"C:" + root_ + "data", root_ + "data"},         // the drive letter is dropped
        {"c:data", root_ + "data"},                       // a drive-relative name uses the base
        {"\\", "/"},
    };
    for (const ExpandCase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(expand_path(c.path, root_), c.expected);
    }
}

TEST_F(FilesFixture, ExpandFindsRealNamesIgnoringCase) {
    make_dir("Data/Sub");
    touch("Data/Sub/bird1.dat");
    EXPECT_EQ(expand_path("DATA/SUB/BIRD1.DAT", root_), root_ + "Data/Sub/bird1.dat");
    // Components after a missing one, and wildcard components, stay as typed.
    EXPECT_EQ(expand_path("DATA/NONE/BIRD1.DAT", root_), root_ + "Data/NONE/BIRD1.DAT");
    EXPECT_EQ(expand_path("DATA/SUB/*.DAT", root_), root_ + "Data/Sub/*.DAT");
}

TEST_F(FilesFixture, ExactNameIsPreferredOverOtherCases) {
    touch("abc.dat");
    touch("ABC.DAT");
    EXPECT_EQ(expand_path("ABC.DAT", root_), root_ + "ABC.DAT");
    EXPECT_EQ(expand_path("abc.dat", root_), root_ + "abc.dat");
    // Neither spelled as given: the lowest name in byte order.
    EXPECT_EQ(expand_path("Abc.Dat", root_), root_ + "ABC.DAT");
}

TEST_F(FilesFixture, EntryKindsFollowLinksAndIgnoreCase) {
    make_dir("dir");
    touch("plain.txt");
    fs::create_symlink(root_ + "plain.txt", root_ + "link.txt");
    fs::create_symlink(root_ + "missing.txt", root_ + "dangling.txt");
    EXPECT_EQ(entry_kind(root_ + "DIR"), EntryKind::Directory);
    EXPECT_EQ(entry_kind(root_ + "PLAIN.TXT"), EntryKind::File);
    EXPECT_EQ(entry_kind(root_ + "LINK.TXT"), EntryKind::File);
    EXPECT_EQ(entry_kind(root_ + "dangling.txt"), EntryKind::Missing);
    EXPECT_EQ(entry_kind(root_ + "nothing"), EntryKind::Missing);
    EXPECT_EQ(entry_kind("/dev/null"), EntryKind::Other);
    EXPECT_EQ(real_path(root_ + "PLAIN.TXT"), root_ + "plain.txt");
    EXPECT_EQ(real_path(root_ + "NOTHING"), std::nullopt);
}

TEST_F(FilesFixture, SearchListsOrdinaryFilesOnly) {
    touch("b.dat");
    touch("A.DAT");
    touch("c.txt");
    touch(".hidden.dat");
    make_dir("d.dat");
    fs::create_symlink(root_ + "b.dat", root_ + "e.dat");
    fs::create_symlink(root_ + "d.dat", root_ + "f.dat");   // a link to a directory
    ASSERT_EQ(mkfifo((root_ + "g.dat").c_str(), 0600), 0);
    const DirectorySearch found = search_files(root_ + "*.DAT", 500);
    EXPECT_EQ(found.code, search_found);
    EXPECT_EQ(found.names, (std::vector<std::string>{"A.DAT", "b.dat", "e.dat"}));
    EXPECT_FALSE(found.more);
}

TEST_F(FilesFixture, SearchCodesForMissingDirectoryAndNoMatch) {
    touch("a.txt");
    make_dir("Sub");
    EXPECT_EQ(search_files(root_ + "nodir/*.*", 500).code, search_no_directory);
    EXPECT_EQ(search_files(root_ + "a.txt/*.*", 500).code, search_no_directory);
    EXPECT_EQ(search_files(root_ + "*.DAT", 500).code, search_no_match);
    EXPECT_EQ(search_files(root_ + "SUB/*.*", 500).code, search_no_match);  // a directory holding nothing
    const DirectorySearch upper = search_files(root_ + "A.TXT", 500);
    EXPECT_EQ(upper.code, search_found);
    EXPECT_EQ(upper.names, std::vector<std::string>{"a.txt"});
}

TEST_F(FilesFixture, SearchStopsAtTheLimit) {
    for (int i = 0; i < 7; ++i) touch("f" + std::to_string(i) + ".dat");
    const DirectorySearch found = search_files(root_ + "*.*", 5);
    EXPECT_EQ(found.code, search_found);
    EXPECT_TRUE(found.more);
    EXPECT_EQ(found.names, (std::vector<std::string>{"f0.dat", "f1.dat", "f2.dat", "f3.dat", "f4.dat"}));
    const DirectorySearch exact = search_files(root_ + "*.*", 7);
    EXPECT_FALSE(exact.more);
    EXPECT_EQ(exact.names.size(), 7u);
}

TEST(CurrentDirectory, IsFullAndEndsWithSeparator) {
    const std::string dir = current_directory();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.front(), '/');
    EXPECT_EQ(dir.back(), '/');
    EXPECT_EQ(fs::path(dir).parent_path(), fs::current_path());
}

}  // namespace
}  // namespace zavel::platform
