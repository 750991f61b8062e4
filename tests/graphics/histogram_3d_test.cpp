// Tests of the 3D histogram: mesh counts, the projection and scene constants, walls, floor, bars
// and labels on the page, the cell count chart, the mesh size window and the PgUp/PgDn loop.
#include "zavel/graphics/histogram_3d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/ui/feed_presenter.h"
#include "zavel/data/points_file.h"
#include "zavel/format/number_format.h"
#include "zavel/graphics/graphics_state.h"
#include "zavel/platform/cell_screen.h"
#include "zavel/platform/font.h"
#include "zavel/ui/key_reader.h"

namespace zavel::graphics {
namespace {

namespace platform = zavel::platform;
using platform::Key;
using platform::PagePoint;

constexpr Key page_up_key{0, 73};
constexpr Key page_down_key{0, 81};

// The projection worked out in double: x' = round(x + (d - x) cos 45), y' = round(y - (d - x') sin 45 * aspect).
PagePoint expected_projection(int x, int y, int d, double aspect) {
    const double c = std::sqrt(0.5);
    const double px = std::nearbyint(x + (d - x) * c);
    const double py = std::nearbyint(y - (d - px) * c * aspect);
    return PagePoint{static_cast<int>(px), static_cast<int>(py)};
}

// True when every set bit of the text's glyphs, drawn with its first column at left and its
// first row at top, is a pixel of the colour on the page.
bool text_drawn(const std::vector<std::uint8_t>& pixels, int width, int left, int top, const std::string& text,
                int colour) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const platform::FontGlyph& glyph = platform::font_glyph(static_cast<std::uint8_t>(text[i]));
        for (int row = 0; row < 8; ++row) {
            for (int bit = 0; bit < 8; ++bit) {
                if ((glyph[static_cast<std::size_t>(row)] & (0x80 >> bit)) == 0) continue;
                const int x = left + static_cast<int>(i) * 8 + bit;
                const int y = top + row;
                if (pixels[static_cast<std::size_t>(y * width + x)] != colour) return false;
            }
        }
    }
    return true;
}
bool text_drawn(int left, int top, const std::string& text, int colour) {
    return text_drawn(page().pixels(), page().width(), left, top, text, colour);
}

// What a pattern fill in the colour puts at (x, y).
int pattern_pixel(platform::FillPattern pattern, int colour, int x, int y) {
    const auto& bits = platform::fill_pattern_bits(pattern);
    return (bits[static_cast<std::size_t>(y % 8)] & (0x80 >> (x % 8))) != 0 ? colour : 0;
}

PagePoint centroid(const std::vector<PagePoint>& corners) {
    int sx = 0;
    int sy = 0;
    for (const PagePoint& p : corners) {
        sx += p.x;
        sy += p.y;
    }
    const int n = static_cast<int>(corners.size());
    return PagePoint{sx / n, sy / n};
}

class HistogramTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::reset_text_screen(true);
        reset_graphics_state();
        ui::set_print_handler({});
    }
    void TearDown() override {
        ui::set_print_handler({});
        reset_graphics_state();
        platform::reset_screen();
    }
    // Opens the page on an adapter and sets the scene for it.
    void open_on(platform::Adapter adapter) {
        platform::set_display_adapter(adapter);
        open_graphics();
        set_scene_constants();
    }
};

// --- Mesh counts -----------------------------------------------------------------------------

// Fixes at chosen positions: with R = 10 and m = 5 a cell is 2 units wide and the ties of
// x / 2 go to the even neighbour.
TEST(HistogramCounts, CellsCoverHalfWidthsOnEitherSideAndTiesGoToEven) {
    data::PointArray x;
    data::PointArray y;
    struct Fix {
        float x, y;
        int row, column;
    };
    // X and Y start at 1000 and 500; the shifted values are given in the comments.
    const Fix fixes[] = {
        {1000.0f, 500.0f, 1, 1},  // 0, 0
        {1001.0f, 501.0f, 1, 1},  // 0.5 -> 0
        {1003.0f, 503.0f, 3, 3},  // 1.5 -> 2
        {1005.0f, 505.0f, 3, 3},  // 2.5 -> 2
        {1007.0f, 500.0f, 1, 5},  // 3.5 -> 4
        {1010.0f, 502.5f, 2, 6},  // 5 and 1.25 -> 1
        {1002.9f, 509.1f, 6, 2},  // 1.45 -> 1 and 4.55 -> 5
    };
    std::uint32_t n = 0;
    for (const Fix& f : fixes) {
        ++n;
        x[n] = f.x;
        y[n] = f.y;
    }
    const float extent = shift_to_origin(n, x, y);
    EXPECT_EQ(extent, 10.0f);
    EXPECT_EQ(x[1], 0.0f);
    EXPECT_EQ(y[1], 0.0f);
    CountGrid grid;
    grid.at(51, 51) = 9.0f;  // counting starts from a clear grid
    count_fixes(n, x, y, extent, 5, grid);
    std::map<std::pair<int, int>, float> expected;
    for (const Fix& f : fixes) expected[{f.row, f.column}] += 1.0f;
    for (int row = 1; row <= histogram_grid_size; ++row) {
        for (int column = 1; column <= histogram_grid_size; ++column) {
            SCOPED_TRACE(std::to_string(row) + "," + std::to_string(column));
            const auto it = expected.find({row, column});
            EXPECT_EQ(grid.at(row, column), it == expected.end() ? 0.0f : it->second);
        }
    }
}

