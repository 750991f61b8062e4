// Tests of the kernel surface plot: thinning, scene constants, the projection of the nodes, the
// facet colours by height, the title texts, the palette keys and the print keys.
#include "zavel/graphics/kernel_surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "zavel/graphics/graphics_state.h"
#include "zavel/platform/cell_screen.h"
#include "zavel/platform/font.h"
#include "zavel/platform/presenter.h"

namespace zavel::graphics {
namespace {

namespace platform = zavel::platform;

// What the page held when the display waited for a key, or when it printed.
struct PageShot {
    std::vector<std::uint8_t> pixels;
    std::array<platform::Rgb6, 16> registers{};
    platform::PaletteMap map{};
};

PageShot shoot() {
    const platform::GraphicsPage& g = platform::graphics_page();
    PageShot shot{g.pixels(), {}, g.get_palette()};
    for (int r = 0; r < 16; ++r) shot.registers[static_cast<std::size_t>(r)] = g.get_rgb_register(r);
    return shot;
}

// Feeds keys and keeps the page at every key read; escape once the keys run out.
class PagePresenter final : public platform::Presenter {
public:
    explicit PagePresenter(std::vector<platform::Key> keys) : keys_(keys.begin(), keys.end()) {
        platform::install_presenter(this);
    }
    ~PagePresenter() override { platform::install_presenter(nullptr); }
    PagePresenter(const PagePresenter&) = delete;
    PagePresenter& operator=(const PagePresenter&) = delete;

    void present() override {}
    std::optional<platform::Key> next_key() override {
        shots.push_back(shoot());
        if (keys_.empty()) {
            ran_out = true;
            if (++overrun_ > 100) std::abort();
            return platform::Key{27, 0};
        }
        const platform::Key key = keys_.front();
        keys_.pop_front();
        return key;
    }
    bool key_waiting() override { return !keys_.empty(); }
    void delay(unsigned) override {}
    void shutdown() override {}

    std::vector<PageShot> shots;
    bool ran_out = false;

private:
    std::deque<platform::Key> keys_;
    int overrun_ = 0;
};

constexpr platform::Key escape_key{27, 0};
constexpr platform::Key alt_p_key{0, 25};
constexpr platform::Key alt_w_key{0, 17};

int pixel(const PageShot& shot, int x, int y) {
    const int width = platform::graphics_page().width();
    return shot.pixels[static_cast<std::size_t>(y * width + x)];
}

// The scene as the 3D views define it, worked out by hand per adapter.
struct ExpectedScene {
    int max_x, max_y;
    int wall_height, base_row, floor_width;
    double aspect;
};
constexpr ExpectedScene vga_scene{639, 479, 119, 229, 958, 1.0};
constexpr ExpectedScene ega_scene{639, 349, 87, 149, 689, 0.7292};
constexpr ExpectedScene hercules_scene{719, 347, 86, 147, 1078, 0.6444};

// A node of the surface as seen: the node's height and its pixel, from double arithmetic.
struct NodeView {
    int height;
    platform::PagePoint at;
};

// Projects the nodes of surface values v(i, j) independently of the code under test.
class ExpectedSurface {
public:
    template <typename Value>
    ExpectedSurface(const ExpectedScene& scene, Value v) : scene_(scene) {
        double peak = 0.000001;
        for (int i = 1; i <= 51; ++i)
            for (int j = 1; j <= 51; ++j) peak = std::max(peak, static_cast<double>(v(i, j)));
        const double c = std::cos(std::numbers::pi / 4);
        const double s = std::sin(std::numbers::pi / 4) * scene.aspect;
        const double dx = (scene.floor_width - 10) / 50.0;
        const double dd = (scene.max_y - 2) / 50.0;
        for (int i = 1; i <= 51; ++i) {
            for (int j = 1; j <= 51; ++j) {
                const int h = static_cast<int>(std::nearbyint(static_cast<double>(v(i, j)) * scene.wall_height / peak));
                const double x = 10 + (j - 1) * dx;
                const double d = scene.max_y - (i - 1) * dd;
                const double y = scene.base_row - h;
                const double px = x + (d - x) * c;
                nodes_[idx(i, j)] = {
                    h, {static_cast<int>(std::nearbyint(px)), static_cast<int>(std::nearbyint(y - d * s + px * s))}};
            }
        }
    }
    const NodeView& node(int i, int j) const { return nodes_[idx(i, j)]; }
    // The colour of facet (i, j): the mean of its corner heights * 40 / max_y, rounded.
    int facet_colour(int i, int j) const {
        const double mean =
            (node(i, j).height + node(i, j + 1).height + node(i + 1, j + 1).height + node(i + 1, j).height) / 4.0;
        return static_cast<int>(std::nearbyint(mean * 40 / scene_.max_y));
    }
    // The pixel nearest to the centre of facet (i, j).
    platform::PagePoint facet_centre(int i, int j) const {
        const platform::PagePoint a = node(i, j).at, b = node(i, j + 1).at, c = node(i + 1, j + 1).at,
                                  d = node(i + 1, j).at;
        return {static_cast<int>(std::lround((a.x + b.x + c.x + d.x) / 4.0)),
                static_cast<int>(std::lround((a.y + b.y + c.y + d.y) / 4.0))};
    }

private:
    static std::size_t idx(int i, int j) { return static_cast<std::size_t>((i - 1) * 51 + (j - 1)); }
    ExpectedScene scene_;
    std::array<NodeView, 51 * 51> nodes_{};
};

// A density that falls from west to east and is the same along every northing: the facet rows
// lie one below the other on the page and no facet hides another.
float falling_density(int grid_i, int /*grid_j*/) { return 0.0004f * static_cast<float>(100 - grid_i); }
// The same as surface values: node (i, j) is grid node (2 (i - 1), 2 (j - 1)).
float falling_surface(int i, int j) { return falling_density(2 * (i - 1), 2 * (j - 1)); }

class KernelSurface : public ::testing::Test {
protected:
    void SetUp() override {
        platform::reset_screen();
        reset_graphics_state();
        grid_ = std::make_unique<estimators::KernelGrid>();
    }
    void TearDown() override {
        reset_graphics_state();
        platform::reset_screen();
    }
    void fill_grid(float (*density)(int, int)) {
        for (int i = 0; i <= 100; ++i)
            for (int j = 0; j <= 100; ++j) grid_->at(i, j) = density(i, j);
    }
    // Runs the display with the keys; the page at each key read, and at each print, is kept.
    void run(std::vector<platform::Key> keys, std::uint8_t printer_type = 0, bool with_print = true) {
        PagePresenter presenter(std::move(keys));
        SurfacePrint print;
        if (with_print) {
            print = [this](std::uint8_t ext) {
                printed.push_back(ext);
                print_shots.push_back(shoot());
            };
        }
        show_kernel_surface(*grid_, "BIRDS.DAT", printer_type, print);
        shots = presenter.shots;
        EXPECT_FALSE(presenter.ran_out);
    }

