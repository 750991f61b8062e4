// Reproducible fixes for the benchmarks of zavel's estimators.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>

#include "zavel/data/point_array.h"

namespace zavel::bench {

using zavel::data::PointArray;

// A reproducible set of n fixes in three clusters of different spread, at UTM-sized coordinates.
struct Fixes {
    std::uint32_t n;
    std::unique_ptr<PointArray> x = std::make_unique<PointArray>();
    std::unique_ptr<PointArray> y = std::make_unique<PointArray>();

    explicit Fixes(std::uint32_t count) : n(count) {
        x->reserve_fixes(n);
        y->reserve_fixes(n);
        std::mt19937 gen(count);
        auto unit = [&] { return (static_cast<double>(gen()) + 0.5) / 4294967296.0; };
        const double centres[3][3] = {{612000.0, 5123000.0, 250.0}, {611300.0, 5122500.0, 90.0}, {612600.0, 5122300.0, 150.0}};
        for (std::uint32_t i = 1; i <= n; ++i) {
            const double* c = centres[i % 3];
            const double r = std::sqrt(-2.0 * std::log(unit()));
            const double a = 2.0 * std::numbers::pi * unit();
            (*x)[i] = static_cast<float>(c[0] + c[2] * r * std::cos(a));
            (*y)[i] = static_cast<float>(c[1] + c[2] * r * std::sin(a));
        }
    }
};

// A collar study of n fixes: one animal per 2890 fixes (a year of three-hourly fixes), each wandering about a
// home centre of its own (a mean-reverting walk with a spread of 2 to 5 km), the centres spread over a
// landscape that grows with the number of animals (30 km across for six).
struct CollarFixes {
    std::uint32_t n;
    std::unique_ptr<PointArray> x = std::make_unique<PointArray>();
    std::unique_ptr<PointArray> y = std::make_unique<PointArray>();

    explicit CollarFixes(std::uint32_t count) : n(count) {
        x->reserve_fixes(n);
        y->reserve_fixes(n);
        std::mt19937 gen(count);
        std::normal_distribution<double> normal(0.0, 1.0);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        const std::uint32_t animals = std::max<std::uint32_t>(1, (count + 1445) / 2890);
        const double side = 30000.0 * std::sqrt(animals / 6.0);
        std::uint32_t i = 1;
        for (std::uint32_t a = 0; a < animals; ++a) {
            const double cx = 350000.0 + side * unit(gen);
            const double cy = 7300000.0 + side * unit(gen);
            const double spread = 2000.0 + 3000.0 * unit(gen);
            const std::uint32_t last = a + 1 == animals ? n : std::min(n, i + count / animals - 1);
            double px = cx, py = cy;
            for (; i <= last; ++i) {
                // Ornstein-Uhlenbeck steps: a tenth of the way home and a random stride.
                px += 0.1 * (cx - px) + 0.45 * spread * normal(gen);
                py += 0.1 * (cy - py) + 0.45 * spread * normal(gen);
                (*x)[i] = static_cast<float>(px);
                (*y)[i] = static_cast<float>(py);
            }
        }
    }
};

}  // namespace zavel::bench
