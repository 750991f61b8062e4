// Bandwidths of the adaptive kernel: reference, pilot densities at the fixes and local factors.
#include "wendak16/kernel/bandwidth.h"

#include <cassert>
#include <cmath>

namespace wendak16::kernel {

float kernel_height() {
    const float pi_value = to_single(std::atan(1.0L) * 4.0L);
    return to_single(2.0L / pi_value);
}

float reference_bandwidth(const Summary& summary) {
    // The constants are single-precision literals, the exponent 1/6 included.
    constexpr float factor = 1.77f;
    constexpr float sixth = 0.16666667f;
    const long double sx = summary.sd_x;
    const long double sy = summary.sd_y;
    const long double spread = std::pow((sx * sx + sy * sy) / 2.0L, 0.5L);
    const long double n_power = std::pow(static_cast<long double>(summary.fix_count),
                                         static_cast<long double>(sixth));
    return to_single(spread * factor / n_power);
}

void pilot_densities(const FixStore& fixes, float h, DensityStore& densities) {
    const int n = fixes.fix_count;
    const float height = kernel_height();
    const float h2 = to_single(static_cast<long double>(h) * h);
    const float a = to_single(1.0L / (static_cast<long double>(n) * h2));
    const float b = to_single(height / static_cast<long double>(h2));
    for (int i = 1; i <= n; ++i) {
        const long double xi = fixes.fix_x[i];
        const long double yi = fixes.fix_y[i];
        // The running sum is held as a single after every addition.
        float sum = height;
        for (int j = i + 1; j <= n; ++j) {
            const long double dx = xi - fixes.fix_x[j];
            const long double e = dx * dx;
            if (e >= h2) {
                break;  // sorted by easting: no later fix is nearer
            }
            const long double dy = yi - fixes.fix_y[j];
            const long double d2 = e + dy * dy;
            if (d2 < h2) {
                sum = to_single(sum + (height - d2 * b));
            }
        }
        for (int j = i - 1; j >= 1; --j) {
            const long double dx = xi - fixes.fix_x[j];
            const long double e = dx * dx;
            if (e >= h2) {
                break;
            }
            const long double dy = yi - fixes.fix_y[j];
            const long double d2 = e + dy * dy;
            if (d2 < h2) {
                sum = to_single(sum + (height - d2 * b));
            }
        }
        densities.fix_density[i] = to_single(static_cast<long double>(sum) * a);
    }
    densities.count = n;
}

void bandwidth_factors(const DensityStore& densities, FixStore& fixes) {
    const int n = fixes.fix_count;
    float log_sum = 0.0f;
    for (int i = 1; i <= n; ++i) {
        assert(densities.fix_density[i] > 0.0f);
        log_sum = to_single(log_sum + std::log(static_cast<long double>(densities.fix_density[i])));
    }
    const float g = to_single(std::exp(static_cast<long double>(log_sum) / n));
    for (int i = 1; i <= n; ++i) {
        fixes.bandwidth_factor[i] =
            to_single(std::sqrt(static_cast<long double>(g) / densities.fix_density[i]));
    }
}

}  // namespace wendak16::kernel
