// Golden runs: the real executable on fixture data with piped answers, every output byte compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/wendak16/support/files.h"

namespace {

namespace fs = std::filesystem;
using wendak16::test_support::read_file;

// Runs the built program on a scratch copy of each fixture's input, with its answers piped in, and
// compares what it wrote with the fixture's expected directory. The files are listed before and
// after the run, and the new names together with the masked console text form the list of produced
// files. That list is normally compared in both directions, contents and names. With
// WENDAK16_UPDATE_GOLDEN set it replaces the expected files instead, and the test is skipped.
const fs::path golden_dir = fs::path(HOMERANGE_TEST_DIR) / "golden";

// Writes the file, making its directory first.
void write_with_directories(const fs::path& p, const std::string& text) {
    // Names from files_under may contain subdirectories, and an update has just deleted the
    // expected directory.
    fs::create_directories(p.parent_path());
    wendak16::test_support::write_file(p, text);
}

// Replaces the seconds of every stage line (label in 20 columns, seconds in 10) by a mask.
std::string mask_stage_times(const std::string& console) {
    static const std::set<std::string> labels = {"Stats",  "RSrtA2", "FxdWid",  "AdptBw",
                                                 "AKGrid", "SetCtr", "Total",   "GenSegs",
                                                 "Polys",  "Areas"};
    std::string out;
    std::size_t start = 0;
    while (start < console.size()) {
        std::size_t end = console.find("\r\n", start);
        // The slice takes its CR LF along, so joining the slices gives the text back unchanged. A
        // last line without CR LF runs to the end of the text.
        end = end == std::string::npos ? console.size() : end + 2;
        std::string line = console.substr(start, end - start);
        // 34 is one blank, 20 columns of label, one blank, 10 columns of seconds and CR LF.
        if (line.size() == 34 && line[0] == ' ' && line[21] == ' ') {
            std::string label = line.substr(1, 20);
            // On a label of blanks both searches find nothing and the two erasures leave an empty
            // string, which is not in the set.
            label.erase(0, label.find_first_not_of(' '));
            label.erase(label.find_last_not_of(' ') + 1);
            if (labels.count(label) != 0) {
                // The mask is 10 characters wide like the field it covers, so a change in the
                // line's layout still shows as a difference.
                line.replace(22, 10, "      #.##");
            }
        }
        out += line;
        start = end;
    }
    return out;
}

// Index of the first differing byte, for the failure message.
std::string first_difference(const std::string& a, const std::string& b) {
    // The comparison stops at the end of the shorter text. When one text is the start of the
    // other, the offset is the shorter size and the two sizes explain it.
    const auto pair = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return "first difference at offset " + std::to_string(pair.first - a.begin()) + " (sizes " +
           std::to_string(a.size()) + " and " + std::to_string(b.size()) + ")";
}

// Names are relative to dir with forward slashes, so listings of different directories can be
// compared. A directory that does not exist gives an empty set.
std::set<std::string> files_under(const fs::path& dir) {
    std::set<std::string> names;
    if (!fs::exists(dir)) return names;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) names.insert(fs::relative(entry.path(), dir).generic_string());
    }
    return names;
}

class GoldenRun : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenRun, ConsoleContourFilesAndFileListMatch) {
    const fs::path source = golden_dir / GetParam();
    const fs::path work = fs::temp_directory_path() /
                          ("wendak16_golden_" + std::to_string(::getpid()) + "_" + GetParam());
    fs::remove_all(work);
    fs::create_directories(work);
    fs::copy(source / "input", work, fs::copy_options::recursive);
    // Must be taken before the run, or the fixture's own input would count as output.
    const std::set<std::string> inputs = files_under(work);

    std::string argument;
    if (fs::exists(source / "argument.txt")) {
        argument = " '" + read_file(source / "argument.txt") + "'";
    }
    // The last command is echo, so system() gives 0 even when the program fails. The program's own
    // status is in status.out and is checked separately.
    const std::string command = "cd '" + work.string() + "' && '" WENDAK16_EXE "'" + argument +
                                " < '" + (source / "answers.txt").string() +
                                "' > console.out 2> errors.out; echo $? > status.out";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(read_file(work / "status.out"), "0\n");
    EXPECT_EQ(read_file(work / "errors.out"), "");

    // What the run wrote: the console, the list and the contour files.
    std::vector<std::pair<std::string, std::string>> produced;
    produced.emplace_back("console.txt", mask_stage_times(read_file(work / "console.out")));
    for (const std::string& name : files_under(work)) {
        // Drops console.out, errors.out and status.out, which the shell made.
        if (inputs.count(name) == 0 && name.find(".out") == std::string::npos) {
            produced.emplace_back(name, read_file(work / name));
        }
    }
    const fs::path expected_dir = source / "expected";
    if (std::getenv("WENDAK16_UPDATE_GOLDEN") != nullptr) {
        // Clearing the directory first removes expected files that the program no longer writes.
        fs::remove_all(expected_dir);
        for (const auto& [name, text] : produced) write_with_directories(expected_dir / name, text);
        GTEST_SKIP() << "expected files rewritten in " << expected_dir;
    }
    std::set<std::string> produced_names;
    for (const auto& [name, text] : produced) {
        produced_names.insert(name);
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(expected_dir / name)) << "unexpected output file";
        const std::string expected = read_file(expected_dir / name);
        EXPECT_TRUE(text == expected) << first_difference(text, expected);
    }
    EXPECT_EQ(produced_names, files_under(expected_dir));  // no expected file missing
    fs::remove_all(work);
}

// Each value is both a directory under golden_dir and part of the scratch directory's name.
INSTANTIATE_TEST_SUITE_P(Fixtures, GoldenRun,
                         ::testing::Values("two_centres", "levels_file", "from_argument"));

}  // namespace
