// Genz's bivariate normal probabilities (A. Genz, "Numerical computation of rectangular bivariate and trivariate
// normal and t probabilities", Statistics and Computing 14, 2004), in the form of his BVND.
#include "zavel/estimators/bivariate_normal.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

namespace zavel::estimators {
namespace {

// Half of the Gauss-Legendre nodes (negative) and weights for 6, 12 and 20 points.
constexpr double x6[] = {-0.9324695142031522, -0.6612093864662647, -0.2386191860831970};
// Weights pair with the nodes by index. Each half set sums to 1, so taking both signs of a node
// gives 2, the length of [-1, 1].
constexpr double w6[] = {0.1713244923791705, 0.3607615730481384, 0.4679139345726904};
constexpr double x12[] = {-0.9815606342467191, -0.9041172563704750, -0.7699026741943050,
                          -0.5873179542866171, -0.3678314989981802, -0.1252334085114692};
constexpr double w12[] = {0.04717533638651177, 0.1069393259953183, 0.1600783285433464,
                          0.2031674267230659,  0.2334925365383547, 0.2491470458134029};
constexpr double x20[] = {-0.9931285991850949, -0.9639719272779138, -0.9122344282513259, -0.8391169718222188,
                          -0.7463319064601508, -0.6360536807265150, -0.5108670019508271, -0.3737060887154196,
                          -0.2277858511416451, -0.07652652113349733};
constexpr double w20[] = {0.01761400713915212, 0.04060142980038694, 0.06267204833410906, 0.08327674157670475,
                          0.1019301198172404,  0.1181945319615184,  0.1316886384491766,  0.1420961093183821,
                          0.1491729864726037,  0.1527533871307259};

// Using erfc keeps small lower-tail probabilities accurate, where 1 + erf would cancel.
double phi(double z) { return 0.5 * std::erfc(-z / std::numbers::sqrt2); }

// P(X > h, Y > k) with correlation r.
double upper_probability(double h, double k, double r) {
    std::span<const double> x(x20), w(w20);
    if (std::abs(r) < 0.3) {
        x = x6;
        w = w6;
    } else if (std::abs(r) < 0.75) {
        x = x12;
        w = w12;
    }
    const double two_pi = 2.0 * std::numbers::pi;
    double hk = h * k;
    double bvn = 0.0;
    // Integrates over the correlation from 0 to r, substituting r = sin(angle), and adds the
    // result to the independent case.
    if (std::abs(r) < 0.925) {
        const double hs = (h * h + k * k) / 2.0;
        const double asr = std::asin(r);
        for (std::size_t i = 0; i < x.size(); ++i) {
            for (const double side : {-1.0, 1.0}) {
                // Maps the node from [-1, 1] to an angle between 0 and asr, so |sn| < |r| and the
                // divisor below stays positive.
                const double sn = std::sin(asr * (side * x[i] + 1.0) / 2.0);
                bvn += w[i] * std::exp((sn * hk - hs) / (1.0 - sn * sn));
            }
        }
        // With h = k = 0 and r = 0.5 each exponential is 1, so this gives 2 * 0.5236 / 12.566 +
        // 0.25 = 1/3.
        return bvn * asr / (2.0 * two_pi) + phi(-h) * phi(-k);
    }
    // Reflects Y so that the correlation becomes |r|; the r < 0 ending below undoes it.
    if (r < 0.0) {
        k = -k;
        hk = -hk;
    }
    // At |r| = 1 the divisor as would be 0; bvn stays 0 and the endings below give the exact
    // limit.
    if (std::abs(r) < 1.0) {
        const double as = (1.0 - r) * (1.0 + r);
        double a = std::sqrt(as);
        const double bs = (h - k) * (h - k);
        const double c = (4.0 - hk) / 8.0;
        const double d = (12.0 - hk) / 16.0;
        // The integrand's expansion near |r| = 1 is integrated in closed form; the quadrature
        // below adds only what the expansion misses.
        bvn = a * std::exp(-(bs / as + hk) / 2.0) *
              (1.0 - c * (bs - as) * (1.0 - d * bs / 5.0) / 3.0 + c * d * as * as / 5.0);
        // Below this bound b exceeds 25 and a is under 0.39, so phi(-b / a) underflows to 0, while
        // exp(-hk / 2) could overflow and make the product NaN.
        if (hk > -160.0) {
            const double b = std::sqrt(bs);
            bvn -=
                std::exp(-hk / 2.0) * std::sqrt(two_pi) * phi(-b / a) * b * (1.0 - c * bs * (1.0 - d * bs / 5.0) / 3.0);
        }
        a /= 2.0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            for (const double side : {-1.0, 1.0}) {
                // No node reaches -1, so xs stays above 0 and bs / xs is defined.
                const double xs = (a * (side * x[i] + 1.0)) * (a * (side * x[i] + 1.0));
                const double rs = std::sqrt(1.0 - xs);
                bvn += a * w[i] *
                       (std::exp(-bs / (2.0 * xs) - hk / (1.0 + rs)) / rs -
                        std::exp(-(bs / xs + hk) / 2.0) * (1.0 + c * xs * (1.0 + d * xs)));
            }
        }
        bvn = -bvn / two_pi;
    }
    if (r > 0.0) return bvn + phi(-std::max(h, k));
    bvn = -bvn;
    // k is already negated, so the limit at r = -1 is P(h < X < k), which is zero unless k > h.
    if (k > h) bvn += phi(k) - phi(h);
    return bvn;
}

}  // namespace

// The clamp removes rounding and quadrature error just outside [0, 1].
double bivariate_normal_cdf(double x, double y, double rho) {
    // P(X < x, Y < y) = P(-X > -x, -Y > -y), and (-X, -Y) has the same correlation.
    return std::clamp(upper_probability(-x, -y, rho), 0.0, 1.0);
}

}  // namespace zavel::estimators
