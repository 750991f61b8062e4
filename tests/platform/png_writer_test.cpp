// Tests of the PNG writer: images read back with libpng match pixel for pixel.
#include "zavel/platform/png_writer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "png_read.h"

namespace zavel::platform {
namespace {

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
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{7, 3}, std::pair{640, 480}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const std::vector<std::uint8_t> rgb = gradient(w, h);
        const std::vector<std::uint8_t> bytes = encode_png(w, h, rgb);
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
    EXPECT_FALSE(write_png_file(dir / "no-such-dir" / "g.png", 5, 4, rgb));
    EXPECT_TRUE(encode_png(0, 4, {}).empty());
}

}  // namespace
}  // namespace zavel::platform
