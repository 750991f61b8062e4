// Whole runs in-process: the dialogue, the inputs, the limits and the error exits.
#include "wendak16/driver/batch_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <unistd.h>

#include "tests/wendak16/support/files.h"
#include "wendak16/driver/inputs.h"

namespace wendak16::driver {
namespace {

namespace fs = std::filesystem;
using wendak16::test_support::read_file;
using wendak16::test_support::write_file;

// Runs the whole batch program inside the test process, with typed answers fed from a string and
// relative file names resolved in a scratch directory that is made the current directory. A test
// writes its input files, calls run(), and then compares the exit status, the two captured output
// streams and the files left behind, above all akfiles.lst, which lists the contour files of the
// last completed run. The clock stands still at zero, so stage times print as .00 and output can
// be compared byte for byte. Several runs in one test share the directory, so what an earlier run
// wrote is the starting state of the next.
std::int64_t still_clock() { return 0; }

// What a run leaves apart from its files. Prompts and progress go to out, while err takes the
// messages for bad input, so tests can check that a text went to the right stream.
struct RunResult {
    int status;
    std::string out;
    std::string err;
};

// Gives a test a directory of its own. The current directory belongs to the whole process, so
// tests of this fixture cannot run on parallel threads; separate processes are kept apart by the
// process id in the directory name.
class BatchRun : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        dir_ = fs::temp_directory_path() /
               (std::string("wendak16_run_") + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, so a directory left by an earlier, aborted process is
        // cleared first; stale files would upset the tests that check which files exist.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
    }
    void TearDown() override {
        // The process steps out before the directory is deleted, so that it is not left with a
        // current directory that no longer exists.
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    // n fixes on a spiral, one per line.
    static std::string fixes_text(int n) {
        // The points are the same on every call: the angle grows by 0.7 radians per fix and the
        // radius cycles through 17 values from 20 to 68 around (500000, 4100000). Fix 0, for
        // example, is "500020.000000 4100000.000000".
        std::string text;
        for (int i = 0; i < n; ++i) {
            const double a = 0.7 * i;
            const double r = 20.0 + 3.0 * (i % 17);
            text += std::to_string(500000.0 + r * std::cos(a)) + " " +
                    std::to_string(4100000.0 + r * std::sin(a)) + "\n";
        }
        return text;
    }
    // The answers must hold one line for each question the run reaches; when they run out, the
    // program sees end of input. The argument stands for a file name given on the command line.
    // The streams are new for each call, but the files in the directory stay.
    static RunResult run(const std::string& answers, std::optional<std::string> argument = {}) {
        std::istringstream in(answers);
        std::ostringstream out;
        std::ostringstream err;
        Console console(in, out, err);
        const int status = run_batch(console, argument, still_clock);
        return {status, out.str(), err.str()};
    }
    fs::path old_;
    fs::path dir_;
};

TEST_F(BatchRun, TypedLevelsGiveOneFilePerLevelInDescendingOrder) {
    write_file("BIRD7.DAT", fixes_text(60));
    // The count 3 is met by two lines, one with a comma between its values, so values are gathered
    // across lines until the count is reached. They are typed out of order to show the sorting.
    const RunResult r = run("BIRD7.DAT\n3\n0.5, 0.95\n0.75\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string engine =
        "                Stats        .00\r\n               RSrtA2        .00\r\n"
        "               FxdWid        .00\r\n               AdptBw        .00\r\n"
        "               AKGrid        .00\r\n               SetCtr        .00\r\n"
        "           Total             .00\r\n";
    const std::string level =
        "              GenSegs        .00\r\n                Polys        .00\r\n"
        "                Areas        .00\r\n           Total             .00\r\n";
    // Typed answers are not echoed into out, so a prompt is followed directly by the next output.
    // The level block appears three times, once for each contour value.
    EXPECT_EQ(r.out, " Name of input file?  Working..\r\n" + engine + " \r\n" +
                         " Contour file name or number of contour values?  Enter the value(s): "
                         " Working...\r\n" + level + level + level + " Run completed\r\n");
    EXPECT_EQ(read_file("akfiles.lst"), " BIRD7.095\r\n BIRD7.075\r\n BIRD7.050\r\n");
    for (const char* name : {"BIRD7.095", "BIRD7.075", "BIRD7.050"}) {
        SCOPED_TRACE(name);
        const std::string text = read_file(name);
        // The heading is 12 bytes: a blank, the nine characters of the input name, and the
        // carriage return and line feed. The closing line is 7 bytes, counted the same way.
        EXPECT_EQ(text.substr(0, 12), " BIRD7.DAT\r\n");
        EXPECT_EQ(text.substr(text.size() - 7), " done\r\n");
    }
    // Offset 12 is the start of the second line, straight after the heading. Just its first five
    // characters are compared, so the later digits of the level are left open.
    EXPECT_EQ(read_file("BIRD7.095").substr(12, 5), "   .9");
}

TEST_F(BatchRun, ValuesFileKeepsOnlyProbabilitiesAndListsThem) {
    write_file("BIRD7.DAT", fixes_text(40));
    write_file("levels.txt", "0.5\n1.5\n0\n0.95 trailing words\n");
    // In a values file 1.5 and 0 are dropped and the run goes on, while the same kind of value
    // typed at the console ends the run. Words after the number on a line are ignored. The echo
    // keeps the order of the file, .50 before .95; sorting shows up first in the list of contour
    // files.
    const RunResult r = run("BIRD7.DAT\nlevels.txt\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("values?  " "  2 values entered\r\n   .50  .95\r\n Working...\r\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(read_file("akfiles.lst"), " BIRD7.095\r\n BIRD7.050\r\n");  // sorted descending
}

TEST_F(BatchRun, ReadValuesFileSkipsValuesOutsideZeroToOne) {
    write_file("levels.txt", "0.5\n1.5\n0\n0.95\n");
    ContourValues values;
    const InputResult r = read_values_file("levels.txt", values);
    EXPECT_EQ(r.status, InputStatus::ok);
    ASSERT_EQ(values.count, 2);
    // The values are held in single precision, so they are compared with float literals; 0.95 as a
    // double would not be equal.
    EXPECT_EQ(values.values[0], 0.5f);
    EXPECT_EQ(values.values[1], 0.95f);
}

TEST_F(BatchRun, BlankNameTakesTheArgumentOrAsksAgain) {
    write_file("A.DAT", fixes_text(30));
    // A name of blanks counts as no name, so the argument is taken and the remaining lines answer
    // the questions about levels.
    const RunResult from_argument = run("   \n1\n0.5\n", "A.DAT");
    EXPECT_EQ(from_argument.status, 0) << from_argument.err;
    EXPECT_EQ(read_file("akfiles.lst"), " A.050\r\n");

    // Without an argument the first empty line brings up the second prompt, the next one repeats
    // it, and the third line is accepted.
    const RunResult asked = run("\n\nA.DAT\n0\n");
    EXPECT_EQ(asked.status, 0) << asked.err;
    const std::string asked_twice =
        " Name of input file? File name missing or blank - please enter file name\r\nUNIT 1? "
        "File name missing or blank - please enter file name\r\nUNIT 1?  Working..\r\n";
    EXPECT_EQ(asked.out.substr(0, asked_twice.size()), asked_twice);
    EXPECT_EQ(read_file("akfiles.lst"), "");  // no levels: an empty list
}

TEST_F(BatchRun, ACountOfNoValuesIsStillAskedForAndContoursNothing) {
    write_file("Z.DAT", fixes_text(30));
    // A blank count and a negative one act like 0. The input ends right after the count, so status
    // 0 also shows that the missing values line is not taken for an error.
    for (const char* count : {"0", "   ", "-2"}) {
        SCOPED_TRACE(count);
        const RunResult r = run(std::string("Z.DAT\n") + count + "\n");
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string tail =
            " \r\n Contour file name or number of contour values?  Enter the value(s): "
            " Working...\r\n Run completed\r\n";
        ASSERT_GE(r.out.size(), tail.size());
        EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
        EXPECT_EQ(read_file("akfiles.lst"), "");
    }
}

TEST_F(BatchRun, TheFileListIsCreatedAnew) {
    // The old list is 40 bytes and the new one 8. Writing over it without emptying it first would
    // leave old entries behind the new line.
    write_file("akfiles.lst", " OLD.095\r\n OLD.090\r\n OLD.075\r\n OLD.050\r\n");
    write_file("B.DAT", fixes_text(30));
    EXPECT_EQ(run("B.DAT\n1\n.9\n").status, 0);
    EXPECT_EQ(read_file("akfiles.lst"), " B.090\r\n");
}

TEST_F(BatchRun, ContourFilesGoBesideTheInput) {
    // The directory name has a dot too. The level must replace the extension of the file name;
    // cutting at the first dot of the path would give dir.050.
    fs::create_directories("dir.v2");
    write_file("dir.v2/BIRD7.DAT", fixes_text(30));
    EXPECT_EQ(run("dir.v2/BIRD7.DAT\n1\n0.5\n").status, 0);
    EXPECT_TRUE(fs::exists("dir.v2/BIRD7.050"));
    EXPECT_EQ(read_file("akfiles.lst"), " dir.v2/BIRD7.050\r\n");
}

TEST_F(BatchRun, TwoThousandFiveHundredFixesAndNoMore) {
    write_file("full.dat", fixes_text(2500));
    write_file("over.dat", fixes_text(2500) + "500001 4100001");  // the 2501st on an unended last line
    auto fixes = std::make_unique<kernel::FixStore>();
    EXPECT_EQ(read_fixes("full.dat", *fixes).status, InputStatus::ok);
    EXPECT_EQ(fixes->fix_count, 2500);
    EXPECT_EQ(read_fixes("over.dat", *fixes).status, InputStatus::too_many);

    const RunResult full = run("full.dat\n1\n0.5\n");
    EXPECT_EQ(full.status, 0);
    EXPECT_NE(full.out.find(" Run completed\r\n"), std::string::npos);
    // The full run has just written this file. It is removed so that its absence later proves that
    // the refused run wrote no list.
    fs::remove("akfiles.lst");
    const RunResult over = run("over.dat\n1\n0.5\n");
    EXPECT_EQ(over.status, 1);  // a limit reached is no completed run
    // The limit is found before " Working.." is printed. The message goes to out, and the note on
    // err gives the number of fixes in the file, so the user knows what to ask for.
    EXPECT_EQ(over.out, " Name of input file? Too many points in file\r\n");
    EXPECT_EQ(over.err, "Note - 2501 fixes; start wendak16 with --max-fixes 2501 or more\r\n");
    EXPECT_FALSE(fs::exists("akfiles.lst"));  // stopped before anything else
}

TEST_F(BatchRun, BadInputEndsWithAMessageNamingTheFile) {
    write_file("good.dat", fixes_text(30));
    write_file("bad.dat", "1 2\n3 4\n5 five\n");
    write_file("one.dat", "500000 4100000\n");
    // The last line uses a comma instead of a blank and must still read as the same place, or the
    // file would count as having two different fixes.
    write_file("same.dat", "7 8\n7 8\n7,8\n");
    std::string many;
    // The values run from 0.10 to 0.89, so none is dropped for its range and the count of 101
    // alone causes the failure. Values 81 to 101 repeat earlier ones, which shows that duplicates
    // count towards the limit.
    for (int i = 1; i <= 101; ++i) many += "0." + std::to_string(10 + i % 80) + "\n";
    write_file("many.txt", many);
    write_file("badlevels.txt", "0.5\nhalf\n");
    fs::create_directory("points.d");
    fs::create_directory("levels.d");
    struct Case { const char* answers; const char* message; };
    // The answers stop where the run is expected to fail. Messages for files give a line number
    // where a token is at fault; those for the console do not.
    const Case cases[] = {
        {"missing.dat\n", "Cannot open points file missing.dat\r\n"},
        {"points.d\n", "Cannot open points file points.d\r\n"},  // a directory is no file
        {"good.dat\nlevels.d\n", "Cannot open contour values file levels.d\r\n"},
        {"bad.dat\n", "Reading points file bad.dat: unreadable number \"five\" on line 3\r\n"},
        {"one.dat\n", "Reading points file one.dat: fewer than two fixes\r\n"},
        {"same.dat\n", "Reading points file same.dat: all fixes lie at one place\r\n"},
        {"good.dat\nnolevels.txt\n", "Cannot open contour values file nolevels.txt\r\n"},
        {"good.dat\nmany.txt\n", "Reading contour values file many.txt: more than 100 contour values\r\n"},
        {"good.dat\nbadlevels.txt\n",
         "Reading contour values file badlevels.txt: unreadable number \"half\" on line 2\r\n"},
        {"good.dat\n101\n", "Reading the contour values at the console: more than 100 contour values\r\n"},
        {"good.dat\n2\n0.5\n", "Reading the contour values at the console: end of input\r\n"},
        {"good.dat\n", "Reading the contour values at the console: end of input\r\n"},
        {"good.dat\n1\nx\n", "Reading the contour values at the console: unreadable number \"x\"\r\n"},
        {"good.dat\n2\n0.5 1.5\n",
         "Reading the contour values at the console: value 1.500000 is not above 0 and at most 1\r\n"},
        {"", "Reading the input file name at the console: end of input\r\n"},
    };
    write_file("akfiles.lst", " OLD.050\r\n");  // a previous run's list
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers);
        const RunResult r = run(c.answers);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out.find("Run completed"), std::string::npos);
        EXPECT_EQ(read_file("akfiles.lst"), " OLD.050\r\n");
        // The paths are relative to ".", so the name of the scratch directory itself cannot match.
        // A failed run must clean up its temporary files as well as keep the old list.
        for (const auto& entry : fs::directory_iterator(".")) {
            EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
        }
    }
}

TEST_F(BatchRun, AContourFileThatCannotBeWrittenStopsTheRunAndNothingIsReplaced) {
    write_file("C.DAT", fixes_text(30));
    write_file("akfiles.lst", " C.090\r\n");
    write_file("C.090", "the previous run\r\n");
    fs::create_directory("C.050");  // in the way of the second level's file
    // Levels are handled in descending order, so 0.9 comes before the blocked 0.5. The old C.090
    // must survive even though its replacement was computed first, which means that no file may be
    // replaced until the whole run has succeeded.
    const RunResult r = run("C.DAT\n2\n0.5 0.9\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Cannot write contour file C.050\r\n");
    EXPECT_EQ(read_file("akfiles.lst"), " C.090\r\n");
    EXPECT_EQ(read_file("C.090"), "the previous run\r\n");
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(".")) names.insert(entry.path().filename());
    // Comparing the complete set of names catches leftovers whatever they are called: just the
    // input, the blocking directory and the two old files may remain.
    EXPECT_EQ(names, (std::set<std::string>{"C.DAT", "C.050", "C.090", "akfiles.lst"}));
}

