// The stage timer: a monotonic clock read to hundredths of a second and its report line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace wendak16::driver {

// A clock reading in hundredths of a second.
using StageClock = std::int64_t (*)();

// The monotonic clock in hundredths of a second (64 bits: no stage overflows it).
std::int64_t monotonic_hundredths();

// Seconds from start to now, both in hundredths; below 0.01 (or negative) gives 0.
float elapsed_seconds(std::int64_t start, std::int64_t now);

// One blank, the label right-aligned in 20 columns, one blank, the seconds in 10 columns with
// 2 decimals (batch fixed).
std::string stage_timer_line(std::string_view label, float seconds);

}  // namespace wendak16::driver
