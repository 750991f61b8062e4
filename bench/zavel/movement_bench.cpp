// The movement estimators in process, pruned and brute force: the Brownian bridge's density of the six Kruger
// buffalo by animal (sig1 from liker, grid 100, the bridge's extent 0.5) and BRB's density of the W National Park
// buffalo on a 200 x 200 grid (BRB.D's coefficients per habitat class, tau 300 s, hmin 100 m), each on OpenMP's
// threads. The brute-force versions sum every node against every step or point (what adehabitatHR computes).
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "tests/estimators/movement_track.h"
#include "zavel/estimators/brb.h"
#include "zavel/estimators/brownian_bridge.h"
#include "zavel/estimators/fixed_kernel.h"

namespace {

using namespace zavel;

// The Kruger buffalo by animal in the package's own metres, with t in seconds.
std::vector<estimators::Track> kruger() {
    // The map gathers the rows by id, while `order` remembers when each id first appeared.
    // Iterating the map alone would give the animals sorted by id instead of in file order.
    std::map<std::string, estimators::Track> animals;
    std::vector<std::string> order;
    for (const auto& row : testing::read_plain_csv(testing::shared_data("kruger_buffalo.csv"))) {
        const std::string& id = row.at("id");
        // This test has to come before `animals[id]` below, which creates the missing entry; after
        // it the count would be 1 for every row and `order` would stay empty.
        if (animals.count(id) == 0) order.push_back(id);
        estimators::Track& track = animals[id];
        track.x.push_back(std::stod(row.at("x")));
        track.y.push_back(std::stod(row.at("y")));
        track.t.push_back(std::stod(row.at("t")));
    }
    std::vector<estimators::Track> tracks;
    for (const std::string& id : order) tracks.push_back(animals[id]);
    return tracks;
}

// Reads the tracks and fits one sig1 and one grid per animal before the timed loop, so only the
// density is measured. `tracks`, `sig1` and `grids` run in parallel: index a is the same animal in
// all three.
void bridge(benchmark::State& state, bool prune) {
    const std::vector<estimators::Track> tracks = kruger();
    std::vector<double> sig1;
    std::vector<estimators::UdGrid> grids;
    for (const estimators::Track& track : tracks) {
        // The 30 given here is passed again to brownian_bridge_density, so that sig1 is used under
        // the setting it was estimated with; change both together.
        sig1.push_back(estimators::liker(track, 30, 1, 10, estimators::MovementRules::standard).sig1);
        const estimators::FixesMetres fixes{track.x, track.y};
        // A span of one set of fixes gives each animal a grid fitted to itself, not one shared by
        // the herd.
        grids.push_back(*estimators::fixed_kernel_grid(std::span(&fixes, 1), 100, 0.5,
                                                       estimators::FixedKernelRules::standard));
    }
    // One iteration covers all the animals, so the reported time is their sum.
    for (auto _ : state) {
        for (std::size_t a = 0; a < tracks.size(); ++a)
            benchmark::DoNotOptimize(estimators::brownian_bridge_density(
                tracks[a], grids[a], sig1[a], 30, estimators::MovementRules::standard, 0, prune));
    }
}
void BM_BridgeKruger(benchmark::State& state) { bridge(state, true); }
void BM_BridgeKrugerBruteForce(benchmark::State& state) { bridge(state, false); }
BENCHMARK(BM_BridgeKruger)->Unit(benchmark::kMillisecond);
// Fixed at one pass, so the library does not repeat the slow sum to fill its minimum time; the
// figure is a single sample.
BENCHMARK(BM_BridgeKrugerBruteForce)->Unit(benchmark::kMillisecond)->Iterations(1);

// Times the same liker call that bridge() makes in its untimed setup, so the two timings do not
// overlap.
void liker_only(benchmark::State& state) {
    const std::vector<estimators::Track> tracks = kruger();
    for (auto _ : state)
        for (const estimators::Track& track : tracks)
            benchmark::DoNotOptimize(estimators::liker(track, 30, 1, 10, estimators::MovementRules::standard));
}
BENCHMARK(liker_only)->Name("BM_LikerKruger")->Unit(benchmark::kMillisecond);

void brb(benchmark::State& state, bool prune, estimators::MovementRules rules) {
    const estimators::Track track = testing::track_of(
        testing::read_plain_csv(testing::shared_data("buffalo_track.csv")), "timestamp", {}, {}, "act");
    const estimators::HabitatMap map = testing::read_ascii_grid(testing::shared_data("buffalo_habitat.asc"));
    // The 10800 and 50 return below as tmax_s and lmin_m; keep them equal, so that the
    // coefficients and the points follow the same limits.
    const estimators::DiffusionEstimate d = estimators::brb_diffusion(track, 10800, 50, &map, rules);
    std::vector<double> per_class;
    // A class without a coefficient of its own takes the global one, which keeps the vector
    // aligned with the classes: 2.0, none, 1.5 with a global 1.8 becomes 2.0, 1.8, 1.5.
    for (const estimators::Diffusion& c : d.per_class) per_class.push_back(c.d_m2_s ? *c.d_m2_s : *d.global.d_m2_s);
    estimators::BrbOptions options;
    options.tmax_s = 10800;
    options.lmin_m = 50;
    options.hmin_m = 100;
    options.tau_s = 300;
    options.rules = rules;
    options.prune = prune;
    const estimators::UdGrid grid = *estimators::brb_grid(track, 200, 0.5);
    // Made once outside the loop, so the timing leaves out the diffusion estimate, the grid and
    // the points.
    const std::vector<estimators::BridgePoint> points =
        estimators::brb_points(track, *d.global.d_m2_s, per_class, &map, options);
    for (auto _ : state) benchmark::DoNotOptimize(estimators::brb_density(points, grid, options));
}
void BM_BrbBuffalo(benchmark::State& state) { brb(state, true, estimators::MovementRules::standard); }
// Pruned like BM_BrbBuffalo, so these two differ only in the rules, which reach the diffusion
// estimate as well as the options.
void BM_BrbBuffaloPackage(benchmark::State& state) { brb(state, true, estimators::MovementRules::adehabitathr); }
void BM_BrbBuffaloBruteForce(benchmark::State& state) { brb(state, false, estimators::MovementRules::standard); }
BENCHMARK(BM_BrbBuffalo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrbBuffaloPackage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrbBuffaloBruteForce)->Unit(benchmark::kMillisecond);

}  // namespace
