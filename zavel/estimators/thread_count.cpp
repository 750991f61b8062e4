// The estimators' team size.
#include "zavel/estimators/thread_count.h"

#include <omp.h>

#include <algorithm>

namespace zavel::estimators {

int thread_count(std::uint32_t threads) {
    return threads == 0 ? omp_get_max_threads() : static_cast<int>(std::min<std::uint32_t>(threads, 1024));
}

}  // namespace zavel::estimators
