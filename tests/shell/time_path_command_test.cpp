// The main menu's Time path end to end: the example file replayed by season through the real
// program, its last page snapped as a PNG and read back, then the text screen again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "tests/platform/png_read.h"
#include "zavel/platform/font.h"
#include "zavel/platform/graphics_page.h"
#include "zavel_run.h"

namespace zavel::testing {
namespace {

using platform::testing::RgbImage;

platform::Rgb8 pixel(const RgbImage& image, int x, int y) {
    const std::size_t at = 3 * static_cast<std::size_t>(y * image.width + x);
    return {image.rgb[at], image.rgb[at + 1], image.rgb[at + 2]};
}

// Whether the text's glyphs lie with their top-left at (x, y): set bits in ink, clear bits in paper.
bool text_shown(const RgbImage& image, int x, int y, std::string_view text, platform::Rgb8 ink, platform::Rgb8 paper) {
    for (std::size_t k = 0; k < text.size(); ++k) {
        const platform::FontGlyph& glyph = platform::font_glyph(static_cast<std::uint8_t>(text[k]));
        for (int r = 0; r < 8; ++r) {
            for (int c = 0; c < 8; ++c) {
                const bool set = (glyph[static_cast<std::size_t>(r)] & (0x80 >> c)) != 0;
                if (!(pixel(image, x + 8 * static_cast<int>(k) + c, y + r) == (set ? ink : paper))) return false;
            }
        }
    }
    return true;
}

TEST(TimePathCommand, SeasonReplayOfTheExampleFileEndsOnItsLastFixThenTheMenu) {
    ZavelRun run;
    run.copy_points_file("BIRDS.DAT");
    // Season colouring, the default delay; the idles let all 75 fixes go by without a key.
    ASSERT_EQ(run.run("FBIRDS.DAT<Enter>TS<Enter><Idle 100><Snap><Enter><Snap>Q"), 0);
    ASSERT_EQ(run.snap_count(), 2u);
    ASSERT_TRUE(std::filesystem::exists(run.snap_file(1, "png")));
    EXPECT_FALSE(std::filesystem::exists(run.snap_file(2, "png")));  // the page is closed again

    const auto image = platform::testing::read_png_file(run.snap_file(1, "png"));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 640);
    ASSERT_EQ(image->height, 480);
    // The standard colours of a VGA page.
    const std::array<platform::Rgb8, 16> standard =
        platform::GraphicsPage(platform::adapter_mode(platform::Adapter::vga)).shown_colours();
    const platform::Rgb8 blue = standard[1];
    // Blue background; the label bands are filled in the background colour number.
    EXPECT_EQ(pixel(*image, 638, 2), blue);
    EXPECT_TRUE(text_shown(*image, 10, 10, "Spring ", standard[10], blue));
    EXPECT_TRUE(text_shown(*image, 639 - 70, 30, "A = A12", standard[15], blue));
    EXPECT_TRUE(text_shown(*image, 639 - 70, 40, "B = B07", standard[15], blue));
    // The last fix's date (11/09/89 in the file) lower right, the file name upper right.
    EXPECT_TRUE(text_shown(*image, 639 - 100, 479 - 10 - 4, "11/09/89", standard[15], blue));
    EXPECT_TRUE(text_shown(*image, 639 - 100, 10, "BIRDS.DAT", standard[15], blue));
    EXPECT_TRUE(
        text_shown(*image, 639 / 2 - 136, 479 - 10 - 4, "Any key to continue, Alt+S to save", standard[12], blue));

    // Back on the text screen: the menu bar, no delay window.
    const Snap after = run.snap(2);
    EXPECT_TRUE(after.row_has(1, U"Time path"));
    EXPECT_FALSE(after.row_has(9, U"The Delay"));
    EXPECT_EQ(after.text(11, 9, 20), std::u32string(20, U'░'));
}

}  // namespace
}  // namespace zavel::testing
