// Tests of the 8 x 8 font: coverage of the character set, letter spacing, and box-drawing joins.
#include "zavel/platform/font.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zavel::platform {
namespace {

// Each row is one byte with the leftmost column in the top bit, so x = 0 reads bit 7 and x = 7
// reads bit 0. Neither x nor y is checked; both must be 0 to 7.
bool pixel(const FontGlyph& g, int x, int y) { return ((g[static_cast<std::size_t>(y)] >> (7 - x)) & 1) != 0; }

TEST(Font, EveryPrintableCharacterHasItsOwnGlyph) {
    // The set compares whole bitmaps, so a failed insert means two codes look alike. It is shared
    // by both loops, which checks the four extra codes against the printable range as well.
    std::set<FontGlyph> seen;
    for (int c = 33; c <= 126; ++c) {
        SCOPED_TRACE(std::string(1, static_cast<char>(c)));
        const auto code = static_cast<std::uint8_t>(c);
        EXPECT_TRUE(font_has_glyph(code));
        EXPECT_NE(font_glyph(code), FontGlyph{});
        EXPECT_TRUE(seen.insert(font_glyph(code)).second) << "same glyph as another character";
    }
    for (const std::uint8_t c : {std::uint8_t{253}, std::uint8_t{243}, std::uint8_t{242}, std::uint8_t{248}}) {
        SCOPED_TRACE(c);
        EXPECT_TRUE(font_has_glyph(c));
        EXPECT_TRUE(seen.insert(font_glyph(c)).second);
    }
    EXPECT_EQ(font_glyph(32), FontGlyph{});
    EXPECT_EQ(font_glyph(0), FontGlyph{});
}

TEST(Font, CharactersLeaveTheOuterColumnsFreeSoNeighboursDoNotTouch) {
    // With columns 0, 6 and 7 dark, ink stays in columns 1 to 5, and two adjacent characters have
    // three blank columns between them.
    for (int c = 32; c <= 126; ++c) {
        SCOPED_TRACE(std::string(1, static_cast<char>(c)));
        const FontGlyph& g = font_glyph(static_cast<std::uint8_t>(c));
        for (int y = 0; y < 8; ++y) {
            EXPECT_FALSE(pixel(g, 0, y));
            EXPECT_FALSE(pixel(g, 6, y));
            EXPECT_FALSE(pixel(g, 7, y));
        }
    }
    // Capitals and digits stand on row 6; only descenders use row 7.
    for (const char c : std::string("AHMZ08")) EXPECT_TRUE(font_glyph(static_cast<std::uint8_t>(c))[6] != 0) << c;
    for (const char c : std::string("AHMZ08aex")) EXPECT_EQ(font_glyph(static_cast<std::uint8_t>(c))[7], 0) << c;
    for (const char c : std::string("gjpqy")) EXPECT_NE(font_glyph(static_cast<std::uint8_t>(c))[7], 0) << c;
}

TEST(Font, CharactersWithoutAGlyphShowABox) {
    EXPECT_FALSE(font_has_glyph(1));
    EXPECT_FALSE(font_has_glyph(130));
    // Codes without a glyph share one bitmap, and it must not be blank, or a missing character
    // would look like a space.
    EXPECT_EQ(font_glyph(1), font_glyph(130));
    EXPECT_NE(font_glyph(1), FontGlyph{});
}

// Which arms of a box-drawing character reach the cell's edges: 0 none, 1 single, 2 double.
struct BoxCase {
    std::uint8_t code;
    int up, down, left, right;
};

// For example, {218, 0, 1, 0, 1} is a corner whose single arms reach the bottom and right edges
// and leave the top and left edges dark.
const BoxCase box_cases[] = {
    {179, 1, 1, 0, 0}, {196, 0, 0, 1, 1}, {218, 0, 1, 0, 1}, {191, 0, 1, 1, 0}, {192, 1, 0, 0, 1}, {217, 1, 0, 1, 0},
    {195, 1, 1, 0, 1}, {180, 1, 1, 1, 0}, {194, 0, 1, 1, 1}, {193, 1, 0, 1, 1}, {197, 1, 1, 1, 1}, {186, 2, 2, 0, 0},
    {205, 0, 0, 2, 2}, {201, 0, 2, 0, 2}, {187, 0, 2, 2, 0}, {200, 2, 0, 0, 2}, {188, 2, 0, 2, 0}, {204, 2, 2, 0, 2},
    {185, 2, 2, 2, 0}, {203, 0, 2, 2, 2}, {202, 2, 0, 2, 2}, {206, 2, 2, 2, 2},
};

TEST(Font, BoxDrawingArmsMeetTheirNeighboursAtTheEdges) {
    // Single lines run along column and row 3, double ones along 2 and 5.
    const auto edge = [](const FontGlyph& g, bool vertical_edge, int fixed) {
        // Collects the lit positions along one edge. For a vertical edge fixed is a column and i
        // walks the rows; otherwise fixed is a row and i walks the columns.
        std::set<int> lit;
        for (int i = 0; i < 8; ++i)
            if (vertical_edge ? pixel(g, fixed, i) : pixel(g, i, fixed)) lit.insert(i);
        return lit;
    };
    const auto expected = [](int arm) {
        if (arm == 1) return std::set<int>{3};
        if (arm == 2) return std::set<int>{2, 5};
        return std::set<int>{};
    };
    for (const BoxCase& c : box_cases) {
        SCOPED_TRACE(c.code);
        const FontGlyph& g = font_glyph(c.code);
        // The sets must be equal, so stray pixels fail too. Code 186 has to light exactly columns
        // 2 and 5 in rows 0 and 7, and nothing in columns 0 and 7.
        EXPECT_EQ(edge(g, false, 0), expected(c.up));
        EXPECT_EQ(edge(g, false, 7), expected(c.down));
        EXPECT_EQ(edge(g, true, 0), expected(c.left));
        EXPECT_EQ(edge(g, true, 7), expected(c.right));
    }
}

TEST(Font, ShadesGrowDarkerAndBlocksCoverTheirHalves) {
    const auto lit = [](std::uint8_t code) {
        int n = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) n += pixel(font_glyph(code), x, y) ? 1 : 0;
        return n;
    };
    EXPECT_LT(lit(176), lit(177));
    EXPECT_LT(lit(177), lit(178));
    // The densest shade must still leave some pixels dark, so that it differs from the full block
    // with all 64 lit.
    EXPECT_LT(lit(178), 64);
    EXPECT_EQ(lit(219), 64);
    EXPECT_EQ(font_glyph(223), (FontGlyph{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
    EXPECT_EQ(font_glyph(220), (FontGlyph{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    // 0xF0 lights columns 0 to 3 and 0x0F columns 4 to 7; row 3 is taken as a sample of each half
    // block.
    EXPECT_EQ(font_glyph(221)[3], 0xF0);
    EXPECT_EQ(font_glyph(222)[3], 0x0F);
}

}  // namespace
}  // namespace zavel::platform
