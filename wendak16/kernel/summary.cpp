// Summary of the fixes on scaled coordinates, and the Schoener ratio in double precision.
#include "wendak16/kernel/summary.h"

#include <cassert>
#include <cmath>

namespace wendak16::kernel {

void update_range(float v, float& low, float& high) {
    if (low > v) {
        low = v;
    } else if (high < v) {
        high = v;
    }
}

namespace {

// Population standard deviation from sums of scaled values; a difference that rounding leaves
// below zero is taken as zero.
float scaled_sd(float sum, float sum_sq, int n, float scale) {
    const long double mean = static_cast<long double>(sum) / n;
    long double variance = static_cast<long double>(sum_sq) / n - mean * mean;
    if (variance < 0.0L) {
        variance = 0.0L;
    }
    return to_single(std::sqrt(variance) * scale);
}

// Mean squared successive difference over the variance terms, both with divisor n - 1.
void schoener_terms(const OneBasedBlock<float>& a, int n, double& t2, double& r2) {
    const double divisor = n - 1;
    t2 = 0.0;
    for (int i = 1; i <= n - 1; ++i) {
        const double d = static_cast<double>(a[i + 1]) - static_cast<double>(a[i]);
        t2 += d * d / divisor;
    }
    double sum = 0.0;
    for (int i = 1; i <= n; ++i) {
        sum += static_cast<double>(a[i]);
    }
    const double mean = sum / n;
    r2 = 0.0;
    for (int i = 1; i <= n; ++i) {
        const double d = static_cast<double>(a[i]) - mean;
        r2 += d * d / divisor;
    }
}

}  // namespace

Summary compute_summary(const FixStore& fixes) {
    const int n = fixes.fix_count;
    assert(n >= 2);
    Summary s;
    s.fix_count = n;
    s.min_x = s.max_x = fixes.fix_x[1];
    s.min_y = s.max_y = fixes.fix_y[1];
    for (int i = 2; i <= n; ++i) {
        update_range(fixes.fix_x[i], s.min_x, s.max_x);
        update_range(fixes.fix_y[i], s.min_y, s.max_y);
    }
    const float range_x = to_single(static_cast<long double>(s.max_x) - s.min_x);
    const float range_y = to_single(static_cast<long double>(s.max_y) - s.min_y);
    const float scale = range_x > range_y ? range_x : range_y;
    assert(scale > 0.0f);

    // Scaled to 0..1 so that the single-precision sums keep their digits.
    float sum_u = 0.0f;
    float sum_v = 0.0f;
    float sum_uu = 0.0f;
    float sum_vv = 0.0f;
    for (int i = 1; i <= n; ++i) {
        const float u = to_single((static_cast<long double>(fixes.fix_x[i]) - s.min_x) / scale);
        const float v = to_single((static_cast<long double>(fixes.fix_y[i]) - s.min_y) / scale);
        sum_u = to_single(static_cast<long double>(sum_u) + u);
        sum_v = to_single(static_cast<long double>(sum_v) + v);
        sum_uu = to_single(static_cast<long double>(sum_uu) + static_cast<long double>(u) * u);
        sum_vv = to_single(static_cast<long double>(sum_vv) + static_cast<long double>(v) * v);
    }
    s.sd_x = scaled_sd(sum_u, sum_uu, n, scale);
    s.sd_y = scaled_sd(sum_v, sum_vv, n, scale);

    double t2x = 0.0;
    double r2x = 0.0;
    double t2y = 0.0;
    double r2y = 0.0;
    schoener_terms(fixes.fix_x, n, t2x, r2x);
    schoener_terms(fixes.fix_y, n, t2y, r2y);
    s.schoener_ratio = static_cast<float>((t2x + t2y) / (r2x + r2y));
    return s;
}

}  // namespace wendak16::kernel
