// How many threads the engine's parallel stages use.
#pragma once

namespace wendak16::kernel {

// Threads for a stage: `requested` (0: as many as the OpenMP runtime offers, OMP_NUM_THREADS or
// every processor) when there are at least `min_items` pieces of work, else 1. Every parallel
// stage uses the same count, so the runtime keeps one set of threads for the whole run.
int team_size(int requested, long long items, long long min_items);

// The threads of a whole estimate of n fixes: `requested` when given, otherwise the runtime's
// count but no more than one per 256 fixes, since starting and waking a thread costs about as
// much as that share of the work.
int engine_threads(int requested, int n);

}  // namespace wendak16::kernel