// A pseudo-random cloud of UTM-like fixes on a long thin strip.
std::uint16_t make_strip(data::PointArray& x, data::PointArray& y, std::uint32_t n) {
    std::uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return static_cast<double>((state >> 8) & 0xFFFF) / 65535.0;
    };
    for (std::uint16_t i = 1; i <= n; ++i) {
        x[i] = static_cast<float>(345000.0 + std::floor(next() * 4000.0));
        y[i] = static_cast<float>(4512000.0 + std::floor(next() * 300.0));
    }
    return n;
}

TEST(HistogramCounts, MeshCountsEqualAnIndependentCountAtEveryMeshSize) {
    data::PointArray x;
    data::PointArray y;
    const std::uint32_t n = make_strip(x, y, 900);
    data::PointArray sx = x;
    data::PointArray sy = y;
    const float extent = shift_to_origin(n, sx, sy);

    // Independently: shifts and extent in double, then the cell of each fix.
    const auto at = [](const data::PointArray& a, std::uint16_t i) { return static_cast<double>(a[i]); };
    double min_x = at(x, 1), min_y = at(y, 1), max_x = at(x, 1), max_y = at(y, 1);
    for (std::uint16_t i = 1; i <= n; ++i) {
        min_x = std::min(min_x, at(x, i));
        max_x = std::max(max_x, at(x, i));
        min_y = std::min(min_y, at(y, i));
        max_y = std::max(max_y, at(y, i));
    }
    const double r = std::max(max_x - min_x, max_y - min_y);
    EXPECT_EQ(static_cast<double>(extent), r);

    for (const std::int16_t m : {5, 7, 20, 45, 50}) {
        SCOPED_TRACE(m);
        CountGrid grid;
        count_fixes(n, sx, sy, extent, m, grid);
        const float factor = static_cast<float>(m / r);
        std::map<std::pair<int, int>, float> expected;
        for (std::uint16_t i = 1; i <= n; ++i) {
            // The shifted values are whole numbers below 4000, exact as singles; the single
            // product is the correctly rounded one.
            const float fx = static_cast<float>(at(x, i) - min_x) * factor;
            const float fy = static_cast<float>(at(y, i) - min_y) * factor;
            expected[{static_cast<int>(std::nearbyint(fy)) + 1, static_cast<int>(std::nearbyint(fx)) + 1}] += 1.0f;
        }
        double total = 0.0;
        int last_row_used = 0;
        for (int row = 1; row <= histogram_grid_size; ++row) {
            for (int column = 1; column <= histogram_grid_size; ++column) {
                const auto it = expected.find({row, column});
                const float want = it == expected.end() ? 0.0f : it->second;
                ASSERT_EQ(grid.at(row, column), want) << row << "," << column;
                total += static_cast<double>(grid.at(row, column));
                if (want != 0.0f) last_row_used = std::max(last_row_used, row);
            }
        }
        EXPECT_EQ(total, n);
        // The strip is 4000 by 300: the cells are square, so only the lowest rows hold fixes.
        EXPECT_LE(last_row_used, static_cast<int>(std::nearbyint(0.075 * m)) + 1);
        // The fix with the largest X lies in column m + 1, which the chart leaves out.
        double counted = 0.0;
        const CellCountTable table = cell_count_table(m, m, grid);
        for (int row = 1; row <= m; ++row) {
            for (int column = 1; column <= m; ++column) counted += grid.at(row, column) > 0.0f ? 1 : 0;
        }
        double cells_in_table = 0.0;
        for (const std::uint16_t c : table) cells_in_table += c;
        EXPECT_EQ(cells_in_table, counted);
        double edge_fixes = 0.0;
        for (int row = 1; row <= m + 1; ++row) edge_fixes += static_cast<double>(grid.at(row, m + 1));
        EXPECT_GT(edge_fixes, 0.0);
    }
}

TEST(HistogramCounts, AllFixesOnOneSpotHaveNoExtent) {
    data::PointArray x;
    data::PointArray y;
    for (std::uint16_t i = 1; i <= 6; ++i) {
        x[i] = 345123.0f;
        y[i] = 4512000.0f;
    }
    EXPECT_EQ(shift_to_origin(6, x, y), 0.0f);
    // One fix off the spot in Y only gives an extent.
    for (std::uint16_t i = 1; i <= 6; ++i) {
        x[i] = 345123.0f;
        y[i] = i == 3 ? 4512004.0f : 4512000.0f;
    }
    EXPECT_EQ(shift_to_origin(6, x, y), 4.0f);
}