// Limits reached while contouring end the run with status 1 and replace nothing.
TEST_F(BatchRun, TooManySegmentsIsAFailureAndKeepsThePreviousRun) {
    // 8 x 8 tight groups of four fixes: the 0.5 contour rings every group and needs more than
    // 2500 segments; the 0.95 level before it fits.
    std::string text;
    // The four points of a group lie within about 1.3 units of its centre, while groups are 100
    // units apart, so the 0.5 contour falls into 64 separate rings. An average of 40 segments a
    // ring already gives 2560, past the limit of 2500.
    const double offsets[4][2] = {{0.0, 0.0}, {1.3, 0.4}, {-0.7, 1.1}, {0.2, -1.2}};
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            for (const auto& o : offsets) {
                text += std::to_string(500000 + 100 * i + o[0]) + " " +
                        std::to_string(4100000 + 100 * j + o[1]) + "\n";
            }
        }
    }
    write_file("G.DAT", text);
    write_file("akfiles.lst", " G.095\r\n");
    write_file("G.095", "the previous run\r\n");
    const RunResult r = run("G.DAT\n2\n0.95 0.5\n");
    EXPECT_EQ(r.status, 1);
    // Reaching this limit is reported on out, and err stays empty, unlike the messages about bad
    // input.
    EXPECT_EQ(r.err, "");
    const std::string tail = "Too many segments\r\n";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    EXPECT_EQ(read_file("akfiles.lst"), " G.095\r\n");
    // The 0.95 level had fitted, yet its old file is untouched, because the later level failed.
    EXPECT_EQ(read_file("G.095"), "the previous run\r\n");
    EXPECT_FALSE(fs::exists("G.050"));
}

