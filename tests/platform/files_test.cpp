// Tests of the file services: wildcards, path splitting and expansion, case-insensitive lookups, the search,
// whole-file replacement and numbered names.
#include "zavel/platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/platform/full_disk.h"

namespace zavel::platform {
namespace {

namespace fs = std::filesystem;

// Checks the file services in two ways. Tables of cases run one call over each row, with
// SCOPED_TRACE naming the row that fails, while scenarios build real files, links and pipes and
// then check both the returned value and what is left on disk. Scenarios in FilesFixture share
// root_, a fresh temporary directory whose name ends in a slash, so paths are made by plain
// concatenation; the full and read-only disk tests use a TinyFileSystem instead. Files stay in
// place until a test ends, so the order of steps and of table rows can matter.
struct MatchCase {
    const char* pattern;
    const char* name;
    bool matches;
};

// A star must leave enough for what follows it: in "B*1.*" against "BIG1.TXT" it takes "IG" and
// leaves the "1", while "BIG2.TXT" has no "1" to leave. The bytes \xE9 and \xC9 would be é and É
// in Latin-1, but alone they are not UTF-8, so no case rule joins them. The last row holds that
// one letter is never widened to two when case is ignored.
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
        // EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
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
    // In each row the three parts joined give the path again: the separator stays with the
    // directory and the dot with the extension. "/a.b/c" shows that a dot inside a directory
    // starts no extension, and "C:X.Y" that a drive's colon ends the directory as a slash does.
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
        // mkdtemp writes the chosen name over the X's in the string itself, so pattern names the
        // real directory from here on. A fatal failure in SetUp keeps the test body from running
        // with an empty root_.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern + "/";
    }
    void TearDown() override {
        std::error_code ec;
        // The error goes into ec and is dropped: the throwing overload would turn a failed cleanup
        // into a failure of the test.
        fs::remove_all(root_, ec);
    }
    // Truncates a file already there. The stream is a temporary, closed at the end of the
    // statement, so the file is complete when touch returns; its two bytes "x\n" are what the
    // locked file test compares with.
    void touch(const std::string& relative) { std::ofstream(root_ + relative) << "x\n"; }
    // Makes missing parents too, and a directory already there is no error.
    void make_dir(const std::string& relative) { fs::create_directories(root_ + relative); }

    std::string root_;
};

TEST_F(FilesFixture, ExpandResolvesDotsSeparatorsAndDrive) {
    make_dir("data/sub");
    struct ExpandCase {
        std::string path;
        std::string expected;
    };
    // X.DAT is never made, so the first row also shows that a missing file still expands. In the
    // third row, with root_ as /tmp/zavel-files-abc/, two ".." lead back to the root and the last
    // one to /tmp. The first parent_path() only takes the trailing slash off root_, so a second is
    // needed to arrive at /tmp as well.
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
    // Each component takes its spelling from the disk, directories as well as the file name, so
    // all three change case here.
    EXPECT_EQ(expand_path("DATA/SUB/BIRD1.DAT", root_), root_ + "Data/Sub/bird1.dat");
    // Components after a missing one, and wildcard components, stay as typed.
    EXPECT_EQ(expand_path("DATA/NONE/BIRD1.DAT", root_), root_ + "Data/NONE/BIRD1.DAT");
    EXPECT_EQ(expand_path("DATA/SUB/*.DAT", root_), root_ + "Data/Sub/*.DAT");
}

TEST_F(FilesFixture, ExactNameIsPreferredOverOtherCases) {
    // The two names must be two files, so this needs a file system that tells case apart. "A"
    // (0x41) sorts before "a" (0x61), which makes ABC.DAT the lowest name for the mixed spelling.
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
    // The link itself exists, but the kind is that of what it leads to, so a dangling link counts
    // as Missing.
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
    // The rest drop out for different reasons: c.txt by its extension, .hidden.dat by its leading
    // dot although the pattern fits it, d.dat and f.dat as directories, g.dat as a FIFO. The names
    // come back as spelled on disk and in byte order, so "A.DAT" stands before "b.dat".
    EXPECT_EQ(found.names, (std::vector<std::string>{"A.DAT", "b.dat", "e.dat"}));
    EXPECT_FALSE(found.more);
}

