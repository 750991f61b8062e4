// The graphics page as an Epson 8-pin bit-image dump: bands of 8 pin rows, upright or turned.
#pragma once

#include <cstdint>
#include <vector>

#include "zavel/platform/graphics_page.h"
#include "zavel/printer/dump_sink.h"

namespace zavel::printer {

// The page size the Epson dump covers, from the adapter's driver code: VGA (9) 640 x 480,
// Hercules (7) 720 x 348, any other driver EGA 640 x 350.
struct EpsonPageSize {
    int width = 640;
    int height = 350;
};
EpsonPageSize epson_page_size(int graphics_driver);

// The bit-image density m of a band and whether each of its bytes goes twice, by the number of
// bytes the band holds: 720 (6, once), 640 (4, once), 480 (1, twice), 350 and 348 (6, twice).
struct EpsonBandFormat {
    std::uint8_t density = 0;
    bool doubled = false;
};
EpsonBandFormat epson_band_format(int band_bytes);

// The paper advance of a dump in bands of 8/72 inch: the closing makes up the rest of 90.
inline constexpr int epson_page_lines = 90;

// Sends the dump of the page to the sink: ESC A 8, then one band after another (upright: 8
// rows each from the top, a byte per column with the band's first row in bit 7; sideways: 8
// columns each from the right edge, a byte per row with the rightmost column in bit 7, every
// byte twice), each as ESC * m nL nH, the data and CR LF, then CR LF up to 90 lines and ESC @.
// The page size comes from the driver of the page's mode; a pixel prints when its colour
// number is not 0. Esc after a band skips to the closing; a failed write stops at once.
DumpResult epson_dump(const platform::GraphicsPage& page, bool sideways, const DumpSink& sink);
// The whole dump as bytes.
std::vector<std::uint8_t> epson_dump(const platform::GraphicsPage& page, bool sideways);

}  // namespace zavel::printer
