// The whole kernel estimation engine of one data set, stage by stage with its timings.
#pragma once

#include "wendak16/kernel/run_hooks.h"
#include "wendak16/kernel/stores.h"

namespace wendak16::kernel {

// How the engine ended.
enum class EngineStatus {
    done,
    // The fixes lie so close together that the bandwidth or the cell size is 0 in single
    // precision (or overflows): there is no estimate.
    degenerate,
};

// The arithmetic of the estimate.
enum class Arithmetic {
    // Extended precision, neighbours along the easting strip: the estimate as defined.
    extended,
    // Double precision, neighbours from a cell index, every sum in the same order: for data
    // sets above the default fix limit.
    fast,
};

// The arithmetic for n fixes: extended up to default_max_fixes, fast above.
Arithmetic arithmetic_for(int fix_count);

// How the engine runs; the results do not depend on the number of threads.
struct EngineOptions {
    Arithmetic arithmetic = Arithmetic::extended;
    int threads = 0;  // 0: as many as the OpenMP runtime offers
};

// Runs the summary, the easting sort, the bandwidths, the grid and the ranked densities at the
// fixes on state.fixes (at least two fixes, not all at one place), timing each stage through
// hooks. Reorders state.fixes by easting and fills every other store of state; state.grid must
// hold zeros.
EngineStatus run_kernel_engine(EngineState& state, RunHooks& hooks, const EngineOptions& options = {});

}  // namespace wendak16::kernel
