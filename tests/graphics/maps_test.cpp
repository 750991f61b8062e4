// Tests of the home range maps: crosses at the fixes' pixels, the ellipses at their parametric
// points, the kernel contour outlines, the hull edges, the legends and titles as font bits, the
// refusal of fixes at one place and the Hercules colour table.
#include "zavel/graphics/maps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "zavel/data/settings.h"
#include "zavel/estimators/contour_levels.h"
#include "zavel/estimators/contours.h"
#include "zavel/estimators/jennrich_turner.h"
#include "zavel/graphics/graphics_state.h"
#include "zavel/platform/cell_screen.h"
#include "zavel/platform/font.h"

namespace zavel::graphics {
namespace {

namespace platform = zavel::platform;

// A page position in whole pixels, with x as the column and y as the row counted downwards. The
// ordering exists so that pixels can be kept in a std::set; two pixels count as the same there
// only when both coordinates agree.
struct Pixel {
    int x = 0;
    int y = 0;
    bool operator<(const Pixel& o) const { return std::pair(x, y) < std::pair(o.x, o.y); }
};
// A straight piece of an outline in page coordinates. The ends are long double so that distances
// are worked out in fractions of a pixel.
struct Segment {
    long double ax, ay, bx, by;
};

// Distance of a pixel from a segment, in pixels.
long double distance(const Segment& s, long double px, long double py) {
    const long double dx = s.bx - s.ax;
    const long double dy = s.by - s.ay;
    const long double length2 = dx * dx + dy * dy;
    // t is the place of the pixel's foot along the segment, 0 at a and 1 at b. Neighbouring points
    // can round to the same pixel, which gives length 0; t = 0 then measures to that point instead
    // of dividing by zero. Clamping makes the ends count: for (0,0)-(10,0) and pixel (13,4), t =
    // 1.3 becomes 1 and the distance is 5.
    long double t = length2 == 0.0L ? 0.0L : ((px - s.ax) * dx + (py - s.ay) * dy) / length2;
    t = std::clamp(t, 0.0L, 1.0L);
    return std::hypot(px - (s.ax + t * dx), py - (s.ay + t * dy));
}
// An empty list gives false, so the outline drawn last, which has none after it, gets no pixels
// excused by this test.
bool near_any(const std::vector<Segment>& segments, int x, int y, long double within) {
    return std::any_of(segments.begin(), segments.end(), [&](const Segment& s) { return distance(s, x, y) <= within; });
}
// Joins consecutive points only and does not close the figure: a caller with a ring must repeat
// its first point at the end. Fewer than two points add nothing.
void add_polyline(std::vector<Segment>& out, const std::vector<Pixel>& points) {
    for (std::size_t k = 1; k < points.size(); ++k)
        out.push_back({static_cast<long double>(points[k - 1].x), static_cast<long double>(points[k - 1].y),
                       static_cast<long double>(points[k].x), static_cast<long double>(points[k].y)});
}

// The text in the 8 x 8 font with its top left at (x, y): every set bit in the colour and no
// clear bit in it.
::testing::AssertionResult text_at(int x, int y, const std::string& text, int colour) {
    const platform::GraphicsPage& g = page();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const platform::FontGlyph& glyph = platform::font_glyph(static_cast<std::uint8_t>(text[i]));
        for (int r = 0; r < 8; ++r)
            for (int b = 0; b < 8; ++b) {
                // Bit 7 of a glyph row is its leftmost pixel, hence the shift by 7 - b.
                const bool set = (glyph[static_cast<std::size_t>(r)] >> (7 - b)) & 1;
                const int px = x + 8 * static_cast<int>(i) + b;
                // One comparison covers both directions: a set bit must have the colour and a
                // clear bit must not. A clear bit may hold some other colour, so text over a
                // differently coloured drawing still matches.
                if ((g.get_pixel(px, y + r) == colour) != set)
                    return ::testing::AssertionFailure() << "\"" << text << "\" differs at character " << i
                                                         << ", pixel (" << px << ", " << y + r << ")";
            }
    }
    return ::testing::AssertionSuccess();
}

// Right-aligns the number with blanks, as the legends print it: 12.34 with width 8 and 1 decimal
// gives four blanks and "12.3". A longer number is not cut to the width.
std::string fixed(long double value, int width, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%*.*Lf", width, decimals, value);
    return buffer;
}

// The plot frame worked out here: the larger extent fills 0.6 of max_y, margin max_y div 4.
struct Frame {
    long double x_min = 0, y_min = 0, scale = 0;
    int margin = 0, max_y = 0;
    // Rows grow downwards while y grows upwards, so y is subtracted from max_y. With max_y 479 and
    // an extent of 400 the margin is 119 and the scale 0.7185: the west edge falls on column 119,
    // the point 400 further east on 119 + 287 = 406, and the south edge on row 360.
    Pixel at(float x, float y) const {
        return {margin + static_cast<int>(std::nearbyint((x - x_min) * scale)),
                max_y - static_cast<int>(std::nearbyint((y - y_min) * scale)) - margin};
    }
};
// One scale serves both axes, so shapes keep their proportions. The fixes must not all lie at one
// place, since the larger extent is the divisor.
Frame frame_of(const std::vector<float>& x, const std::vector<float>& y, int max_y) {
    const auto [x_lo, x_hi] = std::minmax_element(x.begin(), x.end());
    const auto [y_lo, y_hi] = std::minmax_element(y.begin(), y.end());
    const float span = std::max(*x_hi - *x_lo, *y_hi - *y_lo);
    Frame f;
    f.x_min = *x_lo;
    f.y_min = *y_lo;
    // The narrowing to float matters: a scale kept in long double could round a point near a half
    // pixel to the neighbouring pixel.
    f.scale = static_cast<float>(0.6L * max_y / span);  // held as a single
    f.margin = max_y / 4;
    f.max_y = max_y;
    return f;
}

// The nine pixels of a cross.
std::vector<Pixel> cross_pixels(Pixel c) {
    std::vector<Pixel> p;
    for (int d = -2; d <= 2; ++d) p.push_back({c.x, c.y + d});
    // The centre is already in the vertical stroke, so it is left out here: 5 + 4 = 9 pixels, none
    // twice.
    for (int d = -2; d <= 2; ++d)
        if (d != 0) p.push_back({c.x + d, c.y});
    return p;
}

class MapTest : public ::testing::Test {
protected:
    // The screen, the graphics state, the colour table and the area divisor are shared by all
    // tests in the process, so each is reset before the fixes are made.
    void SetUp() override {
        platform::reset_screen();
        reset_graphics_state();
        reset_jt_colours();
        data::set_area_divisor(1.0f);  // metres: 10000 square units per hectare
        // Two loose clusters along a rising diagonal, whole metres.
        std::uint32_t seed = 12345;
        // A small generator with a fixed seed gives the same fixes on every run. The unsigned
        // product wraps modulo 2^32 by definition, so the result does not depend on the platform.
        const auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return static_cast<int>((seed >> 16) % 1000);
        };
        for (int i = 0; i < 40; ++i) {
            const int cluster = i % 2;
            const int u = next() % 150;
            const int v = next() % 150;
            // u and v are each 0 to 149, so x stays within 1000 to 1498 and y within 5000 to 5336.
            // The shares v / 3 and u / 4 slant each cluster, and the odd fixes are shifted by
            // (300, 150).
            xs_.push_back(static_cast<float>(1000 + cluster * 300 + u + v / 3));
            ys_.push_back(static_cast<float>(5000 + cluster * 150 + v + u / 4));
        }
        n_ = static_cast<std::uint16_t>(xs_.size());
        // The estimators' arrays count from 1, the vectors from 0; element 0 of x_ and y_ is not
        // filled here.
        for (std::size_t i = 1; i <= n_; ++i) {
            x_[i] = xs_[i - 1];
            y_[i] = ys_[i - 1];
        }
    }
    void TearDown() override {
        reset_graphics_state();
        reset_jt_colours();
        data::set_area_divisor(1.0f);
        // The kernel test switches this setting off, so it is put back here even if that test
        // stops early.
        estimators::set_narrow_scan_window(true);
    }
    // These read the current graphics state, so they hold the page's size only once a page has
    // been opened, by the test or by the plot.
    int max_x() const { return graphics_state().max_x; }
    int max_y() const { return graphics_state().max_y; }

