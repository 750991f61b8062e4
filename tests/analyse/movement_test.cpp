// --brownian-bridge and --brb through zavel analyse: the published numbers from the shared tracks, a habitat map
// as a GeoTIFF made here, the rows and parameters, the layer's outlines, refusals (a points file, a missing
// activity column) with the other rows still given, and usage errors. The estimators' own numbers are tested in
// tests/estimators.
#include <gtest/gtest.h>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/analyse/analyse_run.h"

namespace zavel::testing {
namespace {

using Row = std::map<std::string, std::string>;

// HOMERANGE_SOURCE_DIR is a macro and the shared tracks lie in a directory beside the source tree,
// so the path climbs one level out of it first.
std::string shared(const std::string& name) { return std::string(HOMERANGE_SOURCE_DIR) + "/../shared/data/" + name; }

// Puts a shared file in the run's work directory, so that commands can name it without a path. The
// name is appended directly, so run.work() has to end in a separator. A file that cannot be copied
// throws and fails the test.
void copy_shared(const ZavelRun& run, const std::string& name) {
    std::filesystem::copy_file(shared(name), run.work() + name, std::filesystem::copy_options::overwrite_existing);
}

// The row of a parameter in rows (which must outlive the pointer).
const Row* parameter(const std::vector<Row>& rows, const std::string& animal, const std::string& name) {
    // The first match wins. A table without an animal or parameter column makes at() throw,
    // whereas a row that is simply absent gives null, which the tests check with ASSERT_NE before
    // they read through the pointer.
    for (const Row& row : rows)
        if (row.at("animal") == animal && row.at("parameter") == name) return &row;
    return nullptr;
}

// A temporary such as the direct result of parse_csv binds to this deleted overload and fails to
// compile. Without it the returned pointer would point into a vector destroyed at the end of the
// statement.
const Row* parameter(std::vector<Row>&& rows, const std::string& animal, const std::string& name) = delete;

// An empty cell reads as 0, the same as a written zero, so the tests for a cell left empty compare
// its text and not its number.
double number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// adehabitatHR 0.4.22, vignette section 5.1: liker on burst CH930824 of puechcirc, sig2 = 58, range 1..10:
// sig1 = 6.2342 (printed to 4 decimals).
TEST(AnalyseMovement, BrownianBridgeWithLikerPerBurst) {
    ZavelRun run;
    copy_shared(run, "puechcirc.csv");
    // The option --by-burst makes each burst a data set of its own, named animal/burst in the
    // animal column, hence CH93/CH930824 below.
    const AnalyseOutput package =
        run_analyse(run, {"--by-burst", "--brownian-bridge", "--sig2", "58", "--movement-rules", "adehabitathr",
                          "--ud-levels", "50,95", "--parameters", "p.csv", "puechcirc.csv"});
    ASSERT_EQ(package.status, 0) << package.err;
    const std::vector<Row> parameters = parse_csv(read_text_file(run.work() + "p.csv"));
    const Row* sig1 = parameter(parameters, "CH93/CH930824", "sig1");
    ASSERT_NE(sig1, nullptr);
    // Rounding to the four printed decimals accepts anything that prints as 6.2342: 6.23418
    // becomes 62341.8, then 62342, then 6.2342. The division gives the double nearest to 6.2342,
    // which is also what the literal is, so exact equality holds.
    EXPECT_EQ(std::round(number(sig1->at("estimate")) * 1e4) / 1e4, 6.2342);
    EXPECT_EQ(sig1->at("unit"), "m/s^0.5");
    // The burst has 64 fixes. Without the first and the last, 62 are left, and the package's rules
    // use all of them. The standard rules further down take every second one, which gives 31.
    EXPECT_EQ(sig1->at("n"), "62");
    EXPECT_EQ(sig1->at("note"), "liker");
    const Row* sig2 = parameter(parameters, "CH93/CH930824", "sig2");
    ASSERT_NE(sig2, nullptr);
    EXPECT_EQ(sig2->at("estimate"), "58");
    EXPECT_EQ(sig2->at("unit"), "m");
    // Two parameters for each of the three bursts.
    EXPECT_EQ(parameters.size(), 6u);

    // Per burst: the outline and the cells at each level, areas growing with the level.
    const std::vector<Row> rows = parse_csv(package.out);
    const std::vector<Row> outline = rows_of(rows, "brownian_bridge");
    const std::vector<Row> cells = rows_of(rows, "brownian_bridge_cells");
    ASSERT_EQ(outline.size(), 6u);
    ASSERT_EQ(cells.size(), 6u);
    // The rows come in pairs for each burst, 0.5 and then 0.95, so k is the inner level and k + 1
    // the outer one. The two size assertions above must stay ahead of this loop, since it indexes
    // up to 5 in both tables.
    for (std::size_t k = 0; k < 6; k += 2) {
        SCOPED_TRACE(outline[k].at("animal"));
        EXPECT_EQ(outline[k].at("level"), "0.5");
        EXPECT_EQ(outline[k + 1].at("level"), "0.95");
        EXPECT_LT(number(outline[k].at("area_ha")), number(outline[k + 1].at("area_ha")));
        EXPECT_LT(number(cells[k].at("area_ha")), number(cells[k + 1].at("area_ha")));
        // The contour and the staircase of cells agree within a tenth on the bridge's default 40-node grid.
        EXPECT_NEAR(number(outline[k + 1].at("area_ha")), number(cells[k + 1].at("area_ha")),
                    0.1 * number(cells[k + 1].at("area_ha")));
        // The bridge's spread comes from sig1 and sig2, which stand in the parameter table, so its
        // rows leave the bandwidth column empty.
        EXPECT_EQ(outline[k].at("bandwidth_m"), "");
    }

    // The standard rules: Horne et al.'s alternate fixes and a refined optimum give another sig1.
    const AnalyseOutput standard = run_analyse(
        run, {"--by-burst", "--brownian-bridge", "--sig2", "58", "--parameters", "s.csv", "puechcirc.csv"});
    ASSERT_EQ(standard.status, 0) << standard.err;
    const std::vector<Row> sound_rows = parse_csv(read_text_file(run.work() + "s.csv"));
    const Row* sound = parameter(sound_rows, "CH93/CH930824", "sig1");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->at("n"), "31");
    // The gap of 0.01 is far wider than rounding, so this fails if --movement-rules stops making a
    // difference to the estimate.
    EXPECT_GT(std::fabs(number(sound->at("estimate")) - number(sig1->at("estimate"))), 0.01);