TEST_F(FilesFixture, SearchCodesForMissingDirectoryAndNoMatch) {
    touch("a.txt");
    make_dir("Sub");
    EXPECT_EQ(search_files(root_ + "nodir/*.*", 500).code, search_no_directory);
    // A file standing where the directory should be gives the same code as a missing directory.
    EXPECT_EQ(search_files(root_ + "a.txt/*.*", 500).code, search_no_directory);
    EXPECT_EQ(search_files(root_ + "*.DAT", 500).code, search_no_match);
    // SUB has to be found as Sub first; a lookup that minded case would give search_no_directory
    // instead.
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
    // A directory lists its entries in no set order, so cutting the list at five before sorting
    // could leave five other names.
    EXPECT_EQ(found.names, (std::vector<std::string>{"f0.dat", "f1.dat", "f2.dat", "f3.dat", "f4.dat"}));
    // A limit equal to the number of matches is the edge: more tells that a match was left out,
    // not that the limit was reached.
    const DirectorySearch exact = search_files(root_ + "*.*", 7);
    EXPECT_FALSE(exact.more);
    EXPECT_EQ(exact.names.size(), 7u);
}

TEST(CurrentDirectory, IsFullAndEndsWithSeparator) {
    const std::string dir = current_directory();
    // Fatal, because front() and back() on an empty string are undefined.
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.front(), '/');
    EXPECT_EQ(dir.back(), '/');
    // As dir ends in a slash, parent_path() takes off just that slash and leaves the directory
    // itself to compare.
    EXPECT_EQ(fs::path(dir).parent_path(), fs::current_path());
}

// The braces hold two iterators, which cannot convert to bytes, so they choose the vector's range
// constructor and copy the text, without a terminating zero.
std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// A file that cannot be opened reads as "", just like an empty one, so a test expecting "" must
// show in another way that the file exists.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names in a directory, hidden ones too.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    // The iterator's order is unspecified; sorted, the names can be compared with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(FilesFixture, ReplaceFileWritesWholeFilesAndKeepsModesAndLinks) {
    const std::string file = root_ + "out.txt";
    // A new file gets the usual permissions under the umask.
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(replace_file(file, bytes_of("first")));
    // 0666 less the mask 022 leaves 0644. The mask is set by the test so that the result does not
    // depend on the caller's environment.
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0644));
    // A replaced one keeps its own.
    fs::permissions(file, fs::perms(0640));
    // 0640 differs from the 0644 a new file would get here, so a replacement that took the default
    // mode would show below.
    ASSERT_TRUE(replace_file(file, bytes_of("second, longer")));
    ::umask(mask);
    EXPECT_EQ(read_text(file), "second, longer");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640));
    // Empty contents make an empty file, not a failure.
    ASSERT_TRUE(replace_file(file, {}));
    // An unreadable file would give "" too; the listing of root_ further down shows that out.txt
    // is there.
    EXPECT_EQ(read_text(file), "");
    // Through a symbolic link: the file it names changes, the link stays.
    fs::create_directory(root_ + "real");
    std::ofstream(root_ + "real/target.txt") << "old";
    // A relative target is resolved from the directory holding the link, not from the current one,
    // so replace_file must do the same to reach real/target.txt.
    fs::create_symlink("real/target.txt", root_ + "link.txt");
    ASSERT_TRUE(replace_file(root_ + "link.txt", bytes_of("through the link")));
    // symlink_status looks at the link itself; status would follow it and report a regular file.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(root_ + "link.txt")));
    EXPECT_EQ(read_text(root_ + "real/target.txt"), "through the link");
    // No temporary file stays behind.
    EXPECT_EQ(names_in(root_), (std::vector<std::string>{"link.txt", "out.txt", "real"}));
    EXPECT_EQ(names_in(root_ + "real"), std::vector<std::string>{"target.txt"});
}

TEST_F(FilesFixture, ReplaceFileRefusesWhatItMustNotReplace) {
    make_dir("sub");
    struct RefusedCase {
        std::string path;
        const char* why;
    };
    const RefusedCase cases[] = {
        {root_ + "sub", "a directory"},
        {root_ + "missing/out.txt", "a missing directory"},
        {"/dev/null", "a device is never renamed over"},
        {"", "no name"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.why);
        // The check made ahead and the replacement itself must agree on each row.
        EXPECT_FALSE(can_replace_file(c.path));
        EXPECT_FALSE(replace_file(c.path, bytes_of("x")));
    }
    // A rename over the device, which root could do, would have left a regular file here. The
    // listings after it show that the refusals left no temporary file and did not create the
    // missing directory.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(fs::is_directory(root_ + "sub"));
    EXPECT_EQ(names_in(root_), std::vector<std::string>{"sub"});
    EXPECT_TRUE(names_in(root_ + "sub").empty());
    EXPECT_TRUE(can_replace_file(root_ + "new.txt"));
}