TEST_F(BatchRun, AnswersLongerThan80CharactersAreRefused) {
    // 76 letters and the four characters of ".DAT" make exactly 80, the longest name accepted. The
    // 81-character file is created too, so its refusal comes from the length and not from a
    // missing file.
    const std::string name80 = std::string(76, 'n') + ".DAT";
    write_file(name80, fixes_text(30));
    const std::string name81 = "n" + name80;
    write_file(name81, fixes_text(30));
    const std::string at_console = "Reading the input file name at the console: ";
    const std::string too_long = "answer longer than 80 characters\r\n";
    struct Case {
        std::string answers;
        std::optional<std::string> argument;
        int status;
        std::string message;
    };
    // Together the cases cover the places where the limit applies: the first prompt, the repeated
    // prompt, the command line and the question about contour values. Trailing blanks do not count
    // towards the 80, nor does a carriage return before the line feed.
    const Case cases[] = {
        {name81 + "\n1\n0.5\n", {}, 1, at_console + too_long},
        {"\n\n" + name81 + "\n1\n0.5\n", {}, 1, at_console + too_long},  // at "UNIT 1? "
        {"\n1\n0.5\n", name81, 1,
         "Reading the input file name from the command line: name longer than 80 characters\r\n"},
        {name80 + "\n" + std::string(81, '1') + "\n", {}, 1,
         "Reading the contour values at the console: " + too_long},
        {name80 + "\n1\n0.5\n", {}, 0, ""},                       // 80 characters are taken
        {name80 + std::string(300, ' ') + "\r\n1\n0.5\n", {}, 0, ""},  // blanks after them too
        {"\n1\n0.5\n", name80 + "   ", 0, ""},
        {name80 + "\n1" + std::string(100, ' ') + "\n0.5\n", {}, 0, ""},
        {std::string(1 << 20, 'x'), {}, 1, at_console + too_long},  // an endless line ends too
    };
    for (const Case& c : cases) {
        // The trace is cut because the longest answer is a megabyte.
        SCOPED_TRACE(c.answers.substr(0, 100));
        const RunResult r = run(c.answers, c.argument);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.message);
        if (c.status == 0) {
            EXPECT_EQ(read_file("akfiles.lst"), " " + std::string(76, 'n') + ".050\r\n");
        }
    }
}

