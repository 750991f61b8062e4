// The graphics page as HP LaserJet (PCL) raster graphics, upright at 100 dots per inch or turned
// at 150 dots per inch with every pixel as 2 x 2 dots.
#pragma once

#include <cstdint>
#include <vector>

#include "zavel/platform/graphics_page.h"
#include "zavel/printer/dump_sink.h"

namespace zavel::printer {

// Sends the upright dump to the sink: ESC *t100R, ESC *r0A, then for each row from the top
// ESC *b N W and the row packed into N = max_x / 8 + 1 bytes (leftmost pixel in bit 7, bits past
// the row's end 0), then ESC *rB and a form feed. A pixel prints when its colour number is not
// 0. Esc after a row skips to the closing; a failed write stops at once.
DumpResult hp_dump_upright(const platform::GraphicsPage& page, const DumpSink& sink);
// The whole upright dump as bytes.
std::vector<std::uint8_t> hp_dump_upright(const platform::GraphicsPage& page);

// Sends the sideways dump to the sink: ESC *t150R, ESC *r0A, then for each column from the
// right edge to the left the column packed into N = max_y / 8 + 1 bytes (top pixel in bit 7),
// every bit doubled into 2N bytes, sent twice as ESC *b 2N W and the bytes; then ESC *rB and a
// form feed. Esc after a row pair skips to the closing; a failed write stops at once.
DumpResult hp_dump_sideways(const platform::GraphicsPage& page, const DumpSink& sink);
// The whole sideways dump as bytes.
std::vector<std::uint8_t> hp_dump_sideways(const platform::GraphicsPage& page);

// A byte with every bit doubled: bit i becomes bits 2i and 2i + 1.
std::uint16_t widen_bits(std::uint8_t byte);

}  // namespace zavel::printer