    // Every pixel of the colour lies on a cross of a fix; the crosses' pixels that no later
    // outline comes near (and outside the legend corner) are in the colour. At least `least`
    // pixels are checked that way.
    void expect_crosses(const Frame& f, int colour, const std::vector<Segment>& outlines, int least) {
        std::set<Pixel> crosses;
        int checked = 0;
        for (std::size_t i = 0; i < xs_.size(); ++i)
            for (const Pixel& p : cross_pixels(f.at(xs_[i], ys_[i]))) {
                // The pixel is recorded before the skip below. A cross pixel near an outline may
                // be painted over, but if it still has the cross colour it must not count as
                // stray.
                crosses.insert(p);
                if (near_any(outlines, p.x, p.y, 2.5L) || in_legend(p)) continue;
                ++checked;
                EXPECT_EQ(page().get_pixel(p.x, p.y), colour) << "fix " << i + 1 << " pixel " << p.x << "," << p.y;
            }
        // Guards against a pass in which nearly everything was skipped. 40 fixes with 9 pixels
        // each give at most 360 checks.
        EXPECT_GE(checked, least);
        const platform::GraphicsPage& g = page();
        // The reverse direction, over the whole page with the legend corner included. It works
        // only because the crosses' colour is used by no outline, legend or title.
        for (int y = 0; y <= max_y(); ++y)
            for (int x = 0; x <= max_x(); ++x)
                if (g.get_pixel(x, y) == colour) {
                    EXPECT_TRUE(crosses.count({x, y})) << "stray pixel " << x << "," << y;
                }
    }
    // On a page 640 pixels wide this is column 439 and beyond, down to row 95. It takes in the
    // file name, the heading and the legend rows, the lowest of which starts at row 80.
    bool in_legend(const Pixel& p) const { return p.x >= max_x() - 200 && p.y <= 95; }

