// The kernel surface plot: the kernel density as a surface of filled facets seen obliquely from
// above, coloured by height, with its own key loop for the colour schemes, printing and leaving.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "zavel/estimators/kernel_grid.h"
#include "zavel/platform/graphics_page.h"

namespace zavel::graphics {

// Nodes per side of the thinned surface, and facets per side between them.
inline constexpr int surface_nodes = 51;
inline constexpr int surface_facets = surface_nodes - 1;

// The thinned density: node (i, j), i along the easting and j along the northing, both 1 to 51.
struct SurfaceGrid {
    std::array<std::array<float, surface_nodes>, surface_nodes> rows{};

    // Node (i, j), 1-based.
    float& at(int i, int j) {
        assert(i >= 1 && i <= surface_nodes && j >= 1 && j <= surface_nodes);
        return rows[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
    }
    float at(int i, int j) const {
        assert(i >= 1 && i <= surface_nodes && j >= 1 && j <= surface_nodes);
        return rows[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
    }
};

// Fills surface with every second node of the kernel grid: node (i, j) is grid node
// (2 * (i - 1), 2 * (j - 1)), the first and last grid nodes included.
void thin_kernel_grid(const estimators::KernelGrid& grid, SurfaceGrid& surface);

// The scene and projection constants of the surface (the same values as the 3D histogram's).
struct SurfaceScene {
    std::int16_t wall_height = 0;  // H: the highest node stands this many pixels above the floor
    std::int16_t base_row = 0;     // B: the screen row of the floor before projection
    std::int16_t floor_width = 0;  // W: the floor's width in unprojected x units
    float cos_term = 0.0f;         // C: cos 45 degrees
    float sin_term = 0.0f;         // S: sin 45 degrees times the aspect ratio
};
// The constants as last set (zero before any surface display).
const SurfaceScene& surface_scene();
// Sets H, B and W for the adapter of the opened page: VGA B = max_y - 250, W = max_x div 2 +
// max_x; Hercules B = max_y - 200, W as VGA; every other driver (EGA) B = max_y - 200, W =
// max_x + 50; H = max_y div 4 on all.
void set_surface_scene();
// Sets C and S for a view of 45 degrees with the page's aspect ratio, held as singles.
void set_surface_projection();

// The oblique projection of the scene point (x, y) at depth d (0 front, max_y back) with the
// current C and S: x' = x + (d - x) * C unrounded, row = round(y - d * S + x' * S), column =
// round(x').
platform::PagePoint project_surface_point(long double x, long double y, long double d);

// Colour modes of draw_surface: every facet coloured by its height, or every facet black.
inline constexpr int colour_by_height = 20;
inline constexpr int colour_black = 0;

// Draws the 50 x 50 facets of surface over what is on the open page: loads palette set
// palette_index (2 to 5), sets the projection when asked, and fills each facet solid, outlined
// in colour 11, from the back row to the front. Colour mode colour_by_height colours a facet
// round(mean corner height * 40 / max_y); any other mode is the colour itself; on Hercules
// every facet is colour 0.
void draw_surface(const SurfaceGrid& surface, int colour_mode, int palette_index, bool set_projection);

// Acts on the open page for a page key: ext 25 (Alt+P) prints it with the upright dump, 17
// (Alt+W) with the sideways one, of the chosen printer; 31 (Alt+S) saves it as a picture.
using SurfacePrint = std::function<void(std::uint8_t ext)>;

// The prompt under the surface.
inline constexpr std::string_view surface_prompt = "Any key to continue, Alt+S to save, ESC to quit";

// The whole display: thins the grid, opens the page, writes the file name and the prompt,
// draws the surface in palette set 2 and reads keys until Esc, then closes the page. Alt+P and
// Alt+W with a printer chosen (printer_type not 0 and print set) redraw the facets black, print,
// and redraw them in colour; Alt+S with print set saves the page as it is; every other key moves
// to the next palette set (2 to 5, round).
void show_kernel_surface(const estimators::KernelGrid& grid, std::string_view file_name, std::uint8_t printer_type,
                         const SurfacePrint& print);

}  // namespace zavel::graphics
