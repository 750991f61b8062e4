// Field data through the File command end to end: a collar table in longitude/latitude gives the statistics
// page of its projected fixes, the zone on the status row, the notes after loading, the reader's refusals
// in message boxes, and the names and dates on the time path.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/platform/png_read.h"
#include "tests/shell/field_data_fixture.h"
#include "tests/ui/feed_presenter.h"
#include "zavel/platform/font.h"
#include "zavel/platform/graphics_page.h"
#include "zavel/shell/main_menu.h"
#include "zavel/ui/file_entry.h"
#include "zavel_run.h"

namespace zavel::testing {
namespace {

namespace fs = std::filesystem;

// The statistics page's interior: columns 6 to 67 of rows 5 to 22.
std::vector<std::u32string> page_rows(const Snap& snap) {
    std::vector<std::u32string> rows;
    for (int row = 5; row <= 22; ++row) rows.push_back(snap.text(6, row, 62));
    return rows;
}

TEST(FieldDataCommand, LongitudeLatitudeTableGivesThePageOfItsProjectedFixes) {
    ZavelRun run;
    const std::vector<UnitFix> fixes = collar_fixes();
    run.write_file("collar.csv", lonlat_csv(fixes));
    // The points file holds the fixes as the field data are stored: about their false origin, the south-west
    // corner rounded down to 1000 units (500 km E, 9880 km N).
    std::vector<UnitFix> about_origin = fixes;
    for (UnitFix& f : about_origin) {
        f.x -= 50000;
        f.y -= 988000;
    }
    run.write_file("collar.dat", points_file(about_origin));
    ASSERT_EQ(run.run("FCOLLAR.CSV<Enter><Enter><Snap>RS<Snap><Enter>FCOLLAR.DAT<Enter><Snap>RS<Snap><Enter>Q"), 0);
    ASSERT_EQ(run.snap_count(), 4u);

    // The zone beside the name; the points file names none.
    EXPECT_EQ(run.snap(1).text(1, 25, 31), U"The file: collar.csv  UTM 36S  ");
    EXPECT_EQ(run.snap(3).text(1, 25, 31), U"The file: collar.dat" + std::u32string(11, U' '));

    const std::vector<std::u32string> field = page_rows(run.snap(2));
    const std::vector<std::u32string> points = page_rows(run.snap(4));
    EXPECT_EQ(field[0].substr(0, 22), U"The File : collar.csv ");
    EXPECT_EQ(points[0].substr(0, 22), U"The File : collar.dat ");
    // Every number alike: dates, count, Schoener's ratio, the ellipses, the kernel contours and the MCP.
    for (std::size_t r = 1; r < field.size(); ++r) {
        SCOPED_TRACE(r + 5);
        EXPECT_EQ(field[r], points[r]);
    }
    EXPECT_NE(field[1].find(U"The Starting Date : 12/20/99"), std::u32string::npos);
    EXPECT_NE(field[2].find(U"Number of points :    60"), std::u32string::npos);
    EXPECT_NE(field[2].find(U"The Ending   Date : 02/17/00"), std::u32string::npos);
}

// A message on row 10 while it lasts, then the status rows as after any failed load and no set to work on.
struct RefusalCase {
    const char* file;
    std::string contents;
    const char* message;
    std::vector<std::string> options;
};

std::string table_of(int fixes, double lat = -1.0, double lon = 33.0) {
    std::string text = "timestamp,lon,lat\n";
    for (int i = 0; i < fixes; ++i) {
        text += "2000-01-0" + std::to_string(1 + i % 9) + "," + std::to_string(lon + 0.001 * i) + "," +
                std::to_string(lat + 0.0007 * (i % 5)) + "\n";
    }
    return text;
}

TEST(FieldDataCommand, EachBadFileGivesItsMessageAndNothingIsLoaded) {
    std::string wide_header = "timestamp";
    for (int i = 1; i <= 12; ++i) wide_header += ",column_number_" + std::to_string(i);
    const RefusalCase cases[] = {
        {"nocols.csv",
         "date,lat_deg,lon_deg\n2000-01-01,1,2\n",
         "Error - No coordinate columns found: date, lat_deg, lon_deg",
         {}},
        {"badlat.csv", table_of(6, 95.0), "Error - Latitude outside \u00B190 in badlat.csv", {}},
        {"badlon.csv", table_of(6, -1.0, -190.0), "Error - Longitude outside \u00B1180 in badlon.csv", {}},
        {"broken.gpkg",
         std::string("SQLite format 3\0 damaged beyond use", 35),
         "Error - Cannot open broken.gpkg as GeoPackage",
         {}},
        {"lines.geojson",
         R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{},)"
         R"("geometry":{"type":"LineString","coordinates":[[33,-1],[33.1,-1.1]]}}]})",
         "Error - No point geometries in lines.geojson",
         {}},
        {"few.csv", table_of(4), "Too few points", {}},
        {"many.csv", table_of(12), "Too many points", {"--max-fixes", "10"}},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.file);
        ZavelRun run;
        run.write_file("good.csv", table_of(8));
        run.write_file(c.file, c.contents);
        // A good load first: the failed one must take its status rows and its set away.
        ASSERT_EQ(run.run(std::string("FGOOD.CSV<Enter><Snap>F") + c.file + "<Enter><Snap>S<Snap>Q", c.options), 0);
        ASSERT_EQ(run.snap_count(), 3u);
        EXPECT_TRUE(run.snap(1).row_has(25, U"The file: good.csv  UTM 36S"));
        const std::u32string message = utf32(c.message);
        const int col = (77 - static_cast<int>(message.size())) / 2 + 2;
        EXPECT_EQ(run.snap(2).text(col, 10, message.size()), message);
        EXPECT_EQ(run.snap(3).text(1, 25, 14), U"The file: ??? ");
        EXPECT_EQ(run.snap(3).text(1, 24, 80).substr(0, run.work().size() + 4), utf32(run.work() + "*.* "));
        EXPECT_TRUE(run.snap(3).row_has(10, U"No file selected"));
    }

