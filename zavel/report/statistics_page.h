// The statistics page: the file, its dates and count, the Schoener ratio and the three home range
// estimates in hectares, as the estimate layer gives them, written into the caller's text window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zavel/data/data_set.h"
#include "zavel/data/point_array.h"
#include "zavel/estimates/estimates.h"

namespace zavel::report {

// Most characters of the title on the first row: "The File : " and the title fill at most 61 of
// its 62 cells (a 62nd would end the row and push the page down).
inline constexpr std::size_t statistics_title_max = 50;

// Writes the page into the current text window (62 x 18 interior), in the order that places every
// line: the dates first, then from the window's first cell downwards, the MCP block last. A title
// longer than statistics_title_max is shortened in the middle with a "~".
void write_statistics_page(std::uint32_t n, const estimates::StatisticsValues& values, std::string_view title,
                           const data::DateText& first_date, const data::DateText& last_date);

// Computes the page's values (estimates::compute_statistics) and writes the page; writes nothing unless the
// result is shown.
estimates::StatisticsStatus show_statistics(std::uint32_t n, const data::PointArray& x, const data::PointArray& y,
                                 std::string_view title, const data::DateText& first_date,
                                 const data::DateText& last_date);

}  // namespace zavel::report
