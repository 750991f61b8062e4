// The kernel grid against a node-by-node re-computation that keeps every stored single: equal bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "zavel/data/point_array.h"
#include "zavel/data/real_arrays.h"
#include "zavel/estimators/contour_levels.h"
#include "zavel/estimators/contours.h"
#include "zavel/estimators/kernel_grid.h"
#include "zavel/estimators/vector_unit.h"

namespace zavel::estimators {
namespace {

using data::PointArray;

// Rounds an extended value to the single it is held as.
float single(long double v) { return static_cast<float>(v); }

// The estimate written out step by step in node-major order: each node sums the contributions of the fixes
// in easting order. Singles where the estimator holds values as singles, extended arithmetic in between.
struct Reference {
    float origin_x = 0.0f, origin_y = 0.0f, cell = 0.0f;
    std::vector<float> nodes;  // node (i, j) at i * 101 + j

    // The list is taken by value, so the sort leaves the caller's order alone. At least two fixes
    // are needed: fixes[0] is read unconditionally and the variances divide by n - 1.
    explicit Reference(std::vector<std::pair<float, float>> fixes) {
        // Distinct eastings: any correct sort gives the estimator's order.
        std::sort(fixes.begin(), fixes.end());
        const std::size_t n = fixes.size();
        const long double nl = static_cast<long double>(n);
        // Height of the unscaled kernel at distance 0. A neighbour at squared distance d2 adds
        // k2pi * (1 - d2 / h2), so one at half the bandwidth adds three quarters of it.
        const long double k2pi = 0.6366197723675814L;

        float min_x = fixes[0].first, max_x = min_x, min_y = fixes[0].second, max_y = min_y;
        long double sum_x = 0.0L, sum_y = 0.0L;
        for (auto [x, y] : fixes) {
            min_x = std::min(min_x, x);
            max_x = std::max(max_x, x);
            min_y = std::min(min_y, y);
            max_y = std::max(max_y, y);
            sum_x += x;
            sum_y += y;
        }
        // The means are rounded to singles before the deviations are taken from them. Keeping them
        // extended would shift the last bits of everything derived from the spreads.
        const float mean_x = single(sum_x / nl), mean_y = single(sum_y / nl);
        long double ss_x = 0.0L, ss_y = 0.0L;
        for (auto [x, y] : fixes) {
            ss_x += (mean_x - static_cast<long double>(x)) * (mean_x - static_cast<long double>(x));
            ss_y += (mean_y - static_cast<long double>(y)) * (mean_y - static_cast<long double>(y));
        }
        const float s_x = single(std::sqrt(ss_x / (nl - 1.0L)));
        const float s_y = single(std::sqrt(ss_y / (nl - 1.0L)));
        // Bandwidth: 1.77 times the root mean square of the two spreads, divided by the sixth root
        // of n. With 64 fixes the root is 2, so h is 0.885 times that spread. The root goes
        // through exp and log because another route could round differently.
        const float h = single(1.77L * std::sqrt((static_cast<long double>(s_x) * s_x + static_cast<long double>(s_y) * s_y) / 2.0L) /
                               std::exp(std::log(nl) * 1.0L / 6.0L));
        const float h2 = single(static_cast<long double>(h) * h);

        // Pilot densities: the fix's own kernel, then the neighbours after it and before it in easting order.
        std::vector<float> pilot(n);
        for (std::size_t i = 0; i < n; ++i) {
            // Starting from the fix's own kernel keeps each pilot density above 0, even for an
            // isolated fix. The logarithm and the division by pilot[i] further down depend on
            // that.
            long double sum = k2pi;
            auto add = [&](std::size_t j) {
                const long double dx = static_cast<long double>(fixes[i].first) - fixes[j].first;
                const long double dy = static_cast<long double>(fixes[i].second) - fixes[j].second;
                const long double d2 = dx * dx + dy * dy;
                if (dx * dx < h2 && d2 < h2) sum += k2pi - d2 * (k2pi / h2);
            };
            // The order of the additions is part of the result, because rounded sums are not
            // associative: first i + 1 up to n - 1, then i - 1 down to 0. The countdown tests
            // before it decrements, so the unsigned index works for i = 0 too, where it visits
            // nothing.
            for (std::size_t j = i + 1; j < n; ++j) add(j);
            for (std::size_t j = i; j-- > 0;) add(j);
            pilot[i] = single(sum * (1.0L / (nl * h2)));
        }
        float log_sum = 0.0f;
        // The running sum of logarithms is rounded to a single after each fix, so it also depends
        // on easting order.
        for (float f : pilot) log_sum = single(log_sum + std::log(static_cast<long double>(f)));
        // Geometric mean of the pilot densities. Pilots of 1 and 4 give g = 2, and so bandwidth
        // factors of sqrt(2 / 1) = 1.41 for the sparse fix and sqrt(2 / 4) = 0.71 for the dense
        // one.
        const long double g = std::exp(log_sum / nl);

        // The margin steps down as the set grows: 49 fixes get 1.8, 50 to 199 get 1.5, and 200 or
        // more get 1.2.
        const long double margin = n < 50 ? 1.8L : (n < 200 ? 1.5L : 1.2L);
        const long double w =
            margin * std::max(static_cast<long double>(max_x) - min_x, static_cast<long double>(max_y) - min_y);
        // The grid is a square of 100 cells a side, sized by the larger of the two ranges and
        // centred on the middle of both. For eastings 0 to 100, a smaller northing range and
        // margin 1.5, w is 150, the cell 1.5 and the easting origin -25. The origins use the
        // unrounded w, not 100 times the rounded cell.
        cell = single(w / 100.0L);
        origin_x = single((static_cast<long double>(min_x) + max_x) / 2.0L - w / 2.0L);
        origin_y = single((static_cast<long double>(min_y) + max_y) / 2.0L - w / 2.0L);

        struct Disc {
            // One fix's kernel, a paraboloid with peak p and fall q per unit of squared distance,
            // which reaches 0 at squared distance h2. The index ranges i0..i1 and j0..j1 include
            // both ends.
            float x, y, h, h2, p, q;
            int i0, i1, j0, j1;
        };
        std::vector<Disc> discs;
        for (std::size_t i = 0; i < n; ++i) {
            Disc d{};
            d.x = fixes[i].first;
            d.y = fixes[i].second;
            // Two roundings: the factor sqrt(g / pilot) becomes a single first, then its product
            // with h does.
            d.h = single(static_cast<long double>(single(std::sqrt(g / pilot[i]))) * h);
            d.h2 = single(static_cast<long double>(d.h) * d.h);
            // With this peak the volume under the paraboloid, p * pi * h2 / 2, is 1 / n up to
            // rounding, so the n discs together hold a volume of about 1.
            d.p = single(k2pi / (nl * d.h2));
            d.q = single(static_cast<long double>(d.p) / d.h2);
            // Truncation goes toward zero: 3.7 gives 3 and -0.4 gives 0. A lower bound can
            // therefore name a node just outside the disc; the distance tests in the node loop
            // drop it. More negative values are clamped to 0 below.
            auto index = [&](long double v) { return static_cast<long long>(std::trunc(v / cell)); };
            d.i0 = static_cast<int>(std::max(0LL, index(static_cast<long double>(d.x) - origin_x - d.h)));
            d.i1 = static_cast<int>(std::min(100LL, index(static_cast<long double>(d.x) - origin_x + d.h)));
            d.j0 = static_cast<int>(std::max(0LL, index(static_cast<long double>(d.y) - origin_y - d.h)));
            d.j1 = static_cast<int>(std::min(100LL, index(static_cast<long double>(d.y) - origin_y + d.h)));
            discs.push_back(d);
        }

        nodes.assign(101 * 101, 0.0f);
        for (int i = 0; i <= 100; ++i) {
            // Node coordinates come from the index by one multiplication, so rounding does not
            // build up from node to node as it would with repeated addition of the cell.
            const float gx = single(static_cast<long double>(i) * cell + origin_x);
            for (int j = 0; j <= 100; ++j) {
                const float gy = single(static_cast<long double>(j) * cell + origin_y);
                float value = 0.0f;
                // Discs stand in easting order, and value is rounded to a single after each
                // addition, so visiting them in another order could change the last bits.
                for (const Disc& d : discs) {
                    if (i < d.i0 || i > d.i1 || j < d.j0 || j > d.j1) continue;
                    const float e = single((static_cast<long double>(gx) - d.x) * (static_cast<long double>(gx) - d.x));
                    if (!(e < d.h2)) continue;
                    const float row = single((static_cast<long double>(gy) - d.y) * (static_cast<long double>(gy) - d.y));
                    const long double t = (static_cast<long double>(e) + row) * d.q;
                    // The strict test admits positive contributions only; a node exactly on the
                    // rim, where t equals p, adds nothing.
                    if (t < d.p) value = single(value + (d.p - t));
                }
                nodes[static_cast<std::size_t>(i) * 101 + static_cast<std::size_t>(j)] = value;
            }
        }
    }
};

// A dense patch, a looser one and a few far fixes whose wide discs reach past the grid's edge.
std::vector<std::pair<float, float>> fixture(std::size_t n, std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<std::pair<float, float>> fixes;
    // Eastings already taken, compared after rounding to single. Near 611000 singles lie 0.0625
    // apart, so the 120-wide dense patch has only about 1920 of them. It receives 60 percent of
    // the fixes, so n must stay below about 3200 or the loop never ends.
    std::vector<float> used;
    while (fixes.size() < n) {
        const std::size_t k = fixes.size();
        double x = 0.0, y = 0.0;
        // This test comes first, so k = 9 is a far fix although it is divisible by 3. The shares
        // are 10 percent far, 30 percent loose and 60 percent dense.
        if (k % 10 == 9) {
            x = 611000.0 + 2000.0 * unit(gen);
            y = 5122000.0 + 1500.0 * unit(gen);
        } else if (k % 3 == 0) {
            x = 611900.0 + 400.0 * unit(gen);
            y = 5122700.0 + 300.0 * unit(gen);
        } else {
            x = 611300.0 + 120.0 * unit(gen);
            y = 5122400.0 + 90.0 * unit(gen);
        }
        const float fx = static_cast<float>(x);
        // A repeat is drawn again with k unchanged, so the replacement comes from the same patch.
        // Reference needs distinct eastings, since ties would leave the order of summation open.
        if (std::find(used.begin(), used.end(), fx) != used.end()) continue;
        used.push_back(fx);
        fixes.emplace_back(fx, static_cast<float>(y));
    }
    return fixes;
}

// The fixes as the estimator's point blocks.
struct Blocks {
    std::unique_ptr<PointArray> x = std::make_unique<PointArray>();
    std::unique_ptr<PointArray> y = std::make_unique<PointArray>();
    explicit Blocks(const std::vector<std::pair<float, float>>& fixes) {
        // Room is reserved before the loop writes entries 1 to n; entry 0 is not written.
        x->reserve_fixes(fixes.size());
        y->reserve_fixes(fixes.size());
        for (std::size_t i = 0; i < fixes.size(); ++i) {
            (*x)[i + 1] = fixes[i].first;
            (*y)[i + 1] = fixes[i].second;
        }
    }
};

// Sets above the default limit: the contours' capacities follow the raised limit.
class RaisedFixLimit : public ::testing::Test {
protected:
    void SetUp() override { data::set_fix_limit(100000); }
    void TearDown() override {
        // GoogleTest runs this after a failed assertion too, so the raised limit and a changed
        // thread count do not carry over into later tests.
        data::set_fix_limit(data::max_points);
        set_estimator_threads(0);
    }
};

// A larger collar-like set for the paths beyond the default limit: three home ranges of a few kilometres and
// excursions between them; eastings may repeat.
std::vector<std::pair<float, float>> large_fixture(std::size_t n, std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<std::pair<float, float>> fixes;
    for (std::size_t k = 0; k < n; ++k) {
        double x = 0.0, y = 0.0;
        if (k % 17 == 0) {
            x = 608000.0 + 9000.0 * unit(gen);
            y = 5119000.0 + 7000.0 * unit(gen);
        } else {
            // Each row holds a centre's easting, its northing and the easting spread. The northing
            // spread is 0.7 of that, so 600 goes with 420.
            const double centres[3][3] = {{611300.0, 5122400.0, 600.0}, {613900.0, 5124700.0, 900.0}, {609800.0, 5120900.0, 350.0}};
            const double* c = centres[k % 3];
            x = c[0] + c[2] * normal(gen);
            y = c[1] + 0.7 * c[2] * normal(gen);
        }
        // Repeated eastings are kept, so these sets serve to compare runs of the estimator with
        // each other, not with Reference, whose order relies on distinct eastings.
        fixes.emplace_back(static_cast<float>(x), static_cast<float>(y));
    }
    return fixes;
}

// The sizes 23, 120 and 260 fall into the three margin steps of the grid width. Values are
// compared with plain equality on purpose: a tolerance would hide a changed rounding or order of
// summation.
TEST(ComputeKernelGrid, EveryStoredSingleMatchesAStepByStepRecomputation) {
    // 2300 fixes take the threaded sums: they must still match the one-by-one order.
    for (auto [n, seed] : {std::pair<std::size_t, std::uint32_t>{23, 3}, {120, 4}, {260, 5}, {2300, 6}}) {
        SCOPED_TRACE(n);
        const std::vector<std::pair<float, float>> fixes = fixture(n, seed);
        Blocks blocks(fixes);
        auto& x = blocks.x;
        auto& y = blocks.y;
        auto grid = std::make_unique<KernelGrid>();
        ASSERT_EQ(compute_kernel_grid(static_cast<std::uint32_t>(n), *x, *y, *grid), KernelStatus::computed);
        const Reference ref(fixes);
        EXPECT_EQ(grid->geometry.grid_origin_x, ref.origin_x);
        EXPECT_EQ(grid->geometry.grid_origin_y, ref.origin_y);
        EXPECT_EQ(grid->geometry.grid_cell_size, ref.cell);
        int differing = 0, reached = 0;
        for (std::size_t k = 0; k < ref.nodes.size(); ++k) {
            if (ref.nodes[k] > 0.0f) ++reached;
            if (grid->nodes[k] != ref.nodes[k]) {
                // Only the first five differences are printed, while the count runs on for the
                // check below.
                if (++differing <= 5)
                    ADD_FAILURE() << "node " << k / 101 << ", " << k % 101 << ": " << grid->nodes[k] << " against "
                                  << ref.nodes[k];
            }
        }
        EXPECT_EQ(differing, 0);
        // Without this, two grids of zeros would pass as equal.
        EXPECT_GT(reached, 500);  // the comparison covers a good part of the grid
    }
}

// The extremes and the bandwidth from sums on the threads: where the sums are exact they are the ordered sums'
// bits for any thread count; where they cannot be shown exact the summary says so (and the estimate takes the
// ordered sums).
TEST(SummariseCoordinates, ExactSumsGiveTheOrderedSumsBitsElseSayNot) {
    struct Case {
        const char* name;
        std::vector<std::pair<float, float>> fixes;
        bool exact;
    };
    std::vector<Case> cases;
    cases.push_back({"collar study at UTM sizes", large_fixture(40000, 21), true});
    cases.push_back({"clusters", fixture(3000, 22), true});
    // Coordinates near 0 of both signs, zeros of both signs among the smallest eastings: the last zero is the
    // minimum, as in one pass.
    std::vector<std::pair<float, float>> zeros;
    for (int k = 0; k < 5000; ++k)
        zeros.emplace_back(k % 7 == 0 ? (k % 2 == 0 ? -0.0f : 0.0f) : static_cast<float>(k % 97) * 0.125f,
                           static_cast<float>(k % 89) * -0.25f + 3.0f);
    cases.push_back({"signed zeros", zeros, true});
    // One coordinate a millionth, the others hundreds of kilometres: no common power of two within 64 bits.
    std::vector<std::pair<float, float>> wide = large_fixture(5000, 23);
    wide[1234].first = 1e-6f;
    cases.push_back({"widely spread bits", wide, false});
    std::vector<std::pair<float, float>> with_nan = large_fixture(5000, 24);
    with_nan[77].second = std::numeric_limits<float>::quiet_NaN();
    cases.push_back({"a NaN", with_nan, false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Blocks blocks(c.fixes);
        const auto n = static_cast<std::uint32_t>(c.fixes.size());
        const std::span<const float> x(blocks.x->cells.data(), n);
        const std::span<const float> y(blocks.y->cells.data(), n);
        for (const int threads : {1, 3, 15}) {
            SCOPED_TRACE(threads);
            const CoordinateSummary summary = summarise_coordinates(n, x, y, threads);
            ASSERT_EQ(summary.exact, c.exact);
            if (!c.exact) continue;
            const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
            EXPECT_EQ(bits(summary.min_x), bits(static_cast<float>(data::array_min(n, x))));
            EXPECT_EQ(bits(summary.max_x), bits(static_cast<float>(data::array_max(n, x))));
            EXPECT_EQ(bits(summary.min_y), bits(static_cast<float>(data::array_min(n, y))));
            EXPECT_EQ(bits(summary.max_y), bits(static_cast<float>(data::array_max(n, y))));
            EXPECT_EQ(bits(summary.h), bits(reference_bandwidth(n, x, y)));
        }
    }
}

// The bandwidth factors beyond the default fix limit: the ordered sum of the logarithms, held as a single after
// every addition, is added a chunk at a time where the chunk's increments are known in advance; the factors keep
// the ordered loop's bits for every thread count, whether the sum drifts across binades, changes sign, meets
// huge terms or stays at 0.
TEST(BandwidthFactors, ChunkedOrderedSumKeepsTheOrderedLoopsBits) {
    std::mt19937 gen(31);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    struct Case {
        const char* name;
        std::vector<float> f;
    };
    std::vector<Case> cases(5);
    cases[0].name = "collar densities";
    cases[1].name = "densities about 1";
    cases[2].name = "densities from 1e-30 to 1e30";
    cases[3].name = "every density 1";
    cases[4].name = "powers of two";
    for (int k = 0; k < 200000; ++k) {
        cases[0].f.push_back(static_cast<float>(3e-9 * std::exp(normal(gen))));
        cases[1].f.push_back(static_cast<float>(std::exp(2.0 * unit(gen) - 1.0)));
        cases[2].f.push_back(static_cast<float>(std::pow(10.0, 60.0 * unit(gen) - 30.0)));
        cases[3].f.push_back(1.0f);
        cases[4].f.push_back(std::ldexp(1.0f, static_cast<int>(gen() % 40) - 30));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto n = static_cast<std::uint32_t>(c.f.size());
        // The ordered loop.
        float log_sum = 0.0f;
        for (const float v : c.f) log_sum = static_cast<float>(log_sum + std::log(static_cast<long double>(v)));
        const long double g = std::exp(static_cast<long double>(log_sum) / n);
        std::vector<float> expected(n);
        for (std::size_t i = 0; i < n; ++i) expected[i] = static_cast<float>(std::sqrt(g / c.f[i]));
        for (const int threads : {1, 3, 15}) {
            SCOPED_TRACE(threads);
            set_estimator_threads(threads);
            std::vector<float> lambda(n);
            bandwidth_factors(n, c.f, lambda);
            EXPECT_EQ(std::memcmp(lambda.data(), expected.data(), n * sizeof(float)), 0);
        }
    }
    set_estimator_threads(0);
}

// Every node's value and every level's contour, as bits, for comparing runs.
struct Estimate {
    std::vector<float> nodes;
    std::vector<float> areas;
    std::vector<std::uint32_t> polygons;
};

// Runs the whole chain: grid, contour preparation, one contour per level, release. The status
// check is an EXPECT because GoogleTest's fatal assertions cannot be used in a function that
// returns a value.
Estimate estimate(const std::vector<std::pair<float, float>>& fixes, KernelPrecision precision) {
    Blocks blocks(fixes);
    const auto n = static_cast<std::uint32_t>(fixes.size());
    auto grid = std::make_unique<KernelGrid>();
    EXPECT_EQ(compute_kernel_grid(n, *blocks.x, *blocks.y, *grid, precision), KernelStatus::computed);
    Estimate e;
    // Copied before the contour calls receive the grid, so the nodes compared are those the kernel
    // step produced.
    e.nodes.assign(grid->nodes.begin(), grid->nodes.end());
    auto contour = std::make_unique<ContourResult>();
    prepare_contours(n, *blocks.x, *blocks.y, *grid);
    // One result object serves all levels, so area and polygon count are copied out before the
    // next pass.
    for (const float level : kernel_contour_levels) {
        contour_at_level(n, level, *contour, *grid);
        e.areas.push_back(contour->area);
        e.polygons.push_back(contour->polygon_count);
    }
    release_contour_work();
    return e;
}

// Neither the thread count nor the vector unit (every unit the processor has, held narrower as
// ZAVEL_VECTOR_UNIT would) changes a bit: against the baseline unit on one thread.
TEST_F(RaisedFixLimit, ThreadCountChangesNoBit) {
    const VectorUnit widest = widest_vector_unit();
    for (const std::size_t n : {std::size_t{2300}, std::size_t{6000}, std::size_t{40000}}) {
        SCOPED_TRACE(n);
        const std::vector<std::pair<float, float>> fixes = large_fixture(n, 11);
        const KernelPrecision precision = kernel_precision(static_cast<std::uint32_t>(n));
        set_vector_unit(VectorUnit::baseline);
        set_estimator_threads(1);
        const Estimate one = estimate(fixes, precision);
        for (const VectorUnit unit : {VectorUnit::baseline, VectorUnit::avx2, VectorUnit::avx512}) {
            if (unit > widest) continue;
            set_vector_unit(unit);
            for (const int threads : {1, 7, 15}) {
                SCOPED_TRACE(std::string(vector_unit_name(unit)) + ", threads " + std::to_string(threads));
                set_estimator_threads(threads);
                const Estimate many = estimate(fixes, precision);
                ASSERT_EQ(one.nodes.size(), many.nodes.size());
                EXPECT_EQ(std::memcmp(one.nodes.data(), many.nodes.data(), one.nodes.size() * sizeof(float)), 0);
                EXPECT_EQ(std::memcmp(one.areas.data(), many.areas.data(), one.areas.size() * sizeof(float)), 0);
                EXPECT_EQ(one.polygons, many.polygons);
            }
        }
    }
    set_vector_unit(widest);
}

TEST_F(RaisedFixLimit, BeyondTheLimitTheExtendedPathStillMatchesTheRecomputation) {
    // 2301 fixes: one more than the default limit. The extended sums are those of the step-by-step estimate.
    const std::vector<std::pair<float, float>> fixes = fixture(2301, 12);
    // The precision is named here because the choice by size would take the other path for 2301
    // fixes.
    const Estimate extended = estimate(fixes, KernelPrecision::extended);
    const Reference ref(fixes);
    int differing = 0;
    for (std::size_t k = 0; k < ref.nodes.size(); ++k) differing += extended.nodes[k] != ref.nodes[k] ? 1 : 0;
    EXPECT_EQ(differing, 0);
    // The double-precision path the program takes beyond the limit agrees with it closely at every node.
    const Estimate banded = estimate(fixes, kernel_precision(2301));
    // The tolerance is a millionth of the highest node, not of each node: close to a disc's rim
    // the values approach 0 and a relative bound there would be too strict.
    const float peak = *std::max_element(ref.nodes.begin(), ref.nodes.end());
    for (std::size_t k = 0; k < ref.nodes.size(); ++k) {
        if (std::abs(static_cast<double>(banded.nodes[k]) - static_cast<double>(ref.nodes[k])) > 1e-6 * static_cast<double>(peak)) {
            ADD_FAILURE() << "node " << k / 101 << ", " << k % 101 << ": " << banded.nodes[k] << " against " << ref.nodes[k];
            break;
        }
    }
}

TEST_F(RaisedFixLimit, BandedPathAreasAgreeWithTheExtendedPath) {
    // Three sets beyond the default limit: the contour areas of the two paths within a millionth.
    for (auto [n, seed] : {std::pair<std::size_t, std::uint32_t>{3000, 21}, {8000, 22}, {20000, 23}}) {
        SCOPED_TRACE(n);
        const std::vector<std::pair<float, float>> fixes = large_fixture(n, seed);
        const Estimate extended = estimate(fixes, KernelPrecision::extended);
        const Estimate banded = estimate(fixes, KernelPrecision::banded_double);
        for (std::size_t level = 0; level < extended.areas.size(); ++level) {
            SCOPED_TRACE(level);
            // A zero area would shrink the tolerance below to 0 and let two empty contours agree.
            EXPECT_GT(extended.areas[level], 0.0f);
            EXPECT_NEAR(banded.areas[level], extended.areas[level], 1e-6 * static_cast<double>(extended.areas[level]));
            EXPECT_EQ(banded.polygons[level], extended.polygons[level]);
        }
    }
}

}  // namespace
}  // namespace zavel::estimators