    void expect_titles(int name_colour, const std::string& heading, int heading_x) {
        EXPECT_TRUE(text_at(max_x() - 130, 10, "SITE.DAT", name_colour));
        EXPECT_TRUE(text_at(heading_x, 20, heading, 15));
        // Centred on (max_x div 2, max_y - 10): 34 characters of 8 pixels, 8 rows.
        EXPECT_TRUE(text_at(max_x() / 2 - 136, max_y() - 14, "Any key to continue, Alt+S to save", 15));
        // The plot has to leave the text alignment and line thickness at their defaults, or
        // whatever is drawn next would inherit its settings.
        EXPECT_EQ(page().get_text_justify_horizontal(), platform::HorizontalJustify::left);
        EXPECT_EQ(page().get_text_justify_vertical(), platform::VerticalJustify::top);
        EXPECT_EQ(page().get_line_thickness(), platform::normal_width);
    }

    std::vector<float> xs_, ys_;
    std::uint16_t n_ = 0;
    data::PointArray x_, y_;
};

// The 101 points of a Jennrich-Turner ellipse on the page, by its parametric form.
std::vector<Pixel> ellipse_points(const estimators::JtEllipse& e, const Frame& f) {
    // The centre is kept unrounded; only the finished points are rounded. Using Frame::at here
    // would round twice and could shift points by a pixel.
    const long double cx = f.margin + (e.mean_x - f.x_min) * f.scale;
    const long double cy = f.max_y - (e.mean_y - f.y_min) * f.scale - f.margin;
    const long double a = e.semi_a * f.scale;
    const long double b = e.semi_b * f.scale;
    const long double theta = e.angle;
    std::vector<Pixel> points;
    for (int k = 0; k <= 100; ++k) {
        // A full turn takes 50 steps, so k = 0 to 100 goes round twice: k = 25 is the point
        // opposite the start, k = 50 is the start again, and the trace closes on itself.
        const long double t = k * 2.0L * std::numbers::pi_v<long double> / 50.0L;
        // The sine terms in y have the signs for rows growing downwards: at t = 0 the point is (cx
        // + a cos theta, cy - a sin theta), so a positive angle rises to the right on the page.
        points.push_back({static_cast<int>(std::nearbyint(cx + a * std::cos(t) * std::cos(theta) +
                                                          b * std::sin(t) * std::sin(theta))),
                          static_cast<int>(std::nearbyint(cy + b * std::sin(t) * std::cos(theta) -
                                                          a * std::cos(t) * std::sin(theta)))});
    }
    return points;
}

