// --gaussian, --kde, --area-unit and the variogram through the real program: ctmm's figures for the buffalo Cilla,
// levels, the parameter table, the area unit against hectares, empty interval columns, the variogram table and
// figure, usage errors. The estimators' own numbers are tested in tests/estimators.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/analyse/analyse_run.h"

namespace zavel::testing {
namespace {

using Row = std::map<std::string, std::string>;

double number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// The rows of one estimator, in order.
// The parameter rows by estimator and name.
std::map<std::string, Row> parameters_of(const std::string& csv) {
    std::map<std::string, Row> out;
    for (const Row& row : parse_csv(csv)) out[row.at("estimator") + " " + row.at("parameter")] = row;
    return out;
}

// Cilla's fixes of the shared Kruger buffalo table with only its x, y, t, id columns (the package's own projection).
std::string cilla_table() {
    std::ifstream in(std::string(HOMERANGE_SOURCE_DIR) + "/../shared/data/kruger_buffalo.csv");
    std::string line, out = "x,y,t,id\n";
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream s(line);
        for (std::string item; std::getline(s, item, ',');) f.push_back(item);
        if (f.size() == 7 && f[6] == "Cilla") out += f[3] + "," + f[4] + "," + f[5] + "," + f[6] + "\n";
    }
    return out;
}

// n fixes of a normal distribution (standard deviations 300 and 150 m, correlation 0.4), an hour apart, seeded;
// white noise in time, so that the variogram is flat at the mean of the two variances.
std::string gaussian_table(int n, unsigned seed) {
    std::mt19937_64 random(seed);
    std::normal_distribution<double> normal;
    std::string out = "x,y,t\n";
    for (int k = 0; k < n; ++k) {
        const double u = normal(random), v = normal(random);
        char line[128];
        std::snprintf(line, sizeof line, "%.3f,%.3f,%d\n", 500000.0 + 300.0 * u,
                      7000000.0 + 150.0 * (0.4 * u + std::sqrt(1.0 - 0.16) * v), 1600000000 + 3600 * k);
        out += line;
    }
    return out;
}

// ctmm 1.3.1, ctmm.fit(Cilla, IID, pHREML) and summary: 95 % area 356.9248 / 369.0051 / 381.2837 km^2, DOF 3526;
// the guess's mean (41242.5, -89.949) m. Printed to 7 figures: 1e-6 relative.
TEST(AnalyseRanges, CillaGaussianRangeAsCtmmPrintsIt) {
    const std::string table = cilla_table();
    ASSERT_GT(table.size(), 1000u) << "the shared Kruger buffalo table is missing";
    ZavelRun run;
    run.write_file("cilla.csv", table);
    const AnalyseOutput out = run_analyse(
        run, {"--gaussian", "--ud-levels", "95", "--area-unit", "km2", "--parameters", "p.csv", "cilla.csv"});
    ASSERT_EQ(out.status, 0) << out.err;
    const std::vector<Row> gaussian = rows_of(parse_csv(out.out), "gaussian");
    ASSERT_EQ(gaussian.size(), 1u);
    EXPECT_EQ(gaussian[0].at("level"), "0.95");
    EXPECT_EQ(gaussian[0].at("fixes"), "3527");
    EXPECT_NEAR(number(gaussian[0].at("area_low_km2")), 356.9248, 356.9248e-6);
    EXPECT_NEAR(number(gaussian[0].at("area_km2")), 369.0051, 369.0051e-6);
    EXPECT_NEAR(number(gaussian[0].at("area_high_km2")), 381.2837, 381.2837e-6);
    const std::map<std::string, Row> p = parameters_of(read_text_file(run.work() + "p.csv"));
    EXPECT_EQ(p.at("gaussian dof").at("estimate"), "3526");
    EXPECT_NEAR(number(p.at("gaussian mean_x").at("estimate")), 41242.5, 41242.5e-6);
    EXPECT_NEAR(number(p.at("gaussian mean_y").at("estimate")), -89.949, 5e-4);
    // The covariance's eigenvalues: of 29518888, 13085098 and 1390014 m^2.
    const double half_trace = (29518888.0 + 13085098.0) / 2.0;
    const double half_gap = std::hypot((29518888.0 - 13085098.0) / 2.0, 1390014.0);
    EXPECT_NEAR(number(p.at("gaussian sigma_major").at("estimate")), half_trace + half_gap, 1e-6 * half_trace);
    EXPECT_NEAR(number(p.at("gaussian sigma_minor").at("estimate")), half_trace - half_gap, 1e-6 * half_trace);
    EXPECT_EQ(p.at("gaussian sigma_major").at("unit"), "m^2");
    EXPECT_LT(number(p.at("gaussian sigma_major").at("low")), number(p.at("gaussian sigma_major").at("estimate")));
}

// Levels other than 95 %: one row per --ud-levels level in their order, areas as -ln(1 - p); the estimators
// without an interval keep the two columns empty; --area-unit km2 gives the same rows in square kilometres.
TEST(AnalyseRanges, LevelsUnitsAndEmptyIntervals) {
    ZavelRun run;
    run.write_file("g.csv", gaussian_table(49, 7));
    const AnalyseOutput ha = run_analyse(run, {"--gaussian", "--kde", "--ud-levels", "50,80,99", "g.csv"});
    ASSERT_EQ(ha.status, 0) << ha.err;
    const AnalyseOutput km2 =
        run_analyse(run, {"--gaussian", "--kde", "--ud-levels", "50,80,99", "--area-unit", "km2", "g.csv"});
    ASSERT_EQ(km2.status, 0) << km2.err;
    const std::vector<Row> rows_ha = parse_csv(ha.out);
    const std::vector<Row> rows_km2 = parse_csv(km2.out);
    ASSERT_EQ(rows_ha.size(), rows_km2.size());
    EXPECT_NE(km2.out.find(",area_km2,area_low_km2,area_high_km2,polygons,"), std::string::npos);
    EXPECT_EQ(km2.out.find("area_ha"), std::string::npos);
    for (std::size_t k = 0; k < rows_ha.size(); ++k) {
        const Row& a = rows_ha[k];
        const Row& b = rows_km2[k];
        SCOPED_TRACE(a.at("estimator") + " " + a.at("level"));
        EXPECT_EQ(a.at("estimator"), b.at("estimator"));
        for (const auto& [h, km] : {std::pair{"area_ha", "area_km2"}, std::pair{"area_low_ha", "area_low_km2"},
                                    std::pair{"area_high_ha", "area_high_km2"}}) {
            EXPECT_EQ(a.at(h).empty(), b.at(km).empty());
            if (!a.at(h).empty()) {
                EXPECT_NEAR(number(b.at(km)), number(a.at(h)) / 100.0, number(a.at(h)) * 1e-12);
            }
        }
        const bool interval = a.at("estimator") == "gaussian" || a.at("estimator") == "kde";
        EXPECT_EQ(a.at("area_low_ha").empty(), !interval);
        EXPECT_EQ(a.at("area_high_ha").empty(), !interval);
        if (interval) {
            EXPECT_LT(number(a.at("area_low_ha")), number(a.at("area_ha")));
            EXPECT_GT(number(a.at("area_high_ha")), number(a.at("area_ha")));
        }
    }
    const std::vector<Row> gaussian = rows_of(rows_ha, "gaussian");
    ASSERT_EQ(gaussian.size(), 3u);
    EXPECT_EQ(gaussian[0].at("level"), "0.5");
    EXPECT_EQ(gaussian[1].at("level"), "0.8");
    EXPECT_EQ(gaussian[2].at("level"), "0.99");
    EXPECT_NEAR(number(gaussian[1].at("area_ha")) / number(gaussian[0].at("area_ha")), std::log(0.2) / std::log(0.5),
                1e-12);
    // The interval's factors are the same at every level.
    EXPECT_NEAR(number(gaussian[2].at("area_low_ha")) / number(gaussian[2].at("area_ha")),
                number(gaussian[0].at("area_low_ha")) / number(gaussian[0].at("area_ha")), 1e-12);
    EXPECT_EQ(rows_of(rows_ha, "kde").size(), 3u);

    // Level 1 has no bound: rows without an area, saying so.
    const AnalyseOutput all = run_analyse(run, {"--gaussian", "--kde", "--ud-levels", "100", "g.csv"});
    ASSERT_EQ(all.status, 0) << all.err;
    for (const char* estimator : {"gaussian", "kde"}) {
        const std::vector<Row> rows = rows_of(parse_csv(all.out), estimator);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].at("area_ha"), "");
        EXPECT_EQ(rows[0].at("area_low_ha"), "");
        EXPECT_EQ(rows[0].at("note"), "no bound at level 1");
    }
}