// The guide's 3D histogram of the example, at the mesh size 20 its picture shows: the largest count it quotes.
TEST(HistogramCounts, TheGuideQuotesTheExamplesLargestCount) {
    data::DataSet set;
    ASSERT_EQ(data::load_points_file(std::string(HOMERANGE_SOURCE_DIR) + "/examples/BIRDS.DAT", data::InputSettings{}, set)
                  .status,
              data::LoadStatus::Loaded);
    data::PointArray x = set.points_x;
    data::PointArray y = set.points_y;
    const float extent = shift_to_origin(set.point_count, x, y);
    ASSERT_GT(extent, 0.0f);
    constexpr std::int16_t mesh = 20;
    const auto grid = std::make_unique<CountGrid>();
    count_fixes(set.point_count, x, y, extent, mesh, *grid);
    float largest = 0.0f;
    for (int i = 1; i <= mesh + 1; ++i)
        for (int j = 1; j <= mesh + 1; ++j) largest = std::max(largest, grid->at(i, j));
    std::ifstream in(std::string(HOMERANGE_SOURCE_DIR) + "/docs/guide.md");
    const std::string guide((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(guide.find("(" + format::format_fixed(largest, 0, 2) + " here) is the largest count in a cell"),
              std::string::npos)
        << largest;
    EXPECT_NE(guide.find("The number at the front right (" + std::to_string(mesh) + " here) is the mesh size"),
              std::string::npos);
}

// --- Scene constants and projection ----------------------------------------------------------

struct SceneCase {
    platform::Adapter adapter;
    int wall_height, base_row, floor_width;
    double aspect;
};

const SceneCase scene_cases[] = {
    {platform::Adapter::vga, 119, 229, 958, 1.0},          // 479 / 4, 479 - 250, 319 + 639
    {platform::Adapter::ega, 87, 149, 689, 0.7292},        // 349 / 4, 349 - 200, 639 + 50
    {platform::Adapter::hercules, 86, 147, 1078, 0.6444},  // 347 / 4, 347 - 200, 359 + 719
};

TEST_F(HistogramTest, SceneConstantsFollowTheAdapter) {
    for (const SceneCase& c : scene_cases) {
        SCOPED_TRACE(static_cast<int>(c.adapter));
        reset_graphics_state();
        open_on(c.adapter);
        EXPECT_EQ(scene_constants().wall_height, c.wall_height);
        EXPECT_EQ(scene_constants().base_row, c.base_row);
        EXPECT_EQ(scene_constants().floor_width, c.floor_width);
    }
}

struct CornerCase {
    int x, y, d;
    int column, row;
};

TEST_F(HistogramTest, ProjectedSceneCornersOnVga) {
    open_on(platform::Adapter::vga);
    set_view_angle(45.0L);
    // Worked by hand with cos 45 = sin 45 = 0.70711 and aspect 1.
    const CornerCase cases[] = {
        {10, 229, 0, 3, 231},       // floor front left: 2.93, 229 + 3 * 0.707 = 231.12
        {958, 229, 0, 281, 428},    // floor front right: 280.59, 229 + 281 * 0.707 = 427.70
        {958, 229, 479, 619, 328},  // floor back right: 619.30, 229 + 140 * 0.707 = 327.99
        {10, 229, 479, 342, 132},   // floor back left: 341.63, 229 - 137 * 0.707 = 132.13
        {10, 110, 479, 342, 13},    // top of the back left edge: 110 - 96.87
        {10, 110, 0, 3, 112},       // top of the left wall at the front
        {974, 229, -20, 271, 435},  // the mesh label for 6 columns: 974 - 702.86, 229 + 291 * 0.707
    };
    for (const CornerCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.d));
        const PagePoint p = project_point(c.x, c.y, c.d);
        EXPECT_EQ(p.x, c.column);
        EXPECT_EQ(p.y, c.row);
    }
}

TEST_F(HistogramTest, ProjectionScalesTheVerticalPartByTheAspectRatio) {
    for (const SceneCase& c : scene_cases) {
        SCOPED_TRACE(static_cast<int>(c.adapter));
        reset_graphics_state();
        open_on(c.adapter);
        set_view_angle(45.0L);
        const int b = c.base_row;
        const int w = c.floor_width;
        const int max_y = graphics_state().max_y;
        for (const auto& [x, y, d] : {std::tuple{10, b, 0}, std::tuple{w, b, 0}, std::tuple{w, b, max_y},
                                      std::tuple{10, b, max_y}, std::tuple{w, b - c.wall_height, max_y}}) {
            const PagePoint want = expected_projection(x, y, d, c.aspect);
            const PagePoint got = project_point(x, y, d);
            EXPECT_EQ(got.x, want.x);
            EXPECT_EQ(got.y, want.y);
        }
    }
    // Hercules by hand: (10, 147, 347) -> 10 + 337 * 0.70711 = 248.29; 147 - 99 * 0.45566 = 101.89.
    const PagePoint p = project_point(10, 147, 347);
    EXPECT_EQ(p.x, 248);
    EXPECT_EQ(p.y, 102);
}

// --- The scene on the page -------------------------------------------------------------------

TEST(HistogramBars, HeightsAreRelativeToTheFullestCellWithTiesToEven) {
    CountGrid grid;
    grid.at(3, 2) = 4.0f;
    grid.at(5, 5) = 2.0f;  // 2 * 119 / 4 = 59.5 -> 60
    grid.at(1, 6) = 1.0f;  // 29.75 -> 30
    grid.at(7, 7) = 8.0f;  // outside 6 x 6: neither a bar nor the top
    const BarHeights heights = bar_heights(6, 6, grid, 119);
    for (int i = 1; i <= 6; ++i) {
        for (int j = 1; j <= 6; ++j) {
            SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
            const int want = i == 3 && j == 2 ? 119 : i == 5 && j == 5 ? 60 : i == 1 && j == 6 ? 30 : 0;
            EXPECT_EQ(heights.at(i, j), want);
        }
    }
    EXPECT_EQ(bar_heights(6, 6, CountGrid{}, 119).cells, BarHeights{}.cells);
}