TEST_F(MapTest, JennrichTurnerDrawsThreeEllipsesOverTheFixesWithTheirLegend) {
    // This plot is given a page that is already open, unlike the kernel and hull plots, which are
    // called below without one.
    open_graphics();
    ASSERT_EQ(plot_jennrich_turner(n_, x_, y_, "SITE.DAT"), MapStatus::drawn);
    const Frame f = frame_of(xs_, ys_, max_y());

    // Levels in drawing order: 0.95 (index 3), 0.90 (2), 0.75 (1).
    const int levels[] = {3, 2, 1};
    const int colours[] = {15, 11, 10};
    const char* labels[] = {"95", "90", "75"};
    std::vector<std::vector<Pixel>> ellipses;
    // The ellipses come from the same estimator the plot draws from, so this test judges the
    // drawing and the legend, not the statistics.
    for (const int level : levels) ellipses.push_back(ellipse_points(estimators::jt_ellipse(n_, level, x_, y_), f));
    // The ellipse is tilted, so a mirrored or unrotated trace would miss its points.
    EXPECT_GT(std::abs(estimators::jt_ellipse(n_, 3, x_, y_).angle), 0.2f);

    std::vector<Segment> all_outlines;
    for (const auto& e : ellipses) add_polyline(all_outlines, e);
    for (std::size_t r = 0; r < 3; ++r) {
        SCOPED_TRACE(labels[r]);
        std::vector<Segment> later;
        // Only ellipses drawn after this one can paint over it, so only those excuse a pixel. The
        // last level has none.
        for (std::size_t q = r + 1; q < 3; ++q) add_polyline(later, ellipses[q]);
        int checked = 0;
        for (const Pixel& p : ellipses[r]) {
            if (near_any(later, p.x, p.y, 2.5L) || in_legend(p)) continue;
            ASSERT_TRUE(p.x >= 0 && p.y >= 0 && p.x <= max_x() && p.y <= max_y());
            ++checked;
            EXPECT_EQ(page().get_pixel(p.x, p.y), colours[r]) << p.x << "," << p.y;
        }
        // Counted out of the 101 points, which include the second turn.
        EXPECT_GE(checked, 80);

        // Legend row: a thick line in the level's colour, then the level and the hectares.
        const int y = 30 + 10 * static_cast<int>(r);
        const int x0 = max_x() - 140;
        // The line covers columns x0 - 10 to x0 + 10 and three rows centred on y + 3. The check
        // after it finds the next column to the left empty, which fixes where the line starts.
        for (int x = x0 - 10; x <= x0 + 10; ++x)
            for (int dy = 2; dy <= 4; ++dy) EXPECT_EQ(page().get_pixel(x, y + dy), colours[r]) << x;
        EXPECT_EQ(page().get_pixel(x0 - 11, y + 3), 0);
        const long double hectares = estimators::jt_ellipse(n_, levels[r], x_, y_).area / 10000.0L;
        EXPECT_TRUE(text_at(x0 + 20, y, labels[r] + fixed(hectares, 8, 1), 15));
    }
    expect_crosses(f, 14, all_outlines, 150);
    expect_titles(12, "Contour %   Area (ha)", max_x() - 170);
    // The page stays open for the caller's key.
    EXPECT_TRUE(graphics_state().graphics_open);
}

