// The three home range maps end to end: the real program on the example fixes draws each map on
// its graphics page, whose snap is a PNG with the legend and titles in their colours, and the text
// screen is back after each.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/platform/png_read.h"
#include "zavel/platform/font.h"
#include "zavel/platform/graphics_page.h"
#include "zavel_run.h"

namespace zavel::testing {
namespace {

using platform::testing::RgbImage;

// The colour number as a standard VGA page shows it.
platform::Rgb8 shown(int colour) {
    const platform::GraphicsPage vga(platform::adapter_mode(platform::Adapter::vga));
    return vga.shown_colours()[static_cast<std::size_t>(colour)];
}

platform::Rgb8 pixel(const RgbImage& image, int x, int y) {
    const std::size_t at = 3 * static_cast<std::size_t>(y * image.width + x);
    return {image.rgb[at], image.rgb[at + 1], image.rgb[at + 2]};
}

// Every set bit of the text's glyphs at (x, y) shows the colour, every clear bit black.
::testing::AssertionResult image_text(const RgbImage& image, int x, int y, const std::string& text, int colour) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const platform::FontGlyph& glyph = platform::font_glyph(static_cast<std::uint8_t>(text[i]));
        for (int r = 0; r < 8; ++r)
            for (int b = 0; b < 8; ++b) {
                const bool set = (glyph[static_cast<std::size_t>(r)] >> (7 - b)) & 1;
                const int px = x + 8 * static_cast<int>(i) + b;
                if (pixel(image, px, y + r) != (set ? shown(colour) : shown(0)))
                    return ::testing::AssertionFailure() << text << " at pixel " << px << "," << y + r;
            }
    }
    return ::testing::AssertionSuccess();
}

TEST(MapSnaps, EachMapIsAPngOfItsPageAndTheTextScreenComesBack) {
    ZavelRun run;
    run.copy_points_file("BIRDS.DAT");
    ASSERT_EQ(run.run("FBIRDS.DAT<Enter>RJ<Snap> <Snap>RM<Snap> <Snap>RAC<Snap> <Snap>Q"), 0);
    ASSERT_EQ(run.snap_count(), 6u);
    // The snaps lie in run/dump beside the program's work/ directory.
    const std::filesystem::path dump = std::filesystem::path(run.work()).parent_path().parent_path() / "run" / "dump";
    for (const char* text_only : {"002.png", "004.png", "006.png"})
        EXPECT_FALSE(std::filesystem::exists(dump / text_only));

    const std::optional<RgbImage> jt = platform::testing::read_png_file(dump / "001.png");
    const std::optional<RgbImage> mcp = platform::testing::read_png_file(dump / "003.png");
    const std::optional<RgbImage> kernel = platform::testing::read_png_file(dump / "005.png");
    ASSERT_TRUE(jt && mcp && kernel);
    for (const RgbImage* image : {&*jt, &*mcp, &*kernel}) {
        ASSERT_EQ(image->width, 640);
        ASSERT_EQ(image->height, 480);
        EXPECT_TRUE(image_text(*image, 183, 465, "Any key to continue, Alt+S to save", 15));
    }

    // Jennrich-Turner: file name light red, heading, the three legend lines in their colours.
    EXPECT_TRUE(image_text(*jt, 509, 10, "BIRDS.DAT", 12));
    EXPECT_TRUE(image_text(*jt, 469, 20, "Contour %   Area (ha)", 15));
    EXPECT_EQ(pixel(*jt, 499, 33), shown(15));
    EXPECT_EQ(pixel(*jt, 499, 43), shown(11));
    EXPECT_EQ(pixel(*jt, 499, 53), shown(10));
    // MCP: file name light cyan, heading.
    EXPECT_TRUE(image_text(*mcp, 509, 10, "BIRDS.DAT", 11));
    EXPECT_TRUE(image_text(*mcp, 449, 20, "   MCP 100% AREA (ha)", 15));
    // Kernel: heading, level column, a legend line per level in colours 9 to 13.
    EXPECT_TRUE(image_text(*kernel, 449, 20, "CONTOUR (%)  AREA (ha)", 15));
    EXPECT_TRUE(image_text(*kernel, 499, 40, " 95 ", 15));
    EXPECT_TRUE(image_text(*kernel, 499, 80, " 20 ", 15));
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(pixel(*kernel, 474, 10 * i + 34), shown(i + 8)) << i;

    // After each map the main screen is back as it was, the Range submenu closed.
    const Snap after_jt = run.snap(2);
    for (const unsigned k : {4u, 6u}) EXPECT_EQ(run.snap(k).rows, after_jt.rows) << k;
    EXPECT_EQ(after_jt.text(52, 4, 15), std::u32string(15, U'░'));
    EXPECT_TRUE(after_jt.row_has(10, U"Mean Chosen"));
}

}  // namespace
}  // namespace zavel::testing
