// Movebank's outlier marks in zavel analyse: flagged fixes are left out with a note that counts them, and
// --keep-flagged keeps them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/analyse/analyse_run.h"
#include "tests/shell/field_data_fixture.h"

namespace zavel::testing {
namespace {

using Row = std::map<std::string, std::string>;

// The MCP row of a run's table.
Row mcp_row(const std::vector<Row>& rows) {
    for (const Row& row : rows)
        if (row.at("estimator") == "mcp") return row;
    return {};
}

TEST(AnalyseFlagged, FlaggedFixesAreSkippedWithANoteUnlessKept) {
    ZavelRun run;
    run.write_file("buffalo.csv", flagged_movebank_csv());

    const AnalyseOutput skipped = run_analyse(run, {"buffalo.csv"});
    ASSERT_EQ(skipped.status, 0) << skipped.err;
    EXPECT_NE(skipped.err.find("zavel analyse: buffalo.csv: note: 3 fixes flagged as outliers skipped\n"),
              std::string::npos)
        << skipped.err;
    const Row without = mcp_row(parse_csv(skipped.out));
    ASSERT_FALSE(without.empty());
    EXPECT_EQ(without.at("fixes"), "30");
    EXPECT_EQ(without.at("animal"), "Cilla");

    const AnalyseOutput kept = run_analyse(run, {"--keep-flagged", "--by-animal", "buffalo.csv"});
    ASSERT_EQ(kept.status, 0) << kept.err;
    EXPECT_EQ(kept.err.find("flagged"), std::string::npos) << kept.err;
    const Row with = mcp_row(parse_csv(kept.out));
    ASSERT_FALSE(with.empty());
    EXPECT_EQ(with.at("fixes"), "33");
    // The outlier 20 km away is what makes the hull many times larger.
    EXPECT_GT(std::strtod(with.at("area_ha").c_str(), nullptr),
              10.0 * std::strtod(without.at("area_ha").c_str(), nullptr));
}

}  // namespace
}  // namespace zavel::testing
