// Downsampling of the graphics page to half-block cells and terminal colour matching.
#include "zavel/platform/presenters/page_cells.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace zavel::platform::presenters {
namespace {

// Shrinks the graphics page to terminal cells, each made of an upper and a lower half, and matches
// RGB colours to terminal colour numbers. page_cells fits a 4:3 picture into the terminal, assigns
// each half cell a block of page pixels and has block_colour pick one palette index for it. The
// two nearest-colour functions work apart from that, on RGB values, by least squared distance.
constexpr std::array<Rgb8, 16> pc_colours = {{
    {0, 0, 0},
    {0, 0, 170},
    {0, 170, 0},
    {0, 170, 170},
    {170, 0, 0},
    {170, 0, 170},
    {170, 85, 0},
    {170, 170, 170},
    {85, 85, 85},
    {85, 85, 255},
    {85, 255, 85},
    {85, 255, 255},
    {255, 85, 85},
    {255, 85, 255},
    {255, 255, 85},
    {255, 255, 255},
}};

int distance(const Rgb8& a, const Rgb8& b) {
    const int dr = a.r - b.r;
    const int dg = a.g - b.g;
    const int db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

// The commonest colour other than 0 wins, and 0 comes out only when the block holds nothing else.
// Seven pixels of 0 and two of 4 give 4, so thin lines survive the shrinking. On a tie the lower
// index stays.
int block_colour(const GraphicsPage& g, int x0, int x1, int y0, int y1) {
    std::array<int, 16> counts{};
    const std::vector<std::uint8_t>& pixels = g.pixels();
    for (int y = y0; y < y1; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(g.width());
        for (int x = x0; x < x1; ++x) ++counts[pixels[row + static_cast<std::size_t>(x)] & 15];
    }
    int best = 0;
    for (int c = 1; c < 16; ++c)
        if (counts[static_cast<std::size_t>(c)] > 0 &&
            (best == 0 || counts[static_cast<std::size_t>(c)] > counts[static_cast<std::size_t>(best)]))
            best = c;
    return best;
}

}  // namespace

PageCells page_cells(const GraphicsPage& page, int terminal_columns, int terminal_rows) {
    PageCells cells;
    if (terminal_columns < 1 || terminal_rows < 1) return cells;
    // Half cells are about square: the picture is width x height of them at 4:3.
    int width = terminal_columns;
    int height = terminal_rows * 2;
    // An 80 by 25 terminal has 80 by 50 half cells; 240 > 200, so the width drops to 66 and, on a
    // page at least that large, left becomes 7.
    if (width * 3 > height * 4)
        width = height * 4 / 3;
    else
        height = width * 3 / 4;
    width = std::clamp(width, 1, page.width());
    // Rounded down to an even number, so that each row has both its halves.
    height = std::clamp(height, 2, page.height()) / 2 * 2;
    cells.columns = width;
    cells.rows = height / 2;
    cells.left = (terminal_columns - width) / 2;
    // Each block starts where the one before ended, leaving no gap or overlap: 320 pixels over 66
    // cells give edges 0, 4, 9. Clamping width to the page's width keeps blocks at least one pixel
    // wide.
    const auto edge_x = [&](int i) { return static_cast<int>(static_cast<long>(i) * page.width() / width); };
    const auto edge_y = [&](int j) { return static_cast<int>(static_cast<long>(j) * page.height() / height); };
    cells.top.resize(static_cast<std::size_t>(cells.columns * cells.rows));
    cells.bottom.resize(cells.top.size());
    for (int r = 0; r < cells.rows; ++r)
        for (int i = 0; i < width; ++i) {
            const auto at = static_cast<std::size_t>(r * width + i);
            cells.top[at] = static_cast<std::uint8_t>(
                block_colour(page, edge_x(i), edge_x(i + 1), edge_y(2 * r), edge_y(2 * r + 1)));
            cells.bottom[at] = static_cast<std::uint8_t>(
                block_colour(page, edge_x(i), edge_x(i + 1), edge_y(2 * r + 1), edge_y(2 * r + 2)));
        }
    return cells;
}

// count limits the choice to the first colours of the table and must not exceed 16; a tie keeps
// the lower number.
int nearest_pc_colour(const Rgb8& colour, int count) {
    int best = 0;
    for (int k = 1; k < count; ++k)
        if (distance(colour, pc_colours[static_cast<std::size_t>(k)]) <
            distance(colour, pc_colours[static_cast<std::size_t>(best)]))
            best = k;
    return best;
}

// Colour (170, 85, 0) takes levels 3, 1 and 0, and is far from any grey, so the result is 16 + 108
// + 6 = 130.
int nearest_xterm_colour(const Rgb8& colour) {
    static constexpr std::array<int, 6> levels = {0, 95, 135, 175, 215, 255};
    const auto level_of = [](int v) {
        int best = 0;
        for (int k = 1; k < 6; ++k)
            if (std::abs(v - levels[static_cast<std::size_t>(k)]) <
                std::abs(v - levels[static_cast<std::size_t>(best)]))
                best = k;
        return best;
    };
    const int r = level_of(colour.r);
    const int g = level_of(colour.g);
    const int b = level_of(colour.b);
    const Rgb8 cube{static_cast<std::uint8_t>(levels[static_cast<std::size_t>(r)]),
                    static_cast<std::uint8_t>(levels[static_cast<std::size_t>(g)]),
                    static_cast<std::uint8_t>(levels[static_cast<std::size_t>(b)])};
    // Greys 232 to 255 are 8, 18, ... 238.
    const int grey_step = std::clamp(((colour.r + colour.g + colour.b) / 3 - 8 + 5) / 10, 0, 23);
    const auto grey_value = static_cast<std::uint8_t>(8 + 10 * grey_step);
    // A tie goes to the cube.
    if (distance(colour, Rgb8{grey_value, grey_value, grey_value}) < distance(colour, cube)) return 232 + grey_step;
    return 16 + 36 * r + 6 * g + b;
}

}  // namespace zavel::platform::presenters
