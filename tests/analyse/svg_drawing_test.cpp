// The SVG pages against cairo's PNG pages of the same drawing: the SVG, drawn by an independent renderer
// (rsvg-convert) at the PNG's resolution, shows the same pixels within a pixel's shift of an edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "tests/platform/png_read.h"
#include "zavel/analyse/drawing.h"
#include "zavel/analyse/svg_canvas.h"

namespace zavel::analyse {
namespace {

namespace fs = std::filesystem;
using platform::testing::RgbImage;

constexpr double page_width = 252.0;  // 1050 x 750 pixels at 300 dots per inch
constexpr double page_height = 180.0;

// A drawing of every kind of mark the figures make: text of two weights, anchored three ways and turned;
// translucent dots that overlap; a ring with a hole; a line cut by a clip; dashed lines; a filled and
// outlined rectangle.
std::optional<std::vector<std::uint8_t>> draw_fixture(FigureFormat format) {
    Drawing drawing(format, page_width, page_height);
    drawing.text({12.0, 20.0}, "Home range 0.95: 60.35 ha", 11.0, TextAnchor::Start, true, Colour{0.0, 0.0, 0.0, 1.0});
    drawing.text({228.0, 34.0}, "Easting (m)", 9.0, TextAnchor::End, false, Colour{0.25, 0.25, 0.25, 1.0});
    drawing.text({120.0, 172.0}, "N", 8.0, TextAnchor::Middle, true, Colour{0.0, 0.0, 0.0, 1.0});
    drawing.text({10.0, 120.0}, "Northing", 9.0, TextAnchor::Middle, false, Colour{0.0, 0.0, 0.0, 1.0}, 90.0);
    // Three dots over each other: where all three lie the page is darker than where one lies.
    const Colour fix{0.45, 0.45, 0.45, 0.55};
    for (const PagePoint centre : {PagePoint{40.0, 70.0}, PagePoint{48.0, 70.0}, PagePoint{44.0, 77.0}})
        drawing.dot(centre, 9.0, fix);
    // A square with a square hole, filled by the even-odd rule.
    const std::vector<PagePoint> rings[] = {{{80.0, 50.0}, {140.0, 50.0}, {140.0, 110.0}, {80.0, 110.0}},
                                            {{95.0, 65.0}, {125.0, 65.0}, {125.0, 95.0}, {95.0, 95.0}}};
    drawing.fill_rings(rings, Colour{0.23, 0.32, 0.55, 0.6});
    // A thick line across the page, clipped to a box on the right.
    drawing.clip(160.0, 50.0, 60.0, 60.0);
    const PagePoint across[] = {{0.0, 60.0}, {240.0, 100.0}};
    drawing.polyline(across, false, Stroke{Colour{0.84, 0.15, 0.16, 1.0}, 6.0, {}});
    drawing.unclip();
    // Dashed lines: an open one and a closed one with a dash pattern of four.
    const PagePoint dashed[] = {{30.0, 130.0}, {210.0, 130.0}};
    drawing.polyline(dashed, false, Stroke{Colour{0.12, 0.42, 0.75, 1.0}, 3.0, {12.0, 6.0}});
    const PagePoint ring[] = {{30.0, 140.0}, {110.0, 140.0}, {110.0, 160.0}, {30.0, 160.0}};
    drawing.polyline(ring, true, Stroke{Colour{0.90, 0.45, 0.02, 1.0}, 1.4, {7.0, 2.0, 1.5, 2.0}});
    drawing.rectangle(150.0, 140.0, 60.0, 20.0, Colour{1.0, 1.0, 0.0, 0.85},
                      Stroke{Colour{0.0, 0.0, 0.0, 1.0}, 0.8, {}});
    return drawing.finish();
}

// The SVG drawn by rsvg-convert at the PNG figures' resolution, or nullopt.
std::optional<RgbImage> rendered_svg(const std::vector<std::uint8_t>& svg, const fs::path& dir) {
    const fs::path in = dir / "page.svg";
    const fs::path out = dir / "page.png";
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char*>(svg.data()), static_cast<std::streamsize>(svg.size()));
    const std::string dpi = std::to_string(static_cast<int>(png_dots_per_inch));
    const std::string command =
        "rsvg-convert -d " + dpi + " -p " + dpi + " -b white -o '" + out.string() + "' '" + in.string() + "' 2>&1";
    if (std::system(command.c_str()) != 0) return std::nullopt;
    return platform::testing::read_png_file(out);
}

int channel_difference(const RgbImage& a, int ax, int ay, const RgbImage& b, int bx, int by) {
    const std::uint8_t* p = &a.rgb[3 * (static_cast<std::size_t>(ay) * a.width + ax)];
    const std::uint8_t* q = &b.rgb[3 * (static_cast<std::size_t>(by) * b.width + bx)];
    int largest = 0;
    for (int k = 0; k < 3; ++k) largest = std::max(largest, std::abs(p[k] - q[k]));
    return largest;
}

// The pixels of a that differ by more than tolerance (in any channel) from every pixel of b within reach
// pixels: what an edge's shift by a pixel or two or its antialiasing does not explain.
int unmatched_pixels(const RgbImage& a, const RgbImage& b, int reach, int tolerance) {
    int count = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            bool matched = false;
            for (int dy = -reach; dy <= reach && !matched; ++dy)
                for (int dx = -reach; dx <= reach && !matched; ++dx) {
                    const int bx = x + dx;
                    const int by = y + dy;
                    if (bx >= 0 && by >= 0 && bx < b.width && by < b.height)
                        matched = channel_difference(a, x, y, b, bx, by) <= tolerance;
                }
            count += matched ? 0 : 1;
        }
    return count;
}

