// Field data in both front ends: the interactive program's statistics and Schoener pages against the table of
// zavel analyse for the bundled collar file and a real collar track at unit sizes of 1, 10 and 20 m; and the
// MCP of field data against the double-precision hull of the projected fixes, at 100 % and percent levels,
// with R's quantile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/analyse/analyse_run.h"
#include "tests/analyse/page_rows.h"
#include "tests/gis/layer_read_back.h"
#include "zavel/analyse/estimates.h"
#include "zavel/data/settings.h"
#include "zavel/fielddata/field_data_set.h"
#include "zavel/gis/field_data.h"
#include "zavel/format/number_format.h"

namespace zavel::testing {
namespace {

namespace fs = std::filesystem;
using format::format_fixed;
using format::format_integer;


std::string shared_data(const std::string& name) { return (fs::path(HOMERANGE_SOURCE_DIR) / ".." / "shared" / "data" / name).string(); }

// The rows of one animal of kruger_buffalo.csv with the header: a real collar file of that animal alone
// (longitude/latitude, hourly fixes).
std::string kruger_animal(const std::string& animal) {
    std::istringstream in(read_text_file(shared_data("kruger_buffalo.csv")));
    std::string line;
    std::getline(in, line);
    std::string text = line + "\n";
    while (std::getline(in, line))
        if (line.size() > animal.size() && line.compare(line.size() - animal.size() - 1, std::string::npos,
                                                        "," + animal) == 0)
            text += line + "\n";
    return text;
}

std::string settings_with_unit(float unit) {
    data::InputSettings settings;
    settings.unit_size = unit;
    const data::SettingsRecord record = data::encode_settings(settings);
    return std::string(record.begin(), record.end());
}

struct CollarCase {
    const char* name;  // the file's name in the work directory, as typed and as given to zavel analyse
    std::string text;
    const char* choice;  // the keys of the animal list: all animals together, or none for a file of one
};

TEST(AnalyseFieldPage, TableIsTheStatisticsAndSchoenerPagesAtUnitsOf1_10And20) {
    const CollarCase cases[] = {
        {"collars.csv", read_text_file((fs::path(HOMERANGE_SOURCE_DIR) / "examples" / "collars.csv").string()),
         "<Enter>"},
        {"pepper.csv", kruger_animal("Pepper"), ""},
    };
    for (const CollarCase& c : cases) {
        for (const float unit : {1.0f, 10.0f, 20.0f}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(unit) + " m");
            ZavelRun run;
            run.write_file(c.name, c.text);
            run.write_file("Sch10_28.SET", settings_with_unit(unit));
            ASSERT_EQ(run.run(std::string("F") + c.name + "<Enter>" + c.choice + "S<Snap><Enter>RS<Snap><Enter>Q"), 0);
            ASSERT_EQ(run.snap_count(), 2u);
            const Snap& schoener = run.snap(1);
            const Snap& page = run.snap(2);
            const AnalyseOutput output = run_analyse(run, {c.name});
            ASSERT_EQ(output.status, 0) << output.err;
            const std::vector<Row> rows = parse_csv(output.out);
            expect_page_shows_rows(page, rows);
            ASSERT_EQ(rows.size(), 9u);
            const Row& first = rows[0];
            // The centre in units, the false origin added back on both.
            EXPECT_EQ(utf8(schoener.text(8, 7, 62)).substr(0, 53),
                      "The arithmetic mean  : " + format_fixed(number(first, "centre_x"), 15, 4) +
                          format_fixed(number(first, "centre_y"), 15, 4));
        }
    }
}

// A point in metres, in double.
struct Point {
    long double x;
    long double y;
};

// Twice the signed area of the triangle a, b, c.
long double cross(const Point& a, const Point& b, const Point& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// The area of the convex hull (Andrew's monotone chain), in hectares.
long double hull_hectares(std::vector<Point> p) {
    std::sort(p.begin(), p.end(), [](const Point& a, const Point& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<Point> hull(2 * p.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p[i]) <= 0) --k;
        hull[k++] = p[i];
    }
    for (std::size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], p[i - 1]) <= 0) --k;
        hull[k++] = p[i - 1];
    }
    long double twice = 0.0L;
    for (std::size_t i = 0; i + 1 < k; ++i) twice += hull[i].x * hull[i + 1].y - hull[i + 1].x * hull[i].y;
    return std::fabs(twice) / 2.0L / 10000.0L;
}

// The fixes R's mcp keeps at percent: distance from the mean at most quantile(distances, percent / 100), all
// in double as R computes.
std::vector<Point> kept_by_r(const std::vector<Point>& fixes, double percent) {
    const std::size_t n = fixes.size();
    double mx = 0.0, my = 0.0;
    for (const Point& f : fixes) {
        mx += static_cast<double>(f.x);
        my += static_cast<double>(f.y);
    }
    mx /= static_cast<double>(n);
    my /= static_cast<double>(n);
    std::vector<double> d;
    for (const Point& f : fixes) {
        const double dx = static_cast<double>(f.x) - mx;
        const double dy = static_cast<double>(f.y) - my;
        d.push_back(std::sqrt(dx * dx + dy * dy));
    }
    std::vector<double> sorted = d;
    std::sort(sorted.begin(), sorted.end());
    const double h = static_cast<double>(n - 1) * (percent / 100.0);
    const double lo = std::floor(h + 4.0 * DBL_EPSILON);
    const auto j = static_cast<std::size_t>(lo);
    double q = sorted[j];
    if (h > lo && j + 1 < n && sorted[j + 1] != q) q = (1.0 - (h - lo)) * q + (h - lo) * sorted[j + 1];
    std::vector<Point> kept;
    for (std::size_t i = 0; i < n; ++i)
        if (d[i] <= q) kept.push_back(fixes[i]);
    return kept;
}