// A grid with bars in cells (3, 2) and (5, 5) of 6 x 6, drawn on a fresh page.
class SceneTest : public HistogramTest {
protected:
    void draw(platform::Adapter adapter, float scale = 1.0f) {
        open_on(adapter);
        page().set_text_justify(platform::HorizontalJustify::left, platform::VerticalJustify::top);
        grid.at(3, 2) = 4.0f * scale;
        grid.at(5, 5) = 2.0f * scale;
        draw_bar_scene(6, 6, grid, "B.DAT", histogram_prompt);
    }
    PagePoint corner(int x, int y, int d) const {
        return expected_projection(x, y, d, static_cast<double>(graphics_state().aspect_ratio));
    }
    CountGrid grid;
};

TEST_F(SceneTest, WallsFloorEdgeAndLabelsOnVga) {
    draw(platform::Adapter::vga);
    const platform::GraphicsPage& g = page();
    // The back wall, midway between its corners: close dots in blue.
    const PagePoint wall = centroid({corner(10, 229, 479), corner(958, 229, 479), corner(958, 110, 479)});
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            const int x = wall.x + dx;
            const int y = wall.y + dy;
            EXPECT_EQ(g.get_pixel(x, y), pattern_pixel(platform::FillPattern::close_dot, 1, x, y)) << x << "," << y;
        }
    }
    // The floor away from the bars: interleave in blue.
    const PagePoint floor = centroid({corner(10, 229, 0), corner(958, 229, 0), corner(10, 229, 479)});
    for (int dx = -3; dx <= 3; ++dx) {
        const int x = floor.x + dx;
        EXPECT_EQ(g.get_pixel(x, floor.y), pattern_pixel(platform::FillPattern::interleave, 1, x, floor.y));
    }
    // Thick white floor outline: three pixels across the front edge, and the back left edge.
    const PagePoint front_left = corner(10, 229, 0);
    const PagePoint front_right = corner(958, 229, 0);
    const PagePoint mid{(front_left.x + front_right.x) / 2, (front_left.y + front_right.y) / 2};
    int white = 0;
    for (int dy = -3; dy <= 3; ++dy) white += g.get_pixel(mid.x, mid.y + dy) == 15 ? 1 : 0;
    EXPECT_EQ(white, 3);
    for (int y = 30; y <= 120; y += 10) EXPECT_EQ(g.get_pixel(342, y), 15) << y;
    // A wall outline in yellow where no floor line covers it: the left wall's top edge.
    const PagePoint top_left = corner(10, 110, 0);
    EXPECT_EQ(g.get_pixel(top_left.x, top_left.y), 14);

    // Labels: X and Y in white, the caption in yellow at (539, 30), the prompt in light red
    // centred on (319, 471), the top count 4.00 right/bottom at the edge's top (342, 13), the
    // mesh label 5 right/bottom at (271, 435).
    EXPECT_TRUE(text_drawn(0, 379, "X", 15));
    EXPECT_TRUE(text_drawn(489, 429, "Y", 15));
    EXPECT_TRUE(text_drawn(539, 30, "B.DAT", 14));
    // 53 characters, 424 pixels wide.
    EXPECT_TRUE(text_drawn(319 - 212, 467, "Esc to quit, PgUp, Pgdn to change grid, Alt+S to save", 12));
    EXPECT_TRUE(text_drawn(342 - 55, 6, "   4.00", 15));
    EXPECT_TRUE(text_drawn(271 - 7, 428, "5", 15));
    // The label's black box hides the top of the thick edge (x 341 to 343) up to column 342;
    // what shows there is the last glyph's bottom row.
    const std::uint8_t zero_bottom = platform::font_glyph('0')[7];
    EXPECT_EQ(g.get_pixel(341, 13), (zero_bottom & 0x02) != 0 ? 15 : 0);
    EXPECT_EQ(g.get_pixel(342, 13), (zero_bottom & 0x01) != 0 ? 15 : 0);
    EXPECT_EQ(g.get_pixel(343, 13), 15);
    EXPECT_EQ(g.get_pixel(341, 14), 15);
    EXPECT_EQ(g.get_text_justify_horizontal(), platform::HorizontalJustify::right);
    EXPECT_EQ(g.get_text_justify_vertical(), platform::VerticalJustify::bottom);
}

