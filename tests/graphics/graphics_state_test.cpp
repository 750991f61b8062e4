// Tests of the graphics page state: opening and reopening, the plot frame and pixel rounding, the
// cross, label and caption helpers and the palette sets.
#include "zavel/graphics/graphics_state.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <vector>

#include "zavel/platform/cell_screen.h"

namespace zavel::graphics {
namespace {

namespace platform = zavel::platform;

// Each test drives the shared graphics state and emulated page through the public helpers, then
// reads back state fields, pixels or registers. The fixture clears both before and after every
// fixture test, because the adapter choice and the remembered driver outlive a test and would
// change the next opening. Display settings therefore have to be made after SetUp and before
// open_graphics. The rounding table needs no page and runs without the fixture, while plotting,
// drawing and palette tests open the page first, since sizes and colours depend on the adapter
// found.
class GraphicsStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::reset_screen();
        reset_graphics_state();
    }
    void TearDown() override {
        reset_graphics_state();
        platform::reset_screen();
    }
};

TEST_F(GraphicsStateTest, FirstOpeningDetectsAndRemembersThePage) {
    EXPECT_EQ(graphics_state().graphics_driver, 0);
    EXPECT_FALSE(graphics_state().graphics_open);
    open_graphics();
    const GraphicsState& s = graphics_state();
    EXPECT_EQ(s.graphics_driver, platform::driver_vga);
    EXPECT_EQ(s.graphics_mode, platform::mode_vga_high);
    EXPECT_TRUE(s.graphics_open);
    EXPECT_TRUE(platform::graphics_active());
    EXPECT_EQ(s.max_x, 639);
    EXPECT_EQ(s.max_y, 479);
    EXPECT_EQ(s.aspect_ratio, 1.0f);
    close_graphics();
    EXPECT_FALSE(graphics_state().graphics_open);
    EXPECT_FALSE(platform::graphics_active());
}

TEST_F(GraphicsStateTest, MonochromeDisplayOpensHerculesWithItsAspectRatio) {
    // This has to come before the opening, because the display is examined only while no driver is
    // remembered.
    platform::set_colour_display(false);
    open_graphics();
    const GraphicsState& s = graphics_state();
    EXPECT_EQ(s.graphics_driver, platform::driver_hercules);
    EXPECT_EQ(s.max_x, 719);
    EXPECT_EQ(s.max_y, 347);
    EXPECT_FLOAT_EQ(s.aspect_ratio, 0.6444f);
}

TEST_F(GraphicsStateTest, SecondOpeningKeepsTheFirstDriverSizeAndAspect) {
    platform::set_display_adapter(platform::Adapter::ega);
    open_graphics();
    EXPECT_EQ(graphics_state().graphics_driver, platform::driver_ega);
    EXPECT_FLOAT_EQ(graphics_state().aspect_ratio, 0.7292f);
    // A non-default colour and one set pixel give the close and the reopening something to undo;
    // without them the later checks for 0 and 15 would prove nothing.
    page().set_colour(3);
    page().put_pixel(5, 5, 3);
    close_graphics();
    EXPECT_EQ(page().get_pixel(5, 5), 0);  // closing clears the page
    // Detection would now find VGA; the reopening does not ask.
    platform::set_display_adapter(platform::Adapter::vga);
    open_graphics();
    const GraphicsState& s = graphics_state();
    EXPECT_EQ(s.graphics_driver, platform::driver_ega);
    EXPECT_EQ(s.graphics_mode, platform::mode_ega_high);
    EXPECT_EQ(s.max_x, 639);
    EXPECT_EQ(s.max_y, 349);
    EXPECT_FLOAT_EQ(s.aspect_ratio, 0.7292f);
    EXPECT_TRUE(s.graphics_open);
    EXPECT_EQ(page().get_colour(), 15);  // settings back at their defaults
    EXPECT_EQ(page().get_max_y(), 349);
}

