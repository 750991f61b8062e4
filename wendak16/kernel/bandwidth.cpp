// Bandwidths of the adaptive kernel: reference, pilot densities at the fixes and local factors.
#include "wendak16/kernel/bandwidth.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <vector>

#include "wendak16/kernel/parallel.h"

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

namespace {

// The singles of the pilot scan: kernel height, h^2, 1/(n*h^2) and height/h^2.
struct PilotConstants {
    float height = 0.0f;
    float h2 = 0.0f;
    float a = 0.0f;
    float b = 0.0f;
};

PilotConstants pilot_constants(int n, float h) {
    PilotConstants k;
    k.height = kernel_height();
    k.h2 = to_single(static_cast<long double>(h) * h);
    k.a = to_single(1.0L / (static_cast<long double>(n) * k.h2));
    k.b = to_single(k.height / static_cast<long double>(k.h2));
    return k;
}

// The scan of fix i as defined: forward and backward along the easting strip, every difference
// and sum in extended precision, the running sum held as a single after every addition.
// x and y point at fix 1.
float pilot_density_reference(const float* x, const float* y, int n, int i, const PilotConstants& k) {
    const long double xi = x[i - 1];
    const long double yi = y[i - 1];
    const long double h2 = k.h2;
    float sum = k.height;
    for (int j = i + 1; j <= n; ++j) {
        const long double dx = xi - x[j - 1];
        const long double e = dx * dx;
        if (e >= h2) {
            break;  // sorted by easting: no later fix is nearer
        }
        const long double dy = yi - y[j - 1];
        const long double d2 = e + dy * dy;
        if (d2 < h2) {
            sum = to_single(sum + (k.height - d2 * k.b));
        }
    }
    for (int j = i - 1; j >= 1; --j) {
        const long double dx = xi - x[j - 1];
        const long double e = dx * dx;
        if (e >= h2) {
            break;
        }
        const long double dy = yi - y[j - 1];
        const long double d2 = e + dy * dy;
        if (d2 < h2) {
            sum = to_single(sum + (k.height - d2 * k.b));
        }
    }
    return to_single(static_cast<long double>(sum) * k.a);
}

// Exponent of the lowest set bit of a single (every single is a multiple of 2^exponent); a large
// value for 0, which is a multiple of everything.
int lowest_bit_exponent(float v) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
    const std::uint32_t field = (bits >> 23) & 0xffu;
    std::uint32_t significand = bits & 0x7fffffu;
    if (field == 0 && significand == 0) {
        return 1 << 20;
    }
    int exponent = -149;  // subnormal: significand * 2^-149
    if (field != 0) {
        significand |= 0x800000u;
        exponent = static_cast<int>(field) - 150;
    }
    return exponent + std::countr_zero(significand);
}

// True when every coordinate difference the scans compare, and every squared distance of a fix
// pair closer than 2h along both axes, is exact in double precision, so that the double values
// equal the extended ones. With g the coarsest power of two that divides every coordinate, such a
// difference is a multiple of g below 2h, so it has fewer than 26 significant bits when 2h < 2^26 g;
// its square and the sum of two squares then fit in the 53 bits of a double. Pairs farther apart
// along either axis give a squared difference at or above h^2 in both precisions.
bool distances_exact_in_double(const FixStore& fixes, float h2) {
    int g = 1 << 20;
    for (int i = 1; i <= fixes.fix_count; ++i) {
        g = std::min(g, lowest_bit_exponent(fixes.fix_x[i]));
        g = std::min(g, lowest_bit_exponent(fixes.fix_y[i]));
    }
    if (g > 1000) {
        return false;  // every coordinate 0: no spread to scan
    }
    // (2h)^2 < (2^26 g)^2, that is h2 < 2^(50 + 2 g_exponent), compared exactly.
    return static_cast<long double>(h2) < std::ldexp(1.0L, 50 + 2 * g);
}

// Squared distances kept per scan between refills of its chain.
constexpr int scan_buffer = 256;

// One fix's scan in progress: the strip bounds, the next candidate, the squared distances of the
// neighbours found (in scan order) and the running sum.
struct StripScan {
    int fix = 0;
    float sum = 0.0f;
    bool forward = true;
    int next = 0;            // next candidate to look at
    int forward_end = 0;     // one past the last fix of the forward strip
    int backward_first = 0;  // the lowest fix of the backward strip
    int found = 0;           // entries of d2 filled
    int used = 0;            // entries of d2 already added
    std::array<double, scan_buffer> d2{};

