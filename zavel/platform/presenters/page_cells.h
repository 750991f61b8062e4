// The graphics page reduced to text cells of two half blocks, and colour matching for
// terminals: what the terminal presenter shows while the page is open.
#pragma once

#include <cstdint>
#include <vector>

#include "zavel/platform/graphics_page.h"

namespace zavel::platform::presenters {

// The page as cells: columns x rows cells from column left of the terminal, each with the
// colour numbers of its upper and lower half, row by row.
struct PageCells {
    int left = 0;
    int columns = 0;
    int rows = 0;
    std::vector<std::uint8_t> top;
    std::vector<std::uint8_t> bottom;
};

// Downsamples the page to fit a terminal of the given size as a 4:3 picture, as large as it
// fits and centred across: each half cell covers a block of the page and takes its most
// frequent colour number other than 0 (so thin lines and text stay visible), 0 when the block
// is all 0.
PageCells page_cells(const GraphicsPage& page, int terminal_columns, int terminal_rows);

// The nearest of the first count PC colours (black, blue, green, cyan, red, magenta, brown,
// light grey, then the bright ones) by squared RGB distance.
int nearest_pc_colour(const Rgb8& colour, int count);
// The nearest colour of a 256-colour terminal among its 6 x 6 x 6 cube (16 to 231) and its 24
// greys (232 to 255).
int nearest_xterm_colour(const Rgb8& colour);

}  // namespace zavel::platform::presenters
