// The engine's fast scans against the scans as defined, evaluated directly here: the same bits
// in extended precision, the same bits as the double-precision strip scan on the fast path, and
// the same bits whatever the number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/wendak16/support/collar_tracks.h"
#include "tests/wendak16/support/direct_estimate.h"
#include "wendak16/kernel/bandwidth.h"
#include "wendak16/kernel/density_grid.h"
#include "wendak16/kernel/engine.h"
#include "wendak16/kernel/heapsorts.h"
#include "wendak16/kernel/summary.h"

namespace wendak16::kernel {
namespace {

using direct::direct_grid;
using direct::direct_pilot;

struct DataSet {
    std::string name;
    std::vector<float> x;
    std::vector<float> y;
};

// Collar tracks in UTM metres, as singles.
DataSet tracks(int animals, int n, std::uint64_t seed) {
    DataSet d{"tracks " + std::to_string(n), {}, {}};
    for (const synthetic::TrackFix& f : synthetic::collar_tracks(animals, n, seed)) {
        d.x.push_back(static_cast<float>(f.easting));
        // Singles near 7290000 are 0.5 apart and those near 360000 are 0.03125 apart, so the
        // conversion snaps coordinates to such steps; a northing of 7290000.3 becomes 7290000.5.
        d.y.push_back(static_cast<float>(f.northing));
    }
    return d;
}

// Local coordinates around 0 with three decimals: differences that double precision cannot hold
// exactly, so the extended scan takes its plain path.
DataSet local_coordinates(int n) {
    DataSet d{"local " + std::to_string(n), {}, {}};
    std::mt19937 random(11);
    std::uniform_int_distribution<int> mm(-50000, 50000);
    for (int i = 0; i < n; ++i) {
        d.x.push_back(static_cast<float>(mm(random)) / 1000.0f);
        // The division by 3 is done in integers before the conversion, so northings keep three
        // decimals but span only about a third of the eastings' range: 50000 gives 16666 and then
        // 16.666.
        d.y.push_back(static_cast<float>(mm(random) / 3) / 1000.0f);
    }
    return d;
}

// Fixes on a coarse lattice, many of them on the same point: equal eastings everywhere.
DataSet lattice(int n) {
    DataSet d{"lattice " + std::to_string(n), {}, {}};
    std::mt19937 random(5);
    // 25 columns and, after the halving below, 13 rows make 325 possible points, so 400 fixes or
    // more are bound to repeat some of them.
    std::uniform_int_distribution<int> cell(0, 24);
    for (int i = 0; i < n; ++i) {
        d.x.push_back(500000.0f + 40.0f * static_cast<float>(cell(random)));
        d.y.push_back(4100000.0f + 40.0f * static_cast<float>(cell(random) / 2));
    }
    return d;
}

// The fixes sorted by easting as the engine sorts them, with the engine's bandwidth.
struct Sorted {
    FixStore fixes;
    Summary summary;
    float h = 0.0f;
};

Sorted sorted(const DataSet& d) {
    Sorted s;
    for (std::size_t i = 0; i < d.x.size(); ++i) {
        s.fixes.append(d.x[i], d.y[i]);
    }
    // The summary has to be taken before the sort, because its Schoener ratio depends on the order
    // in which the fixes were appended; the bandwidth is then derived from that same summary.
    s.summary = compute_summary(s.fixes);
    heap_sort_pair(s.fixes.fix_x.data(), s.fixes.fix_y.data(), s.fixes.fix_count);
    s.h = reference_bandwidth(s.summary);
    return s;
}

// First index where two arrays of singles differ in their bits, or -1.
int first_difference(const float* a, const float* b, int n) {
    for (int i = 0; i < n; ++i) {
        // Comparing with == would accept 0.0f for -0.0f and reject a NaN against an identical NaN;
        // comparing the bytes does neither.
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) {
            return i;
        }
    }
    return -1;
}

TEST(ExtendedScans, PilotDensitiesAreTheDefinedScanBitForBitOnAnyNumberOfThreads) {
    const DataSet sets[] = {tracks(6, 2500, 1), tracks(1, 777, 2), local_coordinates(700),
                            lattice(600),       tracks(2, 7, 3),   tracks(1, 33, 4)};
    for (const DataSet& d : sets) {
        SCOPED_TRACE(d.name);
        const Sorted s = sorted(d);
        const std::vector<float> expected = direct_pilot<long double>(s.fixes, s.h);
        for (const int threads : {1, 7}) {
            SCOPED_TRACE(threads);
            DensityStore densities;
            pilot_densities(s.fixes, s.h, densities, threads);
            // This check is fatal because the count bounds the comparison that follows; a count
            // above the number of fixes would read past the end of expected.
            ASSERT_EQ(densities.count, s.fixes.fix_count);
            EXPECT_EQ(first_difference(densities.fix_density.data(), expected.data(), densities.count), -1);
        }
    }
}

TEST(FastScans, PilotDensitiesAreTheDoubleStripScanBitForBit) {
    // The set of 3 fixes is smaller than the seven threads used below, so the split of the work
    // has to cope with more threads than fixes.
    const DataSet sets[] = {tracks(6, 3000, 5), tracks(3, 12000, 6), local_coordinates(4000),
                            lattice(3000),      tracks(1, 3, 9),     lattice(17)};
    for (const DataSet& d : sets) {
        SCOPED_TRACE(d.name);
        const Sorted s = sorted(d);
        const std::vector<float> expected = direct_pilot<double>(s.fixes, s.h);
        for (const int threads : {1, 7}) {
            // Both vector units are held to the one array from the plain double loop, so the
            // choice of unit may change the speed but not a single bit.
            for (const VectorUnit unit : {VectorUnit::best, VectorUnit::sse2}) {
                SCOPED_TRACE(std::to_string(threads) + (unit == VectorUnit::sse2 ? " sse2" : " best"));
                DensityStore densities;
                pilot_densities_fast(s.fixes, s.h, densities, threads, unit);
                EXPECT_EQ(first_difference(densities.fix_density.data(), expected.data(), s.fixes.fix_count), -1);
            }
        }
    }
}

TEST(GridScans, BothArithmeticsAreTheDefinedAccumulationOnAnyNumberOfThreads) {
    const DataSet sets[] = {tracks(6, 2500, 7), local_coordinates(500), lattice(400)};
    for (const DataSet& d : sets) {
        SCOPED_TRACE(d.name);
        Sorted s = sorted(d);
        DensityStore pilot;
        pilot_densities(s.fixes, s.h, pilot);
        // The factors are stored in s.fixes, which is why s is not const here. The grids below all
        // read them, so both arithmetics start from the same extended pilot and can differ only in
        // the accumulation.
        bandwidth_factors(pilot, s.fixes);
        const std::vector<float> extended = direct_grid<long double>(s.fixes, s.summary, s.h);
        const std::vector<float> fast = direct_grid<double>(s.fixes, s.summary, s.h);
        for (const int threads : {1, 7}) {
            SCOPED_TRACE(threads);
            auto grid = std::make_unique<GridStore>();
            ScanWindow window;
            accumulate_grid(s.fixes, s.summary, s.h, *grid, window, threads);
            EXPECT_EQ(first_difference(grid->grid_density.data(), extended.data(), grid_nodes * grid_nodes), -1);
            // Nodes are sums, so the second scan gets a new store; no value left by the extended
            // scan can then pass for one of its own.
            grid = std::make_unique<GridStore>();
            accumulate_grid_fast(s.fixes, s.summary, s.h, *grid, window, threads);
            EXPECT_EQ(first_difference(grid->grid_density.data(), fast.data(), grid_nodes * grid_nodes), -1);
        }
    }
}

// Satisfies the engine's hooks without reading a clock or printing: stages start at 0, and reports
// and lines are dropped.
class SilentHooks : public RunHooks {
public:
    std::int64_t stage_start() override { return 0; }
    void stage_report(std::int64_t, std::string_view) override {}
    void write_line(std::string_view) override {}
};

TEST(Engine, OneThreadAndManyGiveTheSameBitsInBothArithmetics) {
    const DataSet d = tracks(6, 4000, 8);
    for (const Arithmetic arithmetic : {Arithmetic::extended, Arithmetic::fast}) {
        SCOPED_TRACE(arithmetic == Arithmetic::fast ? "fast" : "extended");
        std::vector<std::unique_ptr<EngineState>> states;
        for (const int threads : {1, 2, 9}) {
            // Each run gets its own state, filled in track order, since a run writes its results
            // into the state and a used one would start already changed.
            auto state = std::make_unique<EngineState>();
            for (std::size_t i = 0; i < d.x.size(); ++i) {
                state->fixes.append(d.x[i], d.y[i]);
            }
            SilentHooks hooks;
            ASSERT_EQ(run_kernel_engine(*state, hooks, {arithmetic, threads}), EngineStatus::done);
            states.push_back(std::move(state));
        }
        const int n = static_cast<int>(d.x.size());
        for (std::size_t k = 1; k < states.size(); ++k) {
            const EngineState& a = *states[0];
            const EngineState& b = *states[k];
            EXPECT_EQ(first_difference(a.fixes.bandwidth_factor.data(), b.fixes.bandwidth_factor.data(), n), -1);
            EXPECT_EQ(first_difference(a.densities.fix_density.data(), b.densities.fix_density.data(), n), -1);
            EXPECT_EQ(first_difference(a.grid.grid_density.data(), b.grid.grid_density.data(), grid_nodes * grid_nodes),
                      -1);
        }
    }
}

TEST(RankDescending, GivesTheHeapsortsArray) {
    std::mt19937 random(9);
    std::uniform_int_distribution<int> few(0, 40);
    for (const int n : {2, 3, 17, 1000}) {
        std::vector<float> values;
        // At most 41 distinct values occur, so 1000 draws hold at least 959 repeats. Multiples of
        // 0.25 up to 10 are exact in single precision and equal ones have equal bits, so the order
        // of ties cannot show here.
        for (int i = 0; i < n; ++i) values.push_back(static_cast<float>(few(random)) * 0.25f);
        std::vector<float> heap = values;
        heap_sort_descending(heap.data(), n);
        rank_descending(values.data(), n);
        EXPECT_EQ(first_difference(values.data(), heap.data(), n), -1) << n;
    }
    // A negative zero among zeros: the heapsort's own order is kept.
    std::vector<float> zeros = {0.0f, -0.0f, 1.0f, 0.0f, -0.0f, 2.0f};
    std::vector<float> heap = zeros;
    heap_sort_descending(heap.data(), 6);
    rank_descending(zeros.data(), 6);
    // Zeros of either sign compare equal, so descending order alone does not settle where each
    // goes; only the comparison of bits shows whether both functions leave them in the same
    // places.
    EXPECT_EQ(first_difference(zeros.data(), heap.data(), 6), -1);
}

}  // namespace
}  // namespace wendak16::kernel
