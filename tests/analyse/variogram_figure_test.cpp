// The variogram figure as pixels: the asymptote and a model's curve where their values put them.
#include "zavel/analyse/variogram_figure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "tests/platform/png_read.h"
#include "zavel/analyse/drawing.h"

namespace zavel::analyse {
namespace {

// Rows of the pixel column at x (points) whose colour is near rgb (bytes), from the top.
std::vector<int> rows_of_colour(const platform::testing::RgbImage& image, double x_points, int r, int g, int b) {
    const int x = static_cast<int>(x_points * png_dots_per_inch / 72.0);
    std::vector<int> rows;
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* p = &image.rgb[3 * (static_cast<std::size_t>(y) * image.width + x)];
        if (std::abs(p[0] - r) < 40 && std::abs(p[1] - g) < 40 && std::abs(p[2] - b) < 40) rows.push_back(y);
    }
    return rows;
}

// Lags that rise to 80 below an asymptote of 100: the axis reaches 1.05 times 100, so the asymptote lies 1/21 of
// the frame's height below its top (frame 60 to 350 points: at 73.8 points); a flat model at 50 lies 50/105 of
// the height above the bottom (at 211.9 points).
TEST(VariogramFigure, AsymptoteAndModelWhereTheirValuesPutThem) {
    std::vector<VariogramRow> lags;
    for (int k = 0; k <= 40; ++k) lags.push_back({3600.0 * k, 80.0 * (1.0 - std::exp(-k / 5.0)), 100.0});
    VariogramCurve model{"model", {}};
    for (int k = 0; k <= 40; ++k) model.points.push_back({3600.0 * k, 50.0, 0.0});
    prepare_drawing();
    const auto png = draw_variogram("test", lags, 100.0, FigureFormat::Png, model);
    ASSERT_TRUE(png);
    const std::optional<platform::testing::RgbImage> image = platform::testing::decode_png(*png);
    ASSERT_TRUE(image);
    // A column between the asymptote's dashes' ends is hard to find; look over a few columns.
    const double pixels_per_point = png_dots_per_inch / 72.0;
    bool asymptote_found = false;
    bool model_found = false;
    for (double x = 300.0; x < 330.0; x += 1.0) {
        for (const int y : rows_of_colour(*image, x, 204, 51, 26))
            asymptote_found = asymptote_found || std::abs(y / pixels_per_point - (350.0 - 290.0 / 1.05)) < 1.5;
        for (const int y : rows_of_colour(*image, x, 38, 140, 64))
            model_found = model_found || std::abs(y / pixels_per_point - (350.0 - 290.0 * 50.0 / 105.0)) < 1.5;
    }
    EXPECT_TRUE(asymptote_found);
    EXPECT_TRUE(model_found);
    finish_drawing();
}

}  // namespace
}  // namespace zavel::analyse
