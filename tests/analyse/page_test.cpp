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
#include "tests/analyse/page_rows.h"
#include "zavel/data/settings.h"
#include "zavel/format/number_format.h"

namespace zavel::testing {
namespace {

namespace fs = std::filesystem;
using format::format_fixed;
using format::format_integer;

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
