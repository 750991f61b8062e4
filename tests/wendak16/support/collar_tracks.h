// Synthetic GPS collar tracks for tests and benchmarks: hourly fixes of animals that move between
// activity centres, in UTM metres (zone 36S), deterministic for a seed on every platform whose
// libm rounds log, sqrt and cos the same way.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace wendak16::synthetic {

struct TrackFix {
    double easting = 0.0;
    double northing = 0.0;
};

// Splitmix64: a small generator whose sequence is fixed by its seed.
class TrackRandom {
public:
    explicit TrackRandom(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    // Standard normal (Box-Muller, one value per call).
    double normal() {
        const double u1 = 1.0 - uniform();  // (0, 1]
        const double u2 = uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    }

private:
    std::uint64_t state_;
};

// `fix_count` fixes shared among `animals` animals (the first ones get one more when it does not
// divide), listed animal after animal in time order, as a collar download lists them. Each animal
// has three to five activity centres a few kilometres apart within a region of about 40 km; it
// rests at night, walks towards its current centre by day and changes centre now and then. Every
// recorded fix carries a GPS error of a few metres.
inline std::vector<TrackFix> collar_tracks(int animals, int fix_count, std::uint64_t seed) {
    TrackRandom random(seed);
    std::vector<TrackFix> fixes;
    fixes.reserve(static_cast<std::size_t>(fix_count));
    const double region_x = 360000.0;
    const double region_y = 7290000.0;
    for (int a = 0; a < animals; ++a) {
        const int own = fix_count / animals + (a < fix_count % animals ? 1 : 0);
        const double home_x = region_x + 40000.0 * (random.uniform() - 0.5);
        const double home_y = region_y + 40000.0 * (random.uniform() - 0.5);
        const int centre_count = 3 + a % 3;
        std::vector<TrackFix> centres;
        std::vector<double> spread;
        for (int c = 0; c < centre_count; ++c) {
            centres.push_back({home_x + 3000.0 * random.normal(), home_y + 3000.0 * random.normal()});
            spread.push_back(250.0 + 600.0 * random.uniform());
        }
        int target = 0;
        TrackFix goal = centres[0];
        TrackFix at = {centres[0].easting + 200.0 * random.normal(), centres[0].northing + 200.0 * random.normal()};
        for (int k = 0; k < own; ++k) {
            const int hour = k % 24;
            if (random.uniform() < 0.02) {
                target = static_cast<int>(random.uniform() * centre_count) % centre_count;
            }
            if (random.uniform() < 0.1) {
                const std::size_t t = static_cast<std::size_t>(target);
                goal = {centres[t].easting + spread[t] * random.normal(),
                        centres[t].northing + spread[t] * random.normal()};
            }
            if (hour >= 20 || hour < 5) {
                at.easting += 30.0 * random.normal();  // resting
                at.northing += 30.0 * random.normal();
            } else {
                const double dx = goal.easting - at.easting;
                const double dy = goal.northing - at.northing;
                const double distance = std::sqrt(dx * dx + dy * dy);
                const double step = 250.0 * (0.4 + random.uniform());
                const double f = distance > step ? step / distance : 1.0;
                at.easting += f * dx + 80.0 * random.normal();
                at.northing += f * dy + 80.0 * random.normal();
            }
            fixes.push_back({at.easting + 8.0 * random.normal(), at.northing + 8.0 * random.normal()});
        }
    }
    return fixes;
}

// A points file's text: easting and northing with one decimal, one fix per line.
inline std::string points_text(const std::vector<TrackFix>& fixes) {
    std::string text;
    text.reserve(fixes.size() * 20);
    char line[64];
    for (const TrackFix& f : fixes) {
        const int length = std::snprintf(line, sizeof line, "%.1f %.1f\n", f.easting, f.northing);
        text.append(line, static_cast<std::size_t>(length));
    }
    return text;
}

}  // namespace wendak16::synthetic