TEST_F(GraphicsStateTest, NoAdapterEndsTheProgramWithTheDriverLine) {
    platform::set_display_adapter(platform::Adapter::none);
    // The statement runs in a child process, and the pattern is matched against that child's
    // standard error only. The driver line goes to standard output, so dup2 first points standard
    // output at standard error. The anchors require the line to be the whole output, and the exit
    // code must be 0 even though opening failed.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            open_graphics();
        },
        ::testing::ExitedWithCode(0), "^BGI driver not found\n$");
}

struct RoundCase {
    long double in;
    std::int16_t out;
};

// Values that fit 32 bits wrap to their low sixteen: 32767.5 ties to 32768 and reads as -32768,
// and 70000 - 65536 leaves 4464. Values beyond 32 bits give 0 instead of their own low bits;
// 1.0e10 would otherwise come out as -7168.
const RoundCase round_cases[] = {
    {0.5L, 0},   {1.5L, 2},          {2.5L, 2},     {-0.5L, 0},       {-1.5L, -2},        {-2.5L, -2},  {2.4999L, 2},
    {-3.7L, -4}, {32767.5L, -32768}, {65536.4L, 0}, {70000.0L, 4464}, {-32769.0L, 32767}, {1.0e10L, 0}, {-1.0e12L, 0},
};

TEST(RoundPixel, TiesToEvenLowSixteenBitsOfThirtyTwo) {
    for (const RoundCase& c : round_cases) {
        SCOPED_TRACE(static_cast<double>(c.in));
        EXPECT_EQ(round_pixel(c.in), c.out);
    }
}

TEST_F(GraphicsStateTest, PlotFrameFillsSixtyPercentOfTheHeight) {
    open_graphics();
    // X extent 200 larger than Y extent 10.
    std::vector<float> x = {300.0f, 100.0f, 250.0f};
    std::vector<float> y = {50.0f, 55.0f, 60.0f};
    const std::optional<PlotFrame> f = make_plot_frame(3, x, y);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->x_min, 100.0f);
    EXPECT_EQ(f->y_min, 50.0f);
    EXPECT_EQ(f->span, 200.0f);
    // The larger extent alone sets the scale for both axes, so shapes keep their proportions:
    // 287.4 / 200 = 1.437 pixels per unit. Values copied from the input are compared exactly, this
    // computed one with a tolerance.
    EXPECT_FLOAT_EQ(f->scale, 0.6f * 479.0f / 200.0f);
    EXPECT_EQ(f->margin, 119);
    // The lowest fix lies on row max_y - margin; the widest reaches 60% of 479 pixels right.
    EXPECT_EQ(to_screen(*f, 100.0f, 50.0f).x, 119);
    EXPECT_EQ(to_screen(*f, 100.0f, 50.0f).y, 360);
    // 200 units * 1.437 = 287.4, which rounds to 287 before the margin is added.
    EXPECT_EQ(to_screen(*f, 300.0f, 50.0f).x, 119 + 287);
    EXPECT_EQ(to_screen(*f, 300.0f, 60.0f).y, 360 - 14);  // 10 * 1.437 = 14.37
}

TEST_F(GraphicsStateTest, AllFixesOnOneSpotGiveNoFrame) {
    open_graphics();
    std::vector<float> x = {7.0f, 7.0f, 7.0f};
    std::vector<float> y = {3.0f, 3.0f, 3.0f};
    EXPECT_FALSE(make_plot_frame(3, x, y));
    EXPECT_FALSE(make_plot_frame(1, x, y));
    // An extent in one axis is enough: X still spans 0, but Y now spans 1, so the scale has a
    // non-zero divisor.
    y[2] = 4.0f;
    EXPECT_TRUE(make_plot_frame(3, x, y));
}

