// The command line of `zavel analyse` read by a parser of the options it names: every line reads as the parser of
// all options reads it, the help lists every option, and a name that is not an option is still refused.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "zavel/analyse/options.h"

namespace zavel::analyse {
namespace {

constexpr const char* any_file = "/proc/self/exe";  // a file that exists

struct LineCase {
    std::vector<std::string> args;  // after "analyse"
    int status;
    std::string out_has;  // a text standard output holds (the help), or empty
    std::string err_has;  // a text the usage error holds, or empty for none
};

const LineCase line_cases[] = {
    {{any_file}, exit_all_done, "", ""},
    {{"--grid=80", "--fixed-kernel", "href", any_file}, exit_all_done, "", ""},
    {{"--", any_file}, exit_all_done, "", ""},
    // The help is the whole parser's: it lists options the line does not name.
    {{"--help"}, exit_all_done, "--variogram-table", ""},
    {{"-h", "--grid", "80"}, exit_all_done, "--movement-model", ""},
    {{"--help=x"}, exit_all_done, "--akde", ""},
    // Names that are no option, long and short.
    {{"--gird=80", any_file}, exit_usage, "", "--gird"},
    {{"-g", any_file}, exit_usage, "", "-g"},
    // An option of another estimator, named on the line, is known and refused by the rules between options.
    {{"--tmax", "60", any_file}, exit_usage, "", "--tmax needs --brb"},
    {{"--grid", any_file}, exit_usage, "", "FILE is required"},  // the file is the value of --grid
    {{}, exit_usage, "", "FILE"},
};

TEST(CommandLine, ReadsAsTheParserOfEveryOption) {
    for (const LineCase& c : line_cases) {
        std::string line;
        for (const std::string& arg : c.args) line += arg + " ";
        SCOPED_TRACE(line);
        std::vector<const char*> argv = {"analyse"};
        for (const std::string& arg : c.args) argv.push_back(arg.c_str());
        std::ostringstream out;
        std::ostringstream err;
        const ParsedOptions parsed = parse_analyse_options(static_cast<int>(argv.size()), argv.data(), out, err);
        EXPECT_EQ(parsed.exit_status, c.status);
        if (!c.out_has.empty()) {
            EXPECT_NE(out.str().find(c.out_has), std::string::npos) << out.str();
            EXPECT_EQ(out.str(), analyse_help_text());
        }
        if (c.err_has.empty())
            EXPECT_EQ(err.str(), "");
        else
            EXPECT_NE(err.str().find(c.err_has), std::string::npos) << err.str();
    }
}

TEST(CommandLine, NamedOptionsTakeTheirValues) {
    const std::vector<const char*> argv = {"analyse", "--fixed-kernel=href", "--grid", "80", "--jobs=3", any_file};
    std::ostringstream out;
    std::ostringstream err;
    const ParsedOptions parsed = parse_analyse_options(static_cast<int>(argv.size()), argv.data(), out, err);
    ASSERT_TRUE(parsed.options.has_value()) << err.str();
    ASSERT_TRUE(parsed.options->fixed_kernel.has_value());
    EXPECT_EQ(parsed.options->fixed_kernel->grid_nodes, 80u);
    EXPECT_EQ(parsed.options->jobs, 3u);
    EXPECT_EQ(parsed.options->files, std::vector<std::string>{any_file});
}

}  // namespace
}  // namespace zavel::analyse
