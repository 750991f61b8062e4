// The thread count of the parallel stages; the one file that includes the OpenMP header.
#include "wendak16/kernel/parallel.h"

#include <omp.h>

#include <cstdlib>

namespace wendak16::kernel {

namespace {

// Idle threads wait passively unless the user chose otherwise (OMP_WAIT_POLICY). The parallel
// stages are few and long; threads that spin between them keep processors busy that the serial
// parts of the run need, which on shared or virtual processors slows a whole run several times
// over. Runs before the runtime reads its settings when the runtime is linked into the program.
__attribute__((constructor(101))) void wait_passively_by_default() { setenv("OMP_WAIT_POLICY", "passive", 0); }

}  // namespace

int team_size(int requested, long long items, long long min_items) {
    if (items < min_items) {
        return 1;
    }
    const int offered = requested > 0 ? requested : omp_get_max_threads();
    return offered < 1 ? 1 : offered;
}

int engine_threads(int requested, int n) {
    if (requested > 0) {
        return requested;
    }
    const int offered = omp_get_max_threads();
    const int useful = n / 256 > 1 ? n / 256 : 1;
    return offered < useful ? offered : useful;
}

}  // namespace wendak16::kernel
