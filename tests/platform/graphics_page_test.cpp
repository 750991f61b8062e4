// Tests of the graphics page: pixel loops over tiny pages for every primitive, the palette, and
// the opening and closing of the program's page.
#include "zavel/platform/graphics_page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "zavel/platform/cell_screen.h"

namespace zavel::platform {
namespace {

// Builds a page straight from a mode, without init_graph, so these tests do not touch the
// program's own page. The Hercules driver gets a highest colour of 1, the others 15.
GraphicsPage tiny_page(int width, int height, int driver = driver_vga) {
    GraphicsMode mode;
    mode.driver = driver;
    mode.width = width;
    mode.height = height;
    mode.max_colour = driver == driver_hercules ? 1 : 15;
    return GraphicsPage(mode);
}

// The page as rows of hexadecimal colour digits, '.' for colour 0.
std::string picture(const GraphicsPage& g) {
    std::string out;
    for (int y = 0; y < g.height(); ++y) {
        for (int x = 0; x < g.width(); ++x) {
            // The colour indexes a string of 16 digits, so it has to be 0 to 15.
            const int c = g.get_pixel(x, y);
            out += c == 0 ? '.' : "0123456789ABCDEF"[c];
        }
        out += '\n';
    }
    return out;
}

// Ends each line with a newline as picture() does, so a comparison also fails when the width or
// the number of rows differs.
std::string rows(std::initializer_list<const char*> lines) {
    std::string out;
    for (const char* line : lines) out += std::string(line) + '\n';
    return out;
}

int count_colour(const GraphicsPage& g, int colour) {
    int n = 0;
    for (int y = 0; y < g.height(); ++y)
        for (int x = 0; x < g.width(); ++x) n += g.get_pixel(x, y) == colour ? 1 : 0;
    return n;
}

struct LineCase {
    int x1, y1, x2, y2;
};

// Lines in all eight directions, steep and shallow, and single points.
const LineCase line_cases[] = {
    {1, 1, 14, 5}, {14, 5, 1, 1}, {1, 5, 14, 1},  {14, 1, 1, 5}, {2, 0, 6, 11}, {6, 11, 2, 0},
    {6, 0, 2, 11}, {2, 11, 6, 0}, {0, 0, 11, 11}, {3, 3, 3, 3},  {0, 7, 15, 7}, {9, 0, 9, 11},
};

TEST(GraphicsLine, ThinLinesHitOneNearestPixelPerStepWithBothEnds) {
    for (const LineCase& c : line_cases) {
        SCOPED_TRACE(std::to_string(c.x1) + "," + std::to_string(c.y1) + " - " + std::to_string(c.x2) + "," +
                     std::to_string(c.y2));
        // A new page for each case keeps the pixels of earlier lines out of the count.
        GraphicsPage g = tiny_page(16, 12);
        g.set_colour(5);
        g.line(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(g.get_pixel(c.x1, c.y1), 5);
        EXPECT_EQ(g.get_pixel(c.x2, c.y2), 5);
        const int dx = std::abs(c.x2 - c.x1);
        const int dy = std::abs(c.y2 - c.y1);
        // Both ends are included: from (1,1) to (14,5) dx is 13 and dy is 4, which makes 14
        // pixels.
        EXPECT_EQ(count_colour(g, 5), std::max(dx, dy) + 1);
        // Along the main axis, one pixel per step, within half a pixel of the true line.
        const bool x_major = dx >= dy;
        for (int y = 0; y < g.height(); ++y) {
            for (int x = 0; x < g.width(); ++x) {
                if (g.get_pixel(x, y) != 5) continue;
                // A single point has no direction, and the division below would be by zero.
                if (dx == 0 && dy == 0) continue;
                // t is the fraction of the way along the main axis. For (1,1) to (14,5) at x = 7
                // it is 6/13, so the true y is 1 + 4 * 6/13, about 2.85, and only row 3 is close
                // enough.
                const double t = x_major ? static_cast<double>(x - c.x1) / (c.x2 - c.x1)
                                         : static_cast<double>(y - c.y1) / (c.y2 - c.y1);
                const double ideal = x_major ? c.y1 + t * (c.y2 - c.y1) : c.x1 + t * (c.x2 - c.x1);
                const int minor = x_major ? y : x;
                // The small margin accepts either neighbour when the true line passes exactly
                // halfway between two pixels, whatever the rounding of the doubles.
                EXPECT_LE(std::abs(minor - ideal), 0.5 + 1e-9) << "pixel " << x << "," << y;
            }
        }
    }
}

TEST(GraphicsLine, ThickLinesAreThreePixelsAcrossTheirDirection) {
    GraphicsPage g = tiny_page(10, 8);
    g.set_colour(3);
    g.set_line_thickness(thick_width);
    // The width spreads one pixel to each side, rows 2 to 4, while the ends are not lengthened:
    // the columns stay 2 to 7.
    g.line(2, 3, 7, 3);
    EXPECT_EQ(picture(g), rows({"..........", "..........", "..333333..", "..333333..", "..333333..", "..........",
                                "..........", ".........."}));
    GraphicsPage v = tiny_page(8, 6);
    v.set_line_thickness(thick_width);
    v.set_colour(2);
    v.line(4, 1, 4, 4);
    EXPECT_EQ(picture(v), rows({"........", "...222..", "...222..", "...222..", "...222..", "........"}));
    // A shallow diagonal widens vertically: three pixels in every column it crosses.
    GraphicsPage d = tiny_page(8, 8);
    d.set_line_thickness(thick_width);
    d.set_colour(1);
    d.line(1, 2, 6, 4);
    for (int x = 1; x <= 6; ++x) {
        SCOPED_TRACE(x);
        int lit = 0;
        // The line is drawn in colour 1 on a page of zeros, so adding up the colours counts the
        // lit pixels.
        for (int y = 0; y < 8; ++y) lit += d.get_pixel(x, y);
        EXPECT_EQ(lit, 3);
    }
    // Six columns of three make 18; a larger total would mean pixels outside columns 1 to 6.
    EXPECT_EQ(count_colour(d, 1), 18);
    d.set_line_thickness(normal_width);
    EXPECT_EQ(d.get_line_thickness(), normal_width);
}

TEST(GraphicsLine, LineToMovesTheCurrentPositionLineDoesNot) {
    GraphicsPage g = tiny_page(8, 8);
    g.set_colour(7);
    g.move_to(1, 1);
    g.line_to(5, 1);
    g.line_to(5, 4);
    EXPECT_EQ(g.get_x(), 5);
    EXPECT_EQ(g.get_y(), 4);
    // line() takes both of its ends from its arguments, so the position must still be where the
    // last line_to() left it.
    g.line(0, 6, 7, 6);
    EXPECT_EQ(g.get_x(), 5);
    EXPECT_EQ(g.get_y(), 4);
    EXPECT_EQ(picture(g),
              rows({"........", ".77777..", ".....7..", ".....7..", ".....7..", "........", "77777777", "........"}));
}

TEST(GraphicsShapes, RectangleOutlineAndBarFillWithCornersInAnyOrder) {
    GraphicsPage g = tiny_page(10, 7);
    g.set_colour(4);
    g.rectangle(1, 1, 6, 4);
    g.set_fill_style(FillPattern::solid, 9);
    // The corners are given right and bottom first. The bar still covers columns 7 to 9 and rows 2
    // to 6, both ends included, and uses the fill colour 9, not the drawing colour 4.
    g.bar(9, 6, 7, 2);
    EXPECT_EQ(picture(g),
              rows({"..........", ".444444...", ".4....4999", ".4....4999", ".444444999", ".......999", ".......999"}));
}

// An independent reading of the even-odd rule: a pixel centre is inside when a ray to its left
// crosses the polygon's edges an odd number of times (edges counted on rows from their upper to
// just above their lower end).
bool inside_even_odd(const std::vector<PagePoint>& poly, int px, int py) {
    bool inside = false;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const PagePoint a = poly[i];
        // The remainder wraps the last point round to the first, so a polygon is closed without
        // repeating its first point.
        const PagePoint b = poly[(i + 1) % poly.size()];
        const int lo = std::min(a.y, b.y);
        const int hi = std::max(a.y, b.y);
        // The lower end is left out so that a corner where one edge stops and the next goes on
        // downwards counts once, not twice. Horizontal edges are skipped, as the division below
        // needs two different rows.
        if (a.y == b.y || py < lo || py >= hi) continue;
        const double x = a.x + static_cast<double>(py - a.y) * (b.x - a.x) / (b.y - a.y);
        // Each crossing to the left flips the answer. In the square, (5,5) has only the side at x
        // = 2 on its left and is inside; (18,5) has the sides at 2 and 17 and is outside.
        if (x < px) inside = !inside;
    }
    return inside;
}

struct PolyCase {
    const char* name;
    std::vector<PagePoint> points;
};

// The notch and star test below picks its shapes by position, 2 for the U and 4 for the star, so
// new cases belong at the end.
const PolyCase poly_cases[] = {
    {"square", {{2, 2}, {17, 2}, {17, 13}, {2, 13}}},
    {"triangle", {{1, 14}, {10, 0}, {18, 12}}},
    {"concave U", {{1, 1}, {7, 1}, {7, 10}, {12, 10}, {12, 1}, {18, 1}, {18, 14}, {1, 14}}},
    {"concave arrow", {{1, 7}, {18, 1}, {10, 7}, {18, 14}}},
    {"star (crossing)", {{10, 0}, {15, 14}, {1, 5}, {19, 5}, {4, 14}}},
    {"off the page", {{-20, -5}, {30, 3}, {8, 40}}},
};

TEST(GraphicsFillPoly, EvenOddInteriorInsideTheOutline) {
    for (const PolyCase& c : poly_cases) {
        SCOPED_TRACE(c.name);
        GraphicsPage g = tiny_page(20, 15);
        g.set_colour(15);
        // Outline, fill and untouched page have the different colours 15, 2 and 0, which lets the
        // loop below tell them apart.
        g.set_fill_style(FillPattern::solid, 2);
        g.fill_poly(c.points);
        int filled = 0;
        for (int y = 0; y < g.height(); ++y) {
            for (int x = 0; x < g.width(); ++x) {
                const int p = g.get_pixel(x, y);
                if (p == 15) continue;  // the outline covers the border pixels
                EXPECT_EQ(p == 2, inside_even_odd(c.points, x, y)) << "pixel " << x << "," << y;
                filled += p == 2 ? 1 : 0;
            }
        }
        // Pixels of the outline colour are skipped above, so a page painted over entirely in 15
        // would pass without this check.
        EXPECT_GT(filled, 0);
    }
}

TEST(GraphicsFillPoly, ConcaveNotchAndStarCentreStayEmpty) {
    GraphicsPage u = tiny_page(20, 15);
    u.set_colour(15);
    u.set_fill_style(FillPattern::solid, 2);
    u.fill_poly(poly_cases[2].points);
    // A ray from (9,5) to the left crosses the sides at x = 1 and x = 7, an even number. From
    // (4,5), and from (15,12) below the notch, it crosses only the side at x = 1.
    EXPECT_EQ(u.get_pixel(9, 5), 0);    // inside the notch of the U
    EXPECT_EQ(u.get_pixel(4, 5), 2);    // its left arm
    EXPECT_EQ(u.get_pixel(15, 12), 2);  // its base
    GraphicsPage s = tiny_page(20, 15);
    s.set_colour(15);
    s.set_fill_style(FillPattern::solid, 2);
    s.fill_poly(poly_cases[4].points);
    // On row 8 two edges lie left of x = 10, at about 5.7 and 6.6, so the centre counts as
    // outside. On row 3 there is only one, at about 8.7.
    EXPECT_EQ(s.get_pixel(10, 8), 0);  // the pentagon in the middle of the star is outside
    EXPECT_EQ(s.get_pixel(10, 3), 2);  // the top point is inside
}

TEST(GraphicsFillPoly, OutlineInTheDrawingColourAndWidthClosesThePolygon) {
    GraphicsPage g = tiny_page(9, 7);
    g.set_colour(14);
    g.set_fill_style(FillPattern::solid, 1);
    // The first point is not repeated, so the left side from (1,5) back to (1,1) has to be added
    // by fill_poly().
    const std::vector<PagePoint> square = {{1, 1}, {7, 1}, {7, 5}, {1, 5}};
    g.fill_poly(square);
    EXPECT_EQ(picture(g),
              rows({".........", ".EEEEEEE.", ".E11111E.", ".E11111E.", ".E11111E.", ".EEEEEEE.", "........."}));
    GraphicsPage t = tiny_page(9, 9);
    t.set_colour(14);
    t.set_line_thickness(thick_width);
    t.set_fill_style(FillPattern::empty, 1);
    t.fill_poly(square);
    EXPECT_EQ(t.get_pixel(4, 0), 14);  // thick outline: one row above the top edge
    EXPECT_EQ(t.get_pixel(4, 6), 14);  // and one below the bottom edge
    EXPECT_EQ(t.get_pixel(4, 3), 0);   // empty fill
}

TEST(GraphicsFill, PatternsAreAnchoredToThePageAndClearBitsTakeTheBackground) {
    const FillPattern patterns[] = {FillPattern::empty,
                                    FillPattern::solid,
                                    FillPattern::line,
                                    FillPattern::light_slash,
                                    FillPattern::slash,
                                    FillPattern::back_slash,
                                    FillPattern::light_back_slash,
                                    FillPattern::hatch,
                                    FillPattern::cross_hatch,
                                    FillPattern::interleave,
                                    FillPattern::wide_dot,
                                    FillPattern::close_dot};
    for (const FillPattern p : patterns) {
        SCOPED_TRACE(static_cast<int>(p));
        GraphicsPage g = tiny_page(20, 20);
        // The whole page is painted in colour 3 first. A clear pattern bit is written as 0, and on
        // a blank page that could not be told from a pixel the bar never touched.
        g.set_fill_style(FillPattern::solid, 3);
        g.bar(0, 0, 19, 19);
        g.set_fill_style(p, 6);
        g.bar(3, 5, 17, 18);
        const auto& bits = fill_pattern_bits(p);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                const bool in_bar = x >= 3 && x <= 17 && y >= 5 && y <= 18;
                // The pattern is looked up by page coordinates, not by distance from the bar's
                // corner: the bar's first pixel (3,5) takes bit 4 of row 5. Neighbouring bars
                // therefore continue one another's pattern.
                const bool set = ((bits[static_cast<std::size_t>(y % 8)] >> (7 - x % 8)) & 1) != 0;
                EXPECT_EQ(g.get_pixel(x, y), in_bar ? (set ? 6 : 0) : 3) << x << "," << y;
            }
    }
}

TEST(GraphicsFill, ThePatternsTheDisplaysUseDifferAndShowBothColours) {
    // Counts the set bits of the 8 x 8 pattern, from 0 for empty to 64 for solid. A count strictly
    // between them means that both the fill colour and the background appear.
    const auto density = [](FillPattern p) {
        int n = 0;
        for (const std::uint8_t row : fill_pattern_bits(p))
            for (int b = 0; b < 8; ++b) n += (row >> b) & 1;
        return n;
    };
    EXPECT_EQ(density(FillPattern::solid), 64);
    EXPECT_EQ(density(FillPattern::empty), 0);
    for (const FillPattern p : {FillPattern::close_dot, FillPattern::hatch, FillPattern::interleave}) {
        SCOPED_TRACE(static_cast<int>(p));
        EXPECT_GT(density(p), 0);
        EXPECT_LT(density(p), 64);
    }
    EXPECT_NE(fill_pattern_bits(FillPattern::close_dot), fill_pattern_bits(FillPattern::hatch));
    EXPECT_NE(fill_pattern_bits(FillPattern::hatch), fill_pattern_bits(FillPattern::interleave));
    EXPECT_LT(density(FillPattern::close_dot), density(FillPattern::hatch));
}

TEST(GraphicsClipping, DrawingStopsAtThePageBorder) {
    GraphicsPage g = tiny_page(6, 5);
    g.set_colour(1);
    // Both ends are off the page, yet the visible part must stay on the diagonal through (0,0).
    // The bar drawn later covers its last pixel at (4,4).
    g.line(-4, -4, 10, 10);
    // These points lie one step outside the left, right and bottom borders. In a buffer stored row
    // by row, (-1,2) and (6,0) would wrap onto row 1 and show up as a 9 in the picture.
    g.put_pixel(-1, 2, 9);
    g.put_pixel(6, 0, 9);
    g.put_pixel(0, 5, 9);
    g.set_fill_style(FillPattern::solid, 2);
    g.bar(4, 3, 40, 40);
    EXPECT_EQ(picture(g), rows({"1.....", ".1....", "..1...", "...122", "....22"}));
    // Reading outside the page gives 0 and not an error; (6,4) is within the bar's coordinates but
    // past the last column.
    EXPECT_EQ(g.get_pixel(-1, 0), 0);
    EXPECT_EQ(g.get_pixel(6, 4), 0);
    // Far beyond the page: nothing, quickly.
    GraphicsPage h = tiny_page(6, 5);
    h.set_line_thickness(thick_width);
    // This line stays left of the page along its whole length and the bar below ends at x = -10,
    // so the picture holds only the horizontal line: rows 1 to 3 in the default colour 15.
    h.line(-30000, -30000, -30000, 30000);
    h.line(30000, 2, -30000, 2);
    h.set_fill_style(FillPattern::solid, 4);
    h.bar(-32000, -32000, -10, 32000);
    EXPECT_EQ(picture(h), rows({"......", "FFFFFF", "FFFFFF", "FFFFFF", "......"}));
}

struct JustifyCase {
    HorizontalJustify h;
    VerticalJustify v;
    int left, top;  // where the two-character block lands for the point (20, 20)
};

// The block is 16 x 8. Centring moves it back by half, 8 across or 4 down. Right and bottom put
// its last pixel on the point itself, so they subtract 15 and 7: 20 - 15 = 5 and 20 - 7 = 13.
const JustifyCase justify_cases[] = {
    {HorizontalJustify::left, VerticalJustify::top, 20, 20},
    {HorizontalJustify::centre, VerticalJustify::top, 12, 20},
    {HorizontalJustify::right, VerticalJustify::top, 5, 20},
    {HorizontalJustify::left, VerticalJustify::centre, 20, 16},
    {HorizontalJustify::left, VerticalJustify::bottom, 20, 13},
    {HorizontalJustify::centre, VerticalJustify::centre, 12, 16},
    {HorizontalJustify::right, VerticalJustify::bottom, 5, 13},
};

TEST(GraphicsText, AlignmentOffsetsOfTheTextBlock) {
    for (const JustifyCase& c : justify_cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.h)) + "/" + std::to_string(static_cast<int>(c.v)));
        GraphicsPage g = tiny_page(40, 40);
        g.set_colour(10);
        g.set_text_justify(c.h, c.v);
        g.out_text_xy(20, 20, "\xDB\xDB");  // two full blocks: the whole 16 x 8 cell area
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                // Pixels outside the block must stay 0, so a block that is shifted or too large
                // fails as well as one that is too small.
                const bool in = x >= c.left && x < c.left + 16 && y >= c.top && y < c.top + 8;
                EXPECT_EQ(g.get_pixel(x, y), in ? 10 : 0) << x << "," << y;
            }
    }
}