TEST_F(GraphicsStateTest, ToScreenRoundsTiesToEven) {
    open_graphics();
    PlotFrame f;
    // A factor of one half turns odd coordinates into exact ties. They also show that the offset
    // is rounded before the margin is added: 119 + 0.5 rounded as a whole would tie to 120, not
    // the 119 expected for the first case.
    f.scale = 0.5f;
    f.margin = 119;
    struct Case {
        float x, y;
        int column, row;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 119, 360},    // 0.5 -> 0
        {3.0f, 3.0f, 121, 358},    // 1.5 -> 2
        {5.0f, 5.0f, 121, 358},    // 2.5 -> 2
        {7.0f, 7.0f, 123, 356},    // 3.5 -> 4
        {-1.0f, -1.0f, 119, 360},  // -0.5 -> 0
        {-3.0f, -3.0f, 117, 362},  // -1.5 -> -2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        const platform::PagePoint p = to_screen(f, c.x, c.y);
        EXPECT_EQ(p.x, c.column);
        EXPECT_EQ(p.y, c.row);
    }
}

int count_colour(int colour) {
    int n = 0;
    // The whole page is scanned, so a stray pixel anywhere upsets the count, which checks at
    // chosen points would miss.
    for (const std::uint8_t p : page().pixels()) n += p == colour ? 1 : 0;
    return n;
}

TEST_F(GraphicsStateTest, DrawCrossIsTwoFivePixelLinesInTheDrawingColour) {
    open_graphics();
    page().set_colour(14);
    draw_cross(10, 20);
    // Two lines of five pixels share the centre, so 5 + 5 - 1 = 9.
    EXPECT_EQ(count_colour(14), 9);
    for (int d = -2; d <= 2; ++d) {
        EXPECT_EQ(page().get_pixel(10, 20 + d), 14);
        EXPECT_EQ(page().get_pixel(10 + d, 20), 14);
    }
    // At the page corner it is cut, not wrapped.
    page().clear_device();
    draw_cross(0, 0);
    // Only offsets 0 to 2 stay on the page in each direction: 3 + 3 - 1 = 5. Wrapped arms would
    // bring the count back to 9. The drawing colour 14 is still in force after clear_device.
    EXPECT_EQ(count_colour(14), 5);
}

TEST_F(GraphicsStateTest, LabelBoxHidesItsBandAndLeavesLeftTopAndWhite) {
    open_graphics();
    platform::GraphicsPage& g = page();
    g.set_bk_colour(1);
    g.set_colour(10);
    g.line(0, 30, 100, 30);  // a path under the band
    // The opposite alignment is set on purpose. If the helper relied on the alignment in force,
    // the text would end near column 20 instead of starting there.
    g.set_text_justify(platform::HorizontalJustify::right, platform::VerticalJustify::bottom);
    draw_label_box(20, 30, 14, "\xDB\xDB");
    for (int y = 20; y <= 40; ++y)
        for (int x = 15; x <= 45; ++x) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            // Two full-block glyphs make a solid 16 by 8 rectangle, centred vertically on row 30.
            // The band reaches one column and one row further, to 36 and 34, and the scanned area
            // extends past it so that overpainting shows.
            const bool band = x >= 20 && x <= 36 && y >= 26 && y <= 34;
            const bool text = x >= 20 && x <= 35 && y >= 26 && y <= 33;
            // The band is colour number 0, which shows the background (blue here) and prints as paper.
            const int expected = text ? 14 : band ? 0 : (y == 30 ? 10 : 0);
            EXPECT_EQ(g.get_pixel(x, y), expected);
        }
    EXPECT_EQ(g.get_colour(), 15);
    EXPECT_EQ(g.get_text_justify_horizontal(), platform::HorizontalJustify::left);
    EXPECT_EQ(g.get_text_justify_vertical(), platform::VerticalJustify::top);
}