    // A given sig1 is used as it is.
    const AnalyseOutput given = run_analyse(run, {"--by-burst", "--brownian-bridge", "--sig2", "58", "--sig1", "6.23",
                                                  "--parameters", "g.csv", "puechcirc.csv"});
    ASSERT_EQ(given.status, 0) << given.err;
    const std::vector<Row> given_rows = parse_csv(read_text_file(run.work() + "g.csv"));
    const Row* fixed = parameter(given_rows, "CH93/CH930824", "sig1");
    ASSERT_NE(fixed, nullptr);
    // Compared as text: the value must come back just as it was typed, and n stays empty because
    // no fixes went into an estimate.
    EXPECT_EQ(fixed->at("estimate"), "6.23");
    EXPECT_EQ(fixed->at("note"), "given");
    EXPECT_EQ(fixed->at("n"), "");

    // A range whose end holds the maximum: sig1 is used, the rows and the parameter say so, and a line too.
    const AnalyseOutput end = run_analyse(run, {"--by-burst", "--brownian-bridge", "--sig2", "58", "--liker-range",
                                                "1,2", "--ud-levels", "95", "--parameters", "e.csv", "puechcirc.csv"});
    // The range 1 to 2 stops well short of the 6.2342 found over the wider range above. A maximum
    // at the end of the range is a note and not a refusal, so the status is still 0 and the rows
    // are still given.
    ASSERT_EQ(end.status, 0) << end.err;
    const std::vector<Row> edge_rows = parse_csv(read_text_file(run.work() + "e.csv"));
    const Row* edge = parameter(edge_rows, "CH93/CH930824", "sig1");
    ASSERT_NE(edge, nullptr);
    // The two tables word this differently: the parameter's note has a semicolon after liker, the
    // note on the area rows below has none.
    EXPECT_EQ(edge->at("note"), "liker; at range end");
    EXPECT_NE(end.err.find("zavel analyse: puechcirc.csv, animal CH93/CH930824: note: brownian bridge: liker's "
                           "maximum lies at an end of --liker-range"),
              std::string::npos)
        << end.err;
    for (const Row& row : rows_of(parse_csv(end.out), "brownian_bridge")) {
        if (row.at("animal") == "CH93/CH930824") {
            EXPECT_EQ(row.at("note"), "liker at range end");
        }
    }
}

// A copy of the ESRI ASCII grid as a GeoTIFF, made with GDAL.
void write_geotiff(const std::string& from, const std::string& to) {
    // The drivers have to be registered before Open and GetDriverByName can find any. Calling this
    // again later, as the habitat test does, is harmless.
    GDALAllRegister();
    GDALDatasetUniquePtr source(GDALDataset::Open(from.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    ASSERT_TRUE(source);
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    ASSERT_NE(driver, nullptr);
    // FALSE asks for a copy that need not be strict, so GDAL may adapt what GeoTIFF cannot hold
    // exactly. The pointer closes the dataset when the function returns, which writes the file out
    // in full before zavel opens it.
    GDALDatasetUniquePtr copy(driver->CreateCopy(to.c_str(), source.get(), FALSE, nullptr, nullptr, nullptr));
    ASSERT_TRUE(copy);
}

// adehabitatHR 0.4.22, vignette section 5.2: BRB.D(buffalo$traj, Tmax = 180*60, Lmin = 50, habitat =
// buffalo$habitat, activity = "act") prints global n 431 D 7.361745; habitats 1: 20, 5.825619; 2: 0, NaN;
// 3: 19, 3.856009; 4: 61, 5.270855 (m^2/s, to 7 significant digits).
TEST(AnalyseMovement, BrbWithAHabitatMapInTwoFormatsAndTheActivityColumn) {
    ZavelRun run;
    copy_shared(run, "buffalo_track.csv");
    copy_shared(run, "buffalo_habitat.asc");
    write_geotiff(run.work() + "buffalo_habitat.asc", run.work() + "habitat.tif");
    struct Expected {
        const char* parameter;
        const char* n;
        double d;  // 0: none
    };
    // A d of 0 marks the class for which the package prints NaN. The class counts add up to 100
    // and not to the global 431, so n has to be checked row by row and cannot be had from a sum.
    const Expected expected[] = {{"D", "431", 7.361745},        {"D_habitat_1", "20", 5.825619},
                                 {"D_habitat_2", "0", 0.0},     {"D_habitat_3", "19", 3.856009},
                                 {"D_habitat_4", "61", 5.270855}};
    // Holds the table of the first map format, and is empty only until the first pass has stored
    // it. The second pass must then match it byte for byte.
    std::string first_table;
    for (const char* map : {"buffalo_habitat.asc", "habitat.tif"}) {
        SCOPED_TRACE(map);
        // Tmax is the package's 180*60 = 10800 seconds. Each pass overwrites p.csv, so it is read
        // before the next run, while the layer's name contains the map's, which keeps
        // brb-habitat.tif.gpkg for the check after the loop.
        const AnalyseOutput out = run_analyse(
            run, {"--brb", "--tmax", "10800", "--lmin", "50", "--habitat", map, "--activity", "act",
                  "--movement-rules", "adehabitathr", "--tau", "300", "--ud-levels", "50,95", "--parameters",
                  "p.csv", "--gis", std::string("brb-") + map + ".gpkg", "buffalo_track.csv"});
        ASSERT_EQ(out.status, 0) << out.err;
        const std::vector<Row> parameters = parse_csv(read_text_file(run.work() + "p.csv"));
        for (const Expected& e : expected) {
            SCOPED_TRACE(e.parameter);
            const Row* row = parameter(parameters, "buf", e.parameter);
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->at("n"), e.n);
            EXPECT_EQ(row->at("unit"), "m^2/s");
            // A class without triples keeps its row: n is 0, the estimate is empty and the note
            // tells which D stands in for it.
            if (e.d == 0.0) {
                EXPECT_EQ(row->at("estimate"), "");
                EXPECT_EQ(row->at("note"), "no triple of fixes in this class; the global D is used");
            } else {
                // Seven significant digits with one before the point leave six decimals, so the
                // tolerance is half a unit of the last: 7.361745 accepts 7.3617445 to 7.3617455.
                EXPECT_NEAR(number(row->at("estimate")), e.d, 0.5e-6);
                EXPECT_EQ(row->at("note"), "BRB.D");
            }
        }
        const Row* tau = parameter(parameters, "buf", "tau");
        ASSERT_NE(tau, nullptr);
        EXPECT_EQ(tau->at("estimate"), "300");
        EXPECT_EQ(tau->at("note"), "given");
        const std::vector<Row> rows = parse_csv(out.out);
        // One animal at two levels gives two rows for the outline and two for the cells.
        ASSERT_EQ(rows_of(rows, "brb").size(), 2u);
        ASSERT_EQ(rows_of(rows, "brb_cells").size(), 2u);
        for (const Row& row : rows_of(rows, "brb")) EXPECT_GT(number(row.at("area_ha")), 0.0);
        // Both formats give the same map, so the same table.
        if (first_table.empty()) first_table = out.out;
        else EXPECT_EQ(out.out, first_table);
    }

    // The layer holds the BRB outlines beside the other rows'.
    GDALAllRegister();
    GDALDatasetUniquePtr layer(
        GDALDataset::Open((run.work() + "brb-habitat.tif.gpkg").c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    ASSERT_TRUE(layer);
    // The layer mixes the features of several estimators, so they are told apart by the estimator
    // field. Only outlines with a geometry that is not empty count, and one for each of the levels
    // 50 and 95 makes 2.
    int brb_features = 0;
    for (auto&& feature : *layer->GetLayer(0))
        if (std::string(feature->GetFieldAsString("estimator")) == "brb" && feature->GetGeometryRef() != nullptr &&
            !feature->GetGeometryRef()->IsEmpty())
            ++brb_features;
    EXPECT_EQ(brb_features, 2);

    // Without the map: the global D alone.
    const AnalyseOutput plain = run_analyse(run, {"--brb", "--tmax", "10800", "--lmin", "50", "--activity", "act",
                                                  "--parameters", "q.csv", "buffalo_track.csv"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::vector<Row> global = parse_csv(read_text_file(run.work() + "q.csv"));
    ASSERT_EQ(global.size(), 2u);  // D and tau
    EXPECT_EQ(global[0].at("parameter"), "D");
    // This run leaves out --movement-rules as well as the map, and still has to count the same 431
    // triples.
    EXPECT_EQ(global[0].at("n"), "431");
    EXPECT_EQ(global[1].at("note"), "the shortest step over 10");

    // A given D serves every class: the map plays no part in the UD, as in the package.
    const AnalyseOutput given = run_analyse(run, {"--brb", "--tmax", "10800", "--lmin", "50", "--diffusion", "7",
                                                  "--habitat", "habitat.tif", "--parameters", "d.csv",
                                                  "buffalo_track.csv"});
    ASSERT_EQ(given.status, 0) << given.err;
    const std::vector<Row> d = parse_csv(read_text_file(run.work() + "d.csv"));
    // Just D and tau: with a given D the habitat classes get no rows, although a map is named.
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].at("estimate"), "7");
    EXPECT_EQ(d[0].at("note"), "given; the habitat map is not used with a given D");

    // A tau that would make more points than memory holds: rows without areas that say why.
    const AnalyseOutput tiny = run_analyse(run, {"--brb", "--tmax", "10800", "--lmin", "50", "--tau", "0.01",
                                                 "--ud-levels", "95", "buffalo_track.csv"});
    // At 0.01 s a single step of one hour would already need 360000 points. This counts as a
    // result with a reason and not as a failure, so the status is 0 and the one level asked for
    // still has its row.
    ASSERT_EQ(tiny.status, 0) << tiny.err;
    const std::vector<Row> refused = rows_of(parse_csv(tiny.out), "brb");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].at("area_ha"), "");
    EXPECT_EQ(refused[0].at("note"), "tau of 0.01 s gives too many points; give a larger --tau");
}

// Writes the same header and fixes to two files, one the reverse of the other, runs both bridges
// on each and compares all columns but the file name as text.
TEST(AnalyseMovement, FixesInAnyFileOrderAreBridgedInTimeOrder) {
    // The boar's burst with its rows reversed: the same sig1, D and areas as in time order.
    ZavelRun run;
    const std::string text = read_text_file(shared("puechcirc.csv"));
    std::vector<std::string> lines;
    // Splits at each newline. Text after the last newline would not become a line, so the file has
    // to end with one for its last row to be seen.
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    std::string forward = lines[0] + "\n";
    std::string backward = lines[0] + "\n";
    std::vector<std::string> burst;
    // Starts at 1 to pass over the header. The commas on both sides make the burst's name match a
    // whole cell and not a part of a longer one.
    for (std::size_t k = 1; k < lines.size(); ++k)
        if (lines[k].find(",CH930824,") != std::string::npos) burst.push_back(lines[k]);
    // Without this count, a name that matched nothing would leave two files with only a header,
    // and the comparison would no longer test the order of fixes.
    ASSERT_EQ(burst.size(), 64u);
    for (const std::string& line : burst) forward += line + "\n";
    for (auto line = burst.rbegin(); line != burst.rend(); ++line) backward += *line + "\n";
    run.write_file("forward.csv", forward);
    run.write_file("backward.csv", backward);
    std::vector<std::string> tables;
    for (const char* name : {"forward.csv", "backward.csv"}) {
        const AnalyseOutput out =
            run_analyse(run, {"--brownian-bridge", "--sig2", "58", "--brb", "--tmax", "3600", "--lmin", "10",
                              "--ud-levels", "95", "--parameters", std::string("p-") + name, name});
        ASSERT_EQ(out.status, 0) << out.err;
        std::string rows;
        // The row is taken by value because the file column is erased from it: the names
        // forward.csv and backward.csv would otherwise make the tables differ. A map walks its
        // columns in sorted order, so equal rows give equal text.
        for (Row row : parse_csv(out.out)) {
            if (row.at("estimator").rfind("b", 0) != 0) continue;  // the bridges' rows
            row.erase("file");
            for (const auto& [column, value] : row) rows += column + "=" + value + ";";
            rows += "\n";
        }
        std::string parameters;
        for (Row row : parse_csv(read_text_file(run.work() + "p-" + name))) {
            row.erase("file");
            for (const auto& [column, value] : row) parameters += column + "=" + value + ";";
        }
        tables.push_back(rows + parameters);
    }
    // Equal text means that every printed digit agrees, not just values within a tolerance. The
    // strings hold the area rows first and then the parameters.
    EXPECT_EQ(tables[0], tables[1]);
}

// Runs one command with --jobs 1 and --jobs 7 and compares the output whole, so neither the order
// of the rows nor any digit may depend on which thread finishes first.
TEST(AnalyseMovement, OneAndManyThreadsGiveTheSameBytes) {
    ZavelRun run;
    copy_shared(run, "buffalo_track.csv");
    copy_shared(run, "buffalo_habitat.asc");
    const std::vector<std::string> args = {"--brownian-bridge", "--sig2", "30", "--brb", "--tmax", "10800", "--lmin",
                                           "50", "--habitat", "buffalo_habitat.asc", "--activity", "act",
                                           "buffalo_track.csv"};
    std::vector<std::string> one = {"--jobs", "1"};
    std::vector<std::string> many = {"--jobs", "7"};
    one.insert(one.end(), args.begin(), args.end());
    many.insert(many.end(), args.begin(), args.end());
    const AnalyseOutput a = run_analyse(run, one);
    const AnalyseOutput b = run_analyse(run, many);
    ASSERT_EQ(a.status, 0) << a.err;
    // Ten rows for the one animal without --ud-levels show that both bridges really ran, so the
    // comparison below covers their rows too.
    EXPECT_EQ(rows_of(parse_csv(a.out), "brownian_bridge").size(), 10u);
    EXPECT_EQ(rows_of(parse_csv(a.out), "brb_cells").size(), 10u);
    EXPECT_EQ(a.out, b.out);
}

TEST(AnalyseMovement, RefusalsNameTheFileAndTheReasonAndTheOtherRowsStand) {
    ZavelRun run;
    run.copy_points_file("BIRDS.DAT");
    copy_shared(run, "buffalo_track.csv");
    // The baseline: what the file gives when no movement option is used.
    const AnalyseOutput plain = run_analyse(run, {"BIRDS.DAT"});
    ASSERT_EQ(plain.status, 0) << plain.err;

    // A points file has no times: no movement rows, one line each, the other rows as without the options.
    const AnalyseOutput points = run_analyse(
        run, {"--brownian-bridge", "--sig2", "30", "--brb", "--tmax", "10800", "--lmin", "50", "BIRDS.DAT"});
    // Status 1 means that part of the work was refused while the table was still written. Usage
    // errors, tested below, give 2 and no table.
    EXPECT_EQ(points.status, 1);
    EXPECT_EQ(points.out, plain.out);
    EXPECT_NE(points.err.find("zavel analyse: BIRDS.DAT: brownian bridge: the fixes have no times (points files "
                              "and free-format files carry none)\n"),
              std::string::npos)
        << points.err;
    EXPECT_NE(points.err.find("zavel analyse: BIRDS.DAT: brb: the fixes have no times"), std::string::npos)
        << points.err;

    // An activity column the file does not have: BRB refuses, the bridge's rows are given.
    const AnalyseOutput missing =
        run_analyse(run, {"--brownian-bridge", "--sig2", "30", "--sig1", "2", "--brb", "--tmax", "10800", "--lmin",
                          "50", "--activity", "active", "--ud-levels", "95", "buffalo_track.csv"});
    // The column in this file is called act, so active is not found. Only the estimator that needs
    // the column drops out, and with one animal and one level the bridge still has its single row.
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("zavel analyse: buffalo_track.csv, animal buf: brb: no activity column active"),
              std::string::npos)
        << missing.err;
    const std::vector<Row> rows = parse_csv(missing.out);
    EXPECT_EQ(rows_of(rows, "brownian_bridge").size(), 1u);
    EXPECT_EQ(rows_of(rows, "brb").size(), 0u);
    EXPECT_FALSE(rows_of(rows, "jennrich_turner").empty());
}

// Each case puts its options before a track that can be read, so the options alone must cause the
// error. The cases cover a missing companion option, an option without the one it belongs to, and
// values that cannot be read or are out of range.
TEST(AnalyseMovement, BadValuesAreUsageErrors) {
    ZavelRun run;
    copy_shared(run, "buffalo_track.csv");
    // This file exists but GDAL cannot open it, unlike nowhere.tif, which does not exist. The two
    // cases take separate messages.
    run.write_file("not-a-raster.tif", "text, not a raster\n");
    struct UsageCase {
        std::vector<std::string> args;
        const char* err;
    };
    const UsageCase cases[] = {
        {{"--brownian-bridge"}, "--brownian-bridge needs --sig2"},
        {{"--brownian-bridge", "--sig2", "0"}, "--sig2: \"0\" is not a positive number"},
        {{"--brownian-bridge", "--sig2", "30", "--sig1", "wide"}, "--sig1: \"wide\" is not a positive number"},
        {{"--brownian-bridge", "--sig2", "30", "--liker-range", "10,1"}, "--liker-range: \"10,1\""},
        {{"--sig2", "30"}, "--sig2 needs --brownian-bridge"},
        {{"--brb", "--lmin", "50"}, "--brb needs --tmax"},
        {{"--brb", "--tmax", "10800"}, "--brb needs --lmin"},
        {{"--brb", "--tmax", "-1", "--lmin", "50"}, "--tmax: \"-1\" is not a positive number"},
        {{"--brb", "--tmax", "10800", "--lmin", "50", "--brb-b", "2"}, "--brb-b: \"2\" is not a number from 0 to 1"},
        {{"--brb", "--tmax", "10800", "--lmin", "50", "--diffusion", "x"}, "--diffusion: \"x\""},
        {{"--brb", "--tmax", "10800", "--lmin", "50", "--habitat", "nowhere.tif"}, "--habitat: nowhere.tif"},
        {{"--brb", "--tmax", "10800", "--lmin", "50", "--habitat", "not-a-raster.tif"},
         "--habitat: Cannot open not-a-raster.tif as a raster"},
        {{"--tmax", "10800"}, "--tmax needs --brb"},
        {{"--movement-rules", "adehabitathr"}, "--movement-rules needs --brownian-bridge or --brb"},
        {{"--grid", "50"}, "--grid needs a utilisation-distribution estimator"},
    };
    for (const UsageCase& c : cases) {
        SCOPED_TRACE(c.err);
        std::vector<std::string> args = c.args;
        args.push_back("buffalo_track.csv");
        const AnalyseOutput out = run_analyse(run, args);
        EXPECT_EQ(out.status, 2);
        // Only a piece of the message is looked for, so the text around it may change without
        // breaking the case.
        EXPECT_NE(out.err.find(c.err), std::string::npos) << out.err;
        // Nothing may reach the table, so bad options have to be found before any row is written.
        EXPECT_EQ(out.out, "");
    }
}

}  // namespace
}  // namespace zavel::testing
