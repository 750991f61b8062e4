// The Schoener page: the ratios of the stats module written into a text window.
#pragma once

#include <cstdint>

#include "zavel/data/point_array.h"

namespace zavel::report {

// Each writes its page line (and a line end) at the cursor of the text window; the sub-sample lines write
// nothing when the sub-sample is skipped.
void randomized_schoener(std::uint32_t n, long double cx, long double cy, const data::PointArray& x,
                         const data::PointArray& y);
void sub_sample_schoener(std::uint32_t n, std::uint16_t k, const data::PointArray& x, const data::PointArray& y);
void random_sub_sample_schoener(std::uint32_t n, std::uint16_t k, const data::PointArray& x,
                                const data::PointArray& y);

// The Schoener page for fixes 1..n of x and y: opens its window, writes the lines, waits for a key (print keys
// honoured), restores the screen. x and y are not changed.
void schoener_page(std::uint32_t n, const data::PointArray& x, const data::PointArray& y);

}  // namespace zavel::report
