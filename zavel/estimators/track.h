// A movement track for the movement-based estimators: fixes in metres with their times in seconds, their
// bursts, and the share of each step the animal was active.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zavel::estimators {

// Fixes in time order (ties in file order). x, y and t have one entry per fix; burst and activity are
// empty or have one entry per fix too.
struct Track {
    std::vector<double> x;  // metres
    std::vector<double> y;  // metres
    std::vector<double> t;  // seconds (any origin)
    // One uninterrupted tracking session per value: a step joins two fixes of one burst only. Empty: one burst.
    std::vector<std::uint32_t> burst;
    // The share of the step starting at each fix during which the animal was active, 0..1; the last fix's
    // (and a fix that starts no step's) value is not read. Empty: active all the time.
    std::vector<double> activity;

    std::size_t size() const { return x.size(); }
    // Whether fixes k and k + 1 form a step (the same burst).
    bool is_step(std::size_t k) const { return burst.empty() || burst[k] == burst[k + 1]; }
};

}  // namespace zavel::estimators
