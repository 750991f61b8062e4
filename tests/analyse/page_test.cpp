// The table against the interactive program: for the example file and two fixtures, the real zavel shows its
// statistics page and its Schoener page, and the table's rows, rounded as the pages round, give their lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/analyse/analyse_run.h"
#include "zavel/data/settings.h"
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

// A settings record: the heron fixture's layout (easting in columns 1-6, northing 8-14, no names, no dates)
// or the default one, with the unit size given.
std::string settings_record(bool heron_layout, float unit) {
    data::InputSettings settings;
    if (heron_layout) {
        settings.name_cols = {0, 3};
        settings.month_cols = {0, 16};
        settings.day_cols = {11, 12};
        settings.year_cols = {20, 21};
        settings.x_cols = {1, 6};
        settings.y_cols = {8, 14};
    }
    settings.unit_size = unit;
    const data::SettingsRecord record = data::encode_settings(settings);
    return std::string(record.begin(), record.end());
}

struct PageCase {
    const char* name;    // the file, as zavel and the table name it
    const char* source;  // its path under the source tree
    bool heron_layout;   // the settings record has the heron fixture's layout
    float unit;          // the settings' unit size; 10 with the default layout: no settings file
};

constexpr PageCase page_cases[] = {
    {"BIRDS.DAT", "examples/BIRDS.DAT", false, 10.0f},
    {"BIRDS.DAT", "examples/BIRDS.DAT", false, 1.0f},
    {"BIRDS.DAT", "examples/BIRDS.DAT", false, 20.0f},
    {"HERON.DAT", "tests/report/fixtures/HERON.DAT", true, 1.0f},
    {"FOUR.DAT", "tests/analyse/fixtures/FOUR.DAT", false, 10.0f},
};

// Writes the case's file and, unless it takes the defaults, its settings record.
void write_case(ZavelRun& run, const PageCase& c) {
    run.write_file(c.name, read_text_file((fs::path(HOMERANGE_SOURCE_DIR) / c.source).string()));
    if (c.heron_layout || c.unit != 10.0f) run.write_file("Sch10_28.SET", settings_record(c.heron_layout, c.unit));
}

// The rows of the one data set of the table, by estimator and level text.
std::map<std::string, Row> rows_by_estimate(const std::vector<Row>& rows) {
    std::map<std::string, Row> by;
    for (const Row& row : rows) by[row.at("estimator") + " " + row.at("level")] = row;
    return by;
}

// The page's date of a table date: the table writes field data's dates as YYYY-MM-DD, the page as MM/DD/YY.
std::string page_date(const std::string& table_date) {
    if (table_date.empty()) return "00/00/00";
    if (table_date.size() == 10 && table_date[4] == '-')
        return table_date.substr(5, 2) + "/" + table_date.substr(8, 2) + "/" + table_date.substr(2, 2);
    return table_date;
}

// The statistics page's lines against the rows of one data set, rounded as the page rounds.
void expect_page_shows_rows(const Snap& page, const std::vector<Row>& rows) {
    const auto line = [&](int row) { return interior_line(page, 5, 4, row); };
    // Three ellipses, five kernel levels, one hull.
    ASSERT_EQ(rows.size(), 9u);
    const Row& first = rows[0];
    EXPECT_EQ(line(1).substr(0, 11 + first.at("file").size()), "The File : " + first.at("file"));
    EXPECT_EQ(line(2).substr(29, 28), "The Starting Date : " + page_date(first.at("first_date")));
    EXPECT_EQ(line(3).substr(0, 24), "Number of points : " + format_integer(std::stoll(first.at("fixes")), 5));
    EXPECT_EQ(line(3).substr(29, 28), "The Ending   Date : " + page_date(first.at("last_date")));
    EXPECT_EQ(line(4).substr(0, 24), "Schoener's Ratio : " + format_fixed(number(first, "schoener_ratio"), 5, 2));

    const std::map<std::string, Row> by = rows_by_estimate(rows);
    const char* jt_labels[] = {"0.95", "0.9", "0.75"};
    for (int k = 0; k < 3; ++k) {
        const Row& jt = by.at(std::string("jennrich_turner ") + jt_labels[k]);
        EXPECT_EQ(line(8 + k).substr(0, 22),
                  format_fixed(std::strtold(jt_labels[k], nullptr), 7, 2) + format_fixed(number(jt, "area_ha"), 15, 2));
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

TEST(AnalysePage, TableRowsRoundedAreTheStatisticsPageLineByLine) {
    for (const PageCase& c : page_cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.unit) + " m");
        ZavelRun run;
        write_case(run, c);
        ASSERT_EQ(run.run(std::string("F") + c.name + "<Enter>RS<Snap><Enter>Q"), 0);
        ASSERT_EQ(run.snap_count(), 1u);

        const AnalyseOutput output = run_analyse(run, {c.name});
        ASSERT_EQ(output.status, 0) << output.err;
        EXPECT_EQ(output.err, "");
        const std::vector<Row> rows = parse_csv(output.out);
        for (const Row& row : rows) {
            EXPECT_EQ(row.at("file"), c.name);
            EXPECT_EQ(row.at("animal"), "");
        }
        expect_page_shows_rows(run.snap(1), rows);
    }
}