// The colour at a point of the page, in points.
const std::uint8_t* pixel_at(const RgbImage& image, double x, double y) {
    const double scale = png_dots_per_inch / 72.0;
    return &image.rgb[3 * (static_cast<std::size_t>(y * scale) * image.width + static_cast<std::size_t>(x * scale))];
}

// The box of the pixels that are not white within a box of the page given in points, in pixels.
struct InkBox {
    int left = 1 << 30;
    int top = 1 << 30;
    int right = -1;
    int bottom = -1;
};

InkBox ink_box(const RgbImage& image, double left, double top, double right, double bottom) {
    const double scale = png_dots_per_inch / 72.0;
    InkBox box;
    for (auto y = static_cast<int>(top * scale); y < static_cast<int>(bottom * scale); ++y)
        for (auto x = static_cast<int>(left * scale); x < static_cast<int>(right * scale); ++x) {
            const std::uint8_t* p = &image.rgb[3 * (static_cast<std::size_t>(y) * image.width + x)];
            if (std::min({p[0], p[1], p[2]}) > 160) continue;
            box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
        }
    return box;
}

// The numbers of the pages: rounded once, ties to even, the shortest text of the rounded value.
TEST(SvgDrawing, NumbersAreRoundedOnceToTheirShortestText) {
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {0.0, 2, "0"},
        {-0.001, 2, "0"},
        {-0.0, 2, "0"},
        {3.0, 2, "3"},
        {12.5, 2, "12.5"},
        {-0.25, 2, "-0.25"},
        {123.456, 2, "123.46"},
        {0.125, 2, "0.12"},
        {0.375, 2, "0.38"},
        {1.0000001, 2, "1"},
        {720.0, 2, "720"},
        {0.07, 2, "0.07"},
        {36.9, 1, "36.9"},
        {0.55, 3, "0.55"},
        {6.123e-17, 6, "0"},
        {-1.0, 6, "-1"},
        {0.0849999, 6, "0.085"},
        {1e300, 2, "90000000000000"},
        {-1e300, 2, "-90000000000000"},
        {std::nan(""), 2, "0"},
    };
    for (const auto& c : cases) {
        std::string out = "x";
        detail::append_svg_number(out, c.value, c.decimals);
        EXPECT_EQ(out, std::string("x") + c.text) << c.value << " to " << c.decimals << " decimals";
    }
}

TEST(SvgDrawing, RendersAsCairoDrawsThePng) {
    if (std::system("rsvg-convert --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "rsvg-convert is not installed (Debian package librsvg2-bin; scripts/setup installs it)";
    ASSERT_EQ(prepare_drawing(), std::nullopt);
    const auto png = draw_fixture(FigureFormat::Png);
    const auto svg = draw_fixture(FigureFormat::Svg);
    finish_drawing();
    ASSERT_TRUE(png && svg);
    const fs::path dir = fs::temp_directory_path() / ("zavel-svg-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::optional<RgbImage> ours = rendered_svg(*svg, dir);
    fs::remove_all(dir);
    ASSERT_TRUE(ours) << "rsvg-convert could not draw the SVG";
    const std::optional<RgbImage> cairo = platform::testing::decode_png(*png);
    ASSERT_TRUE(cairo);
    ASSERT_EQ(ours->width, cairo->width);
    ASSERT_EQ(ours->height, cairo->height);
    // Both ways: nothing of one is missing from the other.
    const int pixels = ours->width * ours->height;
    EXPECT_LT(unmatched_pixels(*ours, *cairo, 2, 48), pixels / 400);
    EXPECT_LT(unmatched_pixels(*cairo, *ours, 2, 48), pixels / 400);
    // Each text where cairo puts it, to a pixel or two (cairo hints the PNG's glyphs, not the vector pages').
    for (const auto& [left, top, right, bottom] :
         {std::tuple{5.0, 5.0, 200.0, 26.0}, std::tuple{150.0, 24.0, 236.0, 38.0},
          std::tuple{110.0, 162.0, 130.0, 176.0}, std::tuple{0.0, 80.0, 14.0, 160.0}}) {
        const InkBox a = ink_box(*ours, left, top, right, bottom);
        const InkBox b = ink_box(*cairo, left, top, right, bottom);
        EXPECT_GT(a.right, a.left) << "no text in " << left << ", " << top;
        for (const auto& [side, mine, theirs] :
             {std::tuple{"left", a.left, b.left}, std::tuple{"top", a.top, b.top},
              std::tuple{"right", a.right, b.right}, std::tuple{"bottom", a.bottom, b.bottom}})
            EXPECT_LE(std::abs(mine - theirs), 3) << side << " of the text in " << left << ", " << top;
    }
    // The marks the comparison above stands for, read off our page: the hole is white, the clip cuts the line,
    // the overlap of the three dots is darker than one dot, the dashes leave gaps.
    for (const auto& [x, y, white] :
         {std::tuple{110.0, 80.0, true}, std::tuple{85.0, 80.0, false}, std::tuple{150.0, 78.0, true},
          std::tuple{190.0, 92.0, false}, std::tuple{45.0, 130.0, true}, std::tuple{35.0, 130.0, false}}) {
        const std::uint8_t* p = pixel_at(*ours, x, y);
        EXPECT_EQ(p[0] == 255 && p[1] == 255 && p[2] == 255, white) << "at " << x << ", " << y;
    }
    EXPECT_LT(pixel_at(*ours, 44.0, 72.0)[0] + 40, pixel_at(*ours, 34.0, 70.0)[0]);
}

}  // namespace
}  // namespace zavel::analyse
