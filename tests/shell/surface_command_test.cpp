// The kernel surface plot end to end: Range, Adaptive kernel, 3d Plot on the headless presenter,
// whose snaps of the open graphics page are pictures.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "tests/platform/png_read.h"
#include "zavel/graphics/graphics_state.h"
#include "zavel/platform/font.h"
#include "zavel_run.h"

namespace zavel::testing {
namespace {

using Rgb = std::array<std::uint8_t, 3>;

// Colour k (0 to 15) of a palette set as the page shows it: colour 0 keeps its black register,
// the six low bits of each byte scaled to eight.
Rgb shown(int set, int k) {
    if (k == 0) return {0, 0, 0};
    const auto& t = graphics::palette_set(set)[static_cast<std::size_t>(k - 1)];
    const auto eight = [](std::uint8_t byte) { return static_cast<std::uint8_t>(((byte & 63) * 255 + 31) / 63); };
    return {eight(t.red), eight(t.green), eight(t.blue)};
}

Rgb at(const platform::testing::RgbImage& image, int x, int y) {
    const std::size_t i = static_cast<std::size_t>((y * image.width + x) * 3);
    return {image.rgb[i], image.rgb[i + 1], image.rgb[i + 2]};
}

TEST(SurfaceCommand, ThreeDPlotShowsTheColouredSurfaceAndComesBackToTheMenu) {
    ZavelRun run;
    run.copy_points_file("BIRDS.DAT");
    ASSERT_EQ(run.run("FBIRDS.DAT<Enter>R<Esc><Snap>RAP<Snap>x<Snap><Esc><Snap>Q"), 0);
    ASSERT_EQ(run.snap_count(), 4u);
    EXPECT_FALSE(std::filesystem::exists(run.snap_image(1)));
    EXPECT_FALSE(std::filesystem::exists(run.snap_image(4)));
    const auto first = platform::testing::read_png_file(run.snap_image(2));
    const auto second = platform::testing::read_png_file(run.snap_image(3));
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->width, 640);
    ASSERT_EQ(first->height, 480);
    ASSERT_EQ(second->width, 640);
    ASSERT_EQ(second->height, 480);

    // The key only changed the palette from set 2 to set 3: every pixel shows one colour
    // number k in both, and the surface uses several of the height colours 1 to 10.
    std::set<int> numbers_seen;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const Rgb a = at(*first, x, y);
            const Rgb b = at(*second, x, y);
            int number = -1;
            for (int k = 0; k < 16 && number < 0; ++k) {
                if (shown(2, k) == a && shown(3, k) == b) number = k;
            }
            ASSERT_GE(number, 0) << "pixel " << x << "," << y;
            numbers_seen.insert(number);
        }
    }
    EXPECT_TRUE(numbers_seen.count(11));  // the facet outlines
    EXPECT_TRUE(numbers_seen.count(15));  // the texts
    int height_colours = 0;
    for (int k = 1; k <= 10; ++k) height_colours += static_cast<int>(numbers_seen.count(k));
    EXPECT_GE(height_colours, 5);

    // The file name in white at (539, 10).
    const std::string title = "BIRDS.DAT";
    for (std::size_t c = 0; c < title.size(); ++c) {
        const auto& glyph = platform::font_glyph(static_cast<std::uint8_t>(title[c]));
        for (int row = 0; row < 8; ++row) {
            for (int bit = 0; bit < 8; ++bit) {
                if (((glyph[static_cast<std::size_t>(row)] >> (7 - bit)) & 1) == 0) continue;
                EXPECT_EQ(at(*first, 539 + 8 * static_cast<int>(c) + bit, 10 + row), shown(2, 15));
            }
        }
    }

    // Escape gives the main screen back exactly (the Range item still highlighted).
    const Snap before = run.snap(1);
    const Snap after = run.snap(4);
    for (std::size_t row = 0; row < 25; ++row) {
        EXPECT_TRUE(after.rows[row] == before.rows[row]) << "row " << row + 1;
        EXPECT_EQ(after.attributes[row], before.attributes[row]) << "row " << row + 1;
    }
}

}  // namespace
}  // namespace zavel::testing
