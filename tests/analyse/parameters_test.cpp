// The parameter table (--parameters) and the level list of the utilisation distributions (--ud-levels)
// through the real program.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/analyse/analyse_run.h"
#include "tests/platform/full_disk.h"

namespace zavel::testing {
namespace {

using Row = std::map<std::string, std::string>;

// Each test makes a scratch folder with ZavelRun, copies BIRDS.DAT into it, passes options to
// run_analyse and checks the exit status, the captured streams and the files left behind. Where it
// can, a test compares two outputs with each other instead of fixed figures, so it holds whatever
// bandwidth the kernel gives. Status 0 is success, 2 a usage error that prints no table, and 1 a
// run whose parameter table could not be saved.
TEST(AnalyseParameters, FixedKernelBandwidthBesideItsColumn) {
    ZavelRun run;
    run.copy_points_file("BIRDS.DAT");
    // A single level keeps the kernel at one row per animal, which lets the index k pair the two
    // tables below.
    const AnalyseOutput out = run_analyse(
        run, {"--by-animal", "--fixed-kernel", "href", "--fixed-levels", "95", "--parameters", "p.csv", "BIRDS.DAT"});
    ASSERT_EQ(out.status, 0) << out.err;
    const std::string text = read_text_file(run.work() + "p.csv");
    // Rows parsed into maps lose the order of the columns, so the header is compared as text.
    EXPECT_EQ(text.substr(0, text.find('\n')), "file,animal,estimator,parameter,low,estimate,high,unit,n,note");
    const std::vector<Row> parameters = parse_csv(text);
    const std::vector<Row> kernel = rows_of(parse_csv(out.out), "fixed_kernel");
    // One h per data set, in the table's order, the same text as its bandwidth_m column.
    ASSERT_EQ(parameters.size(), kernel.size());
    // Two empty tables would also have equal sizes; at least two rows make the loop test the order
    // of the animals.
    ASSERT_GE(parameters.size(), 2u);
    for (std::size_t k = 0; k < parameters.size(); ++k) {
        const Row& p = parameters[k];
        SCOPED_TRACE(p.at("animal"));
        EXPECT_EQ(p.at("file"), "BIRDS.DAT");
        EXPECT_EQ(p.at("animal"), kernel[k].at("animal"));
        EXPECT_EQ(p.at("estimator"), "fixed_kernel");
        EXPECT_EQ(p.at("parameter"), "h");
        // The texts are compared, not the numbers, so a different rounding or format in one of the
        // tables fails too.
        EXPECT_EQ(p.at("estimate"), kernel[k].at("bandwidth_m"));
        EXPECT_EQ(p.at("low"), "");
        EXPECT_EQ(p.at("high"), "");
        EXPECT_EQ(p.at("unit"), "m");
        EXPECT_EQ(p.at("n"), kernel[k].at("fixes"));
        EXPECT_EQ(p.at("note"), "href");
    }

    // The same records as JSON with --format json; empty fields are null.
    const AnalyseOutput json = run_analyse(run, {"--by-animal", "--fixed-kernel", "href", "--format", "json",
                                                 "--parameters", "p.json", "BIRDS.DAT"});
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json records = nlohmann::json::parse(read_text_file(run.work() + "p.json"));
    ASSERT_EQ(records.size(), parameters.size());
    EXPECT_TRUE(records[0]["low"].is_null());
    // get throws on a JSON string, so this line and the next also require n and estimate to be
    // written as numbers.
    EXPECT_EQ(records[0]["n"].get<long>(), std::stol(parameters[0].at("n")));
    EXPECT_EQ(records[0]["estimate"].get<double>(), std::stod(parameters[0].at("estimate")));

    // Without an estimator that has parameters the table holds its header only.
    const AnalyseOutput none = run_analyse(run, {"--parameters", "empty.csv", "BIRDS.DAT"});
    ASSERT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(read_text_file(run.work() + "empty.csv"),
              "file,animal,estimator,parameter,low,estimate,high,unit,n,note\n");
}

TEST(AnalyseParameters, UdLevelsAndItsOtherNameGiveTheSameRows) {
    ZavelRun run;
    run.copy_points_file("BIRDS.DAT");
    // Without --by-animal the file is one data set, so two levels give exactly two rows. The two
    // runs differ only in the option's name.
    const AnalyseOutput ud = run_analyse(run, {"--fixed-kernel", "href", "--ud-levels", "60,90", "BIRDS.DAT"});
    const AnalyseOutput fixed = run_analyse(run, {"--fixed-kernel", "href", "--fixed-levels", "60,90", "BIRDS.DAT"});
    ASSERT_EQ(ud.status, 0) << ud.err;
    EXPECT_EQ(ud.out, fixed.out);
    const std::vector<Row> rows = rows_of(parse_csv(ud.out), "fixed_kernel_cells");
    ASSERT_EQ(rows.size(), 2u);
    // Levels are given in percent and written as fractions: 60 becomes 0.6.
    EXPECT_EQ(rows[0].at("level"), "0.6");
    EXPECT_EQ(rows[1].at("level"), "0.9");
}

TEST(AnalyseParameters, BadValuesAreUsageErrorsAndWriteNothing) {
    ZavelRun run;
    run.copy_points_file("BIRDS.DAT");
    // The second case needs a directory where the table should go; "nowhere" must stay absent for
    // the first.
    std::filesystem::create_directories(run.work() + "adir");
    struct UsageCase {
        std::vector<std::string> args;
        const char* err;
    };
    const UsageCase cases[] = {
        {{"--parameters", "nowhere/p.csv"}, "--parameters: the directory nowhere does not exist"},
        {{"--parameters", "adir"}, "--parameters: adir is a directory"},
        {{"--fixed-kernel", "href", "--ud-levels", "0"}, "--ud-levels: \"0\" is not a percentage in (0, 100]"},
        {{"--fixed-kernel", "href", "--ud-levels", "50", "--fixed-levels", "60"}, "one option: give it once"},
        {{"--ud-levels", "50"}, "--ud-levels needs a utilisation-distribution estimator"},
        {{"--fixed-levels", "50"}, "--fixed-levels needs a utilisation-distribution estimator"},
        {{"--movement-rules", "horne"}, "--movement-rules"},
    };
    for (const UsageCase& c : cases) {
        std::vector<std::string> args = c.args;
        SCOPED_TRACE(c.err);
        // A valid input file completes each command line, so the options alone can cause the
        // error.
        args.push_back("BIRDS.DAT");
        const AnalyseOutput out = run_analyse(run, args);
        EXPECT_EQ(out.status, 2);
        EXPECT_NE(out.err.find(c.err), std::string::npos) << out.err;
        EXPECT_EQ(out.out, "");
    }
    // The missing directory must be reported, not created on the way.
    EXPECT_FALSE(std::filesystem::exists(run.work() + "nowhere"));
}

TEST(AnalyseParameters, AParameterTableThatCannotBeWrittenLeavesTheOldOneWhole) {
    ZavelRun run;
    run.copy_points_file("BIRDS.DAT");
    platform::testing::TinyFileSystem disk("1m");
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    const std::filesystem::path file = disk.dir() / "p.csv";
    {
        // The inner scope closes the stream, so the old bytes are on the disk before fill() takes
        // the remaining space.
        std::ofstream old(file, std::ios::binary);
        old << "old parameters\n";
    }
    disk.fill();
    const AnalyseOutput full = run_analyse(run, {"--fixed-kernel", "href", "--parameters", file.string(), "BIRDS.DAT"});
    disk.unfill();
    // The options are valid and only the writing fails, hence 1 and not the 2 of a usage error.
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("zavel analyse: the parameter table could not be written to " + file.string() + "\n"),
              std::string::npos)
        << full.err;
    // The table still went to standard output; the old parameter table is as it was, with no temporary beside it.
    EXPECT_FALSE(parse_csv(full.out).empty());
    EXPECT_EQ(read_text_file(file.string()), "old parameters\n");
    // The whole listing is compared, so a leftover temporary would show as a second name.
    EXPECT_EQ(disk.names(), std::vector<std::string>{"p.csv"});
}

}  // namespace
}  // namespace zavel::testing