TEST_F(SceneTest, BarFacesSolidDottedHatchedWithCyanOutline) {
    draw(platform::Adapter::vga);
    const platform::GraphicsPage& g = page();
    // Cell (3, 2) of 6 x 6: cw 159, rd 79, bw 79, bd 39; depth 479 - 3 * 79, x 30 + 159; height 119.
    const int d = 242;
    const int x = 189;
    const int bw = 79;
    const int bd = 39;
    const int top = 229 - 119;
    const std::vector<PagePoint> front = {corner(x, 229, d), corner(x + bw, 229, d), corner(x + bw, top, d),
                                          corner(x, top, d)};
    const std::vector<PagePoint> lid = {corner(x + bw, top, d), corner(x, top, d), corner(x, top, d + bd),
                                        corner(x + bw, top, d + bd)};
    const std::vector<PagePoint> side = {corner(x + bw, top, d + bd), corner(x + bw, 229, d + bd),
                                         corner(x + bw, 229, d), corner(x + bw, top, d)};
    const PagePoint f = centroid(front);
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) EXPECT_EQ(g.get_pixel(f.x + dx, f.y + dy), 2);
    }
    const PagePoint l = centroid(lid);
    const PagePoint s = centroid(side);
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            EXPECT_EQ(g.get_pixel(l.x + dx, l.y + dy),
                      pattern_pixel(platform::FillPattern::close_dot, 2, l.x + dx, l.y + dy));
            EXPECT_EQ(g.get_pixel(s.x + dx, s.y + dy),
                      pattern_pixel(platform::FillPattern::hatch, 2, s.x + dx, s.y + dy));
        }
    }
    for (const PagePoint& p : front) EXPECT_EQ(g.get_pixel(p.x, p.y), 11);
    // Cell (5, 5): half as full, 60 pixels high; the bar's front top edge lies 60 rows above
    // its foot.
    const PagePoint foot = corner(30 + 4 * 159, 229, 479 - 5 * 79);
    const PagePoint head = corner(30 + 4 * 159, 229 - 60, 479 - 5 * 79);
    EXPECT_EQ(foot.y - head.y, 60);
    EXPECT_EQ(g.get_pixel(head.x, head.y), 11);
    EXPECT_EQ(g.get_pixel(foot.x, foot.y), 11);
}

TEST_F(SceneTest, BarDepthStopsAtFifty) {
    open_on(platform::Adapter::vga);
    grid.at(1, 1) = 3.0f;
    draw_bar_scene(3, 3, grid, "B.DAT", histogram_prompt);
    // Cell (1, 1) of 3 x 3: cw 319, rd 159 (half of it 79, held to 50), bw 159; depth 320, x 30.
    const platform::GraphicsPage& g = page();
    const PagePoint back = corner(30 + 159, 229 - 119, 320 + 50);
    EXPECT_EQ(g.get_pixel(back.x, back.y), 11);
    const PagePoint beyond = corner(30 + 80, 229 - 119, 320 + 70);
    EXPECT_NE(g.get_pixel(beyond.x, beyond.y), 2);
    EXPECT_NE(g.get_pixel(beyond.x, beyond.y), 11);
    const PagePoint inside = corner(30 + 80, 229 - 119, 320 + 40);
    EXPECT_EQ(g.get_pixel(inside.x, inside.y), pattern_pixel(platform::FillPattern::close_dot, 2, inside.x, inside.y));
}

TEST_F(SceneTest, DoubledCountsGiveTheSameBarsAndOnlyAnotherTopLabel) {
    draw(platform::Adapter::vga);
    const std::vector<std::uint8_t> single = page().pixels();
    reset_graphics_state();
    draw(platform::Adapter::vga, 2.0f);
    const std::vector<std::uint8_t>& doubled = page().pixels();
    EXPECT_TRUE(text_drawn(342 - 55, 6, "   8.00", 15));
    int differing = 0;
    for (std::size_t i = 0; i < doubled.size(); ++i) {
        if (doubled[i] == single[i]) continue;
        ++differing;
        const int x = static_cast<int>(i % 640);
        const int y = static_cast<int>(i / 640);
        // Inside the black box of the label, from (282, 5) to (342, 13).
        EXPECT_TRUE(x >= 282 && x <= 342 && y >= 5 && y <= 13) << x << "," << y;
    }
    EXPECT_GT(differing, 0);
}

TEST_F(SceneTest, HerculesWallsAreSolidBlackFloorStillInterleaved) {
    draw(platform::Adapter::hercules);
    const platform::GraphicsPage& g = page();
    const int b = 147;
    const int w = 1078;
    const int h = 86;
    const PagePoint wall = centroid({corner(10, b, 347), corner(w, b, 347), corner(w, b - h, 347)});
    for (int dy = -3; dy <= 3; ++dy) {
        for (int dx = -3; dx <= 3; ++dx) EXPECT_EQ(g.get_pixel(wall.x + dx, wall.y + dy), 0);
    }
    // The wall's outline is drawn (colour 14 shows as 1 on the monochrome page).
    const PagePoint top_left = corner(10, b - h, 0);
    EXPECT_EQ(g.get_pixel(top_left.x, top_left.y), 1);
    const PagePoint floor = centroid({corner(10, b, 0), corner(w, b, 0), corner(10, b, 347)});
    bool some_set = false;
    for (int dx = -4; dx <= 4; ++dx) {
        const int x = floor.x + dx;
        const int want = pattern_pixel(platform::FillPattern::interleave, 1, x, floor.y);
        EXPECT_EQ(g.get_pixel(x, floor.y), want);
        some_set = some_set || want != 0;
    }
    EXPECT_TRUE(some_set);
}

// --- The cell count chart --------------------------------------------------------------------