// A collar table of three animals in whole metres, the animals' fixes interleaved in places and not in time order.
std::string three_animal_table() {
    std::string text = "timestamp,easting,northing,animal\n";
    const char* names[] = {"Cilla", "Bhubesi", "Amani"};
    for (int i = 0; i < 90; ++i) {
        const int a = i < 30 ? 0 : i < 60 ? 1 : 2;
        const int who = i % 17 == 5 ? (a + 1) % 3 : a;  // now and then another animal's fix
        const int x = 500000 + 3000 * who + 10 * ((i * 37) % 70) + (i % 3 == 0 ? 400 : 0);
        const int y = 7300000 + 2000 * who + 10 * ((i * 53) % 60) + (i % 4 == 0 ? 300 : 0);
        text += "2005-0" + std::to_string(1 + i / 30) + "-" + std::to_string(10 + i % 18) + " 06:00:00," +
                std::to_string(x) + "," + std::to_string(y) + "," + names[who] + "\n";
    }
    return text;
}

// Each animal chosen from the File command's list gives the page of that animal's rows of --by-animal.
TEST(AnalysePage, AnAnimalChosenFromTheListGivesThePageOfItsRowsByAnimal) {
    ZavelRun run;
    run.write_file("kruger.csv", three_animal_table());
    const AnalyseOutput output = run_analyse(run, {"--by-animal", "kruger.csv"});
    ASSERT_EQ(output.status, 0) << output.err;
    std::map<std::string, std::vector<Row>> by_animal;
    for (const Row& row : parse_csv(output.out)) by_animal[row.at("animal")].push_back(row);
    ASSERT_EQ(by_animal.size(), 3u);
    // The list holds all animals together, then Cilla, Bhubesi and Amani in the order they first appear.
    const char* animals[] = {"Cilla", "Bhubesi", "Amani"};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(animals[k]);
        std::string downs;
        for (int d = 0; d <= k; ++d) downs += "<Down>";
        ASSERT_EQ(run.run("FKRUGER.CSV<Enter>" + downs + "<Enter>RS<Snap><Enter>Q"), 0);
        ASSERT_EQ(run.snap_count(), 1u);
        EXPECT_EQ(run.snap(1).text(1, 25, 80).substr(0, 24 + std::strlen(animals[k])),
                  utf32(std::string("The file: kruger.csv  ") + animals[k] + "  "));
        expect_page_shows_rows(run.snap(1), by_animal.at(animals[k]));
    }
}

// The six Kruger buffalo of the public data as Movebank gives them: Cilla (3527 fixes, hourly) chosen from the
// list gives the page of her rows of --by-animal.
TEST(AnalysePage, ABuffaloChosenFromTheKrugerFileGivesThePageOfItsRows) {
    const std::string kruger = read_text_file(std::string(HOMERANGE_SOURCE_DIR) + "/../shared/data/kruger_buffalo.csv");
    ASSERT_FALSE(kruger.empty());
    ZavelRun run;
    run.write_file("kruger.csv", kruger);
    ASSERT_EQ(run.run("FKRUGER.CSV<Enter><Snap><Down><Enter>RS<Snap><Enter>Q"), 0);
    ASSERT_EQ(run.snap_count(), 2u);
    EXPECT_EQ(utf8(run.snap(1).text(3, 2, 59)), "All animals together       17342 fixes  07/14/05 - 04/22/06");
    EXPECT_EQ(utf8(run.snap(1).text(3, 3, 40)), "Cilla                       3527 fixes  ");
    EXPECT_EQ(utf8(run.snap(2).text(1, 25, 37)), "The file: kruger.csv  Cilla  UTM 36S ");
    const AnalyseOutput output = run_analyse(run, {"--by-animal", "kruger.csv"});
    ASSERT_EQ(output.status, 0) << output.err;
    std::vector<Row> cilla;
    for (const Row& row : parse_csv(output.out))
        if (row.at("animal") == "Cilla") cilla.push_back(row);
    expect_page_shows_rows(run.snap(2), cilla);
}

// The centre column against the Schoener page, which shows the centre about which it computes, to 4 decimals.
TEST(AnalysePage, CentreIsTheSchoenerPagesCentreForMeanAndMode) {
    for (const PageCase& c : page_cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.unit) + " m");
        ZavelRun run;
        write_case(run, c);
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