TEST(GraphicsText, GlyphBitsInTheDrawingColourOverWhatIsThere) {
    GraphicsPage g = tiny_page(16, 8);
    g.set_fill_style(FillPattern::solid, 1);
    g.bar(0, 0, 15, 7);
    g.set_colour(12);
    g.out_text_xy(0, 0, "L-");
    // Only set glyph bits are drawn, so the bar's colour 1 shows through everywhere else. The
    // second character starts at x = 8, and its stroke fills columns 9 to 13.
    EXPECT_EQ(picture(g), rows({"1C11111111111111", "1C11111111111111", "1C11111111111111", "1C1111111CCCCC11",
                                "1C11111111111111", "1C11111111111111", "1CCCCC1111111111", "1111111111111111"}));
    EXPECT_EQ(GraphicsPage::text_width("Any key"), 56);
    EXPECT_EQ(GraphicsPage::text_height("Any key"), 8);
}

TEST(GraphicsText, OutTextAdvancesOnlyWhenLeftAligned) {
    GraphicsPage g = tiny_page(40, 10);
    g.move_to(3, 1);
    g.out_text("ab");
    // Two characters of 8 pixels move the position from 3 to 19.
    EXPECT_EQ(g.get_x(), 19);
    g.set_text_justify(HorizontalJustify::right, VerticalJustify::top);
    g.out_text("c");
    EXPECT_EQ(g.get_x(), 19);
    // Text running off the page is cut at the border.
    g.set_text_justify(HorizontalJustify::left, VerticalJustify::top);
    // The cell would cover columns 36 to 43 and rows 5 to 12; on this 40 x 10 page only columns 36
    // to 39 and rows 5 to 9 remain.
    g.out_text_xy(36, 5, "\xDB");
    EXPECT_EQ(g.get_pixel(39, 9), 15);
    EXPECT_EQ(g.get_pixel(35, 9), 0);
}