class ChartTest : public HistogramTest {
protected:
    // Counters: ten cells of 1, five of 2 (one of them 2.5), one of 3, one of 10 and two over 10.
    void fill() {
        int placed = 0;
        const auto put = [&](float count) {
            grid.at(placed / 5 + 1, placed % 5 + 1) = count;
            ++placed;
        };
        for (int i = 0; i < 10; ++i) put(1.0f);
        for (int i = 0; i < 4; ++i) put(2.0f);
        put(2.5f);  // rounds to 2
        put(3.0f);
        put(10.0f);
        put(12.0f);
        put(40.0f);
        put(0.4f);             // rounds to 0: not counted
        grid.at(6, 1) = 1.0f;  // outside 5 x 5
        grid.at(1, 6) = 1.0f;
    }
    CountGrid grid;
};

TEST_F(ChartTest, TableCountsCellsByRoundedCount) {
    fill();
    const CellCountTable table = cell_count_table(5, 5, grid);
    const CellCountTable want = {10, 5, 1, 0, 0, 0, 0, 0, 0, 1, 2};
    EXPECT_EQ(table, want);
    EXPECT_EQ(cell_count_table(6, 6, grid)[0], 12);
}

struct ChartCase {
    platform::Adapter adapter;
    double per_fix;  // the scale is max_y / (F * per_fix)
};

TEST_F(ChartTest, BarsFrameAndLabels) {
    const ChartCase cases[] = {
        {platform::Adapter::vga, 10.0}, {platform::Adapter::ega, 20.0}, {platform::Adapter::hercules, 20.0}};
    const int counters[11] = {10, 5, 1, 0, 0, 0, 0, 0, 0, 1, 2};
    for (const ChartCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.adapter));
        reset_graphics_state();
        open_on(c.adapter);
        fill();
        draw_cell_count_chart(5, 5, grid);
        const platform::GraphicsPage& g = page();
        const bool mono = c.adapter == platform::Adapter::hercules;
        const auto shown = [mono](int colour) { return mono ? 1 : colour; };
        const double s = graphics_state().max_y / (10.0 * c.per_fix);
        const int y0 = static_cast<int>(std::nearbyint(10.0 * s)) + 9;
        // The frame from (0, 8) to (110, y0 + 1) and the largest counter as integer 4 at (78, 0).
        EXPECT_EQ(g.get_pixel(0, 20), shown(7));
        EXPECT_EQ(g.get_pixel(110, 20), shown(7));
        EXPECT_EQ(g.get_pixel(55, y0 + 1), shown(7));
        EXPECT_EQ(g.get_pixel(55, 8), shown(7));
        EXPECT_EQ(g.get_pixel(111, 20), 0);
        EXPECT_TRUE(text_drawn(78, 0, "  10", shown(7)));
        for (int k = 1; k <= 11; ++k) {
            SCOPED_TRACE(k);
            const int x = 1 + 10 * (k - 1);
            const int top = y0 - static_cast<int>(std::nearbyint(counters[k - 1] * s));
            EXPECT_EQ(g.get_pixel(x, top), shown(9));
            EXPECT_EQ(g.get_pixel(x + 6, y0), shown(9));
            EXPECT_EQ(g.get_pixel(x + 7, y0), 0);
            EXPECT_EQ(g.get_pixel(x + 3, top - 1), top - 1 == 8 ? shown(7) : 0);
            const std::string label = k <= 9 ? std::string(1, static_cast<char>('0' + k)) : k == 10 ? "0" : ">";
            EXPECT_TRUE(text_drawn(x, y0 + 6, label, shown(k == 10 ? 12 : 7)));
        }
    }
}

TEST_F(ChartTest, NoFilledCellDrawsNothing) {
    open_on(platform::Adapter::vga);
    grid.at(1, 1) = 0.4f;
    grid.at(6, 6) = 5.0f;  // outside
    draw_cell_count_chart(5, 5, grid);
    for (const std::uint8_t p : page().pixels()) ASSERT_EQ(p, 0);
}

// --- Mesh size steps -------------------------------------------------------------------------

TEST(HistogramMesh, PgUpAndPgDnStepByFiveWithinTheirLimits) {
    struct Case {
        std::int16_t mesh;
        std::uint8_t ext;
        std::int16_t next;
    };
    const Case cases[] = {
        {5, 81, 5},   {6, 81, 1},   {10, 81, 5},  {7, 81, 2},   {2, 81, 2}, {50, 81, 45}, {40, 73, 45},
        {44, 73, 49}, {45, 73, 45}, {49, 73, 49}, {50, 73, 50}, {2, 73, 7}, {20, 72, 20}, {20, 0, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mesh) + "/" + std::to_string(c.ext));
        EXPECT_EQ(next_mesh_size(c.mesh, c.ext), c.next);
    }
}

// --- The command and its key loop -------------------------------------------------------------

// Feeds keys and keeps, at each key read, the graphics page when it is open.
class PageFeed final : public platform::Presenter {
public:
    explicit PageFeed(std::vector<Key> keys) : keys_(std::move(keys)) { platform::install_presenter(this); }
    ~PageFeed() override { platform::install_presenter(nullptr); }
    PageFeed(const PageFeed&) = delete;
    PageFeed& operator=(const PageFeed&) = delete;

