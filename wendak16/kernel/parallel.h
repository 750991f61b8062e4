// How many threads the engine's parallel stages use.
#pragma once

namespace wendak16::kernel {

// Threads for `items` independent pieces of work when `requested` threads were asked for (0: as
// many as the OpenMP runtime offers, OMP_NUM_THREADS or every processor); fewer when the work is
// too small to share, at least min_items_per_thread pieces each, and never fewer than 1.
int team_size(int requested, long long items, long long min_items_per_thread);

}  // namespace wendak16::kernel
