// exp(x) for x <= 0 in plain IEEE double arithmetic, for the fixed kernel's vectorised sums.
//
// The library's exp is a call the compiler cannot vectorise, and its vector variants give different bits on
// different processors. This one is only adds, multiplies and bit operations with no table and no branch, so
// a loop over it vectorises (the file that uses it is compiled with -fno-trapping-math, which lets the
// compiler turn the clamp into a blend) and every lane, every instruction set and every thread count gives
// the same bits. Within 1 ulp of the exact value over the whole range (checked against expl in the tests);
// results below the smallest subnormal, from x = -745.2 or so down, are 0.
#pragma once

#include <bit>
#include <cstdint>

namespace zavel::estimators::detail {

inline double exp_nonpositive(double x) {
    // Below this the result is 0 after rounding; clamping keeps the exponent arithmetic in range.
    x = x < -746.0 ? -746.0 : x;
    // k = round(x / ln 2) by the shift trick (round to nearest, in the default rounding mode).
    constexpr double shift = 0x1.8p52;
    double kd = x * 0x1.71547652b82fep0 + shift;
    kd -= shift;
    // r = x - k ln 2 with ln 2 in two parts; k * ln2_hi is exact for |k| < 2^21.
    constexpr double ln2_hi = 0x1.62e42fee00000p-1;
    constexpr double ln2_lo = 0x1.a39ef35793c76p-33;
    const double r = (x - kd * ln2_hi) - kd * ln2_lo;
    // exp(r) = 1 + r + r^2 q(r), |r| <= 0.347, q the Taylor series to r^11 / 13! (truncation below 0.02 ulp),
    // in Estrin's order for a short dependency chain.
    const double r2 = r * r;
    const double r4 = r2 * r2;
    const double r8 = r4 * r4;
    const double q01 = 1.0 / 2.0 + r * (1.0 / 6.0);
    const double q23 = 1.0 / 24.0 + r * (1.0 / 120.0);
    const double q45 = 1.0 / 720.0 + r * (1.0 / 5040.0);
    const double q67 = 1.0 / 40320.0 + r * (1.0 / 362880.0);
    const double q89 = 1.0 / 3628800.0 + r * (1.0 / 39916800.0);
    const double qab = 1.0 / 479001600.0 + r * (1.0 / 6227020800.0);
    const double q03 = q01 + r2 * q23;
    const double q47 = q45 + r2 * q67;
    const double q8b = q89 + r2 * qab;
    const double q = (q03 + r4 * q47) + r8 * q8b;
    const double p = (r + r2 * q) + 1.0;
    // 2^k as 2^k1 * 2^k2 with k1 = round(k / 2): both factors are normal for every k here, the first product
    // is exact and the second rounds once, also into the subnormal range. The shift trick leaves each
    // integer in the low bits of its double; adding the bias and shifting it into the exponent field forms
    // the power of two.
    double k1d = kd * 0.5 + shift;
    k1d -= shift;
    const double k2d = kd - k1d;
    const std::uint64_t b1 = std::bit_cast<std::uint64_t>(k1d + shift);
    const std::uint64_t b2 = std::bit_cast<std::uint64_t>(k2d + shift);
    const double s1 = std::bit_cast<double>((b1 + 1023) << 52);
    const double s2 = std::bit_cast<double>((b2 + 1023) << 52);
    return (p * s1) * s2;
}

}  // namespace zavel::estimators::detail