    void present() override {}
    std::optional<Key> next_key() override {
        pages.push_back(platform::graphics_active() ? std::optional(platform::graphics_page().pixels()) : std::nullopt);
        // A real adapter's graphics mode overwrites the text screen's memory.
        if (platform::graphics_active()) platform::video_buffer().fill(0xB1);
        if (next_ >= keys_.size()) {
            ran_out = true;
            return Key{27, 0};
        }
        return keys_[next_++];
    }
    bool key_waiting() override { return next_ < keys_.size(); }
    void delay(unsigned) override {}
    void shutdown() override {}

    std::vector<std::optional<std::vector<std::uint8_t>>> pages;
    bool ran_out = false;

private:
    std::vector<Key> keys_;
    std::size_t next_ = 0;
};

class CommandTest : public HistogramTest {
protected:
    void SetUp() override {
        HistogramTest::SetUp();
        // Fixes on the line x + y = 1000 and inside the triangle below it: the cell of the
        // largest X and Y together, in front of the mesh label, stays empty.
        std::uint32_t state = 99;
        for (std::uint16_t i = 1; i <= n; ++i) {
            state = state * 1103515245u + 12345u;
            const float a = static_cast<float>((state >> 12) % 1000);
            state = state * 1103515245u + 12345u;
            const float b = static_cast<float>((state >> 12) % 1000);
            x[i] = 500000.0f + std::min(a, b);
            y[i] = 4000000.0f + (1000.0f - std::max(a, b));
        }
        x[1] = 500000.0f;
        y[1] = 4001000.0f;
        x[2] = 501000.0f;
        y[2] = 4000000.0f;
        testing::fill_pattern();
        platform::set_text_attr(ui::ui_colours.col_normal);
        before = platform::video_buffer();
    }
    // Whether a page shows mesh m: its label, right/bottom at the projected (cw (m + 1) + 20, B, -20).
    static bool shows_mesh(const std::vector<std::uint8_t>& pixels, int m) {
        const int columns = m + 1;
        const PagePoint at = expected_projection(958 / columns * columns + 20, 229, -20, 1.0);
        const std::string label = std::to_string(m);
        return text_drawn(pixels, 640, at.x - 8 * static_cast<int>(label.size()) + 1, at.y - 7, label, 15);
    }
    // The mesh shown at each key read while the page was open (0 where it matches no label).
    static std::vector<int> meshes_shown(const PageFeed& feed) {
        std::vector<int> shown;
        for (const auto& pixels : feed.pages) {
            if (!pixels) continue;
            int mesh = 0;
            // Longer labels first: the 0 of 10 must not pass for a label of its own.
            for (int m = 50; m >= 1 && mesh == 0; --m) {
                if (shows_mesh(*pixels, m)) mesh = m;
            }
            shown.push_back(mesh);
        }
        return shown;
    }
    void expect_text_screen_back() const {
        EXPECT_EQ(platform::video_buffer(), before);
        EXPECT_EQ(platform::text_attr(), ui::ui_colours.col_normal);
        const platform::TextWindow w = platform::text_window();
        EXPECT_EQ(w.x1, 1);
        EXPECT_EQ(w.y1, 1);
        EXPECT_EQ(w.x2, 80);
        EXPECT_EQ(w.y2, 25);
        EXPECT_EQ(platform::cursor_shape(), ui::cursor_hidden);
        EXPECT_FALSE(platform::graphics_active());
        EXPECT_FALSE(graphics_state().graphics_open);
    }
    static constexpr std::uint32_t n = 300;
    data::PointArray x;
    data::PointArray y;
    platform::VideoBuffer before{};
};

TEST_F(CommandTest, PgUpPgDnRedrawTheMeshOtherKeysAreIgnored) {
    PageFeed feed({testing::enter_key,
                   {'a', 0},
                   {0, 72},
                   page_up_key,
                   page_up_key,
                   page_down_key,
                   page_down_key,
                   page_down_key,
                   testing::escape_key});
    const data::PointArray kept_x = x;
    EXPECT_EQ(show_3d_histogram(n, x, y, "LINE.DAT"), HistogramStatus::shown);
    EXPECT_FALSE(feed.ran_out);
    // Keys read with the page open: a, Up, PgUp, PgUp, PgDn, PgDn, PgDn, Esc.
    EXPECT_EQ(meshes_shown(feed), (std::vector<int>{5, 5, 5, 10, 15, 10, 5, 5}));
    // PgDn at 5 draws the same page again.
    EXPECT_EQ(*feed.pages[7], *feed.pages[1]);
    EXPECT_TRUE(text_drawn(*feed.pages[1], 640, 539, 30, "LINE.DAT", 14));
    expect_text_screen_back();
    EXPECT_EQ(x.cells, kept_x.cells);  // the data set is read only
}

