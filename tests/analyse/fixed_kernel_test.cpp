// --fixed-kernel through the real program: the rows and columns, the grid worked out by hand through the cell
// areas, the metres of each kind of input, file order (also by animal), usage errors, the notes, --same-grid,
// and the same bytes whatever the threads. The estimator's own numbers are tested in tests/estimators.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/analyse/analyse_run.h"

namespace zavel::testing {
namespace {

using Row = std::map<std::string, std::string>;
using Fixes = std::vector<std::pair<long, long>>;

double number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// n fixes in whole metres round two centres, from a seed: an irregular cloud, no two nodes alike by symmetry.
Fixes two_clusters(int n, std::uint32_t seed, long x0, long y0) {
    Fixes fixes;
    std::uint32_t state = seed;
    auto unit = [&] {
        state = state * 1103515245u + 12345u;
        return ((state >> 8) % 100000 + 0.5) / 100000.0;
    };
    for (int k = 0; k < n; ++k) {
        const double r = 180.0 * std::sqrt(-2.0 * std::log(unit()));
        const double t = 6.283185307179586 * unit();
        const long cx = k % 3 == 0 ? x0 + 900 : x0;
        fixes.push_back({cx + std::lround(r * std::cos(t)), y0 + std::lround(0.6 * r * std::sin(t))});
    }
    return fixes;
}

std::string free_format(const Fixes& fixes) {
    std::string text;
    for (const auto& [x, y] : fixes) text += std::to_string(x) + " " + std::to_string(y) + "\r\n";
    return text;
}

// A points file line of the default layout (name 1-3, easting 48-53, northing 55-61, units of 10 m).
std::string points_line(const char* name, long x, long y) {
    char line[96];
    std::snprintf(line, sizeof line, "%-3s FIX   01  04   89   001                     %5ld  %6ld\r\n", name, x, y);
    return line;
}

// The reference bandwidth worked out on its own: sample variances, sqrt((vx + vy) / 2) n^(-1/6).
double href_of(const Fixes& fixes) {
    const auto n = static_cast<long double>(fixes.size());
    long double mx = 0.0L;
    long double my = 0.0L;
    for (const auto& [x, y] : fixes) {
        mx += x;
        my += y;
    }
    mx /= n;
    my /= n;
    long double vx = 0.0L;
    long double vy = 0.0L;
    for (const auto& [x, y] : fixes) {
        vx += (x - mx) * (x - mx);
        vy += (y - my) * (y - my);
    }
    return static_cast<double>(std::sqrt((vx / (n - 1) + vy / (n - 1)) / 2.0L) * std::pow(n, -1.0L / 6.0L));
}

// The grid of the rules for the fixes' box: nodes on both axes and the spacing.
struct HandGrid {
    long nodes_x = 0;
    long nodes_y = 0;
    double spacing = 0.0;
};
HandGrid hand_grid(const std::vector<Fixes>& sets, long nodes, double extent) {
    double low_x = 1e300, high_x = -1e300, low_y = 1e300, high_y = -1e300;
    for (const Fixes& fixes : sets) {
        for (const auto& [x, y] : fixes) {
            low_x = std::min(low_x, double(x));
            high_x = std::max(high_x, double(x));
            low_y = std::min(low_y, double(y));
            high_y = std::max(high_y, double(y));
        }
    }
    const double span_x = (high_x - low_x) * (1.0 + 2.0 * extent);
    const double span_y = (high_y - low_y) * (1.0 + 2.0 * extent);
    HandGrid g;
    g.spacing = std::max(span_x, span_y) / double(nodes - 1);
    const long short_nodes = long(std::floor(std::min(span_x, span_y) / g.spacing + 1e-10)) + 1;
    g.nodes_x = span_x >= span_y ? nodes : short_nodes;
    g.nodes_y = span_x >= span_y ? short_nodes : nodes;
    return g;
}

TEST(AnalyseFixedKernel, RowsAndColumnsWithTheGridWorkedByHand) {
    ZavelRun run;
    const Fixes fixes = two_clusters(60, 7, 612000, 5123000);
    run.write_file("TWO.XY", free_format(fixes));

    // Without --fixed-kernel the two columns are there and empty.
    const AnalyseOutput plain = run_analyse(run, {"--unit-size", "1", "TWO.XY"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out.substr(0, plain.out.find('\n')),
              "file,animal,fixes,first_date,last_date,schoener_ratio,centre_x,centre_y,estimator,level,area_ha,"
              "area_low_ha,area_high_ha,polygons,bandwidth_m,note");
    for (const Row& row : parse_csv(plain.out)) {
        EXPECT_EQ(row.at("bandwidth_m"), "");
        EXPECT_EQ(row.at("note"), "");
    }

    // The default levels, as fractions, fixed_kernel first, then fixed_kernel_cells, after the other rows.
    const AnalyseOutput defaults = run_analyse(run, {"--unit-size", "1", "--fixed-kernel", "href", "TWO.XY"});
    ASSERT_EQ(defaults.status, 0) << defaults.err;
    EXPECT_EQ(defaults.err, "");
    const std::vector<Row> rows = parse_csv(defaults.out);
    ASSERT_EQ(rows.size(), 9u + 20u);
    for (std::size_t k = 0; k < 9; ++k) {
        EXPECT_EQ(rows[k], parse_csv(plain.out)[k]);
    }
    const char* levels[] = {"0.5", "0.55", "0.6", "0.65", "0.7", "0.75", "0.8", "0.85", "0.9", "0.95"};
    const double href = href_of(fixes);
    for (std::size_t k = 0; k < 20; ++k) {
        const Row& row = rows[9 + k];
        SCOPED_TRACE(row.at("estimator") + " " + row.at("level"));
        EXPECT_EQ(row.at("estimator"), k < 10 ? "fixed_kernel" : "fixed_kernel_cells");
        EXPECT_EQ(row.at("level"), levels[k % 10]);
        EXPECT_EQ(row.at("fixes"), "60");
        EXPECT_EQ(row.at("note"), "");
        EXPECT_NEAR(number(row.at("bandwidth_m")), href, href * 1e-13);
        EXPECT_GE(std::stoi(row.at("polygons")), 1);
        if (k % 10 > 0) {
            EXPECT_GT(number(row.at("area_ha")), number(rows[9 + k - 1].at("area_ha")));
        }
    }

    // Cells: whole numbers of cells of the hand grid's spacing; at 100 every cell of the grid. The outline lies
    // within a tenth of the cells' (a smooth line through the staircase of the cells, on a coarse grid).
    const AnalyseOutput some = run_analyse(run, {"--unit-size", "1", "--fixed-kernel", "href", "--fixed-levels",
                                                 "95,33.3,100", "--grid", "41", "--extent", "0.5", "TWO.XY"});
    ASSERT_EQ(some.status, 0) << some.err;
    const std::vector<Row> cells = rows_of(parse_csv(some.out), "fixed_kernel_cells");
    const std::vector<Row> outline = rows_of(parse_csv(some.out), "fixed_kernel");
    ASSERT_EQ(cells.size(), 3u);
    ASSERT_EQ(outline.size(), 3u);
    EXPECT_EQ(cells[1].at("level"), "0.333");
    const HandGrid grid = hand_grid({fixes}, 41, 0.5);
    EXPECT_EQ(grid.nodes_x, 41);
    EXPECT_LT(grid.nodes_y, 41);
    for (const Row& row : cells) {
        SCOPED_TRACE(row.at("level"));
        const double count = number(row.at("area_ha")) * 10000.0 / (grid.spacing * grid.spacing);
        EXPECT_NEAR(count, std::round(count), 1e-6);
    }
    EXPECT_NEAR(number(cells[2].at("area_ha")) * 10000.0,
                double(grid.nodes_x * grid.nodes_y) * grid.spacing * grid.spacing, 1e-6);
    EXPECT_EQ(outline[2].at("area_ha"), "");
    EXPECT_EQ(outline[2].at("note"), "grid too small");
    for (std::size_t k = 0; k < 2; ++k)
        EXPECT_NEAR(number(outline[k].at("area_ha")), number(cells[k].at("area_ha")),
                    0.1 * number(cells[k].at("area_ha")));
}

TEST(AnalyseFixedKernel, CoordinatesInMetresForEveryKindOfInput) {
    // One set of fixes in metres: free format with a unit of 1 m, a points file in units of 10 m, and field data
    // with decimals that a single would round (at 5.1 million a single keeps half metres only).
    ZavelRun run;
    Fixes tens;
    for (const auto& [x, y] : two_clusters(40, 11, 61200, 512300)) tens.push_back({x, y});
    Fixes metres;
    std::string points;
    for (const auto& [x, y] : tens) {
        metres.push_back({x * 10, y * 10});
        points += points_line("AAA", x, y);
    }
    run.write_file("M.XY", free_format(metres));
    run.write_file("U.DAT", points);
    std::string csv = "x,y\n";
    long double mx = 0.0L, my = 0.0L;
    std::vector<std::pair<long double, long double>> decimals;
    for (std::size_t k = 0; k < metres.size(); ++k) {
        const long double x = metres[k].first + 0.37L + 0.01L * static_cast<long double>(k % 7);
        const long double y = metres[k].second + 0.21L;
        decimals.push_back({x, y});
        char line[64];
        std::snprintf(line, sizeof line, "%.2Lf,%.2Lf\n", x, y);
        csv += line;
        mx += x;
        my += y;
    }
    run.write_file("F.csv", csv);

    const std::vector<std::string> args = {"--fixed-kernel", "href", "--fixed-levels", "50,95"};
    auto fixed_rows = [&](std::vector<std::string> more) {
        std::vector<std::string> all = args;
        all.insert(all.end(), more.begin(), more.end());
        const AnalyseOutput out = run_analyse(run, all);
        EXPECT_EQ(out.status, 0) << out.err;
        std::vector<Row> rows = rows_of(parse_csv(out.out), "fixed_kernel");
        const std::vector<Row> cells = rows_of(parse_csv(out.out), "fixed_kernel_cells");
        rows.insert(rows.end(), cells.begin(), cells.end());
        for (Row& row : rows) row.erase("file");
        return rows;
    };
    const std::vector<Row> in_metres = fixed_rows({"--unit-size", "1", "M.XY"});
    ASSERT_EQ(in_metres.size(), 4u);
    EXPECT_NEAR(number(in_metres[0].at("bandwidth_m")), href_of(metres), href_of(metres) * 1e-13);
    // The same metres, the same estimate, whatever the unit.
    const std::vector<Row> in_units = fixed_rows({"U.DAT"});
    for (std::size_t k = 0; k < 4; ++k) {
        for (const char* column : {"level", "area_ha", "polygons", "bandwidth_m", "note"})
            EXPECT_EQ(in_units[k].at(column), in_metres[k].at(column)) << column;
    }

    // Field data: the bandwidth from the coordinates as written.
    const std::vector<Row> field = fixed_rows({"F.csv"});
    const auto n = static_cast<long double>(decimals.size());
    mx /= n;
    my /= n;
    long double vx = 0.0L, vy = 0.0L;
    for (const auto& [x, y] : decimals) {
        vx += (x - mx) * (x - mx);
        vy += (y - my) * (y - my);
    }
    const double href = static_cast<double>(std::sqrt((vx + vy) / (2.0L * (n - 1))) * std::pow(n, -1.0L / 6.0L));
    ASSERT_EQ(field.size(), 4u);
    EXPECT_NEAR(number(field[0].at("bandwidth_m")), href, href * 1e-12);
}

TEST(AnalyseFixedKernel, FixesKeepTheirFileOrderAlsoByAnimal) {
    // Under the adehabitathr rules the LSCV sum lacks the pair of the last two fixes in file order. Animal AAA's
    // last two fixes lie at one place, a pair that weighs much in a small set: leaving it out moves the minimum.
    const Fixes aaa = [] {
        Fixes f = two_clusters(18, 3, 34000, 451000);
        f.push_back(f.back());
        return f;
    }();
    const Fixes bbb = two_clusters(12, 5, 35000, 452000);
    ZavelRun run;
    // AAA in two runs with BBB between them; AAA alone in file order; AAA with its last fix moved to the front.
    std::string both;
    for (std::size_t k = 0; k < 10; ++k) both += points_line("AAA", aaa[k].first, aaa[k].second);
    for (const auto& [x, y] : bbb) both += points_line("BBB", x, y);
    for (std::size_t k = 10; k < aaa.size(); ++k) both += points_line("AAA", aaa[k].first, aaa[k].second);
    std::string alone;
    for (const auto& [x, y] : aaa) alone += points_line("AAA", x, y);
    std::string moved = points_line("AAA", aaa.back().first, aaa.back().second);
    for (std::size_t k = 0; k + 1 < aaa.size(); ++k) moved += points_line("AAA", aaa[k].first, aaa[k].second);
    run.write_file("BOTH.DAT", both);
    run.write_file("ALONE.DAT", alone);
    run.write_file("MOVED.DAT", moved);
    // The same as field data, animals taking turns row by row.
    std::string csv = "id,x,y\n";
    for (std::size_t k = 0; k < aaa.size(); ++k) {
        csv += "AAA," + std::to_string(aaa[k].first * 10) + "," + std::to_string(aaa[k].second * 10) + "\n";
        if (k < bbb.size())
            csv += "BBB," + std::to_string(bbb[k].first * 10) + "," + std::to_string(bbb[k].second * 10) + "\n";
    }
    run.write_file("turns.csv", csv);

    auto bandwidth = [&](const std::string& rules, std::vector<std::string> files, const std::string& animal) {
        std::vector<std::string> args = {"--fixed-kernel", "lscv", "--fixed-kernel-rules", rules,
                                         "--fixed-levels", "95"};
        args.insert(args.end(), files.begin(), files.end());
        const AnalyseOutput out = run_analyse(run, args);
        EXPECT_EQ(out.status, 0) << out.err;
        for (const Row& row : parse_csv(out.out))
            if (row.at("estimator") == "fixed_kernel" && row.at("animal") == animal) return row.at("bandwidth_m");
        return std::string("none");
    };
    // A file of one animal names it in the animal column.
    const std::string in_order = bandwidth("adehabitathr", {"ALONE.DAT"}, "AAA");
    EXPECT_EQ(bandwidth("adehabitathr", {"--by-animal", "BOTH.DAT"}, "AAA"), in_order);
    EXPECT_EQ(bandwidth("adehabitathr", {"--by-animal", "turns.csv"}, "AAA"), in_order);
    EXPECT_NE(bandwidth("adehabitathr", {"MOVED.DAT"}, "AAA"), in_order);
    // The standard rules take every pair: the order does not matter.
    EXPECT_EQ(bandwidth("standard", {"MOVED.DAT"}, "AAA"), bandwidth("standard", {"ALONE.DAT"}, "AAA"));
}

TEST(AnalyseFixedKernel, BadValuesAreUsageErrors) {
    ZavelRun run;
    run.copy_points_file("BIRDS.DAT");
    struct UsageCase {
        std::vector<std::string> args;
        const char* err;
    };
    const UsageCase cases[] = {
        {{"--fixed-kernel", "lscv", "--kernel", "epanechnikov"},
         "--fixed-kernel lscv is defined for the normal kernel only, not with --kernel epanechnikov"},
        {{"--fixed-kernel", "0"}, "--fixed-kernel: \"0\" is not href, lscv or a bandwidth in metres"},
        {{"--fixed-kernel", "wide"}, "--fixed-kernel: \"wide\" is not href"},
        {{"--fixed-kernel", "href", "--kernel", "box"}, "--kernel"},
        {{"--fixed-kernel", "href", "--grid", "1"}, "--grid: \"1\" is not a node count from 2 to 2000"},
        {{"--fixed-kernel", "href", "--grid", "2001"}, "--grid: \"2001\""},
        {{"--fixed-kernel", "href", "--grid", "60.5"}, "--grid: \"60.5\""},
        {{"--fixed-kernel", "href", "--extent", "-0.5"}, "--extent: \"-0.5\" is not a number 0 or more"},
        {{"--fixed-kernel", "lscv", "--lscv-range", "1.5,0.1"}, "--lscv-range: \"1.5,0.1\" is not two numbers"},
        {{"--fixed-kernel", "lscv", "--lscv-range", "0.5"}, "--lscv-range: \"0.5\""},
        {{"--fixed-kernel", "lscv", "--lscv-range", "0,1"}, "--lscv-range: \"0,1\""},
        {{"--fixed-kernel", "href", "--fixed-levels", "50,101"}, "--fixed-levels: \"101\" is not a percentage"},
        {{"--fixed-kernel", "href", "--fixed-levels", "95,95.0"}, "--fixed-levels: 95.0 is given twice"},
        {{"--fixed-kernel", "href", "--fixed-kernel-rules", "r"}, "--fixed-kernel-rules"},
        // The fixed kernel's options without it.
        {{"--kernel", "epanechnikov"}, "--kernel needs --fixed-kernel"},
        {{"--same-grid"}, "--same-grid needs --fixed-kernel"},
    };
    for (const UsageCase& c : cases) {
        std::vector<std::string> args = c.args;
        SCOPED_TRACE(args.back());
        args.push_back("BIRDS.DAT");
        const AnalyseOutput out = run_analyse(run, args);
        EXPECT_EQ(out.status, 2);
        EXPECT_NE(out.err.find(c.err), std::string::npos) << out.err;
        EXPECT_EQ(out.out, "");
    }
    const AnalyseOutput help = run_analyse(run, {"--help"});
    for (const char* text : {"--fixed-kernel", "--kernel", "--grid", "--extent", "--same-grid", "--lscv-range",
                             "--fixed-levels", "--fixed-kernel-rules", "adehabitathr", "fixed_kernel_cells",
                             "bandwidth_m", "grid too small", "lscv at range end"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
}

TEST(AnalyseFixedKernel, NotesSayWhyThereIsNoAreaOrWhatToKnow) {
    ZavelRun run;
    run.write_file("TWO.XY", free_format(two_clusters(60, 7, 612000, 5123000)));
    const std::vector<std::string> metres = {"--unit-size", "1", "TWO.XY"};
    auto run_with = [&](std::vector<std::string> args) {
        args.insert(args.end(), metres.begin(), metres.end());
        return run_analyse(run, args);
    };

    // No widening: the border runs through the outer fixes, and a level at or above its smallest volume has no
    // outline; its cells are still counted. The same level with the default extent has its outline.
    const AnalyseOutput tight = run_with({"--fixed-kernel", "href", "--extent", "0", "--fixed-levels", "50,99"});
    ASSERT_EQ(tight.status, 0) << tight.err;
    const std::vector<Row> tight_outline = rows_of(parse_csv(tight.out), "fixed_kernel");
    const std::vector<Row> tight_cells = rows_of(parse_csv(tight.out), "fixed_kernel_cells");
    ASSERT_EQ(tight_outline.size(), 2u);
    EXPECT_EQ(tight_outline[0].at("note"), "");
    EXPECT_NE(tight_outline[0].at("area_ha"), "");
    EXPECT_EQ(tight_outline[1].at("note"), "grid too small");
    EXPECT_EQ(tight_outline[1].at("area_ha"), "");
    EXPECT_EQ(tight_outline[1].at("polygons"), "");
    EXPECT_NE(tight_outline[1].at("bandwidth_m"), "");
    EXPECT_EQ(tight_cells[1].at("note"), "grid too small");
    EXPECT_GT(number(tight_cells[1].at("area_ha")), 0.0);
    const AnalyseOutput wide = run_with({"--fixed-kernel", "href", "--fixed-levels", "99"});
    EXPECT_EQ(rows_of(parse_csv(wide.out), "fixed_kernel").at(0).at("note"), "");

    // LSCV's least score at the end of a range too narrow: h is used, the rows and standard error say so.
    const AnalyseOutput narrow =
        run_with({"--fixed-kernel", "lscv", "--lscv-range", "2,3", "--fixed-levels", "95", "--extent", "0"});
    ASSERT_EQ(narrow.status, 0) << narrow.err;
    const std::vector<Row> narrow_rows = parse_csv(narrow.out);
    const Row at_end = rows_of(narrow_rows, "fixed_kernel").at(0);
    EXPECT_EQ(at_end.at("note"), "lscv at range end; grid too small");
    EXPECT_NEAR(number(at_end.at("bandwidth_m")), 2.0 * href_of(two_clusters(60, 7, 612000, 5123000)),
                1e-9 * number(at_end.at("bandwidth_m")));
    EXPECT_EQ(
        narrow.err,
        "zavel analyse: TWO.XY: note: the LSCV criterion is smallest at the lower end of "
        "--lscv-range (h = " +
            at_end.at("bandwidth_m") + " m, href " +
            [&] {
                const AnalyseOutput h = run_with({"--fixed-kernel", "href", "--fixed-levels", "95"});
                return rows_of(parse_csv(h.out), "fixed_kernel").at(0).at("bandwidth_m");
            }() +
            " m); h is used, and a wider range may find a minimum inside it (the rows note \"lscv "
            "at range end\")\n");

    // A bandwidth so small that no node lies within the kernel of a fix: rows without areas, saying why.
    const AnalyseOutput tiny = run_with({"--fixed-kernel", "0.01", "--fixed-levels", "50,95"});
    ASSERT_EQ(tiny.status, 0) << tiny.err;
    const std::vector<Row> tiny_rows = parse_csv(tiny.out);
    ASSERT_EQ(tiny_rows.size(), 9u + 4u);
    for (std::size_t k = 9; k < tiny_rows.size(); ++k) {
        EXPECT_EQ(tiny_rows[k].at("area_ha"), "");
        EXPECT_EQ(tiny_rows[k].at("polygons"), "");
        EXPECT_EQ(tiny_rows[k].at("bandwidth_m"), "0.01");
        EXPECT_EQ(tiny_rows[k].at("note"), "no grid node within the kernel of a fix");
    }
}

TEST(AnalyseFixedKernel, SameGridLaysOneGridOverEveryDataSet) {
    ZavelRun run;
    const Fixes near = two_clusters(50, 21, 612000, 5123000);
    const Fixes far = two_clusters(30, 22, 618000, 5121000);
    run.write_file("NEAR.XY", free_format(near));
    run.write_file("FAR.XY", free_format(far));
    // At 100 every cell of the grid is inside: the cells' area is the grid's, nodes times c^2.
    auto grid_areas = [&](std::vector<std::string> more) {
        std::vector<std::string> args = {"--unit-size", "1", "--fixed-kernel", "href", "--fixed-levels", "100"};
        args.insert(args.end(), more.begin(), more.end());
        const AnalyseOutput out = run_analyse(run, args);
        EXPECT_EQ(out.status, 0) << out.err;
        std::vector<double> areas;
        for (const Row& row : rows_of(parse_csv(out.out), "fixed_kernel_cells"))
            areas.push_back(number(row.at("area_ha")) * 10000.0);
        return areas;
    };
    auto grid_area = [](const HandGrid& g) { return double(g.nodes_x * g.nodes_y) * g.spacing * g.spacing; };

    const std::vector<double> own = grid_areas({"NEAR.XY", "FAR.XY"});
    ASSERT_EQ(own.size(), 2u);
    EXPECT_NEAR(own[0], grid_area(hand_grid({near}, 60, 1.0)), own[0] * 1e-12);
    EXPECT_NEAR(own[1], grid_area(hand_grid({far}, 60, 1.0)), own[1] * 1e-12);

    const HandGrid common = hand_grid({near, far}, 60, 1.0);
    for (const unsigned jobs : {1u, 2u}) {
        const std::vector<double> same =
            grid_areas({"--same-grid", "--jobs", std::to_string(jobs), "NEAR.XY", "FAR.XY"});
        ASSERT_EQ(same.size(), 2u);
        EXPECT_NEAR(same[0], grid_area(common), same[0] * 1e-12);
        EXPECT_EQ(same[1], same[0]);
    }
    // A data set alone on the common grid is on its own grid.
    EXPECT_EQ(grid_areas({"--same-grid", "FAR.XY"}).at(0), own[1]);
}

TEST(AnalyseFixedKernel, OneAndManyThreadsGiveTheSameBytes) {
    ZavelRun run;
    // One large set, so that the estimate itself runs on several threads, and a few small ones beside it.
    run.write_file("BIG.XY", free_format(two_clusters(1500, 31, 612000, 5123000)));
    std::vector<std::string> files = {"BIG.XY"};
    for (int k = 1; k <= 3; ++k) {
        const std::string name = "S" + std::to_string(k) + ".XY";
        run.write_file(name, free_format(two_clusters(40 + 20 * k, 40u + unsigned(k), 600000, 5100000)));
        files.push_back(name);
    }
    for (const char* bandwidth : {"href", "lscv"}) {
        SCOPED_TRACE(bandwidth);
        for (const std::vector<std::string>& inputs : {std::vector<std::string>{"BIG.XY"}, files}) {
            std::vector<std::string> one = {"--unit-size", "1", "--fixed-kernel", bandwidth, "--jobs", "1"};
            std::vector<std::string> many = {"--unit-size", "1", "--fixed-kernel", bandwidth, "--jobs", "8"};
            one.insert(one.end(), inputs.begin(), inputs.end());
            many.insert(many.end(), inputs.begin(), inputs.end());
            const AnalyseOutput serial = run_analyse(run, one);
            const AnalyseOutput parallel = run_analyse(run, many);
            ASSERT_EQ(serial.status, 0) << serial.err;
            EXPECT_EQ(parallel.out, serial.out);
            EXPECT_EQ(parallel.err, serial.err);
            EXPECT_EQ(rows_of(parse_csv(serial.out), "fixed_kernel").size(), 10u * inputs.size());
        }
    }
}

}  // namespace
}  // namespace zavel::testing