TEST(GraphicsPixels, ColoursAreMaskedAndTheMonochromePageHasTwo) {
    GraphicsPage g = tiny_page(4, 1);
    // Only the four low bits are kept: 17 is 16 + 1 and is stored as 1.
    g.put_pixel(0, 0, 17);
    g.put_pixel(1, 0, 15);
    EXPECT_EQ(g.get_pixel(0, 0), 1);
    EXPECT_EQ(g.get_pixel(1, 0), 15);
    EXPECT_EQ(g.get_max_colour(), 15);
    EXPECT_EQ(g.get_colour(), 15);
    GraphicsPage m = tiny_page(4, 1, driver_hercules);
    EXPECT_EQ(m.get_max_colour(), 1);
    EXPECT_EQ(m.get_colour(), 1);
    // On the two-colour page a nonzero colour draws as 1. Keeping just the lowest bit would not
    // do, since 14 is even and the line would vanish.
    m.set_colour(14);
    m.line(0, 0, 2, 0);
    m.put_pixel(3, 0, 0);
    EXPECT_EQ(picture(m), rows({"111."}));
    const auto shown = m.shown_colours();
    EXPECT_EQ(shown[0], (Rgb8{0, 0, 0}));
    EXPECT_EQ(shown[1], (Rgb8{255, 255, 255}));
    // Neither the background colour nor the palette changes what the monochrome page shows; it
    // stays black and white.
    m.set_bk_colour(1);
    m.set_palette(1, 0);
    EXPECT_EQ(m.shown_colours()[0], (Rgb8{0, 0, 0}));
    EXPECT_EQ(m.shown_colours()[1], (Rgb8{255, 255, 255}));
}