TEST_F(CommandTest, TheChartLeavesOutTheLastRowAndColumn) {
    PageFeed feed({{'2', 0}, {'0', 0}, testing::enter_key, testing::escape_key});
    EXPECT_EQ(show_3d_histogram(n, x, y, "LINE.DAT"), HistogramStatus::shown);
    ASSERT_EQ(feed.pages.size(), 4u);
    ASSERT_TRUE(feed.pages[3]);
    // Independently: cells of 50 units (R 1000, m 20) centred on multiples of 50.
    CountGrid counts;
    for (std::uint16_t i = 1; i <= n; ++i) {
        const int column = static_cast<int>(std::nearbyint((static_cast<double>(x[i]) - 500000.0) / 50.0)) + 1;
        const int row = static_cast<int>(std::nearbyint((static_cast<double>(y[i]) - 4000000.0) / 50.0)) + 1;
        counts.at(row, column) += 1.0f;
    }
    const auto largest = [&counts](int cells) {
        int frequency[12] = {};
        for (int row = 1; row <= cells; ++row) {
            for (int column = 1; column <= cells; ++column) {
                const int k = std::min(11, static_cast<int>(counts.at(row, column)));
                if (k != 0) ++frequency[k];
            }
        }
        return *std::max_element(frequency + 1, frequency + 12);
    };
    ASSERT_NE(largest(20), largest(21));  // the edge cells would change the chart
    char label[8];
    std::snprintf(label, sizeof label, "%4d", largest(20));
    EXPECT_TRUE(text_drawn(*feed.pages[3], 640, 78, 0, label, 7));
}

TEST_F(CommandTest, MeshSizeWindowAndItsStartValues) {
    struct Case {
        std::string typed;
        std::vector<Key> keys;
        std::vector<int> meshes;
    };
    const Case cases[] = {
        {"7", {page_down_key, page_down_key, page_up_key}, {7, 2, 2, 7}},
        {"45", {page_up_key}, {45, 45}},
        {"50", {page_up_key, page_down_key}, {50, 50, 45}},
        {"12", {}, {12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        reset_graphics_state();
        std::vector<Key> keys = testing::text_keys(c.typed);
        keys.push_back(testing::enter_key);
        keys.insert(keys.end(), c.keys.begin(), c.keys.end());
        keys.push_back(testing::escape_key);
        PageFeed feed(keys);
        EXPECT_EQ(show_3d_histogram(n, x, y, "LINE.DAT"), HistogramStatus::shown);
        EXPECT_FALSE(feed.ran_out);
        EXPECT_EQ(meshes_shown(feed), c.meshes);
        expect_text_screen_back();
    }
}

TEST_F(CommandTest, TheWindowAsksForTheMeshSize) {
    testing::FeedPresenter feed({testing::escape_key});
    EXPECT_EQ(show_3d_histogram(n, x, y, "LINE.DAT"), HistogramStatus::cancelled);
    ASSERT_EQ(feed.key_screens.size(), 1u);
    const platform::VideoBuffer& shown = feed.key_screens[0];
    // Corners at (10, 8) and (45, 11), the text on the first inside line in col_window, the
    // cursor in the two-character field at column 28 of that line.
    EXPECT_EQ(testing::cell_char(shown, 10, 8), 201);
    EXPECT_EQ(testing::cell_char(shown, 45, 11), 188);
    EXPECT_EQ(testing::cell_attr(shown, 10, 8), ui::ui_colours.col_frame);
    EXPECT_EQ(testing::cells_text(shown, 11, 9, 24), mesh_size_text);
    EXPECT_EQ(testing::cell_attr(shown, 11, 9), ui::ui_colours.col_window);
    // The shadow column: the pattern's attribute 0x10 + cell % 7, its foreground on black.
    EXPECT_EQ(testing::cell_attr(shown, 46, 9), (0x10 + (8 * 80 + 45) % 7) & 0x0F);
    // Escape: no page was opened and the screen is as before.
    EXPECT_EQ(graphics_state().graphics_driver, 0);
    expect_text_screen_back();
}

TEST_F(CommandTest, PrintHotKeysGoToThePrinterNotTheLoop) {
    std::vector<std::uint8_t> printed;
    bool page_open_when_printed = true;
    ui::set_print_handler([&](std::uint8_t ext) {
        printed.push_back(ext);
        page_open_when_printed = page_open_when_printed && platform::graphics_active();
        return true;
    });
    PageFeed feed({testing::enter_key, testing::alt_p_key, testing::alt_w_key, page_up_key, testing::escape_key});
    EXPECT_EQ(show_3d_histogram(n, x, y, "LINE.DAT"), HistogramStatus::shown);
    EXPECT_EQ(printed, (std::vector<std::uint8_t>{25, 17}));
    EXPECT_TRUE(page_open_when_printed);
    EXPECT_EQ(meshes_shown(feed), (std::vector<int>{5, 5, 5, 10}));
    expect_text_screen_back();
}

TEST_F(CommandTest, AllFixesAtOnePlaceAreRefusedBeforeTheWindow) {
    for (std::uint16_t i = 1; i <= n; ++i) {
        x[i] = 500000.0f;
        y[i] = 4000000.0f;
    }
    PageFeed feed({});
    EXPECT_EQ(show_3d_histogram(n, x, y, "ONE.DAT"), HistogramStatus::all_fixes_at_one_place);
    EXPECT_TRUE(feed.pages.empty());
    EXPECT_EQ(graphics_state().graphics_driver, 0);
    EXPECT_EQ(platform::video_buffer(), before);
}

}  // namespace
}  // namespace zavel::graphics