TEST_F(FilesFixture, ReplaceFileRespectsAFileThatMayNotBeWritten) {
    // Root passes permission checks whatever the mode says, so the refusal could not be seen.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    touch("locked.txt");
    fs::permissions(root_ + "locked.txt", fs::perms(0444));
    // Renaming a new file over an old one needs write permission on the directory only, and this
    // directory grants it. The file's own mode 0444 therefore has to be respected separately.
    EXPECT_FALSE(replace_file(root_ + "locked.txt", bytes_of("new")));
    EXPECT_EQ(read_text(root_ + "locked.txt"), "x\n");
    EXPECT_EQ(names_in(root_), std::vector<std::string>{"locked.txt"});
}

TEST(ReplaceFile, FullDiskLeavesTheOldFileAndNoTemporaryFile) {
    testing::TinyFileSystem disk("16k");
    const std::string old_bytes = "the previous contents\r\n";
    // Written while there is still room. Truncating this file and writing in place would lose
    // these bytes on a full disk, which the reads in the loop would show.
    ASSERT_TRUE(disk.write("kept.out", old_bytes));
    const std::string file = (disk.dir() / "kept.out").string();
    // Bigger than the room left, smaller than the room left, and a new name.
    disk.fill();
    // 100000 bytes exceed even an empty 16k disk; a single byte fails only because fill() left no
    // room at all.
    for (const std::size_t size : {std::size_t{100000}, std::size_t{1}}) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(replace_file(file, std::vector<std::uint8_t>(size, 'n')));
        EXPECT_EQ(disk.read("kept.out"), old_bytes);
        // names() leaves out the filler file, so anything extra here would come from replace_file.
        EXPECT_EQ(disk.names(), std::vector<std::string>{"kept.out"});
    }
    EXPECT_FALSE(replace_file((disk.dir() / "new.out").string(), bytes_of("new")));
    EXPECT_EQ(disk.names(), std::vector<std::string>{"kept.out"});
    // With room again the same call succeeds: the failure was the disk's.
    disk.unfill();
    ASSERT_TRUE(replace_file(file, bytes_of("replaced")));
    EXPECT_EQ(disk.read("kept.out"), "replaced");
    EXPECT_EQ(disk.names(), std::vector<std::string>{"kept.out"});
}

TEST(ReplaceFile, ReadOnlyDiskIsRefusedBeforeAnyWrite) {
    testing::TinyFileSystem disk("16k");
    // Must come before the remount, after which nothing can be written. It also gives the refusal
    // an existing file to protect.
    ASSERT_TRUE(disk.write("kept.out", "old"));
    if (!disk.make_read_only()) GTEST_SKIP() << "no tmpfs to make read-only here";
    const std::string file = (disk.dir() / "kept.out").string();
    EXPECT_FALSE(can_replace_file(file));
    EXPECT_FALSE(replace_file(file, bytes_of("again")));
    EXPECT_EQ(disk.read("kept.out"), "old");
    EXPECT_EQ(disk.names(), std::vector<std::string>{"kept.out"});
}

TEST_F(FilesFixture, ReadWholeFileReadsRegularFilesOnly) {
    std::string all;
    // 70000 bytes go past 64 KiB, so a reader that stops after one buffer of that size or less
    // falls short. The pattern repeats every 251 bytes, which no power of two is a multiple of, so
    // a lost or repeated block shifts what follows. Zero bytes and bytes above 127 occur as well.
    for (int i = 0; i < 70000; ++i) all.push_back(static_cast<char>(i % 251));
    std::ofstream(root_ + "big.bin", std::ios::binary) << all;
    const auto bytes = read_whole_file(root_ + "big.bin");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), all);
    make_dir("dir");
    // On Linux a directory can be opened for reading, so opening alone does not tell it from a
    // file.
    EXPECT_FALSE(read_whole_file(root_ + "dir"));
    EXPECT_FALSE(read_whole_file(root_ + "missing"));
}