    // A message too long for the box is shortened in the middle and the box stays on the screen.
    ZavelRun run;
    run.write_file("wide.csv", wide_header + "\n2000-01-01,1,2,3,4,5,6,7,8,9,10,11,12\n");
    ASSERT_EQ(run.run("FWIDE.CSV<Enter><Snap>Q"), 0);
    const Snap wide = run.snap(1);
    EXPECT_EQ(wide.text(1, 9, 1), U"╔");
    EXPECT_EQ(wide.text(79, 9, 1), U"╗");
    const std::u32string shown = wide.text(3, 10, 75);
    EXPECT_EQ(shown.substr(0, 29), U"Error - No coordinate columns");
    EXPECT_EQ(shown.substr(29, 1), U"~");
    EXPECT_EQ(shown.substr(shown.size() - 34), U"column_number_11, column_number_12");
}

TEST(FieldDataCommand, StatusRowKeepsTheZoneBesideALongNameAndLosesItWithThePointsFile) {
    ZavelRun run;
    const std::string long_name = "collar_export_from_the_vendor_portal_for_the_whole_season_v2.csv";
    run.write_file(long_name, lonlat_csv(collar_fixes()));
    run.write_file("collar.dat", points_file(collar_fixes()));
    ASSERT_EQ(run.run("F" + long_name + "<Enter><Enter><Snap>FCOLLAR.DAT<Enter><Snap>Q"), 0);
    const std::u32string row = run.snap(1).text(1, 25, 80);
    // "The file: " and the shortened name leave the label its room within the 80 columns.
    EXPECT_EQ(row.substr(0, 10), U"The file: ");
    EXPECT_EQ(row.substr(10 + 57, 9), U"  UTM 36S");
    EXPECT_NE(row.find(U"~"), std::u32string::npos);
    EXPECT_EQ(row.substr(10 + 57 - 6, 6), U"v2.csv");
    EXPECT_EQ(run.snap(2).text(1, 25, 80), U"The file: collar.dat" + std::u32string(60, U' '));
}

TEST(FieldDataCommand, SkippedRowsAreNotedForASecondAfterLoading) {
    ZavelRun run;
    std::string table = lonlat_csv(collar_fixes());
    table += "61,2000-02-18 08:00:00.000,,,Zebra\n62,2000-02-19 08:00:00.000,n/a,-1.0,Zebra\n";
    run.write_file("collar.csv", table);
    ASSERT_EQ(run.run("FCOLLAR.CSV<Enter><Enter><Snap><Idle 1><Snap>Q"), 0);
    ASSERT_EQ(run.snap_count(), 2u);
    EXPECT_TRUE(run.snap(1).row_has(10, U"Note - 2 rows without coordinates skipped"));
    EXPECT_FALSE(run.snap(2).row_has(10, U"Note"));
    EXPECT_TRUE(run.snap(2).row_has(25, U"The file: collar.csv  UTM 36S"));
}

