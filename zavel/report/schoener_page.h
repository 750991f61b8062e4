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
// honoured), restores the screen. x and y are not changed. origin_x and origin_y, the data's false origin in
// coordinate units, are added to the centre shown (0 for points files).
void schoener_page(std::uint32_t n, const data::PointArray& x, const data::PointArray& y, long double origin_x = 0.0L,
                   long double origin_y = 0.0L);

}  // namespace zavel::report