TEST_F(FilesFixture, NextNumberedNameIsOneAboveTheHighest) {
    EXPECT_EQ(next_numbered_name(root_, "zavel-", ".png"), "zavel-001.png");
    // A directory that is not there gives the first number, as an empty one does.
    EXPECT_EQ(next_numbered_name(root_ + "missing/", "zavel-", ".png"), "zavel-001.png");
    struct NameCase {
        const char* name;
        const char* next;  // after this name and those before it
    };
    // After zavel-002.png the highest number is 2, and each row that expects 003 again adds a name
    // that must not raise it. zavel-009.png then gives 010, and zavel-0999.png counts as 999 and
    // gives 1000: three digits are the least written, not the most.
    const NameCase cases[] = {
        {"zavel-002.png", "zavel-003.png"},
        {"zavel-001.png", "zavel-003.png"},         // lower numbers do not matter
        {"zavel-12.png", "zavel-003.png"},          // fewer than three digits: not such a name
        {"ZAVEL-050.png", "zavel-003.png"},         // the name is matched exactly
        {"zavel-040.PNG", "zavel-003.png"},
        {"zavel-0x9.png", "zavel-003.png"},
        {"zavel-060.png.txt", "zavel-003.png"},
        {"zavel-.png", "zavel-003.png"},
        {"zavel-1234567890.png", "zavel-003.png"},  // too many digits to be ours
        {"zavel-009.png", "zavel-010.png"},
        {"zavel-0999.png", "zavel-1000.png"},       // more digits count, and more are written
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing is removed between rows, so moving a row changes what the later ones should
        // expect.
        touch(c.name);
        EXPECT_EQ(next_numbered_name(root_, "zavel-", ".png"), c.next);
    }
    // A directory holding a name is as good as a file.
    make_dir("zavel-2000.png");
    EXPECT_EQ(next_numbered_name(root_, "zavel-", ".png"), "zavel-2001.png");
}

TEST_F(FilesFixture, NextNumberedNamePassesOverNamesItCouldNotList) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    touch("zavel-001.png");
    touch("zavel-002.png");
    // Names can be looked up but not listed.
    fs::permissions(root_, fs::perms::owner_write | fs::perms::owner_exec);
    // With no listing there is no highest number to start from, so 001 and 002 can be found taken
    // only by looking up the names themselves.
    const std::string name = next_numbered_name(root_, "zavel-", ".png");
    // Restored before the check, because TearDown must list the directory to empty it.
    fs::permissions(root_, fs::perms::owner_all);
    EXPECT_EQ(name, "zavel-003.png");
}

TEST_F(FilesFixture, ReplaceFileFollowsALinkToAFileNotThereYet) {
    make_dir("real");
    fs::create_symlink("real/new.txt", root_ + "dangling.txt");
    // Without a LinkRule the link is followed, even to a name that does not exist: the file is
    // made at the target and the link stays.
    ASSERT_TRUE(replace_file(root_ + "dangling.txt", bytes_of("made")));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(root_ + "dangling.txt")));
    EXPECT_EQ(read_text(root_ + "real/new.txt"), "made");
}

TEST_F(FilesFixture, ReplacingALinkPutsTheFileInItsPlace) {
    make_dir("real");
    std::ofstream(root_ + "real/target.txt") << "kept";
    fs::create_symlink("real/target.txt", root_ + "link.txt");
    fs::create_symlink("real/nowhere.txt", root_ + "dangling.txt");
    // The link leads to a directory but is not one itself, so a rename can put a file in its
    // place.
    fs::create_symlink("real", root_ + "to_dir");
    struct LinkCase {
        const char* link;
        bool replaced;
    };
    // A link to a directory is replaced too: the output's name is what the user gave.
    const LinkCase cases[] = {{"link.txt", true}, {"dangling.txt", true}, {"to_dir", true}};
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.link);
        ASSERT_TRUE(can_replace_file(root_ + c.link, LinkRule::Replace));
        ASSERT_EQ(replace_file(root_ + c.link, bytes_of("new"), LinkRule::Replace), c.replaced);
        // Checks the entry itself. Reading the contents alone would pass as well if the link had
        // been followed.
        EXPECT_FALSE(fs::is_symlink(fs::symlink_status(root_ + c.link)));
        EXPECT_EQ(read_text(root_ + c.link), "new");
    }
    // Shows that no write went through a link: the old target keeps its text, and the listing has
    // neither real/nowhere.txt nor a file written through to_dir.
    EXPECT_EQ(read_text(root_ + "real/target.txt"), "kept");
    EXPECT_EQ(names_in(root_ + "real"), std::vector<std::string>{"target.txt"});
}