TEST_F(GraphicsStateTest, CaptionPairCaptionAsAlignedPromptCentredLow) {
    open_graphics();
    platform::GraphicsPage& g = page();
    draw_caption_pair(100, 30, "\xDB", "\xDB\xDB");
    // The caption with the alignment in force (left/top).
    EXPECT_EQ(g.get_pixel(100, 30), 14);
    EXPECT_EQ(g.get_pixel(107, 37), 14);
    EXPECT_EQ(count_colour(14), 64);
    // The prompt centred on (319, 471).
    EXPECT_EQ(count_colour(12), 128);
    EXPECT_EQ(g.get_pixel(311, 467), 12);
    EXPECT_EQ(g.get_pixel(326, 474), 12);
    EXPECT_EQ(g.get_pixel(310, 467), 0);
    EXPECT_EQ(g.get_pixel(311, 466), 0);
    EXPECT_EQ(g.get_colour(), 15);
    // The helper leaves right/bottom in force, unlike the label box. Since the caption uses
    // whatever alignment is set, a caller drawing a second pair has to set its own again.
    EXPECT_EQ(g.get_text_justify_horizontal(), platform::HorizontalJustify::right);
    EXPECT_EQ(g.get_text_justify_vertical(), platform::VerticalJustify::bottom);
}

struct PaletteCase {
    int set, colour;
    platform::Rgb6 reg;  // the bytes' six low bits
};

const PaletteCase palette_cases[] = {
    {1, 1, {0x2C, 0x16, 0x3C}}, {1, 7, {0x28, 0x32, 0x3C}}, {2, 12, {0x30, 0x16, 0x00}},
    {3, 9, {0x3C, 0x1C, 0x12}}, {4, 1, {0x00, 0x00, 0x3F}}, {4, 10, {0x3F, 0x00, 0x00}},
    {5, 6, {0x2C, 0x2C, 0x2C}}, {6, 4, {0x30, 0x00, 0x00}}, {6, 15, {0x3C, 0x3C, 0x3C}},
};

TEST_F(GraphicsStateTest, PaletteSetsLoadRegistersOneToFifteenAndMapOneToOne) {
    open_graphics();
    for (const PaletteCase& c : palette_cases) {
        SCOPED_TRACE(std::to_string(c.set) + "/" + std::to_string(c.colour));
        // The sets are loaded one after another on the same open page, so each has to replace what
        // the previous one left.
        set_palette_set(c.set);
        EXPECT_EQ(page().get_rgb_register(c.colour), c.reg);
        // Register 0 holds the background and keeps its default whichever set is loaded.
        EXPECT_EQ(page().get_rgb_register(0), platform::default_register(0));
        for (int k = 0; k < 16; ++k) EXPECT_EQ(page().get_palette()[static_cast<std::size_t>(k)], k);
    }
    // Sets 4 and 5 are ramps over colours 1 to 10: blue to red, dark grey to white.
    for (std::size_t c = 1; c < 10; ++c) {
        SCOPED_TRACE(c);
        // A set's entries count from 0 while colours count from 1, so entry c belongs to colour c
        // + 1 and the nine comparisons span colours 1 to 10.
        EXPECT_GT(palette_set(4)[c].red, palette_set(4)[c - 1].red);
        EXPECT_LT(palette_set(4)[c].blue, palette_set(4)[c - 1].blue);
        EXPECT_GT(palette_set(5)[c].green, palette_set(5)[c - 1].green);
    }
    // Colour 6 shows register 6 now, not the brown of register 20.
    set_palette_set(6);
    EXPECT_EQ(page().shown_colours()[6], (platform::Rgb8{194, 89, 0}));  // 48/63 and 22/63 of 255
}

TEST_F(GraphicsStateTest, PaletteSetsOnEgaChangeOnlyTheMapping) {
    platform::set_display_adapter(platform::Adapter::ega);
    open_graphics();
    set_palette_set(1);
    // On this adapter the registers keep their defaults, yet colour 6 still has to be remapped to
    // 6, so the mapping cannot depend on the register load.
    EXPECT_EQ(page().get_rgb_register(1), platform::default_register(1));
    EXPECT_EQ(page().get_palette()[6], 6);
}

}  // namespace
}  // namespace zavel::graphics
