// The table against the interactive program: for the example file and two fixtures, the real zavel shows its
// statistics page and its Schoener page, and the table's rows, rounded as the pages round, give their lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/analyse/analyse_run.h"
#include "zavel/format/number_format.h"

namespace zavel::testing {
namespace {

namespace fs = std::filesystem;
using format::format_fixed;
using format::format_integer;
using Row = std::map<std::string, std::string>;

// Line `row` of a text window's interior whose frame has its top left corner at (left, top).
std::string interior_line(const Snap& snap, int left, int top, int row) {
    return utf8(snap.text(left + 1, top + row, 62));
}

// A table number read back as the extended value it stands for.
long double number(const Row& row, const std::string& column) { return std::strtold(row.at(column).c_str(), nullptr); }

// The settings record of the heron fixture: easting in columns 1-6, northing 8-14, no names, no dates, 1 m.
std::string heron_settings() {
    const unsigned char bytes[17] = {2, 0, 3, 0, 16, 11, 12, 20, 21, 1, 6, 8, 14, 0x00, 0x00, 0x80, 0x3F};
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

struct PageCase {
    const char* name;     // the file, as zavel and the table name it
    const char* source;   // its path under the source tree
    bool heron_settings;  // the run uses the heron fixture's settings record
};

constexpr PageCase page_cases[] = {
    {"BIRDS.DAT", "examples/BIRDS.DAT", false},
    {"HERON.DAT", "tests/report/fixtures/HERON.DAT", true},
    {"FOUR.DAT", "tests/analyse/fixtures/FOUR.DAT", false},
};

// The rows of the one data set of the table, by estimator and level text.
std::map<std::string, Row> rows_by_estimate(const std::vector<Row>& rows) {
    std::map<std::string, Row> by;
    for (const Row& row : rows) by[row.at("estimator") + " " + row.at("level")] = row;
    return by;
}

TEST(AnalysePage, TableRowsRoundedAreTheStatisticsPageLineByLine) {
    for (const PageCase& c : page_cases) {
        SCOPED_TRACE(c.name);
        ZavelRun run;
        run.write_file(c.name, read_text_file((fs::path(HOMERANGE_SOURCE_DIR) / c.source).string()));
        if (c.heron_settings) run.write_file("Sch10_28.SET", heron_settings());
        ASSERT_EQ(run.run(std::string("F") + c.name + "<Enter>RS<Snap><Enter>Q"), 0);
        ASSERT_EQ(run.snap_count(), 1u);
        const Snap page = run.snap(1);
        const auto line = [&](int row) { return interior_line(page, 5, 4, row); };

        const AnalyseOutput output = run_analyse(run, {c.name});
        ASSERT_EQ(output.status, 0) << output.err;
        EXPECT_EQ(output.err, "");
        const std::vector<Row> rows = parse_csv(output.out);
        // Three ellipses, five kernel levels, one hull.
        ASSERT_EQ(rows.size(), 9u);
        const Row& first = rows[0];
        for (const Row& row : rows) {
            EXPECT_EQ(row.at("file"), c.name);
            EXPECT_EQ(row.at("animal"), "");
        }

        EXPECT_EQ(line(1).substr(0, 11 + first.at("file").size()), "The File : " + first.at("file"));
        const std::string first_date = first.at("first_date").empty() ? "00/00/00" : first.at("first_date");
        const std::string last_date = first.at("last_date").empty() ? "00/00/00" : first.at("last_date");
        EXPECT_EQ(line(2).substr(29, 28), "The Starting Date : " + first_date);
        EXPECT_EQ(line(3).substr(0, 24), "Number of points : " + format_integer(std::stoll(first.at("fixes")), 5));
        EXPECT_EQ(line(3).substr(29, 28), "The Ending   Date : " + last_date);
        EXPECT_EQ(line(4).substr(0, 24), "Schoener's Ratio : " + format_fixed(number(first, "schoener_ratio"), 5, 2));

        const std::map<std::string, Row> by = rows_by_estimate(rows);
        const char* jt_labels[] = {"0.95", "0.9", "0.75"};
        for (int k = 0; k < 3; ++k) {
            const Row& jt = by.at(std::string("jennrich_turner ") + jt_labels[k]);
            EXPECT_EQ(line(8 + k).substr(0, 22), format_fixed(std::strtold(jt_labels[k], nullptr), 7, 2) +
                                                     format_fixed(number(jt, "area_ha"), 15, 2));
        }
        const char* kernel_labels[] = {"0.95", "0.9", "0.75", "0.5", "0.2"};
        for (int k = 0; k < 5; ++k) {
            const Row& kernel = by.at(std::string("adaptive_kernel ") + kernel_labels[k]);
            EXPECT_EQ(line(14 + k).substr(0, 31), format_fixed(std::strtold(kernel_labels[k], nullptr), 7, 2) +
                                                      format_fixed(number(kernel, "area_ha"), 15, 2) +
                                                      format_integer(std::stoll(kernel.at("polygons")), 9));
        }
        EXPECT_EQ(line(9).substr(30, 22), "   1.00" + format_fixed(number(by.at("mcp 1"), "area_ha"), 15, 2));
    }
}

// The centre column against the Schoener page, which shows the centre about which it computes, to 4 decimals.
TEST(AnalysePage, CentreIsTheSchoenerPagesCentreForMeanAndMode) {
    for (const PageCase& c : page_cases) {
        SCOPED_TRACE(c.name);
        ZavelRun run;
        run.write_file(c.name, read_text_file((fs::path(HOMERANGE_SOURCE_DIR) / c.source).string()));
        if (c.heron_settings) run.write_file("Sch10_28.SET", heron_settings());
        // The mean's page; then Mode/mean, and the page again once the mode's note has gone.
        ASSERT_EQ(run.run(std::string("F") + c.name + "<Enter>S<Snap><Enter>MS<Idle 1><Snap><Enter>Q"), 0);
        ASSERT_EQ(run.snap_count(), 2u);

        const AnalyseOutput mean = run_analyse(run, {c.name});
        const AnalyseOutput mode = run_analyse(run, {"--centre", "mode", c.name});
        ASSERT_EQ(mean.status, 0) << mean.err;
        ASSERT_EQ(mode.status, 0) << mode.err;
        const Row mean_row = parse_csv(mean.out).at(0);
        const Row mode_row = parse_csv(mode.out).at(0);
        EXPECT_EQ(interior_line(run.snap(1), 7, 4, 3).substr(0, 53),
                  "The arithmetic mean  : " + format_fixed(number(mean_row, "centre_x"), 15, 4) +
                      format_fixed(number(mean_row, "centre_y"), 15, 4));
        EXPECT_EQ(interior_line(run.snap(2), 7, 4, 3).substr(0, 43),
                  "The mode   : " + format_fixed(number(mode_row, "centre_x"), 15, 4) +
                      format_fixed(number(mode_row, "centre_y"), 15, 4));
        // The centre is the only column the choice changes.
        EXPECT_EQ(mean_row.at("area_ha"), mode_row.at("area_ha"));
        EXPECT_NE(mean_row.at("centre_x"), mode_row.at("centre_x"));
    }
}

}  // namespace
}  // namespace zavel::testing