TEST_F(FilesFixture, SameFileComparesInodesWhereFilesExistAndNormalPathsElse) {
    make_dir("sub");
    touch("a.csv");
    touch("b.csv");
    fs::create_symlink("a.csv", root_ + "link.csv");
    // Two names of one inode have nothing in their paths to show it, so only a comparison of the
    // files themselves can find them the same.
    fs::create_hard_link(root_ + "a.csv", root_ + "hard.csv");
    fs::create_symlink("sub", root_ + "sublink");
    struct SameCase {
        std::string a;
        std::string b;
        bool same;
    };
    // "sub/new.csv" and "sublink/new.csv" name no file yet, and their text differs even when
    // normalized; they agree only once the link in the directory part is resolved. In the last row
    // one file exists and the other does not, so they cannot be the same.
    const SameCase cases[] = {
        {root_ + "a.csv", root_ + "a.csv", true},
        {root_ + "a.csv", root_ + "sub/../a.csv", true},
        {root_ + "a.csv", root_ + "link.csv", true},  // a link to it
        {root_ + "a.csv", root_ + "hard.csv", true},  // another name of its inode
        {root_ + "a.csv", root_ + "b.csv", false},
        {root_ + "new.csv", root_ + "./sub/../new.csv", true},     // not there: by path
        {root_ + "sub/new.csv", root_ + "sublink/new.csv", true},  // the directory followed
        {root_ + "new.csv", root_ + "other.csv", false},
        {root_ + "new.csv", root_ + "a.csv", false},
    };
    for (const SameCase& c : cases) {
        SCOPED_TRACE(c.a + " " + c.b);
        EXPECT_EQ(same_file(c.a, c.b), c.same);
    }
}

TEST_F(FilesFixture, BoundedReadsTakeSmallFilesAndPipesOnly) {
    std::ofstream(root_ + "small") << "12345";
    std::ofstream(root_ + "large") << std::string(100, 'x');
    make_dir("dir");
    ASSERT_EQ(::mkfifo((root_ + "fifo").c_str(), 0600), 0);
    struct BoundCase {
        std::string path;
        bool pipes;
        BoundedReadStatus status;
    };
    // With the bound of 10 used below, small has 5 bytes and large 100. The pipes flag admits
    // pipes and nothing more: with it set, a directory and a device are still refused.
    const BoundCase cases[] = {
        {root_ + "small", false, BoundedReadStatus::Read},
        {root_ + "large", false, BoundedReadStatus::TooLarge},
        {root_ + "missing", false, BoundedReadStatus::Missing},
        {root_ + "dir", true, BoundedReadStatus::NotAFile},
        {"/dev/zero", true, BoundedReadStatus::NotAFile},      // never read on and on
        {root_ + "fifo", false, BoundedReadStatus::NotAFile},  // never opened, so nothing waits for a writer
    };
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(c.path);
        const BoundedRead read = read_bounded_file(c.path, 10, c.pipes);
        EXPECT_EQ(read.status, c.status);
        if (c.status == BoundedReadStatus::Read) {
            EXPECT_EQ(std::string(read.bytes.begin(), read.bytes.end()), "12345");
        }
    }
    // A pipe is read to its end, and past the bound it is refused all the same; a child writes into it.
    for (const std::size_t size : {std::size_t{8}, std::size_t{70000}}) {
        SCOPED_TRACE(size);
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        // The child closes its copy of the read end, so that the pipe breaks once the parent stops
        // reading. It leaves by _exit, which skips the exit handlers and stream flushing that
        // belong to the parent.
        if (writer == 0) {
            ::close(ends[0]);
            write_all(ends[1], std::string(size, 'k'));
            ::_exit(0);
        }
        ::close(ends[1]);
        // The parent has closed its write end by now; while it stayed open, the pipe would never
        // come to an end. /dev/fd gives the unnamed pipe a path. Afterwards the read end must be
        // closed before waitpid: a child still blocked on the rest of the 70000 bytes ends only
        // when no reader is left.
        const BoundedRead read = read_bounded_file("/dev/fd/" + std::to_string(ends[0]), 1000, true);
        ::close(ends[0]);
        ::waitpid(writer, nullptr, 0);
        EXPECT_EQ(read.status, size <= 1000 ? BoundedReadStatus::Read : BoundedReadStatus::TooLarge);
        if (size <= 1000) {
            EXPECT_EQ(read.bytes.size(), size);
        }
    }
}

}  // namespace
}  // namespace zavel::platform
