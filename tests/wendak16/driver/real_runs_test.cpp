// The real executable on special files, DOS text, limits, full disks and grid-node contours.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/wendak16/support/files.h"

namespace {

namespace fs = std::filesystem;
using wendak16::test_support::read_file;
using wendak16::test_support::write_file;

const std::string exe = "'" WENDAK16_EXE "'";

// Every regular file under dir with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.is_regular_file()) files[entry.path().filename().string()] = read_file(entry.path());
    }
    return files;
}

// n fixes on a spiral, as text lines without their line ends.
std::vector<std::string> fix_lines(int n, double shift = 0.0) {
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i) {
        const double a = 0.7 * i;
        const double r = 20.0 + 3.0 * (i % 17) + shift * (i % 3);
        lines.push_back(std::to_string(500000.0 + r * std::cos(a)) + " " + std::to_string(4100000.0 + r * std::sin(a)));
    }
    return lines;
}

std::string joined(const std::vector<std::string>& lines, const std::string& end) {
    std::string text;
    for (const std::string& line : lines) text += line + end;
    return text;
}

struct Outcome {
    int status = -1;      // exit status; -1 when the run was killed
    double seconds = 0;   // wall time
    long max_rss_kb = 0;  // largest resident set of the command and what it waited for
    std::string out;
    std::string err;
};

// Runs `sh -c command` in dir, standard output and error to files; killed after 10 seconds.
Outcome run_in(const fs::path& dir, const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        const int out = ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    Outcome o;
    int status = 0;
    struct rusage usage {};
    for (;;) {
        const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(10)) {
            ::kill(-pid, SIGKILL);
            ::wait4(pid, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.max_rss_kb = usage.ru_maxrss;
    o.out = read_file(dir / "stdout.txt");
    o.err = read_file(dir / "stderr.txt");
    fs::remove(dir / "stdout.txt");
    fs::remove(dir / "stderr.txt");
    return o;
}

class RealRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / (std::string("wendak16_real_") + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
        fs::remove_all(dir_);
    }
    // Runs the program in dir_ with the answers (a file of them is written first).
    Outcome answer(const std::string& answers, const std::string& argument = "") {
        write_file(dir_ / "answers.in", answers);
        const Outcome o = run_in(dir_, exe + argument + " < answers.in");
        fs::remove(dir_ / "answers.in");
        return o;
    }
    fs::path dir_;
    bool mounted_ = false;
};

TEST_F(RealRun, DevicesPipesAndDirectoriesAreNoInputFiles) {
    write_file(dir_ / "good.dat", joined(fix_lines(30), "\n"));
    ASSERT_EQ(::mkfifo((dir_ / "pipe.dat").c_str(), 0644), 0);  // nobody ever writes to it
    fs::create_directory(dir_ / "files.d");
    const std::string console = "Reading the input file name at the console: ";
    struct Case {
        std::string command;
        std::string message;
    };
    const Case cases[] = {
        {"printf '/dev/zero\\n' | " + exe, "Cannot open points file /dev/zero\r\n"},
        {"printf 'pipe.dat\\n' | " + exe, "Cannot open points file pipe.dat\r\n"},
        {"printf 'files.d\\n' | " + exe, "Cannot open points file files.d\r\n"},
        {"printf 'good.dat\\n/dev/zero\\n' | " + exe, "Cannot open contour values file /dev/zero\r\n"},
        {"printf 'good.dat\\npipe.dat\\n' | " + exe, "Cannot open contour values file pipe.dat\r\n"},
        {"printf 'good.dat\\nfiles.d\\n' | " + exe, "Cannot open contour values file files.d\r\n"},
        {"printf '\\n' | " + exe + " /dev/zero", "Cannot open points file /dev/zero\r\n"},
        // Endless answers: the console itself is /dev/zero, or the values stream never ends.
        {"exec " + exe + " < /dev/zero", console + "answer longer than 80 characters\r\n"},
        {"{ printf 'good.dat\\n1\\n'; cat /dev/zero; } | " + exe,
         "Reading the contour values at the console: a line longer than 65536 characters\r\n"},
        {"{ printf 'good.dat\\n1\\n'; yes 7 | tr -d '\\n'; } | " + exe,
         "Reading the contour values at the console: a line longer than 65536 characters\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const Outcome o = run_in(dir_, c.command);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, c.message);
        EXPECT_LT(o.seconds, 1.0);
        EXPECT_LT(o.max_rss_kb, 100 * 1024);  // a few megabytes, with room for sanitizers
        EXPECT_FALSE(fs::exists(dir_ / "akfiles.lst"));
    }
}

// DOS editors end lines with CR LF and may end the file with Ctrl-Z; old Mac files use CR alone.
TEST_F(RealRun, DosAndCrOnlyFilesReadTheSameFixesAndValues) {
    const std::vector<std::string> fixes = fix_lines(40);
    const std::vector<std::string> levels = {"0.95", "0.5"};
    struct Case {
        const char* name;
        std::string end;
        std::string tail;
        bool last_end;
    };
    const Case cases[] = {
        {"lf", "\n", "", true},
        {"crlf", "\r\n", "", true},
        {"cr", "\r", "", true},
        {"ctrlz_after", "\r\n", "\x1a", true},     // Ctrl-Z after the last line end
        {"ctrlz_instead", "\r\n", "\x1a", false},  // Ctrl-Z in place of the last line end
        {"cr_ctrlz", "\r", "\x1a", true},
    };
    std::map<std::string, std::string> reference;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path case_dir = dir_ / c.name;
        fs::create_directories(case_dir);
        auto file_text = [&c](const std::vector<std::string>& lines) {
            std::string text = joined(lines, c.end);
            if (!c.last_end) text.erase(text.size() - c.end.size());
            return text + c.tail;
        };
        write_file(case_dir / "D.DAT", file_text(fixes));
        write_file(case_dir / "levels.txt", file_text(levels));
        write_file(case_dir / "answers.in", "D.DAT\nlevels.txt\n");
        const Outcome o = run_in(case_dir, exe + " < answers.in");
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.err, "");
        EXPECT_NE(o.out.find("  2 values entered\r\n   .95  .50\r\n"), std::string::npos);
        const std::map<std::string, std::string> produced = {{"D.095", read_file(case_dir / "D.095")},
                                                             {"D.050", read_file(case_dir / "D.050")},
                                                             {"akfiles.lst", read_file(case_dir / "akfiles.lst")}};
        const std::string head = produced.at("D.095").substr(0, 40);
        EXPECT_EQ(head.substr(0, 15), " D.DAT\r\n   .95,");
        EXPECT_EQ(head.substr(25, 8), ",    40,") << head;  // every fix read
        if (reference.empty()) {
            reference = produced;
        } else {
            EXPECT_TRUE(produced == reference);
        }
    }
}

