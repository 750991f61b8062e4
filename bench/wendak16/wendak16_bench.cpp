// Benchmarks of wendak16: a whole run on 2500 fixes with the five standard levels, each stage,
// and the whole estimate (engine and five contours) on synthetic collar tracks of 2500 to 10^6
// fixes on one thread and on all of them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "tests/wendak16/support/collar_tracks.h"
#include "wendak16/contour/areas.h"
#include "wendak16/contour/levels.h"
#include "wendak16/contour/polys.h"
#include "wendak16/contour/segments.h"
#include "wendak16/driver/batch_run.h"
#include "wendak16/driver/inputs.h"
#include "wendak16/kernel/bandwidth.h"
#include "wendak16/kernel/density_grid.h"
#include "wendak16/kernel/engine.h"
#include "wendak16/kernel/heapsorts.h"
#include "wendak16/kernel/summary.h"

namespace {

namespace fs = std::filesystem;
using namespace wendak16;

// Times the estimate at three scales: the batch program fed through string streams, single stages
// on shared prepared inputs, and the engine with its contours on generated tracks. The stage
// benchmarks draw on prepared(), which loads the fixes and runs the engine once, on first use.
// Whatever reads the points file does so inside a BenchDir, which moves the whole process to
// another current directory while it lives. Setup stays outside the loops or between timer pauses,
// so the figures cover mainly the work named.
constexpr float standard_levels[] = {0.95f, 0.9f, 0.75f, 0.5f, 0.2f};

// 2500 fixes in three clusters of different spread, as a points file's text.
std::string points_text() {
    std::mt19937 random(2500);
    std::normal_distribution<double> unit(0.0, 1.0);
    std::string text;
    for (int i = 0; i < 2500; ++i) {
        // Every fifth fix goes to cluster 2 and the rest alternate by parity: i = 5 gives 2, i = 6
        // gives 0, i = 7 gives 1. That makes 1000, 1000 and 500 fixes.
        const int c = i % 5 == 0 ? 2 : i % 2;
        const double cx[] = {634200.0, 634900.0, 634500.0};
        const double cy[] = {5412800.0, 5413100.0, 5412300.0};
        const double s[] = {120.0, 60.0, 200.0};
        text += std::to_string(cx[c] + s[c] * unit(random)) + " " +
                std::to_string(cy[c] + s[c] * unit(random)) + "\n";
    }
    return text;
}

// A working directory holding the points file, entered for the whole benchmark run.
struct BenchDir {
    // Initialised before the constructor body changes directory, so it holds the directory to
    // return to.
    fs::path old = fs::current_path();
    // The path is the same for every instance, so two must not be alive together: the first to end
    // would delete the other's files.
    fs::path dir = fs::temp_directory_path() / "wendak16_bench";
    BenchDir() {
        fs::create_directories(dir);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // anything reads it.
        std::ofstream(dir / "BENCH.DAT", std::ios::binary) << points_text();
        fs::current_path(dir);
    }
    ~BenchDir() {
        // Leaves the directory before deleting it, so the process isn't left in one that no longer
        // exists.
        fs::current_path(old);
        fs::remove_all(dir);
    }
};

// Discards the engine's reports and reads no clock, which keeps output costs out of the timings.
class NullHooks : public kernel::RunHooks {
public:
    std::int64_t stage_start() override { return 0; }
    void stage_report(std::int64_t, std::string_view) override {}
    void write_line(std::string_view) override {}
};

void WholeRun(benchmark::State& state) {
    BenchDir dir;
    for (auto _ : state) {
        // A run consumes its answers, so each iteration needs a new stream: file name, number of
        // levels, then the levels.
        std::istringstream in("BENCH.DAT\n5\n0.95 0.9 0.75 0.5 0.2\n");
        std::ostringstream out;
        std::ostringstream err;
        driver::Console console(in, out, err);
        // Without this check, a run that stopped early would pass for a fast one.
        if (driver::run_batch(console, std::nullopt) != 0) state.SkipWithError("run failed");
        benchmark::DoNotOptimize(out.str().size());
    }
}
BENCHMARK(WholeRun)->Unit(benchmark::kMillisecond);

// The engine state after reading the fixes, and after each stage, for the stage benchmarks.
struct Prepared {
    std::unique_ptr<kernel::EngineState> read = std::make_unique<kernel::EngineState>();
    std::unique_ptr<kernel::EngineState> done = std::make_unique<kernel::EngineState>();
    Prepared() {
        BenchDir dir;
        driver::read_fixes("BENCH.DAT", read->fixes);
        // read_fixes is given only the fix store, so the count is set here, before the copy, and
        // both states carry it.
        read->densities.count = read->fixes.fix_count;
        *done = *read;
        NullHooks hooks;
        // The engine works on the copy, which leaves the other state as it was loaded.
        kernel::run_kernel_engine(*done, hooks);
    }
};
// The first caller pays for the setup before its own loop starts. The const covers the two
// pointers, not the states behind them, so a stage that changes its input needs a copy.
const Prepared& prepared() {
    static const Prepared p;
    return p;
}

void Stats(benchmark::State& state) {
    const auto& p = prepared();
    for (auto _ : state) benchmark::DoNotOptimize(kernel::compute_summary(p.read->fixes));
}
BENCHMARK(Stats)->Unit(benchmark::kMicrosecond);

void RSrtA2(benchmark::State& state) {
    const auto& p = prepared();
    auto fixes = std::make_unique<kernel::FixStore>();
    for (auto _ : state) {
        // The sort works in place; without a new copy, later iterations would time input that is
        // already sorted.
        state.PauseTiming();
        *fixes = p.read->fixes;
        state.ResumeTiming();
        kernel::heap_sort_pair(fixes->fix_x.data(), fixes->fix_y.data(), fixes->fix_count);
    }
}
BENCHMARK(RSrtA2)->Unit(benchmark::kMicrosecond);

void FxdWid(benchmark::State& state) {
    const auto& p = prepared();
    auto densities = std::make_unique<kernel::DensityStore>();
    for (auto _ : state) {
        // Uses the finished state because the reference bandwidth is zero work here: the engine
        // run has already supplied it.
        kernel::pilot_densities(p.done->fixes, p.done->reference_bandwidth, *densities);
        benchmark::DoNotOptimize(densities->fix_density[1]);
    }
}
BENCHMARK(FxdWid)->Unit(benchmark::kMicrosecond);

void AdptBw(benchmark::State& state) {
    const auto& p = prepared();
    auto densities = std::make_unique<kernel::DensityStore>();
    // The pilot densities are this stage's input, so they are computed once, outside the timing.
    kernel::pilot_densities(p.done->fixes, p.done->reference_bandwidth, *densities);
    // A private copy, because the factors are written into the fix store.
    auto fixes = std::make_unique<kernel::FixStore>(p.done->fixes);
    for (auto _ : state) {
        kernel::bandwidth_factors(*densities, *fixes);
        benchmark::DoNotOptimize(fixes->bandwidth_factor[1]);
    }
}
BENCHMARK(AdptBw)->Unit(benchmark::kMicrosecond);

void AKGrid(benchmark::State& state) {
    const auto& p = prepared();
    auto grid = std::make_unique<kernel::GridStore>();
    kernel::ScanWindow window;
    for (auto _ : state) {
        state.PauseTiming();
        // Clears the previous iteration's densities, with the timer paused so that the clearing
        // isn't counted.
        grid->grid_density.fill(0.0f);
        state.ResumeTiming();
        kernel::accumulate_grid(p.done->fixes, p.done->summary, p.done->reference_bandwidth, *grid,
                                window);
        benchmark::DoNotOptimize(grid->grid_density[5000]);
    }
}
BENCHMARK(AKGrid)->Unit(benchmark::kMicrosecond);

void SetCtr(benchmark::State& state) {
    const auto& p = prepared();
    auto densities = std::make_unique<kernel::DensityStore>();
    for (auto _ : state) {
        // The lookup and the sort are timed together as one stage.
        kernel::densities_at_fixes(p.done->fixes, p.done->grid, *densities);
        kernel::heap_sort_descending(densities->fix_density.data(), densities->count);
        benchmark::DoNotOptimize(densities->fix_density[1]);
    }
}
BENCHMARK(SetCtr)->Unit(benchmark::kMicrosecond);

// The five levels' segments, polygons and areas, without writing files.
void ContourFiveLevels(benchmark::State& state) {
    const auto& p = prepared();
    auto work = std::make_unique<contour::ContourWork>();
    NullHooks hooks;
    for (auto _ : state) {
        // The five levels share one window, from 0.95 down to 0.2; a new one per iteration keeps
        // the passes independent.
        kernel::ScanWindow window;
        for (float level : standard_levels) {
            contour::generate_batch_segments(level, p.done->densities, p.done->grid, true, window,
                                             work->segments);
            contour::assemble_batch_polygons(work->segments, work->polygons, hooks);
            contour::batch_polygon_area(work->polygons);
        }
        // The work stores are reused from level to level, so this is the area of the last level,
        // 0.2.
        benchmark::DoNotOptimize(work->polygons.area);
    }
}
BENCHMARK(ContourFiveLevels)->Unit(benchmark::kMicrosecond);

// The whole estimate of n collar-track fixes (six animals): engine in the arithmetic the program
// chooses for n, then the five standard levels' segments, polygons and areas; arguments n and
// threads (0: all).
void Estimate(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    // The fixed seed gives the one-thread and all-thread runs of the same n identical fixes.
    const auto tracks = synthetic::collar_tracks(6, n, 17342);
    auto input = std::make_unique<kernel::FixStore>();
    for (const auto& f : tracks) {
        input->append(static_cast<float>(f.easting), static_cast<float>(f.northing));
    }
    // Chosen by the same n as the arithmetic: the default capacity still applies when n equals
    // default_max_fixes.
    const contour::ContourCapacity capacity =
        n > kernel::default_max_fixes ? contour::grid_contour_capacity() : contour::default_contour_capacity;
    auto work = std::make_unique<contour::ContourWork>(capacity);
    NullHooks hooks;
    for (auto _ : state) {
        state.PauseTiming();
        // The engine fills its state in place, so each iteration starts from a new one, allocated
        // and loaded while the timer is paused.
        auto estimate = std::make_unique<kernel::EngineState>();
        estimate->fixes = *input;
        state.ResumeTiming();
        kernel::run_kernel_engine(*estimate, hooks, {kernel::arithmetic_for(n), threads});
        kernel::ScanWindow window;
        for (float level : standard_levels) {
            contour::generate_batch_segments(level, estimate->densities, estimate->grid, true, window, work->segments);
            contour::assemble_batch_polygons(work->segments, work->polygons, hooks);
            contour::batch_polygon_area(work->polygons);
        }
        benchmark::DoNotOptimize(work->polygons.area);
    }
    state.counters["fixes"] = n;
}
// Eight sizes by two thread settings make 16 runs. Wall time is used because the main thread's
// processor time would miss work done on other threads.
BENCHMARK(Estimate)
    ->ArgNames({"n", "threads"})
    ->ArgsProduct({{2500, 5000, 10000, 17342, 50000, 100000, 300000, 1000000}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
