// The kernel surface plot: thinning, scene constants, the real-valued oblique projection, the
// facets and the display's key loop.
#include "zavel/graphics/kernel_surface.h"

#include <cmath>
#include <numbers>

#include "zavel/data/real_arrays.h"
#include "zavel/data/reals.h"
#include "zavel/graphics/graphics_state.h"
#include "zavel/platform/keyboard.h"

namespace zavel::graphics {
namespace {

// Constants kept between calls. set_surface_scene fills the wall height, base row and floor width,
// set_surface_projection the two projection terms; draw_surface needs both sets.
SurfaceScene& scene() {
    static SurfaceScene s;
    return s;
}

// Heights of the nodes in pixels, [i - 1][j - 1].
using SurfaceHeights = std::array<std::array<std::int16_t, surface_nodes>, surface_nodes>;

// The display cycles through sets 2 to 5, and draw_surface asserts that range.
constexpr int first_palette = 2;
constexpr int last_palette = 5;
constexpr int outline_colour = 11;
// The smallest largest node: a grid that is zero everywhere draws a flat surface at the floor.
constexpr float least_peak = 0.000001f;

// Scales the nodes so that the largest gets the full wall height: with a wall of 119, half the
// peak gives 59.5 and, ties going to even, 60 pixels. Starting the peak at a small positive value
// keeps the division defined for an all-zero grid.
void compute_heights(const SurfaceGrid& surface, std::int16_t wall_height, SurfaceHeights& heights) {
    long double peak = least_peak;
    for (const auto& row : surface.rows) {
        const long double row_max = data::array_max(static_cast<std::uint16_t>(surface_nodes), row);
        if (row_max > peak) peak = row_max;
    }
    const float held_peak = data::to_single(peak);
    for (int i = 1; i <= surface_nodes; ++i) {
        for (int j = 1; j <= surface_nodes; ++j) {
            heights[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)] =
                round_pixel(static_cast<long double>(surface.at(i, j)) * wall_height / held_peak);
        }
    }
}

std::int16_t height_at(const SurfaceHeights& heights, int i, int j) {
    return heights[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
}

}  // namespace

// Keeps every second node in both directions. The surface counts from 1 and the kernel grid from
// 0, so surface node 3 reads grid index 4.
void thin_kernel_grid(const estimators::KernelGrid& grid, SurfaceGrid& surface) {
    for (int i = 1; i <= surface_nodes; ++i) {
        for (int j = 1; j <= surface_nodes; ++j) surface.at(i, j) = grid.at(2 * (i - 1), 2 * (j - 1));
    }
}

const SurfaceScene& surface_scene() { return scene(); }

// Call after open_graphics. Drivers other than VGA and Hercules get the last branch: max_x 639 and
// max_y 349 give base row 149 and floor width 689.
void set_surface_scene() {
    const GraphicsState& g = graphics_state();
    SurfaceScene& s = scene();
    s.wall_height = static_cast<std::int16_t>(g.max_y / 4);
    if (g.graphics_driver == platform::driver_vga) {
        s.base_row = static_cast<std::int16_t>(g.max_y - 250);
        s.floor_width = static_cast<std::int16_t>(g.max_x / 2 + g.max_x);
    } else if (g.graphics_driver == platform::driver_hercules) {
        s.base_row = static_cast<std::int16_t>(g.max_y - 200);
        s.floor_width = static_cast<std::int16_t>(g.max_x / 2 + g.max_x);
    } else {
        s.base_row = static_cast<std::int16_t>(g.max_y - 200);
        s.floor_width = static_cast<std::int16_t>(g.max_x + 50);
    }
}

void set_surface_projection() {
    const long double angle = 45.0L * std::numbers::pi_v<long double> / 180.0L;
    SurfaceScene& s = scene();
    s.cos_term = data::to_single(std::cos(angle));
    // The aspect ratio is taken from the state, so the page must have been opened at least once
    // before this runs.
    s.sin_term = data::to_single(std::sin(angle) * graphics_state().aspect_ratio);
}

// The row is y - (d - x') * S multiplied out, with the column x' still unrounded, unlike in
// project_point. With both terms 0.7071 the point (10, 229) at depth 479 has x' = 341.63 and lands
// on (342, 132).
platform::PagePoint project_surface_point(long double x, long double y, long double d) {
    const SurfaceScene& s = scene();
    const long double projected_x = x + (d - x) * s.cos_term;
    const std::int16_t row = round_pixel(y - d * s.sin_term + projected_x * s.sin_term);
    return platform::PagePoint{round_pixel(projected_x), row};
}

// Draws the facets from the back row to the front, so that each filled facet hides what lies
// behind it and no separate hidden-line step is needed.
void draw_surface(const SurfaceGrid& surface, int colour_mode, int palette_index, bool set_projection) {
    assert(palette_index >= first_palette && palette_index <= last_palette);
    set_palette_set(palette_index);
    const SurfaceScene& s = scene();
    SurfaceHeights heights{};
    compute_heights(surface, s.wall_height, heights);
    // The terms stay in the scene, so redraws may pass false once a first drawing has set them.
    if (set_projection) set_surface_projection();

    const GraphicsState& g = graphics_state();
    const float step_x = data::to_single(static_cast<long double>(s.floor_width - 10) / surface_facets);
    // The depth runs from max_y at the back to about 2 at the front, so the nearest edge stops
    // just short of depth 0.
    const float step_d = data::to_single(static_cast<long double>(g.max_y - 2) / surface_facets);
    const bool hercules = g.graphics_driver == platform::driver_hercules;

    platform::GraphicsPage& p = page();
    p.set_colour(outline_colour);
    p.set_line_thickness(platform::normal_width);
    const int base = s.base_row;
    for (int i = 1; i <= surface_facets; ++i) {
        // Computed from the facet number instead of by repeated subtraction, so rounding errors do
        // not build up from row to row.
        const float back = data::to_single(g.max_y - static_cast<long double>(i - 1) * step_d);
        const float front = data::to_single(static_cast<long double>(back) - step_d);
        for (int j = 1; j <= surface_facets; ++j) {
            const float left = data::to_single(10.0L + static_cast<long double>(j - 1) * step_x);
            const float right = data::to_single(static_cast<long double>(left) + step_x);
            // The four heights go round the facet: back left, back right, front right, front left.
            // The corners below follow the same order, otherwise the polygon would cross itself.
            const int h1 = height_at(heights, i, j);
            const int h2 = height_at(heights, i, j + 1);
            const int h3 = height_at(heights, i + 1, j + 1);
            const int h4 = height_at(heights, i + 1, j);
            const std::array<platform::PagePoint, 4> corners = {
                project_surface_point(left, base - h1, back),
                project_surface_point(right, base - h2, back),
                project_surface_point(right, base - h3, front),
                project_surface_point(left, base - h4, front),
            };
            int fill = colour_mode;
            if (hercules) {
                // Hercules ignores the colour mode: filling with 0 still covers the facets behind,
                // and the outlines alone show the shape.
                fill = 0;
            } else if (colour_mode == colour_by_height) {
                const long double mean = static_cast<long double>(h1 + h2 + h3 + h4) / 4.0L;
                // Ties the colour number to the mean height in pixels. A facet at the full wall
                // height of 119 with max_y 479 gives 9.94, so colour 10; one at the floor gives 0.
                fill = static_cast<int>(std::nearbyint(mean * 40.0L / g.max_y));
            }
            p.set_fill_style(platform::FillPattern::solid, fill);
            p.fill_poly(corners);
        }
    }
}

void show_kernel_surface(const estimators::KernelGrid& grid, std::string_view file_name, std::uint8_t printer_type,
                         const SurfacePrint& print) {
    SurfaceGrid surface;
    thin_kernel_grid(grid, surface);
    open_graphics();
    set_surface_scene();

    const GraphicsState& g = graphics_state();
    platform::GraphicsPage& p = page();
    p.out_text_xy(g.max_x - 100, 10, file_name);
    p.set_text_justify(platform::HorizontalJustify::centre, platform::VerticalJustify::centre);
    p.out_text_xy(g.max_x / 2, g.max_y - 8, surface_prompt);
    // The prompt needed centred alignment; this puts back left/top.
    p.set_text_justify(platform::HorizontalJustify::left, platform::VerticalJustify::top);

    int palette_index = first_palette;
    draw_surface(surface, colour_by_height, palette_index, true);
    // Alt+P and Alt+W need both a printer type other than 0 and a print function. Without them
    // these keys fall through to the palette step below.
    const bool printer_chosen = printer_type != 0 && print;
    for (;;) {
        const platform::Key key = platform::read_key();
        const bool print_key = key.ch == 0 && (key.ext == platform::keys::alt_p || key.ext == platform::keys::alt_w);
        if (print_key && printer_chosen) {
            // Prints a version with black facets, then redraws the coloured one in the palette set
            // that was showing. The projection is unchanged, so both calls pass false.
            draw_surface(surface, colour_black, first_palette, false);
            print(key.ext);
            draw_surface(surface, colour_by_height, palette_index, false);
        } else if (key.ch == 0 && key.ext == platform::keys::alt_s && print) {
            // The picture is the page as shown: the palette set stays.
            print(key.ext);
        } else if (key.ch == platform::keys::escape) {
            break;
        } else {
            // Any key not handled above moves on one set, 2, 3, 4, 5 and back to 2. Reloading the
            // palette recolours the picture in place, so no redraw is needed.
            palette_index = palette_index == last_palette ? first_palette : palette_index + 1;
            set_palette_set(palette_index);
        }
    }
    close_graphics();
}

}  // namespace zavel::graphics
