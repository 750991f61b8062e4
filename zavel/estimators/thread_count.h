// How many threads an estimator's parallel loops take when a caller asks for some.
#pragma once

#include <cstdint>

namespace zavel::estimators {

// The team for a request of threads: OpenMP's default for 0, else threads, at most 1024.
int thread_count(std::uint32_t threads);

}  // namespace zavel::estimators