// The projected fixes as the reader gives them, in double.
std::vector<Point> projected_fixes(const fs::path& path) {
    const gis::FieldDataResult read = gis::read_field_data(path);
    EXPECT_TRUE(read.ok()) << read.error;
    std::vector<Point> fixes;
    for (const gis::Fix& f : read.data.fixes) fixes.push_back({f.x, f.y});
    return fixes;
}

TEST(AnalyseFieldMcp, UtmFixesAtEveryLevelAgreeWithTheDoubleHull) {
    // Toni of the Kruger buffalo, projected to UTM 36S (northings near 7,230 km); single-precision metres
    // moved fixes across the 50 % quantile.
    ZavelRun run;
    run.write_file("toni.csv", kruger_animal("Toni"));
    const std::vector<Point> fixes = projected_fixes(fs::path(run.work()) / "toni.csv");
    ASSERT_EQ(fixes.size(), 5766u);
    const char* levels = "100,95,75,50,25";
    for (const char* unit : {"1", "10", "20"}) {
        SCOPED_TRACE(unit);
        const AnalyseOutput output = run_analyse(run, {"--unit-size", unit, "--mcp-levels", levels, "toni.csv"});
        ASSERT_EQ(output.status, 0) << output.err;
        std::vector<Row> mcp;
        for (const Row& row : parse_csv(output.out))
            if (row.at("estimator") == "mcp") mcp.push_back(row);
        ASSERT_EQ(mcp.size(), 5u);
        for (const Row& row : mcp) {
            SCOPED_TRACE(row.at("level"));
            const double percent = 100.0 * std::strtod(row.at("level").c_str(), nullptr);
            const long double expected = hull_hectares(kept_by_r(fixes, percent));
            // Coordinates held as singles about the false origin: within 1e-6 relative.
            EXPECT_NEAR(static_cast<double>(number(row, "area_ha")), static_cast<double>(expected),
                        1e-6 * static_cast<double>(expected));
            // An independent reference: pyproj to UTM 36S, then a hull, gives 8393.38 ha at 50 %.
            if (row.at("level") == "0.5") {
                EXPECT_EQ(format_fixed(number(row, "area_ha"), 0, 2), "8393.38");
            }
        }
    }
}

TEST(AnalyseFieldMcp, ALevelOnAnOrderStatisticKeepsTheDuplicatedFixAsRDoes) {
    // JE93 of puechcirc: 47 fixes, two of them at one place (700344, 3157912). At 52.17391304347826 % the
    // position (n - 1) p is 24, an order statistic: R keeps every fix at that distance.
    ZavelRun run;
    std::istringstream in(read_text_file(shared_data("puechcirc.csv")));
    std::string line;
    std::getline(in, line);
    std::string text = line + "\n";
    while (std::getline(in, line))
        if (line.find(",JE93,") != std::string::npos) text += line + "\n";
    run.write_file("je93.csv", text);
    const std::vector<Point> fixes = projected_fixes(fs::path(run.work()) / "je93.csv");
    ASSERT_EQ(fixes.size(), 47u);
    const std::vector<Point> kept = kept_by_r(fixes, 52.17391304347826);
    std::size_t duplicates_kept = 0;
    for (const Point& p : kept)
        if (p.x == 700344.0L && p.y == 3157912.0L) ++duplicates_kept;
    ASSERT_EQ(duplicates_kept, 2u);

    // The adapter's data set, as zavel analyse makes it: the same fixes kept.
    const gis::FieldDataResult read = gis::read_field_data(fs::path(run.work()) / "je93.csv");
    std::uint32_t large = 0;
    const std::vector<fielddata::FieldDataSet> sets = fielddata::field_data_sets(read.data, 10.0f, {}, large);
    ASSERT_EQ(sets.size(), 1u);
    const data::DataSet& set = sets[0].data;
    const std::vector<std::uint32_t> numbers =
        analyse::mcp_level_fixes(set.point_count, set.points_x, set.points_y, 52.17391304347826 / 100.0);
    EXPECT_EQ(numbers.size(), kept.size());

    const AnalyseOutput output = run_analyse(run, {"--mcp-levels", "52.17391304347826", "je93.csv"});
    ASSERT_EQ(output.status, 0) << output.err;
    const Row row = parse_csv(output.out).back();
    ASSERT_EQ(row.at("estimator"), "mcp");
    const long double expected = hull_hectares(kept);
    EXPECT_NEAR(static_cast<double>(number(row, "area_ha")), static_cast<double>(expected), 1e-6 * static_cast<double>(expected));
}