// A Movebank table of 13 buffalo near 31.5 E, 24.5 S, the k-th (from 0) with 20 + k fixes; more animals than the
// 11 rows of a page of the animal list.
const char* const buffalo[] = {"Cilla",    "Bhubesi", "Amani", "Dumisani", "Ekhaya", "Fumani", "Gugu",
                               "Hlengiwe", "Inyoni",  "Jabu",  "Khaya",    "Lulama", "Mandla"};

std::string herd_table() {
    std::string text = "event-id,timestamp,location-long,location-lat,individual-local-identifier\n";
    int id = 0;
    for (int a = 0; a < 13; ++a) {
        for (int i = 0; i < 20 + a; ++i) {
            char row[160];
            std::snprintf(row, sizeof row, "%d,2005-%02d-%02d 10:00:00.000,%.6f,%.6f,%s\n", ++id, 1 + a % 12,
                          1 + i % 28, 31.5 + 0.01 * a + 0.0004 * ((i * 37) % 11), -24.5 + 0.0003 * ((i * 53) % 13),
                          buffalo[a]);
            text += row;
        }
    }
    return text;
}

// The entry of the list on row `row` (2 to 12): its text from column 3, and whether it is highlighted.
std::u32string list_entry(const Snap& snap, int row) { return snap.text(3, row, 59); }
bool highlighted(const Snap& snap, int row) { return snap.attr(3, row) == 0x1C; }

TEST(FieldDataCommand, TheAnimalListPagesMovesAndGoesBackToTheName) {
    ZavelRun run;
    run.write_file("kruger.csv", herd_table());
    ASSERT_EQ(run.run("Fkruger.csv<Enter><Snap><Down><Down><Up><Snap><PgDn><Snap><Up><Snap><PgUp><Snap>"
                      "<Esc><Snap><Esc><Snap>Q"),
              0);
    ASSERT_EQ(run.snap_count(), 7u);
    const Snap first = run.snap(1);
    // Every animal with its fixes and the dates of its first and last fix, all of them together first.
    EXPECT_EQ(list_entry(first, 2), U"All animals together         338 fixes  01/01/05 - 01/04/05");
    EXPECT_EQ(list_entry(first, 3), U"Cilla                         20 fixes  01/01/05 - 01/20/05");
    EXPECT_EQ(list_entry(first, 12), U"Jabu                          29 fixes  10/01/05 - 10/01/05");
    EXPECT_EQ(first.text(1, 1, 1), U"╔");
    EXPECT_TRUE(highlighted(first, 2));
    EXPECT_FALSE(highlighted(first, 3));
    EXPECT_TRUE(first.row_has(17, U"PgDn for more,"));
    EXPECT_TRUE(first.row_has(25, U"The file: ???"));
    // Down, Down, Up: the second entry.
    EXPECT_TRUE(highlighted(run.snap(2), 3));
    EXPECT_FALSE(highlighted(run.snap(2), 2));
    // The second page: the last three animals, nothing left of the first page, the highlight on its first.
    const Snap second = run.snap(3);
    EXPECT_EQ(list_entry(second, 2).substr(0, 5), U"Khaya");
    EXPECT_EQ(list_entry(second, 4).substr(0, 6), U"Mandla");
    EXPECT_EQ(list_entry(second, 5), std::u32string(59, U' '));
    EXPECT_TRUE(highlighted(second, 2));
    EXPECT_TRUE(second.row_has(17, U"PgUp to go back"));
    EXPECT_FALSE(second.row_has(17, U"PgDn"));
    // Up wraps round the page's own entries.
    EXPECT_TRUE(highlighted(run.snap(4), 4));
    EXPECT_EQ(list_entry(run.snap(5), 2).substr(0, 20), U"All animals together");
    // Esc goes back to the name entry; Esc there gives up, and nothing is loaded.
    EXPECT_TRUE(run.snap(6).row_has(6, U"Enter the file name"));
    EXPECT_TRUE(run.snap(7).row_has(25, U"The file: ???"));
    EXPECT_FALSE(run.snap(7).row_has(2, U"All animals"));
}

