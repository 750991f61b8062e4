// Tests of the PNG writer: images and pages read back with libpng match pixel for pixel; a file is
// written whole or not at all.
#include "zavel/platform/png_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "png_read.h"
#include "tests/platform/full_disk.h"
#include "zavel/platform/graphics_page.h"

namespace zavel::platform {
namespace {

// Red depends on the column alone and green on the row alone, so swapped axes or channels show up
// as a mismatch. The casts wrap modulo 256: column 16 gives 272, stored as 16. Pixel (0, 0) comes
// out as 0, 0, 0xA5, so even the 1 x 1 picture is not plain black.
std::vector<std::uint8_t> gradient(int width, int height) {
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            rgb.push_back(static_cast<std::uint8_t>(x * 17));
            rgb.push_back(static_cast<std::uint8_t>(y * 29));
            rgb.push_back(static_cast<std::uint8_t>((x * y) ^ 0xA5));
        }
    return rgb;
}

TEST(PngWriter, RoundTripKeepsSizeAndEveryPixel) {
    // A row of 7 pixels takes 21 bytes, so a writer that padded rows to a multiple of four would
    // shift the second and third rows.
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{7, 3}, std::pair{640, 480}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const std::vector<std::uint8_t> rgb = gradient(w, h);
        const std::vector<std::uint8_t> bytes = encode_png(w, h, rgb);
        // A PNG signature is 8 bytes long; anything usable is longer. The fatal check also guards
        // the two index reads below.
        ASSERT_GT(bytes.size(), 8u);
        EXPECT_EQ(bytes[0], 0x89);
        EXPECT_EQ(bytes[1], 'P');
        const auto back = testing::decode_png(bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->width, w);
        EXPECT_EQ(back->height, h);
        EXPECT_EQ(back->rgb, rgb);
    }
}

TEST(PngWriter, FileWrittenAndUnwritablePathRefused) {
    const std::filesystem::path dir = std::filesystem::path(HOMERANGE_BINARY_DIR) / "tests" / "platform" / "png";
    std::filesystem::create_directories(dir);
    const std::vector<std::uint8_t> rgb = gradient(5, 4);
    ASSERT_TRUE(write_png_file(dir / "g.png", 5, 4, rgb));
    const auto back = testing::read_png_file(dir / "g.png");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rgb, rgb);
    // The parent directory is missing here, and the writer has to report that instead of creating
    // it.
    EXPECT_FALSE(write_png_file(dir / "no-such-dir" / "g.png", 5, 4, rgb));
    EXPECT_TRUE(encode_png(0, 4, {}).empty());
}

TEST(PngWriter, PageIsWrittenAsShownThroughItsPalette) {
    GraphicsPage page(GraphicsMode{driver_vga, mode_vga_high, 9, 5, 15, 10000, 10000});
    // x + 3 * y runs from 0 to 20 without a gap, so after the modulo all sixteen colour numbers
    // occur, including 0 and 2, whose look is changed below.
    for (int x = 0; x < 9; ++x)
        for (int y = 0; y < 5; ++y) page.put_pixel(x, y, (x + 3 * y) % 16);
    // Colour 2 shows register 9; colour 0 the look of background colour 4.
    page.set_palette(2, 9);
    page.set_bk_colour(4);
    testing::TinyFileSystem disk("16k");
    const std::filesystem::path file = disk.dir() / "page.png";
    ASSERT_TRUE(write_page_png(file, page));
    const auto back = testing::read_png_file(file);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->width, 9);
    ASSERT_EQ(back->height, 5);
    const std::vector<Rgb8> shown = page.shown_image();
    // Both images run row by row from the top, so entry i of the shown image matches the three
    // bytes from 3 * i. The size checks above cover the file's side of this indexing.
    for (std::size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((Rgb8{back->rgb[3 * i], back->rgb[3 * i + 1], back->rgb[3 * i + 2]}), shown[i]);
    }
    // The first two pixels hold colours 0 and 1. Their difference proves that the loop did not
    // merely compare a page of one colour.
    EXPECT_NE(shown[0], shown[1]);
}

TEST(PngWriter, FullDiskKeepsTheOldPicture) {
    testing::TinyFileSystem disk("16k");
    const std::filesystem::path file = disk.dir() / "g.png";
    ASSERT_TRUE(write_png_file(file, 5, 4, gradient(5, 4)));
    // The old bytes must be taken before the disk is filled and the second write tried, or there
    // would be nothing to compare with.
    const std::string old_bytes = disk.read("g.png");
    disk.fill();
    EXPECT_FALSE(write_png_file(file, 64, 64, gradient(64, 64)));
    EXPECT_EQ(disk.read("g.png"), old_bytes);
    // A single name also shows that the failed write left no partial or temporary file beside the
    // picture.
    EXPECT_EQ(disk.names(), std::vector<std::string>{"g.png"});
}

}  // namespace
}  // namespace zavel::platform