TEST(AnalyseFieldLayer, TheHullsVerticesAreTheProjectedFixesInMetres) {
    // The layer adds the false origin back: at every unit size each MCP vertex is a fix of the reader, in the
    // metres of UTM 37S. Stored as singles about the origin, a coordinate is off by at most half a single's step
    // at (extent + 1000 units): about 1.5 mm at 20 m a unit for these fixes; 5 mm allowed.
    ZavelRun run;
    run.write_file("collars.csv",
                   read_text_file((fs::path(HOMERANGE_SOURCE_DIR) / "examples" / "collars.csv").string()));
    const std::vector<Point> fixes = projected_fixes(fs::path(run.work()) / "collars.csv");
    for (const char* unit : {"1", "10", "20"}) {
        SCOPED_TRACE(unit);
        const AnalyseOutput output = run_analyse(run, {"--unit-size", unit, "--gis", "ranges.gpkg", "collars.csv"});
        ASSERT_EQ(output.status, 0) << output.err;
        const gis::testing_support::ReadLayer layer =
            gis::testing_support::read_layer(fs::path(run.work()) / "ranges.gpkg", 32737);
        ASSERT_TRUE(layer.opened);
        EXPECT_EQ(layer.epsg, 32737);
        ASSERT_EQ(layer.features.size(), 9u);
        const gis::testing_support::ReadFeature& hull = layer.features[8];
        ASSERT_EQ(hull.attributes.at("estimator"), "mcp");
        const std::vector<const OGRPolygon*> parts = gis::testing_support::polygons_of(*hull.stored);
        ASSERT_EQ(parts.size(), 1u);
        const OGRLinearRing* ring = parts[0]->getExteriorRing();
        ASSERT_GE(ring->getNumPoints(), 4);
        for (int k = 0; k < ring->getNumPoints(); ++k) {
            double nearest = HUGE_VAL;
            for (const Point& f : fixes)
                nearest = std::min(nearest, std::hypot(ring->getX(k) - static_cast<double>(f.x),
                                                       ring->getY(k) - static_cast<double>(f.y)));
            EXPECT_LT(nearest, 5e-3) << k;
        }
        // The centre columns in units, the origin added back: the mean of the fixes.
        long double mean_x = 0.0L;
        for (const Point& f : fixes) mean_x += f.x;
        mean_x /= static_cast<long double>(fixes.size());
        EXPECT_NEAR(std::stod(hull.attributes.at("centre_x")) * std::stod(unit), static_cast<double>(mean_x), 1e-3);
    }
}

TEST(AnalyseFieldTime, ByBurstAnalysesEachBurstAndUnorderedFixesAreSortedWithANote) {
    ZavelRun run;
    run.write_file("puechcirc.csv", read_text_file(shared_data("puechcirc.csv")));
    const AnalyseOutput bursts = run_analyse(run, {"--by-burst", "puechcirc.csv"});
    ASSERT_EQ(bursts.status, 0) << bursts.err;
    EXPECT_EQ(bursts.err, "");
    std::vector<std::pair<std::string, std::string>> sets;
    for (const Row& row : parse_csv(bursts.out))
        if (row.at("estimator") == "mcp") sets.emplace_back(row.at("animal"), row.at("fixes"));
    EXPECT_EQ(sets, (std::vector<std::pair<std::string, std::string>>{
                        {"CH93/CH930824", "64"}, {"CH93/CH930827", "52"}, {"JE93/JE930827", "47"}}));

    // The same burst in its own file, listed backwards: the same rows (the Schoener ratio too), the fixes
    // put back in time order with a note.
    std::istringstream in(read_text_file(shared_data("puechcirc.csv")));
    std::string line;
    std::getline(in, line);
    std::vector<std::string> lines;
    while (std::getline(in, line))
        if (line.find(",JE930827,") != std::string::npos) lines.push_back(line);
    std::string forwards = "X,Y,id,burst,date\n";
    std::string backwards = forwards;
    for (const std::string& l : lines) forwards += l + "\n";
    for (auto l = lines.rbegin(); l != lines.rend(); ++l) backwards += *l + "\n";
    run.write_file("forwards.csv", forwards);
    run.write_file("backwards.csv", backwards);
    const AnalyseOutput ordered = run_analyse(run, {"forwards.csv"});
    const AnalyseOutput sorted = run_analyse(run, {"backwards.csv"});
    ASSERT_EQ(ordered.status, 0) << ordered.err;
    ASSERT_EQ(sorted.status, 0) << sorted.err;
    EXPECT_EQ(ordered.err, "");
    EXPECT_EQ(sorted.err,
              "zavel analyse: backwards.csv, animal JE93: note: fixes put in time order (the file lists 46 fixes after a later one "
              "of its animal)\n");
    std::vector<Row> a = parse_csv(ordered.out);
    std::vector<Row> b = parse_csv(sorted.out);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k) {
        a[k].erase("file");
        b[k].erase("file");
        EXPECT_EQ(a[k], b[k]);
    }
}

}  // namespace
}  // namespace zavel::testing
