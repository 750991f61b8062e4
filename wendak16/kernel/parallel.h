// How many threads the engine's parallel stages use.
#pragma once

namespace wendak16::kernel {

// Threads for a stage: `requested` (0: as many as the OpenMP runtime offers, OMP_NUM_THREADS or
// every processor) when there are at least `min_items` pieces of work, else 1. Every parallel
// stage uses the same count, so the runtime keeps one set of threads for the whole run.
int team_size(int requested, long long items, long long min_items);

}  // namespace wendak16::kernel