// The legend's level and hectares stay apart whatever the area, and within the row's room.
TEST(JtLegendText, LevelAndHectaresStayApartWithinTheRow) {
    struct Case {
        const char* label;
        long double hectares;
        const char* text;
    };
    const Case cases[] = {
        {"95", 41.24L, "95    41.2"},          // as always: the hectares right-aligned in 8
        {"90", 99999.94L, "90 99999.9"},       // the largest area that leaves the 8 a blank of their own
        {"95", 287512.7L, "95 287512.7"},      // ran together as "95287512.7" before
        {"75", 12345678.94L, "75 12345678.9"},
        {"95", 123456789012.3L, "95 123456789012"},  // too long for the row with its decimal
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = jt_legend_text(c.label, c.hectares);
        EXPECT_EQ(text, c.text);
        EXPECT_LE(text.size(), jt_legend_chars);
    }
}

TEST_F(MapTest, JennrichTurnerLegendOfAVastEllipseKeepsItsNumbersApart) {
    // The fixture's fixes spread wider: an ellipse of about 287,512.7 ha at 0.95.
    const long double base_ha = estimators::jt_ellipse(n_, 3, x_, y_).area / 10000.0L;
    const auto scale = static_cast<float>(std::sqrt(287512.7L / base_ha));
    for (std::size_t i = 1; i <= n_; ++i) {
        x_[i] = scale * xs_[i - 1];
        y_[i] = scale * ys_[i - 1];
    }
    open_graphics();
    ASSERT_EQ(plot_jennrich_turner(n_, x_, y_, "SITE.DAT"), MapStatus::drawn);
    const long double hectares = estimators::jt_ellipse(n_, 3, x_, y_).area / 10000.0L;
    ASSERT_NEAR(static_cast<double>(hectares), 287512.7, 1.0);  // singles in the scaled fixes
    const int x0 = max_x() - 140;
    EXPECT_TRUE(text_at(x0 + 20, 30, "95 " + fixed(hectares, 8, 1), 15));
    // The row ends inside the page.
    EXPECT_LE(x0 + 20 + 8 * 11, max_x() + 1);
}

TEST_F(MapTest, JennrichTurnerOnHerculesTurnsTheColourTableWhiteForTheRun) {
    platform::set_colour_display(false);
    open_graphics();
    ASSERT_EQ(graphics_state().graphics_driver, platform::driver_hercules);
    ASSERT_EQ(plot_jennrich_turner(n_, x_, y_, "SITE.DAT"), MapStatus::drawn);
    // The extra parentheses keep the commas of the type and its values from being taken as
    // separators of macro arguments.
    EXPECT_EQ(jt_colours(), (std::array<int, 4>{15, 15, 15, 15}));
    // The fixes and the outlines light the one colour of the page.
    const Frame f = frame_of(xs_, ys_, max_y());
    // The page has one bit of colour, so a pixel drawn in colour 15 reads back as 1.
    EXPECT_EQ(page().get_pixel(f.at(xs_[0], ys_[0]).x, f.at(xs_[0], ys_[0]).y), 1);
    // The white table must survive closing and reopening the page. That is also why the fixture
    // resets it around every test.
    close_graphics();
    open_graphics();
    EXPECT_EQ(jt_colours(), (std::array<int, 4>{15, 15, 15, 15}));
}