// 49 independent fixes: ctmm's MISE bandwidth is h = 1/sqrt(3) exactly (tests/estimators/kde_test.cpp), with
// DOF.H 49 and the area's degrees of freedom n - 1 = 48; the kde rows' interval is the chi-square of 96.
TEST(AnalyseRanges, KdeParametersOfAGaussianSample) {
    ZavelRun run;
    run.write_file("g.csv", gaussian_table(49, 3));
    const AnalyseOutput out = run_analyse(run, {"--kde", "--ud-levels", "95", "--parameters", "p.csv", "g.csv"});
    ASSERT_EQ(out.status, 0) << out.err;
    const std::map<std::string, Row> p = parameters_of(read_text_file(run.work() + "p.csv"));
    EXPECT_NEAR(number(p.at("kde h").at("estimate")), 1.0 / std::sqrt(3.0), 1e-14);
    EXPECT_NEAR(number(p.at("kde dof_bandwidth").at("estimate")), 49.0, 1e-9);
    EXPECT_EQ(p.at("kde dof_area").at("estimate"), "48");
    EXPECT_EQ(p.at("kde h").at("n"), "49");
    const std::vector<Row> kde = rows_of(parse_csv(out.out), "kde");
    ASSERT_EQ(kde.size(), 1u);
    // chi^2 with k = 96 degrees of freedom by the Wilson-Hilferty approximation (within 1e-4 here):
    // q / k = (1 - 2/(9k) -+ 1.959964 sqrt(2/(9k)))^3, 0.73724 and 1.30210.
    const double k = 96.0, c = 2.0 / (9.0 * k), z = 1.959963984540054;
    const double area = number(kde[0].at("area_ha"));
    EXPECT_NEAR(number(kde[0].at("area_low_ha")) / area, std::pow(1.0 - c - z * std::sqrt(c), 3), 2e-4);
    EXPECT_NEAR(number(kde[0].at("area_high_ha")) / area, std::pow(1.0 - c + z * std::sqrt(c), 3), 2e-4);
    EXPECT_EQ(kde[0].at("polygons"), "1");
}

