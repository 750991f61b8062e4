// Printing a map end to end: Alt+P on the Jennrich-Turner map of the real program sends the page
// to the printer file as HP raster graphics (the default printer type), and the printed dots are
// the page's coloured pixels.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/platform/png_read.h"
#include "tests/printer/dump_decode.h"
#include "zavel_run.h"

namespace zavel::testing {
namespace {

std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PrintCommand, AltPPrintsTheOpenMapAsItsDots) {
    ZavelRun run;
    run.copy_points_file("BIRDS.DAT");
    // The idle tests keep the dump from seeing a waiting key (which would cancel or be eaten).
    ASSERT_EQ(run.run("FBIRDS.DAT<Enter>RJ<Snap><Alt-P><Idle 5000>xQ", {"--printer", "map.prn"}), 0);
    const std::vector<std::uint8_t> stream = file_bytes(run.work() + "map.prn");
    ASSERT_FALSE(stream.empty());
    const HpStream hp = read_hp(stream);
    ASSERT_EQ(hp.error, "");
    ASSERT_EQ(hp.rows.size(), 480u);

    const auto image = platform::testing::read_png_file(run.snap_image(1));
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->width, 640);
    int dots = 0;
    for (int y = 0; y < 480; ++y) {
        ASSERT_GE(hp.rows[static_cast<std::size_t>(y)].size(), 80u);
        for (int x = 0; x < 640; ++x) {
            const std::size_t at = 3 * static_cast<std::size_t>(y * image->width + x);
            const bool coloured = image->rgb[at] != 0 || image->rgb[at + 1] != 0 || image->rgb[at + 2] != 0;
            const bool dot = (hp.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x / 8)] >> (7 - x % 8)) & 1;
            ASSERT_EQ(dot, coloured) << "pixel " << x << "," << y;
            dots += dot ? 1 : 0;
        }
    }
    // The ellipses, crosses and texts make a few thousand dots.
    EXPECT_GT(dots, 1000);
}

}  // namespace
}  // namespace zavel::testing
