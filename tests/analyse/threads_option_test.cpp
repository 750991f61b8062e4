// The estimators' thread count of `zavel analyse`: --threads, else OMP_NUM_THREADS, else left to the run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "zavel/analyse/options.h"

namespace zavel::analyse {
namespace {

struct ThreadsCase {
    const char* environment;  // OMP_NUM_THREADS; nullptr: not set
    std::vector<std::string> args;
    std::optional<unsigned> threads;
    int status;
};

const ThreadsCase threads_cases[] = {
    {nullptr, {}, std::nullopt, exit_all_done},
    {"1", {}, 1u, exit_all_done},
    {"6", {}, 6u, exit_all_done},
    {" 4,2", {}, 4u, exit_all_done},         // the outermost level of a nested list
    {"0", {}, std::nullopt, exit_all_done},  // not a thread count: ignored, as the runtime ignores it
    {"many", {}, std::nullopt, exit_all_done},
    {"3", {"--threads", "5"}, 5u, exit_all_done},  // the option wins
    {nullptr, {"--threads", "2"}, 2u, exit_all_done},
    {nullptr, {"--threads", "0"}, std::nullopt, exit_usage},
    {nullptr, {"--threads", "x"}, std::nullopt, exit_usage},
};

TEST(ThreadsOption, OptionThenEnvironment) {
    for (const ThreadsCase& c : threads_cases) {
        SCOPED_TRACE(std::string(c.environment ? c.environment : "(unset)") + " " +
                     (c.args.empty() ? std::string() : c.args[0] + " " + c.args[1]));
        if (c.environment != nullptr)
            setenv("OMP_NUM_THREADS", c.environment, 1);
        else
            unsetenv("OMP_NUM_THREADS");
        std::vector<const char*> argv = {"analyse"};
        for (const std::string& arg : c.args) argv.push_back(arg.c_str());
        argv.push_back("/proc/self/exe");  // any file that exists
        std::ostringstream out;
        std::ostringstream err;
        const ParsedOptions parsed = parse_analyse_options(static_cast<int>(argv.size()), argv.data(), out, err);
        EXPECT_EQ(parsed.exit_status, c.status);
        if (c.status == exit_all_done) {
            ASSERT_TRUE(parsed.options.has_value());
            EXPECT_EQ(parsed.options->threads, c.threads);
        }
    }
    unsetenv("OMP_NUM_THREADS");
}

}  // namespace
}  // namespace zavel::analyse
