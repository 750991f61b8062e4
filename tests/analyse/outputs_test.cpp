// What a run writes and how it ends: JSON and the figures read back, exit statuses and failure lines, outputs
// that cannot be written, and the same table whatever the number of jobs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/analyse/analyse_run.h"
#include "tests/platform/full_disk.h"
#include "tests/platform/png_read.h"

namespace zavel::testing {
namespace {

namespace fs = std::filesystem;
using Row = std::map<std::string, std::string>;

// Reads a file of the source tree by its path relative to HOMERANGE_SOURCE_DIR, so the result does
// not depend on the directory the tests are started in.
std::string source_file(const std::string& relative) {
    return read_text_file((fs::path(HOMERANGE_SOURCE_DIR) / relative).string());
}

// A free-format file of n fixes spread over a few hundred units.
std::string free_format_fixes(int n) {
    // Each line is an easting, a comma and a northing, ended by CR LF. Odd i add 500 to the
    // easting, which makes two clusters: i = 1 gives "34537, 451053" and i = 2 gives "34074,
    // 451106". The remainders of 37 i by 300 do not repeat within 300 steps, so files of the sizes
    // used here hold no two equal fixes. A change to these numbers must keep that, or the counts
    // of distinct places change too.
    std::string text;
    for (int i = 1; i <= n; ++i)
        text += std::to_string(34000 + (i * 37) % 300 + (i % 2) * 500) + ", " +
                std::to_string(451000 + (i * 53) % 250) + "\r\n";
    return text;
}

// The bare names of a directory's entries, extension included, without descending into
// subdirectories. directory_iterator gives them in no defined order, so they are sorted and
// callers can compare with a fixed list. A missing directory throws, which fails the calling test.
std::vector<std::string> files_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs the same input once as CSV and once as JSON and takes the CSV as the reference: same number
// of records, same keys in the same order, same values. The types are checked through the CSV's
// text, so an empty cell has to be a null and not an empty string or a zero.
TEST(AnalyseOutputs, JsonIsAnArrayOfTheTablesRecords) {
    ZavelRun run;
    run.copy_points_file("BIRDS.DAT");
    const AnalyseOutput csv = run_analyse(run, {"BIRDS.DAT"});
    const AnalyseOutput json = run_analyse(run, {"--format", "json", "BIRDS.DAT"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    ASSERT_EQ(json.status, 0) << json.err;
    const std::vector<Row> rows = parse_csv(csv.out);
    // ordered_json keeps the keys in the order of the text. The plain json type would sort them by
    // name, and the comparison with the header below would fail.
    const nlohmann::ordered_json records = nlohmann::ordered_json::parse(json.out);
    ASSERT_TRUE(records.is_array());
    ASSERT_EQ(records.size(), rows.size());
    const std::string header = csv.out.substr(0, csv.out.find('\n'));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(r);
        const nlohmann::ordered_json& record = records[r];
        std::string keys;
        // Joining the keys with commas rebuilds the CSV header line, so one comparison covers
        // missing, extra and misplaced keys.
        for (const auto& item : record.items()) keys += (keys.empty() ? "" : ",") + item.key();
        EXPECT_EQ(keys, header);
        for (const auto& item : record.items()) {
            // A key that the table lacks makes at() throw, which ends the test as failed instead
            // of comparing with an empty text.
            const std::string& text = rows[r].at(item.key());
            if (item.value().is_null()) {
                EXPECT_EQ(text, "") << item.key();
            } else if (item.value().is_string()) {
                EXPECT_EQ(item.value().get<std::string>(), text) << item.key();
            } else {
                // The number the table's text reads as.
                EXPECT_EQ(item.value().get<double>(), std::strtod(text.c_str(), nullptr)) << item.key();
            }
        }
    }
    // The run was made without --by-animal, so the animal is null. The count of fixes has to be an
    // integer in the JSON itself, which the comparison as doubles above would not notice: 40 and
    // 40.0 are equal there.
    EXPECT_TRUE(records[0]["animal"].is_null());
    EXPECT_TRUE(records[0]["fixes"].is_number_integer());
    EXPECT_EQ(records[3]["estimator"], "adaptive_kernel");
}

// Decodes the PNG figures and counts their pixels, since a file of the right name and size could
// still be a blank page. For the PDF only the two ends of the file are checked.
TEST(AnalyseOutputs, PngAndPdfFiguresDecode) {
    ZavelRun run;
    run.copy_points_file("BIRDS.DAT");
    const AnalyseOutput png =
        run_analyse(run, {"--by-animal", "--figures", "maps", "--figure-format", "png", "BIRDS.DAT"});
    ASSERT_EQ(png.status, 0) << png.err;
    // One figure per animal, named by the input's stem and the animal. The whole listing is
    // compared, so a leftover or temporary file in the directory fails too.
    EXPECT_EQ(files_in(fs::path(run.work()) / "maps"), (std::vector<std::string>{"BIRDS-A12.png", "BIRDS-B07.png"}));
    for (const char* name : {"BIRDS-A12.png", "BIRDS-B07.png"}) {
        SCOPED_TRACE(name);
        const std::optional<platform::testing::RgbImage> image =
            platform::testing::read_png_file(fs::path(run.work()) / "maps" / name);
        // An assertion and not an expectation, because the lines below dereference the image.
        ASSERT_TRUE(image.has_value());
        // 10 x 7.5 inches at 300 dots per inch.
        EXPECT_EQ(image->width, 3000);
        EXPECT_EQ(image->height, 2250);
        // A white page with the drawing on it: dark pixels of text and fixes, coloured ones of the outlines.
        std::size_t white = 0;
        std::size_t dark = 0;
        std::size_t red = 0;
        // Three bytes per pixel. The three classes exclude one another (red needs r above 180,
        // dark needs it below 80), and blended edge pixels may fall in none, so the counts need
        // not add up to the total.
        for (std::size_t p = 0; p + 2 < image->rgb.size(); p += 3) {
            const int r = image->rgb[p];
            const int g = image->rgb[p + 1];
            const int b = image->rgb[p + 2];
            if (r == 255 && g == 255 && b == 255) ++white;
            if (r < 80 && g < 80 && b < 80) ++dark;
            if (r > 180 && g < 80 && b < 80) ++red;
        }
        // 3000 x 2250 is 6,750,000 pixels, so more than 3,375,000 must be pure white. The other
        // two limits are fixed lower bounds, not expected counts.
        const std::size_t pixels = image->rgb.size() / 3;
        EXPECT_GT(white, pixels / 2);
        EXPECT_GT(dark, 10000u);
        EXPECT_GT(red, 1000u);  // the ellipse
    }

    const AnalyseOutput pdf = run_analyse(run, {"--figures", "print", "--figure-format", "pdf", "BIRDS.DAT"});
    ASSERT_EQ(pdf.status, 0) << pdf.err;
    // Without --by-animal the whole input gives a single figure, named by the stem alone.
    const std::string document = read_text_file((fs::path(run.work()) / "print" / "BIRDS.pdf").string());
    EXPECT_EQ(document.substr(0, 5), "%PDF-");
    // The search starts 8 bytes before the end and the marker is 5 long, so at most 3 bytes, such
    // as a line ending, may follow it. In a document shorter than 8 bytes the subtraction wraps to
    // a huge position, nothing is found and the check fails as it should.
    EXPECT_NE(document.find("%%EOF", document.size() - 8), std::string::npos);
}

// Three inputs share the stem BIRDS, so the figures keep the extension in their names, and the two
// called BIRDS.DAT are told apart by a -2.
TEST(AnalyseOutputs, FigureNamesKeepInputsWithOneStemApart) {
    ZavelRun run;
    run.copy_points_file("BIRDS.DAT");
    run.write_file("BIRDS.XY", source_file("examples/BIRDS.XY"));
    run.copy_points_file("sub/BIRDS.DAT");
    const AnalyseOutput output = run_analyse(run, {"--figures", "maps", "BIRDS.DAT", "BIRDS.XY", "sub/BIRDS.DAT"});
    ASSERT_EQ(output.status, 0) << output.err;
    // The listing is sorted by character and '-' comes before '.', so BIRDS.DAT-2.svg stands
    // first. The test does not say which of the two inputs has the suffix.
    EXPECT_EQ(files_in(fs::path(run.work()) / "maps"),
              (std::vector<std::string>{"BIRDS.DAT-2.svg", "BIRDS.DAT.svg", "BIRDS.XY.svg"}));
}

// One command line and how it has to end. The files are compared only for statuses 0 and 1; with
// status 2 standard output has to be empty and the field is not looked at.
struct StatusCase {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string err;  // standard error holds this (the whole of it when exact)
    bool exact;
    std::vector<std::string> files;  // the files of the table's rows, in order
};

// Status 0 is a full success, 1 a run in which some data set failed while the others still gave
// their rows, and 2 a command line refused before any table is written. All cases share one run
// directory, so the input files are written once, up front.
TEST(AnalyseOutputs, ExitStatusesAndFailureLines) {
    ZavelRun run;
    run.copy_points_file("BIRDS.DAT");
    run.write_file("GOOD.XY", free_format_fixes(40));
    run.write_file("SHORT.XY", free_format_fixes(3));
    // Six fixes, more than the minimum of 5, so the file is refused for its single place and not
    // for its count.
    run.write_file("SPOT.XY", "100 200\r\n100 200\r\n100 200\r\n100 200\r\n100 200\r\n100 200\r\n");
    // The third easting ends in a capital letter O, not a zero.
    run.write_file("WORDS.XY", "34000 451000\r\n34010 451020\r\n3401O 451030\r\n");
    run.write_file("HALF.XY", free_format_fixes(6) + "34000\r\n");
    // A free-format file under a name that reads as a points file.
    run.write_file("PAIRS.DAT", free_format_fixes(20));
    run.write_file("BROKEN.SET", "too short");

    // A data set gives nine rows with the default options, so the repeated name checks the number
    // of rows as well as their order. Split by animal, BIRDS.DAT gives 18, nine each for A12 and
    // B07.
    const std::vector<std::string> birds_rows(9, "BIRDS.DAT");
    std::vector<std::string> good_and_birds(9, "GOOD.XY");
    good_and_birds.insert(good_and_birds.end(), birds_rows.begin(), birds_rows.end());
    // The two --max-fixes cases sit on either side of the limit: A12 has 40 fixes, so 39 refuses
    // it and leaves the nine rows of B07, while 40 lets both through. The limit is therefore
    // inclusive and applies to each animal, not to the file.
    const StatusCase cases[] = {
        {"one bad file among good ones",
         {"GOOD.XY", "SHORT.XY", "BIRDS.DAT"},
         1,
         "zavel analyse: SHORT.XY: too few points (3; at least 5)\n",
         true,
         good_and_birds},
        {"all fixes at one place",
         {"SPOT.XY", "BIRDS.DAT"},
         1,
         "zavel analyse: SPOT.XY: all fixes at one place\n",
         true,
         birds_rows},
        {"not a number",
         {"WORDS.XY"},
         1,
         "zavel analyse: WORDS.XY: line 3: \"3401O\" is not a coordinate (free format: an easting and a northing per "
         "line)\n",
         true,
         {}},
        {"an easting alone at the end",
         {"HALF.XY"},
         1,
         "zavel analyse: HALF.XY: line 7: an easting without its northing at the end of the file\n",
         true,
         {}},
        {"a free-format file read as a points file",
         {"PAIRS.DAT"},
         1,
         "zavel analyse: PAIRS.DAT: no fixes read: its first line does not fit the column layout of the settings (a "
         "free-format file needs --free-format)\n",
         true,
         {}},
        {"the same read in free format",
         {"--free-format", "PAIRS.DAT"},
         0,
         "",
         true,
         std::vector<std::string>(9, "PAIRS.DAT")},
        {"an animal beyond --max-fixes",
         {"--by-animal", "--max-fixes", "39", "BIRDS.DAT"},
         1,
         "zavel analyse: BIRDS.DAT, animal A12: too many points (40; at most 39)\n",
         true,
         std::vector<std::string>(9, "BIRDS.DAT")},
        {"every animal within --max-fixes",
         {"--by-animal", "--max-fixes", "40", "BIRDS.DAT"},
         0,
         "",
         true,
         std::vector<std::string>(18, "BIRDS.DAT")},
        {"a missing file", {"BIRDS.DAT", "MISSING.DAT"}, 2, "MISSING.DAT", false, {}},
        {"no file", {}, 2, "FILE is required", false, {}},
        {"an unknown option", {"--bogus", "BIRDS.DAT"}, 2, "--bogus", false, {}},
        {"a level beyond 1",
         {"--levels", "0.95,1.5", "BIRDS.DAT"},
         2,
         "--levels: \"1.5\" is not a level in (0, 1]",
         false,
         {}},
        {"a level given twice", {"--levels", "0.5,0.50", "BIRDS.DAT"}, 2, "--levels: 0.50 is given twice", false, {}},
        {"a percent level of 0",
         {"--mcp-levels", "0,50", "BIRDS.DAT"},
         2,
         "--mcp-levels: \"0\" is not a percentage",
         false,
         {}},
        {"a negative unit", {"--unit-size", "-1", "BIRDS.DAT"}, 2, "--unit-size", false, {}},
        {"no jobs", {"--jobs", "0", "BIRDS.DAT"}, 2, "--jobs", false, {}},
        {"an unknown centre", {"--centre", "median", "BIRDS.DAT"}, 2, "--centre", false, {}},
        {"a damaged settings file",
         {"--settings", "BROKEN.SET", "BIRDS.DAT"},
         2,
         "--settings: BROKEN.SET does not hold a settings record",
         false,
         {}},
        {"a table in a missing directory",
         {"--table", "no/such/areas.csv", "BIRDS.DAT"},
         2,
         "--table: the directory no/such does not exist",
         false,
         {}},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.what);
        const AnalyseOutput output = run_analyse(run, c.args);
        EXPECT_EQ(output.status, c.status) << output.err;
        // Exact cases compare the whole of standard error, so an additional warning fails them,
        // and an empty text demands silence. The others look for a fragment and leave the wording
        // around it free.
        if (c.exact)
            EXPECT_EQ(output.err, c.err);
        else
            EXPECT_NE(output.err.find(c.err), std::string::npos) << output.err;
        if (c.status == 2) {
            EXPECT_EQ(output.out, "");
            continue;
        }
        // A header without rows and no output at all both have to come out as an empty list where
        // no data set succeeded.
        std::vector<std::string> files;
        for (const Row& row : parse_csv(output.out)) files.push_back(row.at("file"));
        EXPECT_EQ(files, c.files);
    }

    const AnalyseOutput help = run_analyse(run, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // Only the presence of each word is checked; a new option has to be added here by hand.
    for (const char* option : {"--settings", "--unit-size", "--free-format", "--by-animal", "--centre", "--levels",
                               "--mcp-levels", "--table", "--format", "--gis", "--figures", "--figure-format", "--jobs",
                               "--max-fixes", ".XY", "Exit status"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

TEST(AnalyseOutputs, AnOutputThatCannotBeWrittenLeavesNoPartialFile) {
    ZavelRun run;
    run.copy_points_file("BIRDS.DAT");
    // Room for a figure (an SVG of a few hundred kilobytes) once the filler is gone.
    platform::testing::TinyFileSystem disk("2m");
    // Without a tmpfs the stand-in limits every file this process and its children write, the captured
    // output of the run included.
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    const fs::path table = disk.dir() / "areas.csv";
    {
        // The inner block closes the stream, so the old table is on the disk before the filler
        // takes the remaining room.
        std::ofstream old(table, std::ios::binary);
        old << "old table\n";
    }
    disk.fill();
    // Both outputs go to the full disk in one run. Both failure lines are expected below, so a
    // failed figure must not keep the table from being tried.
    const AnalyseOutput full =
        run_analyse(run, {"--table", table.string(), "--figures", disk.dir().string(), "BIRDS.DAT"});
    // The filler goes before the directory is listed, as the list must hold the old table alone,
    // and before the second run, which needs the room.
    disk.unfill();
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("zavel analyse: BIRDS.DAT: the figure " + (disk.dir() / "BIRDS.svg").string() +
                            " could not be written\n"),
              std::string::npos)
        << full.err;
    EXPECT_NE(full.err.find("zavel analyse: the table could not be written to " + table.string() + "\n"),
              std::string::npos)
        << full.err;
    // The old table as it was, and nothing else: no figure, no temporary file.
    EXPECT_EQ(read_text_file(table.string()), "old table\n");
    EXPECT_EQ(disk.names(), std::vector<std::string>{"areas.csv"});

    // With room the same run writes both.
    const AnalyseOutput room =
        run_analyse(run, {"--table", table.string(), "--figures", disk.dir().string(), "BIRDS.DAT"});
    EXPECT_EQ(room.status, 0) << room.err;
    // Nine rows show that the new table took the place of the old one.
    EXPECT_EQ(parse_csv(read_text_file(table.string())).size(), 9u);
    EXPECT_TRUE(fs::exists(disk.dir() / "BIRDS.svg"));
}

// Compares the output of one job with that of five, byte for byte, and then checks the order
// itself, because two runs in the same wrong order would also be equal.
TEST(AnalyseOutputs, RowsKeepTheInputOrderWhateverTheJobs) {
    ZavelRun run;
    std::vector<std::string> files;
    for (int k = 1; k <= 8; ++k) {
        const std::string name = "SET" + std::to_string(k) + ".XY";
        // From 43 fixes in SET1 to 204 in SET8, so the data sets differ in the work they need and
        // may finish in another order than they started.
        run.write_file(name, free_format_fixes(20 + 23 * k));
        files.push_back(name);
    }
    files.push_back("BIRDS.DAT");
    run.copy_points_file("BIRDS.DAT");
    std::vector<std::string> one = {"--jobs", "1", "--by-animal"};
    std::vector<std::string> many = {"--jobs", "5", "--by-animal"};
    one.insert(one.end(), files.begin(), files.end());
    many.insert(many.end(), files.begin(), files.end());
    const AnalyseOutput serial = run_analyse(run, one);
    const AnalyseOutput parallel = run_analyse(run, many);
    ASSERT_EQ(serial.status, 0) << serial.err;
    ASSERT_EQ(parallel.status, 0) << parallel.err;
    EXPECT_EQ(parallel.out, serial.out);
    // Runs of rows with the same file and animal are folded into one entry. A data set whose rows
    // were split by another's would appear twice and break the comparison.
    std::vector<std::string> order;
    for (const Row& row : parse_csv(serial.out))
        if (order.empty() || order.back() != row.at("file") + " " + row.at("animal"))
            order.push_back(row.at("file") + " " + row.at("animal"));
    std::vector<std::string> expected;
    // The trailing space is the separator before an empty animal: these files have no animals, so
    // --by-animal leaves each as one data set.
    for (int k = 1; k <= 8; ++k) expected.push_back("SET" + std::to_string(k) + ".XY ");
    expected.push_back("BIRDS.DAT A12");
    expected.push_back("BIRDS.DAT B07");
    EXPECT_EQ(order, expected);
}

}  // namespace
}  // namespace zavel::testing
