// Biased random bridges: BRB.D's published diffusion coefficients under the adehabitathr rules, the standard
// rules beside them, habitat maps with a step off the map and a class never visited, and the bridges' points
// and density (a gap longer than Tmax not bridged, the same bits on any thread count).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "tests/estimators/movement_track.h"
#include "zavel/estimators/brb.h"
#include "zavel/estimators/ud_raster.h"

namespace zavel::estimators {
namespace {

using testing::read_ascii_grid;
using testing::read_plain_csv;
using testing::shared_data;
using testing::track_of;

Track buffalo() { return track_of(read_plain_csv(shared_data("buffalo_track.csv")), "timestamp", {}, {}, "act"); }

struct DiffusionCase {
    const char* what;
    std::uint64_t triples;
    double d;  // m^2/s; NaN: none
};

// adehabitatHR 0.4.22, vignette section 5.2 (BRB.D(tr, Tmax = 180*60, Lmin = 50, habitat = buffalo$habitat,
// activity = "act")), printed to 7 significant digits: compared to half a unit of the last printed digit.
TEST(BrbDiffusion, BuffaloReproducesThePublishedCoefficients) {
    const Track track = buffalo();
    ASSERT_EQ(track.size(), 1309u);
    const HabitatMap map = read_ascii_grid(shared_data("buffalo_habitat.asc"));
    ASSERT_EQ(map.cols, 409u);
    ASSERT_EQ(map.rows, 368u);
    const DiffusionEstimate d = brb_diffusion(track, 180 * 60, 50, &map, MovementRules::adehabitathr);
    const double none = std::numeric_limits<double>::quiet_NaN();
    const DiffusionCase cases[] = {{"global", 431, 7.361745}, {"1", 20, 5.825619}, {"2", 0, none},
                                   {"3", 19, 3.856009},       {"4", 61, 5.270855}};
    ASSERT_EQ(d.classes, (std::vector<double>{1, 2, 3, 4}));
    ASSERT_EQ(d.per_class.size(), 4u);
    for (std::size_t k = 0; k < 5; ++k) {
        const DiffusionCase& c = cases[k];
        SCOPED_TRACE(c.what);
        const Diffusion& got = k == 0 ? d.global : d.per_class[k - 1];
        EXPECT_EQ(got.triples, c.triples);
        if (std::isnan(c.d)) {
            EXPECT_FALSE(got.d_m2_s.has_value());
        } else {
            ASSERT_TRUE(got.d_m2_s.has_value());
            EXPECT_NEAR(*got.d_m2_s, c.d, 0.5e-6);
        }
    }

    // The standard rules differ from these only in ulps here (no cell index sits near an edge), so the counts
    // and coefficients agree to far below the printed digits.
    const DiffusionEstimate s = brb_diffusion(track, 180 * 60, 50, &map, MovementRules::standard);
    EXPECT_EQ(s.global.triples, 431u);
    EXPECT_NEAR(*s.global.d_m2_s, *d.global.d_m2_s, 1e-9);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(s.per_class[k].triples, d.per_class[k].triples) << k;
}

// A straight track east at 100 m per 10 minutes with one sideways fix, on a small map.
Track zigzag(std::size_t n) {
    Track track;
    for (std::size_t k = 0; k < n; ++k) {
        track.x.push_back(1000.0 + 100.0 * static_cast<double>(k));
        track.y.push_back(1000.0 + (k % 2 == 0 ? 0.0 : 30.0));
        track.t.push_back(600.0 * static_cast<double>(k));
    }
    return track;
}

TEST(BrbDiffusion, StepsOffTheMapAndAClassNeverVisited) {
    // Three classes in columns of 500 m: 10 (x 0..500), 20 (500..1000; never reached), 30 (1000..2500), and a
    // row of no data at the top. The track runs from x = 1000 east to 3900, far beyond the map's right edge.
    HabitatMap map;
    map.corner_x = 0.0;
    map.corner_y = 0.0;
    map.cell_m = 500.0;
    map.cols = 5;
    map.rows = 4;
    for (std::uint32_t r = 0; r < map.rows; ++r)
        for (std::uint32_t c = 0; c < map.cols; ++c)
            map.values.push_back(r == 3 ? std::nan("") : (c == 0 ? 10.0 : c == 1 ? 20.0 : 30.0));
    const Track track = zigzag(30);
    for (const MovementRules rules : {MovementRules::standard, MovementRules::adehabitathr}) {
        SCOPED_TRACE(static_cast<int>(rules));
        const DiffusionEstimate d = brb_diffusion(track, 3600, 10, &map, rules);
        ASSERT_EQ(d.classes, (std::vector<double>{10, 20, 30}));
        // Every triple counts globally; in class 30 only those whose two steps lie wholly left of x = 2500.
        EXPECT_EQ(d.global.triples, 28u);
        EXPECT_EQ(d.per_class[0].triples, 0u);
        EXPECT_FALSE(d.per_class[0].d_m2_s.has_value());
        EXPECT_EQ(d.per_class[1].triples, 0u);
        EXPECT_FALSE(d.per_class[1].d_m2_s.has_value());
        // Steps 0..13 lie wholly in x < 2500 (step 13 ends at 2400, step 14 at the edge), so triples 0..12.
        EXPECT_EQ(d.per_class[2].triples, 13u);
        // delta = 30 m at every triple, t1 = t2 = 600 s: D = 30^2 (2 / 600) / 4.
        ASSERT_TRUE(d.global.d_m2_s.has_value());
        EXPECT_NEAR(*d.global.d_m2_s, 900.0 * (2.0 / 600.0) / 4.0, 1e-12);
        EXPECT_NEAR(*d.per_class[2].d_m2_s, *d.global.d_m2_s, 1e-12);
    }
    // Off the map, on no data, and inside.
    const std::vector<double> classes = habitat_classes(map);
    EXPECT_FALSE(habitat_class_at(map, classes, 2600, 100, MovementRules::standard));
    EXPECT_FALSE(habitat_class_at(map, classes, -10, 100, MovementRules::standard));
    EXPECT_FALSE(habitat_class_at(map, classes, 100, 1900, MovementRules::standard));
    EXPECT_EQ(habitat_class_at(map, classes, 600, 100, MovementRules::standard), 1u);
}

TEST(BrbDiffusion, TriplesOutsideTheRulesDoNotCount) {
    const Track base = zigzag(3);
    struct Case {
        const char* what;
        double t2;          // time of the third fix
        double x2;          // its x
        double lmin;
        double tmax;
        std::uint64_t triples;
    };
    const Case cases[] = {
        {"counted", 1200, 1200, 10, 3600, 1},
        {"span not below tmax", 1200, 1200, 10, 1200, 0},
        {"t2 more than twice t1", 2500, 1200, 10, 3600, 0},
        {"l2 more than twice l1", 1200, 1400, 10, 3600, 0},
        {"a step not above lmin", 1200, 1200, 110, 3600, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Track track = base;
        track.t[2] = c.t2;
        track.x[2] = c.x2;
        track.y[2] = track.y[0];
        EXPECT_EQ(brb_diffusion(track, c.tmax, c.lmin, nullptr, MovementRules::standard).global.triples, c.triples);
    }
    // A triple across two bursts never counts.
    Track split = base;
    split.burst = {0, 0, 1};
    EXPECT_EQ(brb_diffusion(split, 3600, 10, nullptr, MovementRules::standard).global.triples, 0u);
}

TEST(BrbPoints, AGapLongerThanTmaxIsNotBridged) {
    // Four fixes 600 s apart, then a gap of 4 hours, then two more.
    Track track;
    const double times[] = {0, 600, 1200, 1800, 1800 + 14400, 1800 + 15000};
    for (std::size_t k = 0; k < 6; ++k) {
        track.x.push_back(100.0 * static_cast<double>(k));
        track.y.push_back(0.0);
        track.t.push_back(times[k]);
    }
    BrbOptions options;
    options.tmax_s = 3 * 3600;
    options.lmin_m = 10;
    options.hmin_m = 20;
    options.tau_s = 60;
    for (const MovementRules rules : {MovementRules::standard, MovementRules::adehabitathr}) {
        SCOPED_TRACE(static_cast<int>(rules));
        options.rules = rules;
        const std::vector<BridgePoint> points = brb_points(track, 2.0, {}, nullptr, options);
        // Bridged steps: 3 of 600 s and the last: 10 points each; the gap adds its end fix alone.
        ASSERT_EQ(points.size(), 1u + 4u * 10u + 1u);
        // Between x = 300 and x = 400 (the gap) lies no point but the gap's end fix.
        int inside_gap = 0;
        for (const BridgePoint& p : points)
            if (p.x > 300.0 && p.x < 400.0) ++inside_gap;
        EXPECT_EQ(inside_gap, 0);
        // Fixes carry hmin; the middle of a bridged step the largest bandwidth.
        EXPECT_EQ(points[0].h, 20.0);
        EXPECT_EQ(points[10].h, 20.0);
        const double hmax2 = 20.0 * 20.0 + 2.0 * options.tmax_s / 2.0;
        EXPECT_NEAR(points[5].h, std::sqrt(400.0 + 4.0 * 0.25 * (hmax2 - 400.0) * 600.0 / options.tmax_s), 1e-9);
    }
}

TEST(BrbPoints, RestingFixesAreGatheredAndThePackageLosesTheirTime) {
    // Two steps of 600 s, then four fixes within 5 m of each other over 3 hours (a rest), then a step of
    // 600 s away. Lmin = 10 m gathers the rest into its first fix.
    Track track;
    const double xs[] = {0, 100, 200, 203, 201, 204, 300};
    const double ts[] = {0, 600, 1200, 4800, 8400, 12000, 12600};
    for (std::size_t k = 0; k < 7; ++k) {
        track.x.push_back(xs[k]);
        track.y.push_back(0.0);
        track.t.push_back(ts[k]);
    }
    BrbOptions options;
    options.tmax_s = 3600;
    options.lmin_m = 10;
    options.hmin_m = 20;
    options.tau_s = 60;
    struct Case {
        MovementRules rules;
        std::size_t points;  // interpolated points and fixes
    };
    // Standard: the step from the rest (clock 1200, kept) to x = 300 at 12600 spans 11400 s > tmax: its end fix
    // alone. The package's clock gives the kept fix after the rest 1200 + 600 s: bridged like the others.
    const Case cases[] = {{MovementRules::standard, 1 + 10 + 10 + 1}, {MovementRules::adehabitathr, 1 + 10 + 10 + 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.rules));
        options.rules = c.rules;
        const std::vector<BridgePoint> points = brb_points(track, 2.0, {}, nullptr, options);
        EXPECT_EQ(points.size(), c.points);
        // The gathered fix is the rest's mean position (203 + 201 + 204 + 200) / 4 under both rules.
        EXPECT_DOUBLE_EQ(points[20].x, (200.0 + 203.0 + 201.0 + 204.0) / 4.0);
    }
}

TEST(BrbPoints, AStepOfTooLittleActiveTimeLosesThePackagesLastPoints) {
    // The last step is active for 20 s only (under tau / 2): round(20 / 60) = 0 interpolated points. The package
    // counts none for it but writes its end fix past its vectors, so R sees the list without the last point.
    Track track;
    for (std::size_t k = 0; k < 4; ++k) {
        track.x.push_back(100.0 * static_cast<double>(k));
        track.y.push_back(0.0);
        track.t.push_back(600.0 * static_cast<double>(k));
    }
    track.activity = {1.0, 1.0, 20.0 / 600.0, std::nan("")};
    BrbOptions options;
    options.tmax_s = 3600;
    options.lmin_m = 10;
    options.hmin_m = 20;
    options.tau_s = 60;
    options.rules = MovementRules::standard;
    const std::vector<BridgePoint> sound = brb_points(track, 2.0, {}, nullptr, options);
    options.rules = MovementRules::adehabitathr;
    const std::vector<BridgePoint> package = brb_points(track, 2.0, {}, nullptr, options);
    ASSERT_EQ(sound.size(), 1u + 10u + 10u + 1u);
    ASSERT_EQ(package.size(), sound.size() - 1);
    EXPECT_EQ(sound.back().x, 300.0);
    EXPECT_EQ(package.back().x, 200.0);
}

TEST(BrbDensity, SumsToOneAwayFromTheEdgesAndAnyThreadCountGivesTheSameBits) {
    const Track track = buffalo();
    const HabitatMap map = read_ascii_grid(shared_data("buffalo_habitat.asc"));
    const DiffusionEstimate d = brb_diffusion(track, 180 * 60, 50, &map, MovementRules::adehabitathr);
    std::vector<double> per_class;
    for (const Diffusion& c : d.per_class) per_class.push_back(c.d_m2_s ? *c.d_m2_s : *d.global.d_m2_s);
    BrbOptions options;
    options.tmax_s = 180 * 60;
    options.lmin_m = 50;
    options.hmin_m = 100;
    options.tau_s = 300;
    const std::optional<UdGrid> grid = brb_grid(track, 100, 0.5);
    ASSERT_TRUE(grid);
    for (const MovementRules rules : {MovementRules::standard, MovementRules::adehabitathr}) {
        SCOPED_TRACE(static_cast<int>(rules));
        options.rules = rules;
        const std::vector<BridgePoint> points = brb_points(track, *d.global.d_m2_s, per_class, &map, options);
        EXPECT_GT(points.size(), track.size());
        options.threads = 1;
        const std::vector<double> one = brb_density(points, *grid, options);
        options.threads = 4;
        const std::vector<double> four = brb_density(points, *grid, options);
        EXPECT_EQ(one, four);
        double mass = 0.0;
        for (const double v : one) mass += v * grid->spacing_m * grid->spacing_m;
        // Half the range of margin: the kernels stay on the grid. The sampled kernels of the fixes (hmin near the
        // cell size) sum to 1 within 1e-4; the package's square of 3 times the largest bandwidth loses a little
        // more of the widest kernels.
        EXPECT_NEAR(mass, 1.0, rules == MovementRules::standard ? 1e-4 : 5e-3);
        // Column and row 0 stay empty under the package's loops only.
        double edge = 0.0;
        for (std::uint32_t j = 0; j < grid->nodes_y; ++j) edge += one[grid->index(0, j)];
        if (rules == MovementRules::adehabitathr) {
            EXPECT_EQ(edge, 0.0);
        }
        // Pruned and unpruned: the standard window drops only terms far below the peak.
        if (rules == MovementRules::standard) {
            options.prune = false;
            const std::vector<double> brute = brb_density(points, *grid, options);
            options.prune = true;
            double worst = 0.0;
            for (std::size_t k = 0; k < brute.size(); ++k) worst = std::max(worst, std::fabs(brute[k] - one[k]));
            EXPECT_LT(worst, 1e-7 * *std::max_element(brute.begin(), brute.end()));
        }
    }
}

}  // namespace
}  // namespace zavel::estimators