// The variogram of hourly white noise: lag 0 at 0, then flat at the mean variance (300^2 + 150^2) / 2 per axis;
// the figure is an SVG. A file without times gets a failure line and no lags; its other rows stand.
TEST(AnalyseRanges, VariogramTableAndFigure) {
    ZavelRun run;
    run.write_file("g.csv", gaussian_table(3000, 5));
    const AnalyseOutput out = run_analyse(run, {"--variogram", "vg", "--variogram-table", "v.csv", "g.csv"});
    ASSERT_EQ(out.status, 0) << out.err;
    const std::string table = read_text_file(run.work() + "v.csv");
    EXPECT_EQ(table.substr(0, table.find('\n')), "file,animal,lag_s,semivariance_m2,pairs");
    const std::vector<Row> lags = parse_csv(table);
    ASSERT_GT(lags.size(), 20u);
    EXPECT_EQ(lags[0].at("lag_s"), "0");
    EXPECT_EQ(lags[0].at("semivariance_m2"), "0");
    EXPECT_EQ(lags[0].at("pairs"), "3000");
    const double sigma2 = (300.0 * 300.0 + 150.0 * 150.0) / 2.0;
    for (std::size_t k = 1; k <= 20; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(number(lags[k].at("lag_s")), 3600.0 * static_cast<double>(k));
        EXPECT_EQ(number(lags[k].at("pairs")), 3000.0 - static_cast<double>(k));
        EXPECT_NEAR(number(lags[k].at("semivariance_m2")) / sigma2, 1.0, 0.06);  // 3000 pairs: about 2 % noise
    }
    // The same values as JSON records with numbers.
    const AnalyseOutput json =
        run_analyse(run, {"--variogram-table", "v.json", "--format", "json", "--table", "t.json", "g.csv"});
    ASSERT_EQ(json.status, 0) << json.err;
    const std::string records = read_text_file(run.work() + "v.json");
    EXPECT_NE(records.find("\"lag_s\": 3600.0,\n    \"semivariance_m2\": " + lags[1].at("semivariance_m2")),
              std::string::npos)
        << records.substr(0, 400);
    const std::string svg = read_text_file(run.work() + "vg/g.svg");
    EXPECT_NE(svg.find("<svg"), std::string::npos);

    run.write_file("NOTIME.XY", "1 2\n3 4\n5 1\n2 6\n4 4\n");
    const AnalyseOutput none = run_analyse(run, {"--variogram-table", "w.csv", "--unit-size", "1", "NOTIME.XY"});
    EXPECT_EQ(none.status, 1) << none.err;
    EXPECT_NE(none.err.find("NOTIME.XY: variogram: the fixes have no times"), std::string::npos) << none.err;
    EXPECT_EQ(parse_csv(none.out).size(), 9u);  // the data set's other rows stand
    EXPECT_EQ(read_text_file(run.work() + "w.csv"), "file,animal,lag_s,semivariance_m2,pairs\n");
}

