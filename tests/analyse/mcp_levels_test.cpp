// MCP at percent levels on a hand-checked fixture: nine fixes about (1000, 1000) at distances 0, 1, 1, 2, 2,
// 3, 3, 4, 4; with n - 1 = 8 the quantile positions of the levels below are exact.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/analyse/analyse_run.h"
#include "zavel/analyse/estimates.h"
#include "zavel/data/point_array.h"

namespace zavel::analyse {
namespace {

// CROSS.XY in file order.
constexpr float cross_x[] = {1001, 999, 1000, 1000, 1000, 1003, 997, 1000, 1000};
constexpr float cross_y[] = {1000, 1000, 1002, 998, 1000, 1000, 1000, 1004, 996};

struct LevelCase {
    const char* percent;              // as given to --mcp-levels
    std::vector<std::uint32_t> kept;  // fixes kept, 1-based in file order
    const char* area_ha;              // hull area with a unit of 100 m (1 ha per square unit)
    const char* level;                // the table's level
};

// Sorted distances d0..d8 = 0 1 1 2 2 3 3 4 4; the p-quantile lies at position h = 8p.
const LevelCase level_cases[] = {
    // h = 1: d1 = 1; the fix at the other distance 1 (position 2) is kept with it. Three fixes on a line.
    {"12.5", {1, 2, 5}, "0", "0.125"},
    // h = 2: d2 = 1 again.
    {"25", {1, 2, 5}, "0", "0.25"},
    // h = 3: d3 = 2, and the tie at position 4 is kept too: the rhombus of diagonals 2 and 4.
    {"37.5", {1, 2, 3, 4, 5}, "4", "0.375"},
    // h = 4.5: between d4 = 2 and d5 = 3, so 2.5.
    {"56.25", {1, 2, 3, 4, 5}, "4", "0.5625"},
    // h = 6: d6 = 3 with its tie at position 5.
    {"75", {1, 2, 3, 4, 5, 6, 7}, "12", "0.75"},
    // h = 6.5: 3.5.
    {"81.25", {1, 2, 3, 4, 5, 6, 7}, "12", "0.8125"},
    // Every fix: diagonals 6 and 8.
    {"100", {1, 2, 3, 4, 5, 6, 7, 8, 9}, "24", "1"},
};

TEST(McpLevelFixes, KeepsTheFixesWithinTheQuantileTiesTogether) {
    data::PointArray x;
    data::PointArray y;
    for (std::uint32_t i = 1; i <= 9; ++i) {
        x[i] = cross_x[i - 1];
        y[i] = cross_y[i - 1];
    }
    for (const LevelCase& c : level_cases) {
        SCOPED_TRACE(c.percent);
        EXPECT_EQ(mcp_level_fixes(9, x, y, std::stold(c.percent) / 100.0L), c.kept);
    }
    // Just below a tie's distance the tie goes as a whole: h = 2.96 gives 1.96 before both fixes at 2.
    EXPECT_EQ(mcp_level_fixes(9, x, y, 0.37L), (std::vector<std::uint32_t>{1, 2, 5}));
}

TEST(McpLevelFixes, APositionJustBelowAnOrderStatisticIsThatStatistic) {
    // Eight fixes on a line about 0: distances 0, 1, 2, 3, 3, 4, 10, 11. At 42.85714285714285 % (3/7 as a
    // user writes it) the position 7p is 2.9999999999999996 in double; the fuzz of 4 DBL_EPSILON takes it as
    // 3, so the quantile is d3 = 3 itself and both fixes at 3 stay (5 fixes), where interpolating between d2
    // and d3 gives 2.9999999999999996 and drops them (3 fixes).
    constexpr float line_x[] = {0, 1, -2, 3, 3, 10, -11, -4};
    data::PointArray x;
    data::PointArray y;
    for (std::uint32_t i = 1; i <= 8; ++i) {
        x[i] = line_x[i - 1];
        y[i] = 0.0f;
    }
    EXPECT_EQ(mcp_level_fixes(8, x, y, 42.85714285714285L / 100.0L), (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
    // Between two different order statistics the quantile still interpolates: 7 * 0.4 = 2.8 gives 2.8.
    EXPECT_EQ(mcp_level_fixes(8, x, y, 0.4L), (std::vector<std::uint32_t>{1, 2, 3}));
}

TEST(McpLevels, TableRowsHaveTheHullsOfTheKeptFixes) {
    zavel::testing::ZavelRun run;
    run.write_file("CROSS.XY", zavel::testing::read_text_file(
                                   (std::filesystem::path(HOMERANGE_TEST_DIR) / "fixtures" / "CROSS.XY").string()));
    std::string levels;
    for (const LevelCase& c : level_cases) levels += (levels.empty() ? "" : ",") + std::string(c.percent);
    const zavel::testing::AnalyseOutput output =
        zavel::testing::run_analyse(run, {"--unit-size", "100", "--mcp-levels", levels, "CROSS.XY"});
    ASSERT_EQ(output.status, 0) << output.err;
    std::vector<std::map<std::string, std::string>> mcp_rows;
    for (const auto& row : zavel::testing::parse_csv(output.out))
        if (row.at("estimator") == "mcp") mcp_rows.push_back(row);
    ASSERT_EQ(mcp_rows.size(), std::size(level_cases));
    for (std::size_t k = 0; k < mcp_rows.size(); ++k) {
        SCOPED_TRACE(level_cases[k].percent);
        EXPECT_EQ(mcp_rows[k].at("level"), level_cases[k].level);
        EXPECT_EQ(mcp_rows[k].at("area_ha"), level_cases[k].area_ha);
        EXPECT_EQ(mcp_rows[k].at("polygons"), "1");
        EXPECT_EQ(mcp_rows[k].at("fixes"), "9");
    }
}

}  // namespace
}  // namespace zavel::analyse
