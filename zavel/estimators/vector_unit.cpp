// The vector unit in force: the processor's widest, or a narrower one the environment names.
#include "zavel/estimators/vector_unit.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#if defined(__x86_64__) && defined(__GLIBC__)
#include <sys/platform/x86.h>
#endif

namespace zavel::estimators {
namespace {

// The C library's record of the processor, made once as every program starts: asking the processor again
// (cpuid) costs a trip to the hypervisor on a virtual machine, and the compiler's own detection runs at
// every start of the program whether or not a vector loop is reached. "Active" means the processor has the
// feature and the system saves its registers. The AVX-512 loops use the F, DQ and VL instructions.
VectorUnit detect() {
#if defined(__x86_64__) && defined(__GLIBC__)
    if (CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512DQ) && CPU_FEATURE_ACTIVE(AVX512VL))
        return VectorUnit::avx512;
    if (CPU_FEATURE_ACTIVE(AVX2)) return VectorUnit::avx2;
#endif
    return VectorUnit::baseline;
}

// The environment is read here and nowhere else.
VectorUnit initial_unit() {
    const VectorUnit widest = widest_vector_unit();
    const char* text = std::getenv("ZAVEL_VECTOR_UNIT");
    const std::optional<VectorUnit> asked = text != nullptr ? vector_unit_named(text) : std::nullopt;
    return asked ? std::min(*asked, widest) : widest;
}

std::atomic<VectorUnit>& unit_in_force() {
    static std::atomic<VectorUnit> unit{initial_unit()};
    return unit;
}

}  // namespace

VectorUnit widest_vector_unit() {
    static const VectorUnit widest = detect();
    return widest;
}

VectorUnit vector_unit() { return unit_in_force().load(std::memory_order_relaxed); }

VectorUnit set_vector_unit(VectorUnit unit) {
    const VectorUnit held = std::min(unit, widest_vector_unit());
    unit_in_force().store(held, std::memory_order_relaxed);
    return held;
}

std::optional<VectorUnit> vector_unit_named(std::string_view name) {
    if (name == "baseline") return VectorUnit::baseline;
    if (name == "avx2") return VectorUnit::avx2;
    if (name == "avx512") return VectorUnit::avx512;
    return std::nullopt;
}

std::string_view vector_unit_name(VectorUnit unit) {
    switch (unit) {
        case VectorUnit::baseline:
            return "baseline";
        case VectorUnit::avx2:
            return "avx2";
        case VectorUnit::avx512:
            return "avx512";
    }
    return "baseline";
}

}  // namespace zavel::estimators