TEST(GraphicsPalette, StandardColoursFromTheDefaultRegisters) {
    const GraphicsPage g = tiny_page(2, 2);
    // A colour goes through the palette map to a register, whose six-bit parts are widened to
    // eight. Register 20 holds 0x2A, 0x15, 0x00, which become 170, 85, 0, and 0x3F becomes 255.
    const auto shown = g.shown_colours();
    EXPECT_EQ(shown[0], (Rgb8{0, 0, 0}));
    EXPECT_EQ(shown[1], (Rgb8{0, 0, 170}));
    EXPECT_EQ(shown[6], (Rgb8{170, 85, 0}));  // brown, register 20
    EXPECT_EQ(shown[7], (Rgb8{170, 170, 170}));
    EXPECT_EQ(shown[8], (Rgb8{85, 85, 85}));
    EXPECT_EQ(shown[12], (Rgb8{255, 85, 85}));
    EXPECT_EQ(shown[14], (Rgb8{255, 255, 85}));
    EXPECT_EQ(shown[15], (Rgb8{255, 255, 255}));
    EXPECT_EQ(g.get_palette(), default_palette_map);
    EXPECT_EQ(default_register(20), (Rgb6{0x2A, 0x15, 0x00}));
}

TEST(GraphicsPalette, RegistersShowThroughTheMapOnVgaOnly) {
    GraphicsPage g = tiny_page(2, 1);
    g.put_pixel(1, 0, 6);
    // 0xC0 and 0x40 have none of the six low bits set, so green and blue are stored as 0.
    g.set_rgb_palette(6, 0x3F, 0xC0, 0x40);  // only the six low bits count
    EXPECT_EQ(g.get_rgb_register(6), (Rgb6{0x3F, 0x00, 0x00}));
    // Colour 6 shows register 20 until it is mapped onto register 6.
    EXPECT_EQ(g.shown_colours()[6], (Rgb8{170, 85, 0}));
    // Changing a register shows only in colours mapped onto it, so the red written above appears
    // just now.
    g.set_palette(6, 6);
    EXPECT_EQ(g.shown_colours()[6], (Rgb8{255, 0, 0}));
    const std::vector<Rgb8> image = g.shown_image();
    ASSERT_EQ(image.size(), 2u);
    EXPECT_EQ(image[0], (Rgb8{0, 0, 0}));
    EXPECT_EQ(image[1], (Rgb8{255, 0, 0}));
    // A reset restores the map as well as clearing the pixels, and colour 6 is brown again.
    g.reset();
    EXPECT_EQ(g.shown_colours()[6], (Rgb8{170, 85, 0}));
    EXPECT_EQ(g.get_pixel(1, 0), 0);

    GraphicsPage e = tiny_page(2, 1, driver_ega);
    // The EGA page ignores writes to the colour registers, so register 6 keeps its default.
    e.set_rgb_palette(6, 63, 0, 0);
    EXPECT_EQ(e.get_rgb_register(6), default_register(6));
    PaletteMap identity{};
    for (std::size_t c = 0; c < 16; ++c) identity[c] = static_cast<std::uint8_t>(c);
    // Mapping each colour onto the register of the same number takes colour 6 away from register
    // 20, and it shows as register 6, without the brown.
    e.set_all_palette(identity);
    EXPECT_EQ(e.shown_colours()[6], (Rgb8{170, 170, 0}));  // EGA colour 6, not brown
}

