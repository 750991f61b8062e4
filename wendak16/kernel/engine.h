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

// Runs the summary, the easting sort, the bandwidths, the grid and the ranked densities at the
// fixes on state.fixes (at least two fixes, not all at one place), timing each stage through
// hooks. Reorders state.fixes by easting and fills every other store of state; state.grid must
// hold zeros.
EngineStatus run_kernel_engine(EngineState& state, RunHooks& hooks);

}  // namespace wendak16::kernel