TEST_F(RealRun, TooManyPointsIsAFailureThatLeavesThePreviousRun) {
    write_file(dir_ / "over.dat", joined(fix_lines(2501), "\n"));
    write_file(dir_ / "akfiles.lst", " OLD.095\r\n");
    const Outcome o = answer("over.dat\n1\n0.5\n");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, " Name of input file? Too many points in file\r\n");
    // The advice names the file's count, the limit that would take it.
    EXPECT_EQ(o.err, "Note - 2501 fixes; start wendak16 with --max-fixes 2501 or more\r\n");
    EXPECT_EQ(read_file(dir_ / "akfiles.lst"), " OLD.095\r\n");
}

TEST_F(RealRun, HelpPrintsTheUsage) {
    const Outcome o = answer("", " --help");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out.rfind("Usage: wendak16 [--max-fixes N] [POINTS-FILE]\n", 0), 0u) << o.out;
    EXPECT_NE(o.out.find("akfiles.lst"), std::string::npos);
    EXPECT_EQ(o.err, "");
    EXPECT_FALSE(fs::exists(dir_ / "akfiles.lst"));
}

// A first run's five contour files and list, then a second run on changed fixes that fails;
// the first run's files must stay byte for byte, with no temporary file left.
class SecondRun : public RealRun {
protected:
    static constexpr const char* levels = "5\n0.95 0.9 0.75 0.5 0.2\n";

    std::map<std::string, std::string> first_run() {
        write_file(dir_ / "A.DAT", joined(fix_lines(50), "\n"));
        const Outcome o = answer(std::string("A.DAT\n") + levels);
        EXPECT_EQ(o.status, 0) << o.err;
        const std::map<std::string, std::string> files = snapshot(dir_);
        EXPECT_EQ(files.at("akfiles.lst"), " A.095\r\n A.090\r\n A.075\r\n A.050\r\n A.020\r\n");
        return files;
    }
};

TEST_F(SecondRun, StoppedPartWayItLeavesTheFirstRun) {
    const std::map<std::string, std::string> first = first_run();
    write_file(dir_ / "A.DAT", joined(fix_lines(50, 7.0), "\n"));  // other fixes, other contours
    fs::create_directory(dir_ / "A.060");                     // in the way of the third level's file
    const Outcome o = answer("A.DAT\n5\n0.95 0.9 0.6 0.5 0.2\n");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "Cannot write contour file A.060\r\n");
    std::map<std::string, std::string> now = snapshot(dir_);
    now.erase("A.DAT");
    std::map<std::string, std::string> expected = first;
    expected.erase("A.DAT");
    EXPECT_TRUE(now == expected);
    EXPECT_EQ(fs::is_directory(dir_ / "A.060"), true);

    // The same second run without the obstacle replaces every file.
    fs::remove(dir_ / "A.060");
    EXPECT_EQ(answer("A.DAT\n5\n0.95 0.9 0.6 0.5 0.2\n").status, 0);
    EXPECT_NE(read_file(dir_ / "A.095"), first.at("A.095"));
    EXPECT_EQ(read_file(dir_ / "akfiles.lst"), " A.095\r\n A.090\r\n A.060\r\n A.050\r\n A.020\r\n");
}