TEST(FieldDataCommand, EnterLoadsTheAnimalChosenOrAllTogether) {
    ZavelRun run;
    run.write_file("kruger.csv", herd_table());
    run.copy_points_file("BIRDS.DAT");
    ASSERT_EQ(run.run("Fkruger.csv<Enter><PgDn><Down><Enter><Idle 1><Snap>S<Snap><Enter>"
                      "Fkruger.csv<Enter><Enter><Idle 1><Snap>S<Snap><Enter>FBIRDS.DAT<Enter><Snap>S<Snap><Enter>Q"),
              0);
    ASSERT_EQ(run.snap_count(), 6u);
    EXPECT_EQ(run.snap(1).text(1, 25, 80).substr(0, 37), U"The file: kruger.csv  Lulama  UTM 36S");
    EXPECT_TRUE(run.snap(2).row_has(5, U"31 points"));
    // All together: no animal on the status row, every fix.
    EXPECT_EQ(run.snap(3).text(1, 25, 80).substr(0, 32), U"The file: kruger.csv  UTM 36S   ");
    EXPECT_TRUE(run.snap(4).row_has(5, U"338 points"));
    // A points file of two birds has no list: the pooled set, as always.
    EXPECT_EQ(run.snap(5).text(1, 25, 80).substr(0, 22), U"The file: BIRDS.DAT   ");
    EXPECT_TRUE(run.snap(6).row_has(5, U"75 points"));
}

// --crs names the system of a table of eastings and northings that names none; a table in degrees keeps its zone.
TEST(FieldDataCommand, CrsGivesItsSystemToATableThatNamesNone) {
    ZavelRun run;
    run.write_file("plain.csv",
                   "x,y\n500000,9880000\n500300,9880100\n500150,9880400\n499900,9880250\n500050,9879900\n");
    run.write_file("collar.csv", lonlat_csv(collar_fixes()));
    ASSERT_EQ(run.run("FPLAIN.CSV<Enter><Snap>FCOLLAR.CSV<Enter><Enter><Snap>Q", {"--crs", "EPSG:32737"}), 0);
    ASSERT_EQ(run.snap_count(), 2u);
    EXPECT_EQ(run.snap(1).text(1, 25, 30), U"The file: plain.csv  UTM 37S  ");
    EXPECT_EQ(run.snap(2).text(1, 25, 31), U"The file: collar.csv  UTM 36S  ");
}

TEST(FieldDataCommand, FixesFlaggedAsOutliersAreLeftOutWithANote) {
    ZavelRun run;
    run.write_file("buffalo.csv", flagged_movebank_csv());
    ASSERT_EQ(run.run("FBUFFALO.CSV<Enter><Snap><Idle 1>S<Snap><Enter>Q"), 0);
    ASSERT_EQ(run.snap_count(), 2u);
    const std::u32string note = U"Note - 3 fixes flagged as outliers skipped";
    EXPECT_EQ(run.snap(1).text((77 - static_cast<int>(note.size())) / 2 + 2, 10, note.size()), note);
    EXPECT_TRUE(run.snap(2).row_has(5, U"30 points"));
    // The one animal named on the status row needs no list.
    EXPECT_TRUE(run.snap(2).row_has(25, U"The file: buffalo.csv  UTM 36S"));
}

platform::Rgb8 pixel(const platform::testing::RgbImage& image, int x, int y) {
    const std::size_t at = 3 * static_cast<std::size_t>(y * image.width + x);
    return {image.rgb[at], image.rgb[at + 1], image.rgb[at + 2]};
}

// Whether the text's glyphs lie with their top-left at (x, y) in ink.
bool text_shown(const platform::testing::RgbImage& image, int x, int y, std::string_view text, platform::Rgb8 ink) {
    for (std::size_t k = 0; k < text.size(); ++k) {
        const platform::FontGlyph& glyph = platform::font_glyph(static_cast<std::uint8_t>(text[k]));
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                if ((glyph[static_cast<std::size_t>(r)] & (0x80 >> c)) != 0 &&
                    !(pixel(image, x + 8 * static_cast<int>(k) + c, y + r) == ink))
                    return false;
    }
    return true;
}

