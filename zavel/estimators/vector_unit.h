// The vector unit the estimators' hot loops run on: the widest the processor has, unless the environment
// (ZAVEL_VECTOR_UNIT) or a caller asks for a narrower one. Every unit gives the same bits: the loops do the
// same IEEE operations in the same order on each (no fused multiply-adds, no reassociation), only more
// lanes at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The attributes that build a function for a unit, where the compiler can (x86-64 with GCC or clang): the loops
// are written once and compiled for each unit under these, then chosen by vector_unit(). AVX-512 comes in two
// forms: with 512-bit vectors preferred, and with the compiler's own width (AVX-512's encodings and registers
// for loops written in four lanes).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZAVEL_HAS_VECTOR_UNITS 1
#define ZAVEL_TARGET_AVX2 __attribute__((target("avx2")))
#define ZAVEL_TARGET_AVX512 __attribute__((target("avx512f,avx512dq,avx512vl,prefer-vector-width=512")))
#define ZAVEL_TARGET_AVX512_ENCODINGS __attribute__((target("avx512f,avx512dq,avx512vl")))
#else
#define ZAVEL_HAS_VECTOR_UNITS 0
#endif

namespace zavel::estimators {

// Narrowest first: a unit includes the ones before it.
enum class VectorUnit : std::uint8_t { baseline, avx2, avx512 };

// The widest unit this processor runs (baseline: SSE2 on x86-64, or whatever the compiler targets elsewhere).
VectorUnit widest_vector_unit();

// The unit in force. At first use it is the widest unit, or the one ZAVEL_VECTOR_UNIT names ("baseline",
// "avx2", "avx512") when that is not wider; a name that is not one of these is ignored.
VectorUnit vector_unit();

// Sets the unit in force, held to the widest the processor runs; gives the unit set. Not for use while an
// estimate runs on another thread.
VectorUnit set_vector_unit(VectorUnit unit);

// The unit a name means: "baseline", "avx2" or "avx512"; none for any other text.
std::optional<VectorUnit> vector_unit_named(std::string_view name);
// The name of a unit.
std::string_view vector_unit_name(VectorUnit unit);

}  // namespace zavel::estimators