TEST(GraphicsPalette, BackgroundColourShowsAsColourZero) {
    GraphicsPage g = tiny_page(2, 1);
    g.set_bk_colour(1);
    EXPECT_EQ(g.get_bk_colour(), 1);
    // The stored pixel stays 0. The background colour only changes how colour 0 is shown, so
    // nothing has to be redrawn.
    EXPECT_EQ(g.get_pixel(0, 0), 0);
    EXPECT_EQ(g.shown_colours()[0], (Rgb8{0, 0, 170}));
    g.set_bk_colour(0);
    EXPECT_EQ(g.shown_colours()[0], (Rgb8{0, 0, 0}));
}

TEST(GraphicsPage, ResetPutsEverySettingBack) {
    GraphicsPage g = tiny_page(4, 4);
    // Each setter here moves its setting off the default, so a reset that missed one of them would
    // be caught below.
    g.set_colour(3);
    g.set_bk_colour(2);
    g.set_line_thickness(thick_width);
    g.set_fill_style(FillPattern::hatch, 5);
    g.set_text_justify(HorizontalJustify::right, VerticalJustify::bottom);
    g.move_to(2, 2);
    g.put_pixel(1, 1, 9);
    g.reset();
    EXPECT_EQ(g.get_colour(), 15);
    EXPECT_EQ(g.get_bk_colour(), 0);
    EXPECT_EQ(g.get_line_thickness(), normal_width);
    EXPECT_EQ(g.get_fill_pattern(), FillPattern::solid);
    EXPECT_EQ(g.get_fill_colour(), 15);
    EXPECT_EQ(g.get_text_justify_horizontal(), HorizontalJustify::left);
    EXPECT_EQ(g.get_text_justify_vertical(), VerticalJustify::top);
    EXPECT_EQ(g.get_x(), 0);
    EXPECT_EQ(g.get_y(), 0);
    EXPECT_EQ(g.get_pixel(1, 1), 0);
    EXPECT_EQ(g.get_palette(), default_palette_map);
}