TEST_F(BatchRun, MessagesQuoteAtMostSixtyCharactersOfABadToken) {
    // Sixty characters that begin with digits, so the token starts like a number and fails later;
    // the message must still quote it from its beginning. With "yyy" added it is 63 long and is
    // cut with "...", while at exactly 60 it is quoted whole.
    const std::string sixty = std::string(30, '1') + std::string(30, 'x');
    write_file("long.dat", "1 2\n3 " + sixty + "yyy\n");
    write_file("sixty.dat", "1 2\n" + sixty + "\n");
    // The token holds an escape character and two zero bytes, and each is shown as one "?", so a
    // message cannot send control codes to the terminal. The zero bytes are added as a std::string
    // because a plain literal would end at the first.
    write_file("control.dat", "1 2\n3 4\x1b[2J" + std::string(2, '\0') + "\n");
    write_file("good.dat", fixes_text(30));
    // These are all digits, but the number is far too large for a float. It is reported as
    // unreadable instead of being skipped like 1.5.
    write_file("levels.txt", std::string(5000, '9') + "\n");
    // The two numbers at the start are good, but the line has 70,004 characters, so its length is
    // reported and not its content.
    write_file("wide.dat", "1 2\n3 4 " + std::string(70000, 'w') + "\n");
    struct Case { std::string answers; std::string message; };
    // The lines of typed values are not held to the 80 characters of the other answers: 3000
    // letters are reported as a bad number, and a line of 70,000 blanks fails on the limit of
    // 65,536.
    const Case cases[] = {
        {"long.dat\n", "Reading points file long.dat: unreadable number \"" + sixty +
                           "...\" on line 2\r\n"},
        {"sixty.dat\n", "Reading points file sixty.dat: unreadable number \"" + sixty +
                            "\" on line 2\r\n"},
        {"control.dat\n", "Reading points file control.dat: unreadable number \"4?[2J??\" on line 2\r\n"},
        {"good.dat\nlevels.txt\n", "Reading contour values file levels.txt: unreadable number \"" +
                                        std::string(60, '9') + "...\" on line 1\r\n"},
        {"good.dat\n1\n" + std::string(3000, 'z') + "\n",
         "Reading the contour values at the console: unreadable number \"" + std::string(60, 'z') +
             "...\"\r\n"},
        {"wide.dat\n", "Reading points file wide.dat: line 2 is longer than 65536 characters\r\n"},
        {"good.dat\n1\n" + std::string(70000, ' ') + "\n",
         "Reading the contour values at the console: a line longer than 65536 characters\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers.substr(0, 40));
        const RunResult r = run(c.answers);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.message);
    }
}

}  // namespace
}  // namespace wendak16::driver