TEST_F(SecondRun, AFullDiskLeavesTheFirstRun) {
    if (::geteuid() != 0 || ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=512k") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root and mount rights); the "
                        "directory-in-the-way test covers the failure part way";
    }
    mounted_ = true;
    const std::map<std::string, std::string> first = first_run();
    // The second run reads a copy under a name of the same length: its files have the same
    // sizes as the first run's and differ in their first line. Fill the disk so that the first
    // two fit and the third does not.
    write_file(dir_ / "A.DAU", read_file(dir_ / "A.DAT"));
    const auto pages = [](const std::string& text) { return (text.size() + 4095) / 4096; };
    struct statvfs disk {};
    ASSERT_EQ(::statvfs(dir_.c_str(), &disk), 0);
    const std::size_t free_pages = disk.f_bavail * disk.f_frsize / 4096;
    const std::size_t needed = pages(first.at("A.095")) + pages(first.at("A.090")) + pages(first.at("A.075")) - 1;
    ASSERT_GT(free_pages, needed);
    write_file(dir_ / "filler", std::string((free_pages - needed) * 4096, 'f'));
    ASSERT_EQ(fs::file_size(dir_ / "filler"), (free_pages - needed) * 4096);

    const Outcome o = answer(std::string("A.DAU\n") + levels);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "Cannot write contour file A.075\r\n");
    std::map<std::string, std::string> now = snapshot(dir_);
    now.erase("A.DAU");
    now.erase("filler");
    EXPECT_TRUE(now == first);

    // With room again the second run replaces them all.
    fs::remove(dir_ / "filler");
    EXPECT_EQ(answer(std::string("A.DAU\n") + levels).status, 0);
    EXPECT_EQ(read_file(dir_ / "A.095").substr(0, 8), " A.DAU\r\n");
}

// Fixes on grid nodes: seven of them lie on the 3 m lattice of nodes that a 200 m range gives
// (the grid is 300 m wide in 100 cells, starting 50 m below the lowest easting and northing),
// so their densities are node values and the 0.75 contour passes exactly through nodes. That
// made a loop of one point repeated, written as a second polygon.
TEST_F(RealRun, AContourThroughGridNodesHasNoPhantomPolygon) {
    write_file(dir_ / "NODES.DAT",
          "500000 4100000\n500064 4100091\n500091 4100103\n500094 4100094\n500103 4100082\n"
          "500106 4100082\n500106 4100091\n500121 4100076\n500200 4100200\n");
    const Outcome o = answer("NODES.DAT\n3\n0.95 0.75 0.5\n");
    ASSERT_EQ(o.status, 0) << o.err;
    struct Level {
        const char* file;
        int polygons;
        const char* area;
    };
    // The areas are those written before the phantom was dropped.
    const Level expected[] = {{"NODES.095", 3, "14344.980000"},
                              {"NODES.075", 1, "4003.582000"},  // two before, with the phantom
                              {"NODES.050", 1, "879.218800"}};
    for (const Level& level : expected) {
        SCOPED_TRACE(level.file);
        std::vector<std::string> lines;
        std::istringstream text(read_file(dir_ / level.file));
        for (std::string line; std::getline(text, line);) lines.push_back(line.substr(0, line.size() - 1));
        ASSERT_GE(lines.size(), 3u);
        const std::string& head = lines[1];
        EXPECT_EQ(std::stoi(head.substr(head.rfind(',', head.rfind(',') - 1) + 1)), level.polygons) << head;
        std::string area = head.substr(head.rfind(',') + 1);
        area.erase(0, area.find_first_not_of(' '));
        EXPECT_EQ(area, level.area);
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(2 + level.polygons + 1) +
                                    std::stoul(lines[static_cast<std::size_t>(1 + level.polygons)].substr(13)));
        // Every polygon written has at least three distinct positions.
        for (int m = 0; m < level.polygons; ++m) {
            const std::string& range = lines[static_cast<std::size_t>(2 + m)];
            const int first = std::stoi(range.substr(0, 12));
            const int last = std::stoi(range.substr(13));
            std::set<std::string> positions;
            for (int i = first; i <= last; ++i) {
                positions.insert(lines[static_cast<std::size_t>(1 + level.polygons + i)]);
            }
            EXPECT_GE(positions.size(), 3u) << "polygon " << m + 1;
        }
    }
}

}  // namespace