    bool has_candidates() const { return forward || next >= backward_first; }
};

// The exact scans of fixes first..last, four chains of additions interleaved: the neighbour test
// runs in double precision (exact, see distances_exact_in_double), each addition in extended
// precision exactly as in pilot_density_reference. x, y and density point at fix 1.
void pilot_chunk_exact(const float* x, const float* y, int n, int first, int last, const PilotConstants& k,
                       float* density) {
    const double h2 = k.h2;
    const long double height = k.height;
    const long double b = k.b;
    // Both strip bounds only move on as the fix moves on: found once from the first fix, they
    // are carried from fix to fix.
    int forward_end = first + 1;
    int backward_first = first;
    {
        const double xf = x[first - 1];
        while (backward_first > 1) {
            const double dx = xf - static_cast<double>(x[backward_first - 2]);
            if (dx * dx >= h2) {
                break;
            }
            --backward_first;
        }
    }
    int next_fix = first;

    auto start = [&](StripScan& s, int i) {
        const double xi = x[i - 1];
        forward_end = std::max(forward_end, i + 1);
        while (forward_end <= n) {
            const double dx = xi - static_cast<double>(x[forward_end - 1]);
            if (dx * dx >= h2) {
                break;
            }
            ++forward_end;
        }
        while (backward_first < i) {
            const double dx = xi - static_cast<double>(x[backward_first - 1]);
            if (dx * dx < h2) {
                break;
            }
            ++backward_first;
        }
        s.fix = i;
        s.sum = k.height;
        s.forward = true;
        s.next = i + 1;
        s.forward_end = forward_end;
        s.backward_first = backward_first;
        s.found = 0;
        s.used = 0;
    };
    // Collects the squared distances of the next neighbours, at most one buffer full.
    auto refill = [&](StripScan& s) {
        const double xi = x[s.fix - 1];
        const double yi = y[s.fix - 1];
        int found = 0;
        if (s.forward) {
            const int count = std::min(scan_buffer, s.forward_end - s.next);
            for (int c = 0; c < count; ++c) {
                const int j = s.next + c;
                const double dx = xi - static_cast<double>(x[j - 1]);
                const double dy = yi - static_cast<double>(y[j - 1]);
                const double d2 = dx * dx + dy * dy;
                s.d2[static_cast<std::size_t>(found)] = d2;
                found += d2 < h2 ? 1 : 0;
            }
            s.next += count;
            if (s.next >= s.forward_end) {
                s.forward = false;
                s.next = s.fix - 1;
            }
        } else {
            const int count = std::min(scan_buffer, s.next - s.backward_first + 1);
            for (int c = 0; c < count; ++c) {
                const int j = s.next - c;
                const double dx = xi - static_cast<double>(x[j - 1]);
                const double dy = yi - static_cast<double>(y[j - 1]);
                const double d2 = dx * dx + dy * dy;
                s.d2[static_cast<std::size_t>(found)] = d2;
                found += d2 < h2 ? 1 : 0;
            }
            s.next -= count;
        }
        s.found = found;
        s.used = 0;
    };
    auto add = [&](float sum, double d2) { return to_single(sum + (height - static_cast<long double>(d2) * b)); };

    constexpr int chains = 4;
    std::array<StripScan, chains> scans;
    std::array<bool, chains> active{};
    for (int c = 0; c < chains; ++c) {
        if (next_fix <= last) {
            start(scans[static_cast<std::size_t>(c)], next_fix++);
            active[static_cast<std::size_t>(c)] = true;
        }
    }
    for (;;) {
        int running = 0;
        for (int c = 0; c < chains; ++c) {
            StripScan& s = scans[static_cast<std::size_t>(c)];
            auto& on = active[static_cast<std::size_t>(c)];
            while (on && s.used == s.found) {
                if (s.has_candidates()) {
                    refill(s);
                } else {
                    density[s.fix - 1] = to_single(static_cast<long double>(s.sum) * k.a);
                    on = false;
                    if (next_fix <= last) {
                        start(s, next_fix++);
                        on = true;
                    }
                }
            }
            running += on ? 1 : 0;
        }
        if (running == 0) {
            return;
        }
        if (running == chains) {
            // Four independent chains side by side: each waits less for its own last addition.
            int steps = scan_buffer;
            for (const StripScan& s : scans) {
                steps = std::min(steps, s.found - s.used);
            }
            float s0 = scans[0].sum;
            float s1 = scans[1].sum;
            float s2 = scans[2].sum;
            float s3 = scans[3].sum;
            const double* d0 = scans[0].d2.data() + scans[0].used;
            const double* d1 = scans[1].d2.data() + scans[1].used;
            const double* d2 = scans[2].d2.data() + scans[2].used;
            const double* d3 = scans[3].d2.data() + scans[3].used;
            for (int t = 0; t < steps; ++t) {
                s0 = add(s0, d0[t]);
                s1 = add(s1, d1[t]);
                s2 = add(s2, d2[t]);
                s3 = add(s3, d3[t]);
            }
            scans[0].sum = s0;
            scans[1].sum = s1;
            scans[2].sum = s2;
            scans[3].sum = s3;
            for (StripScan& s : scans) {
                s.used += steps;
            }
        } else {
            for (int c = 0; c < chains; ++c) {
                StripScan& s = scans[static_cast<std::size_t>(c)];
                if (!active[static_cast<std::size_t>(c)]) {
                    continue;
                }
                float sum = s.sum;
                for (int t = s.used; t < s.found; ++t) {
                    sum = add(sum, s.d2[static_cast<std::size_t>(t)]);
                }
                s.sum = sum;
                s.used = s.found;
            }
        }
    }
}

