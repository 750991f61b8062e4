// The thread count of the parallel stages; the one file that includes the OpenMP header.
#include "wendak16/kernel/parallel.h"

#include <omp.h>

namespace wendak16::kernel {

int team_size(int requested, long long items, long long min_items_per_thread) {
    const long long offered = requested > 0 ? requested : omp_get_max_threads();
    const long long useful = min_items_per_thread > 0 ? items / min_items_per_thread : items;
    long long threads = offered < useful ? offered : useful;
    return threads < 1 ? 1 : static_cast<int>(threads);
}

}  // namespace wendak16::kernel