// Fixes on a line with a billionth of a metre of spread across it: the Gaussian range's covariance is positive by
// a hair, the kernel H = h^2 Sigma is not (its determinant rounds to 0 or below). The kde rows carry no area and
// say why; the run succeeds and the other rows stand.
TEST(AnalyseRanges, KernelOfFixesOnALineSaysWhy) {
    ZavelRun run;
    std::string table = "x,y,t\n";
    for (int i = 0; i < 60; ++i) {
        const double s = ((i * 37) % 23 - 11) * 100.0;
        char line[160];
        std::snprintf(line, sizeof line, "%.17g,%.17g,%d\n", 500000.0 + s, 7000000.0 + 1.29 * s + 1e-9 * (i % 3),
                      1500000000 + 3600 * i);
        table += line;
    }
    run.write_file("line.csv", table);
    const AnalyseOutput out = run_analyse(run, {"--kde", "--ud-levels", "50,95", "line.csv"});
    ASSERT_EQ(out.status, 0) << out.err;
    int kde_rows = 0;
    for (const Row& row : parse_csv(out.out)) {
        if (row.at("estimator") == "mcp") {
            EXPECT_FALSE(row.at("area_ha").empty());
        }
        if (row.at("estimator") != "kde") continue;
        ++kde_rows;
        EXPECT_EQ(row.at("area_ha"), "");
        EXPECT_EQ(row.at("note"),
                  "the kernel has no area: the fixes lie on a line, or too nearly for the cells' precision");
    }
    EXPECT_EQ(kde_rows, 2);
}

TEST(AnalyseRanges, UsageErrors) {
    ZavelRun run;
    run.write_file("g.csv", gaussian_table(20, 1));
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--area-unit", "acres", "g.csv"}, "--area-unit"},
        {{"--variogram", "same", "--figures", "same", "g.csv"}, "--variogram and --figures need different directories"},
        {{"--variogram-table", "nodir/v.csv", "g.csv"}, "--variogram-table: the directory nodir does not exist"},
        {{"--ud-levels", "50", "g.csv"}, "needs a utilisation-distribution estimator"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const AnalyseOutput out = run_analyse(run, c.args);
        EXPECT_EQ(out.status, 2);
        EXPECT_NE(out.err.find(c.message), std::string::npos) << out.err;
    }
}

}  // namespace
}  // namespace zavel::testing