// Fixes per piece of parallel work in the pilot scan.
constexpr int pilot_chunk = 32;

}  // namespace

void pilot_densities(const FixStore& fixes, float h, DensityStore& densities, int threads) {
    const int n = fixes.fix_count;
    densities.reserve(n);
    const PilotConstants k = pilot_constants(n, h);
    const float* x = fixes.fix_x.data();
    const float* y = fixes.fix_y.data();
    float* density = densities.fix_density.data();
    const bool exact = distances_exact_in_double(fixes, k.h2);
    const int chunks = (n + pilot_chunk - 1) / pilot_chunk;
    const int team = team_size(threads, chunks, 8);
#pragma omp parallel for schedule(dynamic, 1) num_threads(team) if (team > 1)
    for (int c = 0; c < chunks; ++c) {
        const int first = c * pilot_chunk + 1;
        const int last = std::min(n, first + pilot_chunk - 1);
        if (exact) {
            pilot_chunk_exact(x, y, n, first, last, k, density);
        } else {
            for (int i = first; i <= last; ++i) {
                density[i - 1] = pilot_density_reference(x, y, n, i, k);
            }
        }
    }
    densities.count = n;
}

namespace {

// G = exp(sum of ln f[i] / n) with the sum held as a single, then sqrt(G / f[i]), all in Real.
template <class Real>
void bandwidth_factors_in(const DensityStore& densities, FixStore& fixes, int threads) {
    const int n = fixes.fix_count;
    const float* f = densities.fix_density.data();
    float* factor = fixes.bandwidth_factor.data();
    const int team = team_size(threads, n, 4096);
    std::vector<Real> logs(static_cast<std::size_t>(n));
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (int i = 0; i < n; ++i) {
        assert(f[i] > 0.0f);
        logs[static_cast<std::size_t>(i)] = std::log(static_cast<Real>(f[i]));
    }
    float log_sum = 0.0f;
    for (const Real v : logs) {
        log_sum = static_cast<float>(static_cast<Real>(log_sum) + v);
    }
    const float g = static_cast<float>(std::exp(static_cast<Real>(log_sum) / n));
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (int i = 0; i < n; ++i) {
        factor[i] = static_cast<float>(std::sqrt(static_cast<Real>(g) / static_cast<Real>(f[i])));
    }
}

}  // namespace

void bandwidth_factors(const DensityStore& densities, FixStore& fixes, int threads) {
    bandwidth_factors_in<long double>(densities, fixes, threads);
}

void bandwidth_factors_fast(const DensityStore& densities, FixStore& fixes, int threads) {
    bandwidth_factors_in<double>(densities, fixes, threads);
}

}  // namespace wendak16::kernel
