// Tests of the window's fit of a picture: the 4:3 target, the whole-pixel prescale and that no
// pixel of any page is lost at any window size from the smallest the window allows.
#include "zavel/platform/presenters/window_scaling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace zavel::platform::presenters {
namespace {

TEST(WindowScaling, TargetAndPrescaleOfEachPicture) {
    struct Case {
        const char* what;
        int width, height, output_width, output_height;
        ViewRect target;
        int prescale_x, prescale_y;
        bool exact;
    };
    const Case cases[] = {
        {"VGA in the first window", 640, 480, 640, 480, {0, 0, 640, 480}, 1, 1, true},
        {"Hercules in the first window", 720, 348, 640, 480, {0, 0, 640, 480}, 1, 2, false},
        {"text screen", 640, 400, 640, 480, {0, 0, 640, 480}, 1, 2, false},
        {"EGA", 640, 350, 640, 480, {0, 0, 640, 480}, 1, 2, false},
        {"VGA doubled", 640, 480, 1280, 960, {0, 0, 1280, 960}, 2, 2, true},
        {"Hercules large", 720, 348, 1440, 1080, {0, 0, 1440, 1080}, 2, 4, false},
        {"wide window: bars left and right", 640, 480, 1000, 480, {180, 0, 640, 480}, 1, 1, true},
        {"tall window: bars above and below", 640, 480, 640, 900, {0, 210, 640, 480}, 1, 1, true},
        {"smallest window", 720, 348, 480, 360, {0, 0, 480, 360}, 1, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WindowScaling s = window_scaling(c.width, c.height, c.output_width, c.output_height);
        EXPECT_EQ(s.target.x, c.target.x);
        EXPECT_EQ(s.target.y, c.target.y);
        EXPECT_EQ(s.target.width, c.target.width);
        EXPECT_EQ(s.target.height, c.target.height);
        EXPECT_EQ(s.prescale_x, c.prescale_x);
        EXPECT_EQ(s.prescale_y, c.prescale_y);
        EXPECT_EQ(s.exact_fit, c.exact);
    }
}

// Along one axis: n source pixels, each made k texels by the whole-pixel stage, sampled bilinearly
// at m output pixels (sample j at texel coordinate (j + 0.5) * n * k / m - 0.5, between the two
// nearest texel centres, clamped at the edges). The smallest weight that any source pixel reaches
// in some output pixel: 0 means that the pixel is lost.
double weakest_pixel(int n, int k, int m) {
    const int texels = n * k;
    std::vector<double> best(static_cast<std::size_t>(n), 0.0);
    for (int j = 0; j < m; ++j) {
        const double u = (j + 0.5) * texels / m - 0.5;
        const double lower = std::floor(u);
        const double f = u - lower;
        const auto credit = [&](double texel, double weight) {
            const int t = static_cast<int>(std::clamp(texel, 0.0, texels - 1.0));
            double& b = best[static_cast<std::size_t>(t / k)];
            b = std::max(b, weight);
        };
        credit(lower, 1.0 - f);
        credit(lower + 1.0, f);
    }
    return *std::min_element(best.begin(), best.end());
}

// The 720-column Hercules page lost columns in the 640-column picture ("Contou^" for "Contour");
// now every pixel of every page shows with at least a quarter of its weight along each axis, at
// every window size from the smallest allowed on.
TEST(WindowScaling, EveryPixelOfEveryPageReachesTheWindow) {
    struct Page {
        const char* what;
        int width, height;
    };
    const Page pages[] = {{"text", 640, 400}, {"VGA", 640, 480}, {"EGA", 640, 350}, {"Hercules", 720, 348}};
    for (const Page& p : pages) {
        SCOPED_TRACE(p.what);
        for (int w = window_minimum_width; w <= 1700; w += 13) {
            for (int h = window_minimum_height; h <= 1300; h += 17) {
                const WindowScaling s = window_scaling(p.width, p.height, w, h);
                ASSERT_GE(s.target.width, window_minimum_width - 1);
                ASSERT_LE(s.target.x + s.target.width, w);
                ASSERT_LE(s.target.y + s.target.height, h);
                const double across = weakest_pixel(p.width, s.prescale_x, s.target.width);
                const double down = weakest_pixel(p.height, s.prescale_y, s.target.height);
                ASSERT_GE(across, 0.25) << w << " x " << h;
                ASSERT_GE(down, 0.25) << w << " x " << h;
            }
        }
    }
}

// What the reference sampler says of plain sampling into 640 columns without the whole-pixel
// stage and with nearest neighbour: the failure that the fit mends is real.
TEST(WindowScaling, NearestSamplingOfTheHerculesPageLosesColumns) {
    std::vector<bool> hit(720, false);
    for (int j = 0; j < 640; ++j) hit[static_cast<std::size_t>((j * 720 + 360) / 640)] = true;
    EXPECT_EQ(std::count(hit.begin(), hit.end(), false), 80);
}

}  // namespace
}  // namespace zavel::platform::presenters