// These tests use the program's one page and its choice of adapter, which outlive a single test.
// Both are reset before and after, so no test depends on which ran earlier.
class GraphicsDevice : public ::testing::Test {
protected:
    void SetUp() override {
        reset_screen();
        reset_graphics();
    }
    void TearDown() override {
        reset_graphics();
        reset_screen();
    }
};

struct AdapterCase {
    const char* name;
    bool colour;
    // Without a value the adapter follows from the kind of display; a value overrides that.
    std::optional<Adapter> chosen;
    int driver, mode, max_x, max_y, max_colour;
    std::uint16_t x_aspect;
};

const AdapterCase adapter_cases[] = {
    {"colour display", true, std::nullopt, driver_vga, mode_vga_high, 639, 479, 15, 10000},
    {"monochrome display", false, std::nullopt, driver_hercules, mode_hercules_mono, 719, 347, 1, 6444},
    {"EGA chosen", true, Adapter::ega, driver_ega, mode_ega_high, 639, 349, 15, 7292},
};

TEST_F(GraphicsDevice, DetectionFindsTheAdapterAndItsBestMode) {
    for (const AdapterCase& c : adapter_cases) {
        SCOPED_TRACE(c.name);
        reset_graphics();
        set_colour_display(c.colour);
        if (c.chosen) set_display_adapter(*c.chosen);
        int driver = driver_detect;
        // With driver_detect the mode is an output: init_graph() replaces this number, along with
        // the driver, by what it detected.
        int mode = 77;
        init_graph(driver, mode);
        EXPECT_EQ(graph_result(), graphics_ok);
        EXPECT_EQ(driver, c.driver);
        EXPECT_EQ(mode, c.mode);
        // Stops the test here on failure, because the checks below use the open page.
        ASSERT_TRUE(graphics_active());
        const GraphicsPage& g = graphics_page();
        EXPECT_EQ(g.get_max_x(), c.max_x);
        EXPECT_EQ(g.get_max_y(), c.max_y);
        EXPECT_EQ(g.get_max_colour(), c.max_colour);
        // The factors make pixels comparable across modes. For EGA, 640 * 7292 / 10000 is about
        // 466.7, and divided by 350 rows that gives 1.3334. Rounding the factor to a whole number
        // is why a small tolerance is allowed.
        std::uint16_t xa = 0;
        std::uint16_t ya = 0;
        g.get_aspect_ratio(xa, ya);
        EXPECT_EQ(xa, c.x_aspect);
        EXPECT_EQ(ya, 10000);
        // The factors describe a 4:3 screen: width / x_aspect * y_aspect over height is 4/3.
        EXPECT_NEAR(static_cast<double>(c.max_x + 1) * xa / ya / (c.max_y + 1), 4.0 / 3.0, 2e-4);
    }
}

