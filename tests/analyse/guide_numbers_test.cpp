// The user's guide against the programs: every number it quotes from the bundled examples is what zavel, zavel
// analyse and wendak16 give for them today, so that the guide cannot drift from the programs.
#include <gtest/gtest.h>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/analyse/analyse_run.h"
#include "zavel/format/number_format.h"

namespace zavel::testing {
namespace {

namespace fs = std::filesystem;
using format::format_fixed;
using Row = std::map<std::string, std::string>;

// The guide is read from disk on the first call and kept in a function-local static, so the many
// checks share one copy and the returned reference stays valid between them.
const std::string& guide() {
    static const std::string text = read_text_file((fs::path(HOMERANGE_SOURCE_DIR) / "docs" / "guide.md").string());
    return text;
}

std::string example(const char* name) {
    return read_text_file((fs::path(HOMERANGE_SOURCE_DIR) / "examples" / name).string());
}

// Whether the guide holds the text word for word (line breaks of the guide count as blanks).
::testing::AssertionResult quoted(const std::string& text) {
    // Two views of the guide are searched. In the squeezed one each line break becomes a blank and
    // each run of blanks shrinks to one, so a sentence wrapped as "two\n  weeks" is found as "two
    // weeks". A text that itself holds a line break or several blanks in a row can't occur there;
    // it is found only in the raw guide, which is how indented code lines are matched exactly.
    std::string flat = guide();
    for (char& c : flat)
        if (c == '\n') c = ' ';
    std::string squeezed;
    for (const char c : flat)
        if (!(c == ' ' && !squeezed.empty() && squeezed.back() == ' ')) squeezed += c;
    if (squeezed.find(text) != std::string::npos || guide().find(text) != std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the guide does not say: " << text;
}

// A number of a table as the page rounds it.
std::string rounded(const Row& row, const char* column, int decimals = 2) {
    // at() throws when the table lacks the column, so a renamed column fails the test instead of
    // giving a number.
    return format_fixed(std::strtold(row.at(column).c_str(), nullptr), 0, decimals);
}

// The rows of a run by animal, estimator and level ("Baraka mcp 1").
std::map<std::string, Row> rows_by_name(const std::string& csv) {
    // The level is part of the key as the table spells it, so "1" and "1.00" would be different
    // keys. When two rows share animal, estimator and level, the later one replaces the earlier.
    std::map<std::string, Row> by;
    for (const Row& row : parse_csv(csv))
        by[row.at("animal") + " " + row.at("estimator") + " " + row.at("level")] = row;
    return by;
}

// The text of a snap's row with the blanks at its ends taken off.
std::string trimmed_row(const Snap& snap, int row, int col = 1, std::size_t length = 80) {
    // Snap::text takes the column first, while this helper takes the row first; keep the swap when
    // changing either call.
    std::string text = utf8(snap.text(col, row, length));
    const std::size_t first = text.find_first_not_of(' ');
    const std::size_t last = text.find_last_not_of(' ');
    // A row of blanks only has no first character to cut from, so it gives an empty string.
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

TEST(GuideNumbers, TheFirstChapterQuotesTheMovebankExampleAsTheProgramsGiveIt) {
    ZavelRun run;
    run.write_file("movebank.csv", example("movebank.csv"));
    // The script takes three snaps, which are read back below by numbers starting at 1: the list,
    // the screen after choosing an animal, and the statistics page.
    ASSERT_EQ(run.run("Fmovebank.csv<Enter><Snap><Down><Down><Enter><Snap><Idle 1>RS<Snap><Enter>Q"), 0);
    ASSERT_EQ(run.snap_count(), 3u);

    // The list: all together, then four animals of 60 fixes each with their dates.
    const Snap list = run.snap(1);
    EXPECT_EQ(trimmed_row(list, 2, 3, 59), "All animals together         240 fixes  02/28/21 - 03/15/21");
    std::vector<std::string> names;
    // Rows 3 to 6 follow the "All animals together" row, so names[0] is the entry one step below
    // it. A name ends at the first blank of its entry.
    for (int row = 3; row <= 6; ++row) {
        const std::string entry = trimmed_row(list, row, 3, 59);
        names.push_back(entry.substr(0, entry.find(' ')));
        // The blank before 60 matters: without it a count such as 160 fixes would match too.
        EXPECT_NE(entry.find(" 60 fixes  02/28/21 - 03/15/21"), std::string::npos) << entry;
    }
    EXPECT_TRUE(quoted("four buffalo, " + names[0] + ", " + names[1] + ", " + names[2] + " and " + names[3]));
    EXPECT_TRUE(quoted("one fix every six hours for two weeks"));
    // This ties the key script to the guide's instruction: the list starts on the pooled entry,
    // one Down reaches names[0] and the second reaches names[1], which has to be Baraka.
    EXPECT_EQ(names[1], "Baraka");
    EXPECT_TRUE(quoted("Choose Baraka (Down twice, Enter)"));
    EXPECT_TRUE(quoted("(11 a page)"));

    // The note and the status row after choosing him.
    const std::string note = trimmed_row(run.snap(2), 10);
    // The quoted part runs from the word "Note" up to the blank before the box's vertical border,
    // whose three UTF-8 bytes are spelled out as escapes.
    EXPECT_TRUE(quoted("\"" + note.substr(note.find("Note"), note.find(" \xE2\x95\x91") - note.find("Note")) + "\""));
    EXPECT_TRUE(quoted("\"" + trimmed_row(run.snap(3), 25) + "\""));

    // His page.
    const Snap page = run.snap(3);
    // Page lines count from screen row 4 and start at column 6, so line(3) is screen row 7.
    const auto line = [&](int row) { return utf8(page.text(6, 4 + row, 62)); };
    // The column is a zero-based offset into the line's UTF-8 bytes, not a screen column. Only
    // leading blanks are dropped, which suits right-aligned numbers; a field that is all blank
    // makes substr throw.
    const auto number_at = [&](int row, int col, int width) {
        std::string text = line(row).substr(static_cast<std::size_t>(col), static_cast<std::size_t>(width));
        return text.substr(text.find_first_not_of(' '));
    };
    const std::string points = number_at(3, 19, 5);
    const std::string ratio = number_at(4, 19, 5);
    const std::string mcp = number_at(9, 37, 15);
    const std::string kernel95 = number_at(14, 7, 15);
    const std::string kernel95_polygons = number_at(14, 22, 9);
    const std::string kernel50 = number_at(17, 7, 15);
    const std::string kernel50_polygons = number_at(17, 22, 9);
    EXPECT_TRUE(quoted(points + " fixes, a Schoener ratio of " + ratio));
    EXPECT_TRUE(quoted("a minimum convex polygon of " + mcp + " ha"));
    EXPECT_TRUE(quoted("a 0.95 kernel contour of " + kernel95 + " ha in " + kernel95_polygons + " polygon"));
    EXPECT_TRUE(quoted("a 0.50 core of " + kernel50 + " ha in " + kernel50_polygons));

    // zavel analyse: the rows, Baraka's MCP row as written, the note, the hull with the outlier, the layer.
    const AnalyseOutput output = run_analyse(run, {"--by-animal", "--gis", "ranges.gpkg", "movebank.csv"});
    ASSERT_EQ(output.status, 0) << output.err;
    const std::vector<Row> rows = parse_csv(output.out);
    EXPECT_TRUE(quoted("`areas.csv`: " + std::to_string(rows.size()) + " rows, nine for each animal"));
    // Nine rows for each of the four animals make 36, so the guide's total and its "nine for each
    // animal" are held to the same output.
    EXPECT_EQ(rows.size(), 9 * names.size());
    std::istringstream lines(output.out);
    for (std::string text; std::getline(lines, text);) {
        if (text.find(",Baraka,") != std::string::npos && text.find(",mcp,1,") != std::string::npos) {
            // The six blanks and the line break make this match only in the raw guide, as a whole
            // line of an indented block.
            EXPECT_TRUE(quoted("      " + text + "\n"));
        }
    }
    // The table's area is cut to six characters, not rounded, before it is compared with the page:
    // 123.456 would have to appear there as 123.45.
    EXPECT_EQ(rows_by_name(output.out).at("Baraka mcp 1").at("area_ha").substr(0, 6), mcp);
    // The last character of the error output, its line break, is dropped because the guide closes
    // the quotation with a backtick.
    EXPECT_TRUE(quoted("`" + output.err.substr(0, output.err.size() - 1) + "`")) << output.err;
    EXPECT_TRUE(quoted("It says on standard error that 1 fix flagged as an outlier was skipped"));
    EXPECT_NE(output.err.find(": note: 1 fix flagged as an outlier skipped"), std::string::npos);
    const AnalyseOutput kept = run_analyse(run, {"--by-animal", "--keep-flagged", "movebank.csv"});
    ASSERT_EQ(kept.status, 0) << kept.err;
    EXPECT_TRUE(quoted("With the outlier the hull would span " +
                       rounded(rows_by_name(kept.out).at("Baraka mcp 1"), "area_ha") + " ha"));

    // GDAL's drivers must be registered before Open can recognise the GeoPackage. The layer and
    // its spatial reference belong to the dataset, so they are used only while the owning pointer
    // lives.
    GDALAllRegister();
    GDALDatasetUniquePtr layer(GDALDataset::Open((fs::path(run.work()) / "ranges.gpkg").c_str(), GDAL_OF_VECTOR));
    ASSERT_TRUE(layer);
    OGRLayer* outlines = layer->GetLayer(0);
    ASSERT_NE(outlines->GetSpatialRef(), nullptr);
    EXPECT_TRUE(quoted("one layer of " + std::to_string(outlines->GetFeatureCount()) + " MultiPolygons in " +
                       outlines->GetSpatialRef()->GetName() + ", one per row"));
    EXPECT_TRUE(quoted("`maps/movebank-Amani.svg`, `maps/movebank-Baraka.svg`"));
    EXPECT_TRUE(quoted("(\"" + names[1] + " mcp 1\")"));
}

// The numbers of a statistics page row of the example: its area and polygon count at one kernel level.
struct KernelLine {
    // Both fields keep the printed text, so the guide must repeat the page's digits exactly,
    // trailing zeros included.
    std::string area;
    std::string polygons;
};

TEST(GuideNumbers, TheExamplePointsFileIsQuotedAsTheProgramsGiveIt) {
    ZavelRun run;
    run.copy_points_file("BIRDS.DAT");
    ASSERT_EQ(run.run("FBIRDS.DAT<Enter>RS<Snap><Enter>S<Snap><Enter>Q"), 0);
    ASSERT_EQ(run.snap_count(), 2u);
    const Snap page = run.snap(1);
    const Snap schoener = run.snap(2);
    const auto line = [&](int row) { return utf8(page.text(6, 4 + row, 62)); };
    const auto field = [](std::string text) { return text.substr(text.find_first_not_of(' ')); };
    EXPECT_TRUE(quoted("the ratio of the file (" + field(line(4).substr(19, 5)) + ")"));
    EXPECT_TRUE(quoted("| \"" + trimmed_row(schoener, 5, 8, 60) + "\" | the number of fixes"));
    std::string sub_sample = trimmed_row(schoener, 12, 8, 60);
    // The label ends at the colon. Its padding is then removed and inner runs of blanks are shrunk
    // to one, to give the form in which quoted() sees the guide's table.
    sub_sample = sub_sample.substr(0, sub_sample.find(':'));
    while (sub_sample.back() == ' ') sub_sample.pop_back();
    std::string squeezed;
    for (const char c : sub_sample)
        if (!(c == ' ' && !squeezed.empty() && squeezed.back() == ' ')) squeezed += c;
    EXPECT_TRUE(quoted("| \"" + squeezed + "\" | every 2nd fix"));

    // The kernel levels: the comparison table's zavel column and the pooled analysis' count at 0.95.
    std::vector<KernelLine> kernel;
    // Entry k stands for the same level here as in the levels and codes arrays below, so the three
    // must keep one order.
    for (int k = 0; k < 5; ++k)
        kernel.push_back({field(line(14 + k).substr(7, 15)), field(line(14 + k).substr(22, 9))});
    EXPECT_TRUE(quoted("(the 0.95 contour has " + kernel[0].polygons + " polygons)"));

    // wendak16 on the free-format example: the contour file's lines and the comparison table's other column.
    run.write_file("BIRDS.XY", example("BIRDS.XY"));
    // The program's prompts are answered through a pipe: the file name, 5, and the five levels.
    // The doubled backslashes leave \n for the shell's printf to expand. The work directory is
    // entered first because the contour files are read back from there.
    const std::string command = "cd '" + run.work() + "' && printf 'BIRDS.XY\\n5\\n0.95 0.9 0.75 0.5 0.2\\n' | '" +
                                WENDAK16_EXECUTABLE + "' > console.out 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << read_text_file(run.work() + "console.out");
    const char* levels[] = {"0.95", "0.90", "0.75", "0.50", "0.20"};
    const char* codes[] = {"095", "090", "075", "050", "020"};
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(levels[k]);
        // The extension is the level times 100 in three digits, so 0.95 is read from BIRDS.095.
        const std::string contour = read_text_file(run.work() + "BIRDS." + codes[k]);
        std::istringstream in(contour);
        std::string name;
        std::string header;
        std::getline(in, name);
        std::getline(in, header);
        // getline removes only the line feed, so a carriage return at the end has to go before the
        // header is split or compared with the guide.
        if (!header.empty() && header.back() == '\r') header.pop_back();
        std::vector<std::string> fields;
        std::istringstream parts(header);
        for (std::string part; std::getline(parts, part, ',');)
            fields.push_back(part.substr(part.find_first_not_of(' ')));
        // The header's fields are used by position: 1 is the Schoener ratio, 2 the number of
        // fixes, 3 the number of polygons and 4 the area. The count is asserted before any of them
        // is indexed.
        ASSERT_EQ(fields.size(), 5u) << header;
        // The area is in units of 10 m × 10 m, or 100 m², and a hectare has 10,000 m², hence the
        // division by 100: 250 units are 2.50 ha.
        const std::string area_ha = format_fixed(std::strtold(fields[4].c_str(), nullptr) / 100.0L, 0, 2);
        EXPECT_TRUE(quoted(std::string("| ") + levels[k] + " | " + kernel[static_cast<std::size_t>(k)].area + " (" +
                           kernel[static_cast<std::size_t>(k)].polygons + ") | " + area_ha + " (" + fields[3] + ") |"));
        if (k == 0) {
            // The file's first lines as the guide shows them, and its reading of the header line.
            EXPECT_TRUE(quoted("    " + header + "\n"));
            std::string ring;
            // The stream already stands after the name and the header, so these are the third to
            // fifth lines of the file.
            for (int l = 0; l < 3; ++l) {
                std::string text;
                std::getline(in, text);
                if (!text.empty() && text.back() == '\r') text.pop_back();
                EXPECT_TRUE(quoted("    " + text + "\n")) << text;
            }
            EXPECT_TRUE(quoted("the Schoener ratio of the fixes in file order (" + fields[1] + ")"));
            EXPECT_TRUE(quoted("the number of fixes (" + fields[2] + "), the number of polygons (" + fields[3] + ")"));
            EXPECT_TRUE(quoted(format_fixed(std::strtold(fields[4].c_str(), nullptr), 0, 2) +
                               " units of 10 m × 10 m here, that is " + area_ha + " ha"));
        }
    }

    // The fixed kernel of A12.
    const std::map<std::string, Row> href = rows_by_name(
        run_analyse(run, {"--by-animal", "--fixed-kernel", "href", "--fixed-levels", "95", "BIRDS.DAT"}).out);
    // The option takes the level as a percentage, 95, but the table's level column writes it as
    // 0.95, which is the form the key needs.
    const Row& outline = href.at("A12 fixed_kernel 0.95");
    EXPECT_TRUE(quoted("the 95 % rows read " + rounded(outline, "area_ha") + " ha (outline) and " +
                       rounded(href.at("A12 fixed_kernel_cells 0.95"), "area_ha") +
                       " ha (cells), h = " + rounded(outline, "bandwidth_m") + " m"));
    const std::map<std::string, Row> lscv = rows_by_name(
        run_analyse(run, {"--by-animal", "--fixed-kernel", "lscv", "--fixed-levels", "95", "BIRDS.DAT"}).out);
    const std::map<std::string, Row> peer =
        rows_by_name(run_analyse(run, {"--by-animal", "--fixed-kernel", "lscv", "--fixed-kernel-rules", "adehabitathr",
                                       "--fixed-levels", "95", "BIRDS.DAT"})
                         .out);
    const Row& standard = lscv.at("A12 fixed_kernel 0.95");
    const Row& theirs = peer.at("A12 fixed_kernel 0.95");
    // The guide gives one h for both rule sets, so the two bandwidths must agree to two decimals
    // before the standard one is quoted for both. The areas are quoted separately.
    EXPECT_EQ(rounded(standard, "bandwidth_m"), rounded(theirs, "bandwidth_m"));
    EXPECT_TRUE(quoted("both rule sets pick h = " + rounded(standard, "bandwidth_m") + " m, and the 95 % outline is " +
                       rounded(standard, "area_ha") + " ha under the standard rules and " + rounded(theirs, "area_ha") +
                       " ha under adehabitatHR's"));
}

}  // namespace
}  // namespace zavel::testing