TEST_F(MapTest, KernelContoursDrawFiveLevelsOverTheFixesWithTheirLegend) {
    // The grid and its sorted working copies, as the Range menu prepares them.
    const auto grid = std::make_unique<estimators::KernelGrid>();
    // The estimator works in the arrays it is given, so it gets copies, and the same copies must
    // go on to the plot and to the contours cut below.
    data::PointArray cx = x_;
    data::PointArray cy = y_;
    ASSERT_EQ(estimators::compute_kernel_grid(n_, cx, cy, *grid), estimators::KernelStatus::computed);
    // Switched off first, so that finding it on after the plot proves the plot itself turned it
    // on.
    estimators::set_narrow_scan_window(false);
    ASSERT_EQ(plot_kernel_contours(n_, *grid, cx, cy, "SITE.DAT"), MapStatus::drawn);
    EXPECT_TRUE(graphics_state().graphics_open);
    EXPECT_TRUE(estimators::narrow_scan_window());
    EXPECT_FALSE(estimators::contour_work_allocated());

    // The same contours cut here, with the narrowed scan window.
    std::vector<std::unique_ptr<estimators::ContourResult>> results;
    // The work arrays are prepared once, used for all levels and then released. The scan window is
    // still as the plot left it, so both sets of contours are cut alike.
    estimators::prepare_contours(n_, cx, cy, *grid);
    for (const float level : estimators::kernel_contour_levels) {
        results.push_back(std::make_unique<estimators::ContourResult>());
        estimators::contour_at_level(n_, level, *results.back(), *grid);
    }
    estimators::release_contour_work();

    const Frame f = frame_of(xs_, ys_, max_y());
    // Each level's rings on the page, closed back to their first vertex.
    std::vector<std::vector<std::vector<Pixel>>> rings(5);
    for (std::size_t i = 0; i < 5; ++i) {
        const estimators::ContourResult& r = *results[i];
        for (std::size_t p = 1; p <= r.polygon_count; ++p) {
            std::vector<Pixel> ring;
            // Polygons and their points count from 1, and last_point is inclusive.
            for (std::size_t k = r.first_point[p]; k <= r.last_point[p]; ++k)
                ring.push_back(f.at(r.point_x[k], r.point_y[k]));
            ring.push_back(ring.front());
            rings[i].push_back(ring);
        }
    }
    std::vector<Segment> all_outlines;
    for (const auto& level : rings)
        for (const auto& ring : level) add_polyline(all_outlines, ring);

    const char* labels[] = {" 95", " 90", " 75", " 50", " 20"};
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(labels[i]);
        // Colours run from 9 for the 95 % level to 13 for the 20 % level, so 14 stays free for the
        // crosses.
        const int colour = static_cast<int>(i) + 9;
        ASSERT_GT(results[i]->polygon_count, 0);
        std::vector<Segment> later;
        for (std::size_t q = i + 1; q < 5; ++q)
            for (const auto& ring : rings[q]) add_polyline(later, ring);
        int checked = 0;
        for (const auto& ring : rings[i])
            for (std::size_t k = 0; k < ring.size(); ++k) {
                // The vertices, and the middle of each edge.
                const Pixel& p = ring[k];
                std::vector<Pixel> probes = {p};
                // The ring's last entry repeats its first vertex and starts no edge, so it gets no
                // midpoint. Integer division drops the half: columns 101 and 104 give 102.
                if (k + 1 < ring.size()) probes.push_back({(p.x + ring[k + 1].x) / 2, (p.y + ring[k + 1].y) / 2});
                for (const Pixel& q : probes) {
                    if (near_any(later, q.x, q.y, 2.5L) || in_legend(q)) continue;
                    ++checked;
                    EXPECT_EQ(page().get_pixel(q.x, q.y), colour) << q.x << "," << q.y;
                }
            }
        EXPECT_GE(checked, 10);

        // Legend row at 10 i + 34: a thick line in the level's colour, level and hectares in white.
        const int y = 10 * static_cast<int>(i + 1) + 34;
        const int x0 = max_x() - 170;
        for (int x = x0; x <= x0 + 10; ++x)
            for (int dy = -1; dy <= 1; ++dy) EXPECT_EQ(page().get_pixel(x, y + dy), colour) << x;
        EXPECT_EQ(page().get_pixel(x0 + 11, y), 0);
        EXPECT_TRUE(
            text_at(x0 + 30, y - 4, std::string(labels[i]) + " " + fixed(results[i]->area / 10000.0L, 10, 2), 15));
    }
    expect_crosses(f, 14, all_outlines, 120);
    expect_titles(11, "CONTOUR (%)  AREA (ha)", max_x() - 190);
}