TEST_F(GraphicsDevice, NoAdapterIsAnErrorAndNothingOpens) {
    set_display_adapter(Adapter::none);
    int driver = driver_detect;
    int mode = 0;
    init_graph(driver, mode);
    EXPECT_EQ(graph_result(), graphics_not_detected);
    // Code that needs the result twice has to keep a copy, as the second reading already says
    // graphics_ok.
    EXPECT_EQ(graph_result(), graphics_ok);  // reading the result resets it
    EXPECT_FALSE(graphics_active());
    // set_graph_mode() relies on an earlier successful init_graph(), and the failed one above does
    // not count.
    set_graph_mode(mode_vga_high);
    EXPECT_EQ(graph_result(), graphics_not_initialised);
}

TEST_F(GraphicsDevice, ADriverOrModeOtherThanTheAdaptersIsRefused) {
    int driver = driver_hercules;
    int mode = mode_hercules_mono;
    init_graph(driver, mode);
    EXPECT_EQ(graph_result(), graphics_invalid_driver);
    // Both variables are set again before every call, since init_graph() takes them by reference
    // and may change them.
    driver = driver_vga;
    mode = mode_ega_high;
    init_graph(driver, mode);
    EXPECT_EQ(graph_result(), graphics_invalid_mode);
    EXPECT_FALSE(graphics_active());
    driver = driver_vga;
    mode = mode_vga_high;
    init_graph(driver, mode);
    EXPECT_EQ(graph_result(), graphics_ok);
    // A page that is already open does not loosen the rule: a mode of another adapter is still
    // refused.
    set_graph_mode(mode_ega_high);
    EXPECT_EQ(graph_result(), graphics_invalid_mode);
}

TEST_F(GraphicsDevice, TextModeAndBackAgainGivesAClearedPageWithDefaults) {
    int driver = driver_detect;
    int mode = 0;
    init_graph(driver, mode);
    // This reference is used across the switch to text and back, which works only because the page
    // object itself stays in place.
    GraphicsPage& g = graphics_page();
    g.set_colour(4);
    g.put_pixel(10, 10, 4);
    g.set_rgb_palette(1, 1, 2, 3);
    restore_crt_mode();
    EXPECT_FALSE(graphics_active());
    EXPECT_EQ(g.get_pixel(10, 10), 4);  // kept while the text screen shows
    // Going back to graphics reuses the same page object but resets it: pixels, drawing colour and
    // colour registers all return to their defaults, so a drawing has to be made again after a
    // visit to the text screen.
    set_graph_mode(mode);
    EXPECT_EQ(graph_result(), graphics_ok);
    EXPECT_TRUE(graphics_active());
    EXPECT_EQ(&graphics_page(), &g);
    EXPECT_EQ(g.get_pixel(10, 10), 0);
    EXPECT_EQ(g.get_colour(), 15);
    EXPECT_EQ(g.get_rgb_register(1), default_register(1));
}

}  // namespace
}  // namespace zavel::platform
