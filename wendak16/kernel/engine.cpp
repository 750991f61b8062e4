// The kernel estimation engine: the stages in order, each timed under its console label.
#include "wendak16/kernel/engine.h"

#include <cmath>
#include <cstdint>

#include "wendak16/kernel/bandwidth.h"
#include "wendak16/kernel/density_grid.h"
#include "wendak16/kernel/heapsorts.h"
#include "wendak16/kernel/parallel.h"
#include "wendak16/kernel/summary.h"

namespace wendak16::kernel {

namespace {

// A positive finite single whose square is also positive and finite.
bool usable_length(float v) {
    // The square is tested because later stages divide by it: 1e-30 is a valid single, but its
    // square rounds to 0, and that of 1e20 overflows to infinity. A NaN fails isfinite.
    const float v2 = to_single(static_cast<long double>(v) * v);
    return std::isfinite(v2) && v2 > 0.0f;
}

}  // namespace

// run_kernel_engine does not call this; it follows options.arithmetic, so the caller has to pass
// the choice on.
Arithmetic arithmetic_for(int fix_count) {
    return fix_count <= default_max_fixes ? Arithmetic::extended : Arithmetic::fast;
}

EngineStatus run_kernel_engine(EngineState& state, RunHooks& hooks, const EngineOptions& options) {
    FixStore& fixes = state.fixes;
    const int n = fixes.fix_count;
    const bool fast = options.arithmetic == Arithmetic::fast;
    const int threads = engine_threads(options.threads, n);
    const std::int64_t total = hooks.stage_start();

    std::int64_t stage = hooks.stage_start();
    state.summary = compute_summary(fixes);
    hooks.stage_report(stage, "Stats");

    stage = hooks.stage_start();
    // Moves eastings and northings together. It must precede the pilot densities and the grid,
    // which need ascending eastings, and the bandwidth factors, which are stored by position and
    // not moved here.
    heap_sort_pair(fixes.fix_x.data(), fixes.fix_y.data(), n);
    hooks.stage_report(stage, "RSrtA2");

    state.reference_bandwidth = reference_bandwidth(state.summary);
    const float width = grid_width(state.summary);
    // The cell size is formed just as the grid stage forms it. On this return the summary, the
    // sorted fixes and the reference bandwidth are already set, but no total time is reported.
    if (!usable_length(state.reference_bandwidth) || !usable_length(to_single(width / 100.0L))) {
        return EngineStatus::degenerate;
    }

    stage = hooks.stage_start();
    if (fast) {
        pilot_densities_fast(fixes, state.reference_bandwidth, state.densities, threads);
    } else {
        pilot_densities(fixes, state.reference_bandwidth, state.densities, threads);
    }
    hooks.stage_report(stage, "FxdWid");

    // Has to read the pilot densities now, since the interpolation stage later overwrites the same
    // store.
    stage = hooks.stage_start();
    if (fast) {
        bandwidth_factors_fast(state.densities, fixes, threads);
    } else {
        bandwidth_factors(state.densities, fixes, threads);
    }
    hooks.stage_report(stage, "AdptBw");

    stage = hooks.stage_start();
    if (fast) {
        accumulate_grid_fast(fixes, state.summary, state.reference_bandwidth, state.grid, state.window, threads);
    } else {
        accumulate_grid(fixes, state.summary, state.reference_bandwidth, state.grid, state.window, threads);
    }
    hooks.stage_report(stage, "AKGrid");

    stage = hooks.stage_start();
    if (fast) {
        densities_at_fixes_fast(fixes, state.grid, state.densities, threads);
    } else {
        densities_at_fixes(fixes, state.grid, state.densities, threads);
    }
    hooks.stage_report(stage, "SetCtr");

    // Runs after the interpolation, which writes densities in fix order. It has no label of its
    // own, so its time shows only in the total.
    rank_descending(state.densities.fix_density.data(), n);
    hooks.stage_report(total, "Total     ");
    return EngineStatus::done;
}

}  // namespace wendak16::kernel