    std::unique_ptr<estimators::KernelGrid> grid_;
    std::vector<PageShot> shots;
    std::vector<std::uint8_t> printed;
    std::vector<PageShot> print_shots;
};

TEST_F(KernelSurface, ThinningTakesEverySecondNodeWithBothEdges) {
    fill_grid([](int i, int j) { return static_cast<float>(i * 1000 + j); });
    SurfaceGrid surface;
    thin_kernel_grid(*grid_, surface);
    EXPECT_EQ(surface.at(1, 1), 0.0f);
    EXPECT_EQ(surface.at(51, 51), 100100.0f);
    EXPECT_EQ(surface.at(51, 1), 100000.0f);  // first index along the easting
    EXPECT_EQ(surface.at(1, 51), 100.0f);
    EXPECT_EQ(surface.at(2, 3), 2004.0f);
    for (int i = 1; i <= 51; ++i)
        for (int j = 1; j <= 51; ++j) ASSERT_EQ(surface.at(i, j), static_cast<float>((2 * i - 2) * 1000 + 2 * j - 2));
}

TEST_F(KernelSurface, SceneConstantsFollowTheAdapter) {
    struct AdapterCase {
        const char* name;
        platform::Adapter adapter;
        ExpectedScene scene;
    };
    for (const AdapterCase& c :
         {AdapterCase{"VGA", platform::Adapter::vga, vga_scene}, AdapterCase{"EGA", platform::Adapter::ega, ega_scene},
          AdapterCase{"Hercules", platform::Adapter::hercules, hercules_scene}}) {
        SCOPED_TRACE(c.name);
        reset_graphics_state();
        platform::set_display_adapter(c.adapter);
        open_graphics();
        set_surface_scene();
        set_surface_projection();
        const SurfaceScene& s = surface_scene();
        EXPECT_EQ(s.wall_height, c.scene.wall_height);
        EXPECT_EQ(s.base_row, c.scene.base_row);
        EXPECT_EQ(s.floor_width, c.scene.floor_width);
        EXPECT_FLOAT_EQ(s.cos_term, 0.70710678f);
        EXPECT_FLOAT_EQ(s.sin_term, static_cast<float>(0.70710678 * c.scene.aspect));
        close_graphics();
    }
}

TEST_F(KernelSurface, ProjectionUsesTheUnroundedColumnForTheRow) {
    open_graphics();
    set_surface_projection();
    // C = S = 0.70710677 (single). (10, 229, 479): x' = 10 + 469 C = 341.633, row = 229 - 479 S
    // + x' S = 131.87.
    const platform::PagePoint back_left = project_surface_point(10, 229, 479);
    EXPECT_EQ(back_left.x, 342);
    EXPECT_EQ(back_left.y, 132);
    // (0, 10.6, 1): x' = C = 0.7071, row = 10.6 - S + C S = 10.393 -> 10; the histogram's form,
    // which rounds x' to 1 first, would give round(10.6 - 0 S) = 11.
    const platform::PagePoint p = project_surface_point(0, 10.6L, 1);
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(p.y, 10);
}

TEST_F(KernelSurface, NodesLandOnTheirProjectedPixelsAndFacetsTakeTheirHeightColour) {
    fill_grid(falling_density);
    run({escape_key});
    ASSERT_EQ(shots.size(), 1u);
    const PageShot& shot = shots[0];
    const ExpectedSurface expected(vga_scene, falling_surface);
    // Heights run from 119 at the western edge down to 0 at the eastern one.
    EXPECT_EQ(expected.node(1, 1).height, 119);
    EXPECT_EQ(expected.node(51, 1).height, 0);
    std::vector<int> colours_seen(11, 0);
    for (int i = 1; i <= 51; ++i) {
        for (int j = 1; j <= 51; ++j) {
            const platform::PagePoint at = expected.node(i, j).at;
            ASSERT_EQ(pixel(shot, at.x, at.y), 11) << "node " << i << "," << j;
            if (i > 50 || j > 50) continue;
            const platform::PagePoint centre = expected.facet_centre(i, j);
            const int colour = expected.facet_colour(i, j);
            ASSERT_EQ(pixel(shot, centre.x, centre.y), colour) << "facet " << i << "," << j;
            ++colours_seen[static_cast<std::size_t>(colour)];
        }
    }
    // Every colour band 0 to 10 appears: five rows of 50 facets each for 1 to 9.
    for (int colour = 0; colour <= 10; ++colour) EXPECT_GT(colours_seen[static_cast<std::size_t>(colour)], 0) << colour;
    EXPECT_FALSE(graphics_state().graphics_open);
}

TEST_F(KernelSurface, EgaSceneProjectsWithItsAspectRatio) {
    platform::set_display_adapter(platform::Adapter::ega);
    fill_grid(falling_density);
    run({escape_key});
    ASSERT_EQ(shots.size(), 1u);
    const ExpectedSurface expected(ega_scene, falling_surface);
    for (int i = 1; i <= 51; ++i) {
        for (int j = 1; j <= 51; ++j) {
            const platform::PagePoint at = expected.node(i, j).at;
            ASSERT_EQ(pixel(shots[0], at.x, at.y), 11) << "node " << i << "," << j;
        }
    }
}

TEST_F(KernelSurface, HerculesFacetsAreBlackWithLitOutlines) {
    platform::set_colour_display(false);
    fill_grid(falling_density);
    run({escape_key});
    ASSERT_EQ(graphics_state().graphics_driver, platform::driver_hercules);
    const ExpectedSurface expected(hercules_scene, falling_surface);
    for (int i = 1; i <= 50; ++i) {
        for (int j = 1; j <= 50; ++j) {
            const platform::PagePoint at = expected.node(i, j).at;
            ASSERT_EQ(pixel(shots[0], at.x, at.y), 1) << "node " << i << "," << j;
            const platform::PagePoint centre = expected.facet_centre(i, j);
            ASSERT_EQ(pixel(shots[0], centre.x, centre.y), 0) << "facet " << i << "," << j;
        }
    }
}

TEST_F(KernelSurface, ZeroDensityDrawsAFlatSurfaceOnTheFloor) {
    // grid_ is all zero.
    run({escape_key});
    const ExpectedSurface expected(vga_scene, [](int, int) { return 0.0f; });
    for (int i = 1; i <= 51; ++i) {
        for (int j = 1; j <= 51; ++j) {
            ASSERT_EQ(expected.node(i, j).height, 0);
            const platform::PagePoint at = expected.node(i, j).at;
            ASSERT_EQ(pixel(shots[0], at.x, at.y), 11) << "node " << i << "," << j;
        }
    }
    // The front left corner of the floor: (10, 229, 2) -> x' = 10 - 8 C = 4.343, row 229 - 2 S
    // + 4.343 S = 230.66.
    EXPECT_EQ(expected.node(51, 1).at.x, 4);
    EXPECT_EQ(expected.node(51, 1).at.y, 231);
}

// The glyphs of text in colour at (x, y), every other bit of their cells 0.
void expect_text(const PageShot& shot, int x, int y, const std::string& text, int colour) {
    for (std::size_t k = 0; k < text.size(); ++k) {
        const platform::FontGlyph& glyph = platform::font_glyph(static_cast<std::uint8_t>(text[k]));
        for (int row = 0; row < 8; ++row) {
            for (int bit = 0; bit < 8; ++bit) {
                const bool set = (glyph[static_cast<std::size_t>(row)] >> (7 - bit)) & 1;
                ASSERT_EQ(pixel(shot, x + 8 * static_cast<int>(k) + bit, y + row), set ? colour : 0)
                    << text << " character " << k << " row " << row << " column " << bit;
            }
        }
    }
}

TEST_F(KernelSurface, FileNameAndPromptInTheDefaultColour) {
    fill_grid(falling_density);
    run({escape_key});
    // File name at (639 - 100, 10), left/top.
    expect_text(shots[0], 539, 10, "BIRDS.DAT", 15);
    // The prompt centred on (319, 471): 47 characters, 376 pixels wide, from (131, 467).
    expect_text(shots[0], 131, 467, "Any key to continue, Alt+S to save, ESC to quit", 15);
}

void expect_palette_set(const PageShot& shot, int k) {
    SCOPED_TRACE("palette set " + std::to_string(k));
    const auto& set = palette_set(k);
    for (int c = 1; c <= 15; ++c) {
        const PaletteTriple& t = set[static_cast<std::size_t>(c - 1)];
        const platform::Rgb6 expected{static_cast<std::uint8_t>(t.red & 63), static_cast<std::uint8_t>(t.green & 63),
                                      static_cast<std::uint8_t>(t.blue & 63)};
        EXPECT_EQ(shot.registers[static_cast<std::size_t>(c)], expected) << "colour " << c;
    }
    for (std::size_t c = 0; c < 16; ++c) EXPECT_EQ(shot.map[c], c);
}

TEST_F(KernelSurface, OtherKeysCycleThePaletteSetsFromTwoToFive) {
    fill_grid(falling_density);
    // Without a printer Alt+P and Alt+W are ordinary keys too.
    run({{'a', 0}, {0, 72}, alt_p_key, {' ', 0}, alt_w_key, escape_key});
    ASSERT_EQ(shots.size(), 6u);
    const int expected_sets[] = {2, 3, 4, 5, 2, 3};
    for (std::size_t k = 0; k < 6; ++k) {
        expect_palette_set(shots[k], expected_sets[k]);
        // The keys only load the palette: the picture is not drawn again.
        EXPECT_EQ(shots[k].pixels, shots[0].pixels);
    }
    EXPECT_TRUE(printed.empty());
}

TEST_F(KernelSurface, PrintKeysPrintTheOutlinesAndComeBackInColour) {
    struct PrintCase {
        const char* name;
        std::uint8_t printer_type;
        platform::Key key;
    };
    const ExpectedSurface expected(vga_scene, falling_surface);
    for (const PrintCase& c : {PrintCase{"Epson upright", 1, alt_p_key}, PrintCase{"HP sideways", 2, alt_w_key}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        printed.clear();
        print_shots.clear();
        fill_grid(falling_density);
        run({{'x', 0}, c.key, {'y', 0}, escape_key}, c.printer_type);
        ASSERT_EQ(printed, std::vector<std::uint8_t>{c.key.ext});
        ASSERT_EQ(print_shots.size(), 1u);
        ASSERT_EQ(shots.size(), 4u);
        // While printing: every facet black, its outline light cyan, palette set 2.
        const PageShot& printing = print_shots[0];
        expect_palette_set(printing, 2);
        for (int i = 1; i <= 50; ++i) {
            for (int j = 1; j <= 50; ++j) {
                const platform::PagePoint centre = expected.facet_centre(i, j);
                ASSERT_EQ(pixel(printing, centre.x, centre.y), 0) << "facet " << i << "," << j;
                const platform::PagePoint at = expected.node(i, j).at;
                ASSERT_EQ(pixel(printing, at.x, at.y), 11);
            }
        }
        expect_text(printing, 539, 10, "BIRDS.DAT", 15);  // the redraw does not clear the page
        // Afterwards the colour picture is back as it was, in the palette set chosen before.
        EXPECT_EQ(shots[2].pixels, shots[1].pixels);
        expect_palette_set(shots[1], 3);
        expect_palette_set(shots[2], 3);
        // The print key did not advance the palette: the next key goes on to set 4.
        expect_palette_set(shots[3], 4);
    }
}

}  // namespace
}  // namespace zavel::graphics