TEST(FieldDataCommand, TimePathShowsTheCutNamesAndTheLastDate) {
    ZavelRun run;
    run.write_file("collar.csv", lonlat_csv(collar_fixes()));
    ASSERT_EQ(run.run("FCOLLAR.CSV<Enter><Enter>TS<Enter><Idle 100><Snap><Enter>Q"), 0);
    const auto image = platform::testing::read_png_file(run.snap_file(1, "png"));
    ASSERT_TRUE(image);
    const platform::Rgb8 white =
        platform::GraphicsPage(platform::adapter_mode(platform::Adapter::vga)).shown_colours()[15];
    EXPECT_TRUE(text_shown(*image, 639 - 70, 30, "A = Bu~", white));
    EXPECT_TRUE(text_shown(*image, 639 - 70, 40, "B = Ze~", white));
    EXPECT_TRUE(text_shown(*image, 639 - 100, 479 - 10 - 4, "02/17/00", white));
}

// A coordinate file of field data is in the data's metres: the false origin the set is stored about is added
// back, and each vertex of the hull is a fix.
TEST(FieldDataCommand, CoordinateFileOfTheHullHoldsTheFixesInMetres) {
    ZavelRun run;
    const std::vector<UnitFix> fixes = collar_fixes();
    run.write_file("collar.csv", lonlat_csv(fixes));
    ASSERT_EQ(run.run("FCOLLAR.CSV<Enter><Enter>RFM1<Enter>hull.out<Enter>QQ"), 0);
    std::ifstream in(fs::path(run.work()) / "hull.out", std::ios::binary);
    ASSERT_TRUE(in.good());
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "1\r");
    int vertices = 0;
    while (std::getline(in, line) && line.rfind("END", 0) != 0) {
        ASSERT_EQ(line.size(), 41u) << line;  // two fields of 20 and the CR
        const double x = std::stod(line.substr(0, 20));
        const double y = std::stod(line.substr(20, 20));
        bool is_fix = false;
        // The fixes project back onto their whole 10 m units within 1 mm.
        for (const UnitFix& f : fixes)
            is_fix = is_fix ||
                     (std::fabs(x - f.x * fixture_unit_size) < 2e-3 && std::fabs(y - f.y * fixture_unit_size) < 2e-3);
        EXPECT_TRUE(is_fix) << line;
        ++vertices;
    }
    EXPECT_GE(vertices, 4);
}

// In process, where every delay's screen is kept: each note gets its second in turn.
TEST(FieldDataCommand, EveryNoteHasItsOwnSecond) {
    gis::testing_support::ScratchDirectory dir;
    // Fixes at 35.9 to 36.2 E: the zones 36 and 37 meet at 36 E; the median lies in 37.
    std::string table = "timestamp,lon,lat\n";
    for (int i = 0; i < 12; ++i)
        table += "2001-05-0" + std::to_string(1 + i % 9) + "," + std::to_string(i < 3 ? 35.9 : 36.05 + 0.01 * i) + "," +
                 std::to_string(-1.0 - 0.003 * (i % 4)) + "\n";
    table += "2001-05-09,,\n";
    gis::testing_support::write_bytes(dir / "span.csv", table);

    reset_text_screen(true);
    ui::init_file_entry();
    shell::shell_state().settings = data::InputSettings{};
    FeedPresenter feed(text_keys((dir / "span.csv").string() + "\r"));
    shell::file_command();
    EXPECT_TRUE(shell::shell_state().file_loaded);
    ASSERT_EQ(feed.delay_screens.size(), 2u);
    const auto message_in = [](const platform::VideoBuffer& screen, const std::string& text) {
        const int size = static_cast<int>(text.size());
        return cells_text(screen, (77 - size) / 2 + 2, 10, size) == text;
    };
    EXPECT_TRUE(message_in(feed.delay_screens[0], "Note - 1 row without coordinates skipped"));
    EXPECT_TRUE(message_in(feed.delay_screens[1], "Note - Fixes span UTM zones 36 to 37, projected into zone 37"));
    EXPECT_EQ(cells_text(1, 25, 29), "The file: span.csv  UTM 37S  ");
    EXPECT_EQ(shell::shell_state().data_set.point_count, 12u);
    shell::shell_state().file_loaded = false;
    ui::reset_file_selection();
}

}  // namespace
}  // namespace zavel::testing
