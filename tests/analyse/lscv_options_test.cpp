// --lscv-binned through the whole command: its rows say it is an approximation, and it goes only with LSCV
// under the standard rules.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "zavel/analyse/analyse.h"
#include "zavel/analyse/options.h"

namespace zavel::analyse {
namespace {

// Runs the analyse command in-process on the BIRDS.DAT example and checks how --lscv-binned shows
// in its output. Each test passes argument lists to a small helper that captures the exit status
// and both streams, then searches the text for expected wording. One test compares a binned run
// with an exact one, the other goes through option combinations that must end as usage errors.
const std::string birds = std::string(HOMERANGE_SOURCE_DIR) + "/examples/BIRDS.DAT";

struct CommandRun {
    int status = -1;
    std::string out;
    std::string err;
};

CommandRun run(std::vector<std::string> args) {
    std::ostringstream out;
    std::ostringstream err;
    CommandRun r;
    r.status = run_analyse(args, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

TEST(LscvBinned, RowsSayTheApproximation) {
    const CommandRun binned = run({"--fixed-kernel", "lscv", "--lscv-binned", birds});
    ASSERT_EQ(binned.status, exit_all_done) << binned.err;
    std::size_t rows = 0;
    std::istringstream lines(binned.out);
    for (std::string line; std::getline(lines, line);) {
        // The commas on both sides make the whole field match, so fixed_kernel does not also take
        // in fixed_kernel_cells; each needs its own search.
        if (line.find(",fixed_kernel,") == std::string::npos && line.find(",fixed_kernel_cells,") == std::string::npos)
            continue;
        ++rows;
        EXPECT_NE(line.find("lscv binned (approximate)"), std::string::npos) << line;
    }
    // Without this count the loop would also pass on a table with no kernel rows.
    EXPECT_EQ(rows, 20u);  // ten levels, contour and cells
    const CommandRun exact = run({"--fixed-kernel", "lscv", birds});
    ASSERT_EQ(exact.status, exit_all_done);
    EXPECT_EQ(exact.out.find("lscv binned"), std::string::npos);
}

TEST(LscvBinned, OnlyWithLscvUnderTheStandardRules) {
    struct UsageCase {
        std::vector<std::string> args;
        const char* message;
    };
    const UsageCase cases[] = {
        {{"--lscv-binned", birds}, "--lscv-binned needs --fixed-kernel"},
        {{"--fixed-kernel", "href", "--lscv-binned", birds}, "--lscv-binned needs --fixed-kernel lscv"},
        {{"--fixed-kernel", "lscv", "--fixed-kernel-rules", "adehabitathr", "--lscv-binned", birds},
         "--lscv-binned goes with the standard rules"},
    };
    for (const UsageCase& c : cases) {
        // Names the failing combination by its expected message.
        SCOPED_TRACE(c.message);
        const CommandRun r = run(c.args);
        EXPECT_EQ(r.status, exit_usage);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace zavel::analyse