// The hull worked out here: Andrew's monotone chain, vertices only.
std::vector<std::pair<float, float>> hull_of(const std::vector<float>& x, const std::vector<float>& y) {
    std::vector<std::pair<float, float>> p;
    for (std::size_t i = 0; i < x.size(); ++i) p.emplace_back(x[i], y[i]);
    std::sort(p.begin(), p.end());
    // Repeated fixes are removed after sorting, since unique only finds neighbours that are equal.
    p.erase(std::unique(p.begin(), p.end()), p.end());
    // Twice the signed area of the triangle o, a, b: positive for a left turn, 0 when the three
    // are in line.
    const auto cross = [](auto o, auto a, auto b) {
        return (static_cast<long double>(a.first) - o.first) * (static_cast<long double>(b.second) - o.second) -
               (static_cast<long double>(a.second) - o.second) * (static_cast<long double>(b.first) - o.first);
    };
    std::vector<std::pair<float, float>> h(2 * p.size());
    std::size_t k = 0;
    // The lower chain, west to east. Popping on <= 0 also drops points in line: for (0,0), (0,2),
    // (1,0), (2,0) the chain ends as (0,0), (2,0).
    for (std::size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    // The upper chain, back from the last point but one. t keeps the lower chain from being
    // popped. In the example (1,0) is pushed and popped again, then (0,2) and (0,0) follow.
    for (std::size_t i = p.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    // The upper chain ends on the starting point, so that repeat is cut off: the example leaves
    // three vertices.
    h.resize(k - 1);
    return h;
}

TEST_F(MapTest, McpDrawsTheHullOverTheFixesWithItsArea) {
    const data::PointArray x_before = x_;
    const data::PointArray y_before = y_;
    ASSERT_EQ(plot_mcp(n_, x_, y_, "SITE.DAT"), MapStatus::drawn);
    EXPECT_TRUE(graphics_state().graphics_open);
    // The plot worked on copies.
    EXPECT_EQ(x_.cells, x_before.cells);
    EXPECT_EQ(y_.cells, y_before.cells);

    const Frame f = frame_of(xs_, ys_, max_y());
    const auto hull = hull_of(xs_, ys_);
    ASSERT_GE(hull.size(), 4u);
    std::vector<Pixel> ring;
    long double twice_area = 0.0L;
    for (std::size_t k = 0; k < hull.size(); ++k) {
        const auto& a = hull[k];
        const auto& b = hull[(k + 1) % hull.size()];
        // The shoelace sum in field units, so the expected area carries no pixel rounding. Its
        // sign depends on the direction round the hull, hence the abs where it is used.
        twice_area += static_cast<long double>(a.first) * b.second - static_cast<long double>(b.first) * a.second;
        ring.push_back(f.at(a.first, a.second));
    }
    ring.push_back(ring.front());
    // Every edge, sampled each pixel along its length, is light cyan.
    for (std::size_t k = 0; k + 1 < ring.size(); ++k) {
        const Pixel a = ring[k];
        const Pixel b = ring[k + 1];
        // One sample for each pixel along the longer axis, so no pixel is passed over: from
        // (100,50) to (110,54) there are 10 steps and the fifth is (105,52). No sample is skipped,
        // as the hull lies over the crosses.
        const int steps = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
        for (int s = 0; s <= steps; ++s) {
            const int px = static_cast<int>(std::nearbyint(a.x + (b.x - a.x) * static_cast<long double>(s) / steps));
            const int py = static_cast<int>(std::nearbyint(a.y + (b.y - a.y) * static_cast<long double>(s) / steps));
            EXPECT_EQ(page().get_pixel(px, py), 11) << "edge " << k << " at " << px << "," << py;
        }
    }
    // No light cyan but the outline's thick line, away from the file name.
    std::vector<Segment> outline;
    add_polyline(outline, ring);
    int outline_pixels = 0;
    for (int y = 0; y <= max_y(); ++y)
        for (int x = 0; x <= max_x(); ++x)
            if (page().get_pixel(x, y) == 11 && !in_legend({x, y})) {
                ++outline_pixels;
                EXPECT_TRUE(near_any(outline, x, y, 1.5L)) << x << "," << y;
            }
    EXPECT_GT(outline_pixels, 600);
    expect_crosses(f, 14, outline, 250);
    EXPECT_TRUE(text_at(max_x() - 129, 40, fixed(std::abs(twice_area) / 2.0L / 10000.0L, 10, 2), 15));
    expect_titles(11, "   MCP 100% AREA (ha)", max_x() - 190);
}

TEST_F(MapTest, AreasAreInHectaresOfTheUnitSize) {
    // Coordinates in units of 10 m: a hectare is 100 square units.
    data::set_area_divisor(10.0f);
    ASSERT_EQ(plot_mcp(n_, x_, y_, "SITE.DAT"), MapStatus::drawn);
    const auto hull = hull_of(xs_, ys_);
    long double twice_area = 0.0L;
    for (std::size_t k = 0; k < hull.size(); ++k) {
        const auto& a = hull[k];
        const auto& b = hull[(k + 1) % hull.size()];
        twice_area += static_cast<long double>(a.first) * b.second - static_cast<long double>(b.first) * a.second;
    }
    // The coordinates are those of the previous test, so the printed figure is 100 times as large:
    // the division is by 100 instead of 10000.
    EXPECT_TRUE(text_at(max_x() - 129, 40, fixed(std::abs(twice_area) / 2.0L / 100.0L, 10, 2), 15));
}

TEST_F(MapTest, FixesAtOnePlaceAreRefusedWithNothingDrawn) {
    for (std::size_t i = 1; i <= n_; ++i) {
        x_[i] = 1234.0f;
        y_[i] = 5678.0f;
    }
    EXPECT_FALSE(has_plot_extent(n_, x_, y_));
    // An empty grid is enough, as the refusal has to come from the fixes alone.
    const estimators::KernelGrid grid{};
    EXPECT_EQ(plot_kernel_contours(n_, grid, x_, y_, "SITE.DAT"), MapStatus::all_fixes_at_one_place);
    // These two plots open the page themselves, so a refusal must come before that and leave it
    // closed, with no contour work held.
    EXPECT_FALSE(graphics_state().graphics_open);
    EXPECT_EQ(plot_mcp(n_, x_, y_, "SITE.DAT"), MapStatus::all_fixes_at_one_place);
    EXPECT_FALSE(graphics_state().graphics_open);
    EXPECT_FALSE(estimators::contour_work_allocated());
    open_graphics();
    EXPECT_EQ(plot_jennrich_turner(n_, x_, y_, "SITE.DAT"), MapStatus::all_fixes_at_one_place);
    // Here the page was opened beforehand, so the proof of refusal is that every pixel is still 0.
    const auto& pixels = page().pixels();
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](std::uint8_t p) { return p == 0; }));
    // One fix apart is enough for a map.
    y_[n_] = 5679.0f;
    // All x are still equal; one unit in y suffices because only the larger of the two extents has
    // to be above zero.
    EXPECT_TRUE(has_plot_extent(n_, x_, y_));
}

}  // namespace
}  // namespace zavel::graphics
