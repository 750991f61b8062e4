// The 3D histogram: mesh counts, the oblique scene with its bars, the cell count chart, the
// mesh size window and the display's own key loop.
#include "zavel/graphics/histogram_3d.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <numbers>
#include <vector>

#include "zavel/data/real_arrays.h"
#include "zavel/data/reals.h"
#include "zavel/graphics/graphics_state.h"
#include "zavel/platform/cell_screen.h"
#include "zavel/platform/keyboard.h"
#include "zavel/format/number_format.h"
#include "zavel/ui/entry_fields.h"
#include "zavel/ui/key_reader.h"
#include "zavel/ui/screen.h"
#include "zavel/ui/windows.h"

namespace zavel::graphics {
namespace {

using platform::FillPattern;
using platform::PagePoint;

// The page layout the drawing code shares. set_scene_constants must fill it on an open page before
// draw_bar_scene runs; with the initial zeros the walls would have no height and every bar would
// round to 0 pixels.
SceneConstants scene;
// The projection constants C and S.
float projection_c = 0.0f;
// project_point reads both values, so set_view_angle has to come first. While they are zero, depth
// has no effect and points that differ only in d land on the same pixel.
float projection_s = 0.0f;

constexpr int largest_bar_depth = 50;
constexpr std::int16_t smallest_mesh = 5;
// An exclusive limit: PgUp still takes 44 to 49 but leaves 45 alone, so paging up never makes mesh
// + 1 exceed the 51 cells of the grid.
constexpr std::int16_t largest_mesh_before_up = 45;
constexpr std::int16_t mesh_step = 5;

// The working copies of the fixes, shifted to start at 0.
struct ShiftedFixes {
    data::PointArray x;
    data::PointArray y;
};

// The scaled copies and the cell indices of one mesh size.
struct MeshWork {
    data::PointArray scaled_x;
    data::PointArray scaled_y;
    // Sized to n and indexed from 0, so element 0 belongs to fix 1, while the scaled PointArray
    // copies hold points 1 to n.
    std::vector<std::int16_t> column;
    std::vector<std::int16_t> row;
};

void fill_polygon(std::vector<PagePoint> points) { page().fill_poly(points); }

}  // namespace

const SceneConstants& scene_constants() { return scene; }

// Reads the driver and size of the current page, so call it after open_graphics. A VGA page with
// max_x 639 and max_y 479 gets a wall of 119, a base row of 229 and a floor width of 958. The
// width may exceed the page because project_point pulls x towards the depth: at 45 degrees x = 958
// lands near column 281 at the front and 619 at the back.
void set_scene_constants() {
    const GraphicsState& s = graphics_state();
    const int max_x = s.max_x;
    const int max_y = s.max_y;
    scene.wall_height = static_cast<std::int16_t>(max_y / 4);
    if (s.graphics_driver == platform::driver_hercules) {
        scene.base_row = static_cast<std::int16_t>(max_y - 200);
        scene.floor_width = static_cast<std::int16_t>(max_x / 2 + max_x);
    } else if (s.graphics_driver == platform::driver_ega) {
        scene.base_row = static_cast<std::int16_t>(max_y - 200);
        scene.floor_width = static_cast<std::int16_t>(max_x + 50);
    } else {
        scene.base_row = static_cast<std::int16_t>(max_y - 250);
        scene.floor_width = static_cast<std::int16_t>(max_x / 2 + max_x);
    }
}

// Depends on the page's aspect ratio, so both the page and the angle must be settled before points
// are projected. The trigonometry runs in long double and is narrowed once, on storing.
void set_view_angle(long double degrees) {
    const long double radians = degrees * std::numbers::pi_v<long double> / 180.0L;
    projection_c = data::to_single(std::cos(radians));
    projection_s = data::to_single(std::sin(radians) * static_cast<long double>(graphics_state().aspect_ratio));
}

// With C and S both 0.7071, the floor corner (10, 229) moves to (3, 231) at depth 0 and to (342,
// 132) at depth 479, so deeper points lie further right and higher up.
PagePoint project_point(int x, int y, int d) {
    const std::int16_t px = round_pixel(static_cast<long double>(x) + static_cast<long double>(d - x) * projection_c);
    // Takes the already rounded column px, so the column must be computed first; using the
    // unrounded value could move some points by a row.
    const std::int16_t py = round_pixel(static_cast<long double>(y) - static_cast<long double>(d - px) * projection_s);
    return PagePoint{px, py};
}

// Each axis is shifted by its own minimum, but one extent serves both, which keeps the mesh cells
// square. Eastings 100 to 140 with northings 20 to 30 become 0 to 40 and 0 to 10, and the result
// is 40.
float shift_to_origin(std::uint32_t n, data::PointArray& x, data::PointArray& y) {
    data::add_to_array(n, data::to_single(-data::array_min(n, x)), x);
    data::add_to_array(n, data::to_single(-data::array_min(n, y)), y);
    const long double largest_x = data::array_max(n, x);
    const long double largest_y = data::array_max(n, y);
    return data::to_single(largest_x > largest_y ? largest_x : largest_y);
}

// Scales the fixes so that the extent spans mesh units, then rounds to the nearest cell. With
// extent 40 and mesh 5 the factor is 0.125: x = 3 gives 0.375 and column 1, x = 12 gives 1.5 and
// column 3, x = 40 gives 5 and column 6. Rounding makes mesh + 1 cells per axis, the first and
// last covering only half a cell width.
void count_fixes(std::uint32_t n, const data::PointArray& shifted_x, const data::PointArray& shifted_y, float extent,
                 std::int16_t mesh, CountGrid& grid) {
    // The factor divides by the extent; show_3d_histogram turns away a set without one before it
    // gets here.
    assert(extent > 0.0f);
    const float factor = data::to_single(1.0L / static_cast<long double>(extent) * mesh);
    const std::unique_ptr<MeshWork> work = std::make_unique<MeshWork>();
    work->column.resize(n);
    work->row.resize(n);
    data::copy_array(shifted_x, work->scaled_x, n);
    data::copy_array(shifted_y, work->scaled_y, n);
    data::scale_array(n, factor, work->scaled_x);
    data::scale_array(n, factor, work->scaled_y);
    data::round_array(n, 1.0f, work->scaled_x, work->column);
    data::round_array(n, 1.0f, work->scaled_y, work->row);
    // The display passes the same grid for each mesh size, so counts from the previous size have
    // to be cleared first.
    grid = CountGrid{};
    for (std::size_t i = 0; i < n; ++i) {
        const int row = work->row[i] + 1;
        const int column = work->column[i] + 1;
        // Only the upper side needs a test, because the shifted fixes start at 0 and so the
        // indices start at 1. A mesh of 50 just fits, its largest index being 51.
        if (row > histogram_grid_size || column > histogram_grid_size) continue;
        grid.at(row, column) = data::to_single(static_cast<long double>(grid.at(row, column)) + 1.0L);
    }
}

// The fullest cell gets exactly wall_height and the rest are in proportion: with a largest count
// of 8 and a wall of 119, a count of 2 gives 29.75, rounded to 30.
BarHeights bar_heights(int rows, int columns, const CountGrid& grid, int wall_height) {
    float largest = 0.0f;
    for (int i = 1; i <= rows; ++i) {
        for (int j = 1; j <= columns; ++j) largest = std::max(largest, grid.at(i, j));
    }
    BarHeights heights;
    // With no counts there is nothing to divide by, and the heights are already zero from their
    // initialisation.
    if (largest == 0.0f) return heights;
    for (int i = 1; i <= rows; ++i) {
        for (int j = 1; j <= columns; ++j) {
            heights.at(i, j) = round_pixel(static_cast<long double>(grid.at(i, j)) * wall_height / largest);
        }
    }
    return heights;
}

// Paints from back to front: walls, floor, the count label, then the bars, each covering what lies
// behind it. Needs an open page and scene constants set for it.
void draw_bar_scene(int rows, int columns, const CountGrid& grid, std::string_view caption, std::string_view prompt) {
    platform::GraphicsPage& g = page();
    const GraphicsState& s = graphics_state();
    const int max_x = s.max_x;
    const int max_y = s.max_y;
    const int h_wall = scene.wall_height;
    const int b = scene.base_row;
    const int w = scene.floor_width;
    const bool hercules = s.graphics_driver == platform::driver_hercules;

    const BarHeights heights = bar_heights(rows, columns, grid, h_wall);
    // The same maximum that bar_heights scales by, so the label at the top of the wall gives the
    // count of a full-height bar.
    float top_count = 0.0f;
    for (int i = 1; i <= rows; ++i) {
        for (int j = 1; j <= columns; ++j) top_count = std::max(top_count, grid.at(i, j));
    }

    // Must precede the first project_point call below, since the corner lists are projected as
    // they are built.
    set_view_angle(45.0L);
    const std::vector<PagePoint> floor = {project_point(10, b, 0), project_point(w, b, 0), project_point(w, b, max_y),
                                          project_point(10, b, max_y)};
    // One outline covers both walls: along the foot from the front left corner to the back and
    // right, then up and back along the top edge.
    const std::vector<PagePoint> walls = {project_point(10, b, 0),
                                          project_point(10, b, max_y),
                                          project_point(w, b, max_y),
                                          project_point(w, b - h_wall, max_y),
                                          project_point(10, b - h_wall, max_y),
                                          project_point(10, b - h_wall, 0)};

    g.set_colour(15);
    g.out_text_xy(0, max_y - 100, "X");
    g.out_text_xy(max_x - 150, max_y - 50, "Y");
    draw_caption_pair(max_x - 100, 30, caption, prompt);

    const int cw = w / columns;
    // Just off the front right corner of the floor. The label is columns - 1 because the caller
    // passes mesh + 1 columns.
    const PagePoint mesh_at = project_point(cw * columns + 20, b, -20);
    g.set_text_justify(platform::HorizontalJustify::right, platform::VerticalJustify::bottom);
    g.out_text_xy(mesh_at.x, mesh_at.y, format::format_integer(columns - 1, 0));

    if (hercules) {
        g.set_fill_style(FillPattern::solid, 0);
    } else {
        g.set_fill_style(FillPattern::close_dot, 1);
    }
    g.set_colour(14);
    g.set_line_thickness(platform::normal_width);
    fill_polygon(walls);

    g.set_colour(15);
    g.set_line_thickness(platform::thick_width);
    g.set_fill_style(FillPattern::interleave, 1);
    // Filled after the walls so that its thick outline lies over their thin lower edges.
    fill_polygon(floor);
    const PagePoint edge_foot = project_point(10, b, max_y);
    const PagePoint edge_top = project_point(10, b - h_wall, max_y);
    // The upright where the two walls meet is inside the wall polygon and not part of its outline,
    // so it is drawn separately.
    g.line(edge_foot.x, edge_foot.y, edge_top.x, edge_top.y);

    g.set_line_thickness(platform::normal_width);
    g.set_fill_style(FillPattern::solid, 0);
    // Blanks a 60 by 8 pixel box over the wall pattern so that the count written there can be
    // read.
    g.bar(edge_top.x - 60, edge_top.y - 8, edge_top.x, edge_top.y);
    g.set_colour(15);
    g.set_text_justify(platform::HorizontalJustify::right, platform::VerticalJustify::bottom);
    g.out_text_xy(edge_top.x, edge_top.y, format::format_fixed(top_count, 7, 2));

    const int rd = max_y / rows;
    // Half the cell width, which leaves a gap between neighbouring bars.
    const int bw = cw / 2;
    // Half the row spacing, capped at largest_bar_depth. With max_y 479 and 6 rows the spacing is
    // 79 and the depth 39; the cap only takes over once the spacing passes 101.
    const int bd = std::min(rd / 2, largest_bar_depth);
    constexpr int bar_colour = 2;
    g.set_colour(11);
    // Row 1 is the furthest back, at depth 400 in the example above, and row 6 is at depth 5, so
    // nearer bars paint over further ones. Going left to right likewise lets a bar cover the right
    // face of its neighbour. Reversing either loop would break the hiding.
    for (int i = 1; i <= rows; ++i) {
        const int d = max_y - i * rd;
        for (int j = 1; j <= columns; ++j) {
            const int x = 30 + (j - 1) * cw;
            const int h = heights.at(i, j);
            if (h == 0) continue;
            g.set_fill_style(FillPattern::hatch, bar_colour);
            // Only the three faces visible from this view are drawn, in the order right side, top
            // and front, told apart by fill pattern.
            fill_polygon({project_point(x + bw, b - h, d + bd), project_point(x + bw, b, d + bd),
                          project_point(x + bw, b, d), project_point(x + bw, b - h, d)});
            g.set_fill_style(FillPattern::close_dot, bar_colour);
            fill_polygon({project_point(x + bw, b - h, d), project_point(x, b - h, d), project_point(x, b - h, d + bd),
                          project_point(x + bw, b - h, d + bd)});
            g.set_fill_style(FillPattern::solid, bar_colour);
            fill_polygon({project_point(x, b, d), project_point(x + bw, b, d), project_point(x + bw, b - h, d),
                          project_point(x, b - h, d)});
        }
    }
}

// A cell with 3 fixes adds 1 to entry 2, and one with 27 adds 1 to entry 10, which gathers
// everything above 10.
CellCountTable cell_count_table(int rows, int columns, const CountGrid& grid) {
    CellCountTable table{};
    for (int i = 1; i <= rows; ++i) {
        for (int j = 1; j <= columns; ++j) {
            const long double rounded = std::nearbyint(static_cast<long double>(grid.at(i, j)));
            const int k = rounded > 11.0L ? 11 : static_cast<int>(rounded);
            // Empty cells are left out; k = 0 would also index before the start of the table.
            if (k != 0) ++table[static_cast<std::size_t>(k - 1)];
        }
    }
    return table;
}

void draw_cell_count_chart(int rows, int columns, const CountGrid& grid) {
    const CellCountTable table = cell_count_table(rows, columns, grid);
    std::uint32_t largest = 0;
    for (const std::uint32_t counter : table) largest = std::max(largest, counter);
    if (largest == 0) return;

    platform::GraphicsPage& g = page();
    const GraphicsState& s = graphics_state();
    const long double per_fix = s.graphics_driver == platform::driver_vga ? 10.0L : 20.0L;
    // Makes the tallest bar a tenth of max_y on VGA and a twentieth elsewhere. The early return
    // above keeps largest from being zero here.
    const float scale = data::to_single(static_cast<long double>(s.max_y) / (largest * per_fix));
    // The row of the bars' feet. With largest 12 and max_y 479 on VGA the tallest bar is 48 pixels
    // and y0 is 57, so its top is at row 9, just under the frame line at row 8.
    const int y0 = round_pixel(static_cast<long double>(largest) * scale) + 9;

    g.set_colour(7);
    // draw_bar_scene leaves the alignment at right/bottom, while the positions here are top left
    // corners.
    g.set_text_justify(platform::HorizontalJustify::left, platform::VerticalJustify::top);
    g.out_text_xy(78, 0, format::format_integer(largest, 4));
    g.rectangle(0, 8, 110, y0 + 1);
    g.set_fill_style(FillPattern::solid, 9);
    for (int k = 1; k <= 11; ++k) {
        const int x = 1 + 10 * (k - 1);
        const std::uint32_t counter = table[static_cast<std::size_t>(k - 1)];
        g.bar(x, y0 - round_pixel(static_cast<long double>(counter) * scale), x + 6, y0);
        if (k <= 9) {
            g.set_colour(7);
            g.out_text_xy(x, y0 + 6, std::string(1, static_cast<char>('0' + k)));
        } else if (k == 10) {
            g.set_colour(12);
            // Ten gets a single character like the other labels, with colour 12 to mark it.
            g.out_text_xy(x, y0 + 6, "0");
        } else {
            g.set_colour(7);
            g.out_text_xy(x, y0 + 6, ">");
        }
    }
}

// Other keys return the mesh unchanged. A typed size need not be a multiple of 5: PgDn takes 7 to
// 2, and 2 then stays, so the result remains positive.
std::int16_t next_mesh_size(std::int16_t mesh, std::uint8_t ext) {
    if (ext == platform::keys::page_down && mesh > smallest_mesh) return static_cast<std::int16_t>(mesh - mesh_step);
    if (ext == platform::keys::page_up && mesh < largest_mesh_before_up) {
        return static_cast<std::int16_t>(mesh + mesh_step);
    }
    return mesh;
}

void run_histogram_display(std::uint32_t n, const data::PointArray& shifted_x, const data::PointArray& shifted_y,
                           float extent, std::int16_t mesh, std::string_view caption) {
    // Has to come before set_scene_constants, which reads the driver and size of the page.
    open_graphics();
    set_scene_constants();
    const std::unique_ptr<CountGrid> grid = std::make_unique<CountGrid>();
    std::int16_t m = mesh;
    for (;;) {
        platform::GraphicsPage& g = page();
        g.clear_device();
        // Set on each pass because the X and Y labels of draw_bar_scene rely on it, and that
        // function ends with right/bottom.
        g.set_text_justify(platform::HorizontalJustify::left, platform::VerticalJustify::top);
        count_fixes(n, shifted_x, shifted_y, extent, m, *grid);
        draw_bar_scene(m + 1, m + 1, *grid, caption, histogram_prompt);
        // The last row and column (index m + 1) hold only the fixes at the far edges.
        draw_cell_count_chart(m, m, *grid);
        std::uint8_t ch = 0;
        std::uint8_t ext = 0;
        // Other keys are ignored without a redraw. PgUp or PgDn at its limit still leaves this
        // loop and redraws the same mesh.
        for (;;) {
            ui::read_key_with_print(ch, ext);
            if (ch == platform::keys::escape) break;
            if (ch == 0 && (ext == platform::keys::page_up || ext == platform::keys::page_down)) break;
        }
        // The inner break left only the waiting loop, so Esc is tested again to end the display.
        if (ch == platform::keys::escape) break;
        m = next_mesh_size(m, ext);
    }
    close_graphics();
}

HistogramStatus show_3d_histogram(std::uint32_t n, const data::PointArray& x, const data::PointArray& y,
                                  const std::string& file_name) {
    // The extent is known before the window opens, so that a set without one is refused at once.
    const std::unique_ptr<ShiftedFixes> fixes(new (std::nothrow) ShiftedFixes);
    if (!fixes) return HistogramStatus::no_memory;
    data::copy_array(x, fixes->x, n);
    data::copy_array(y, fixes->y, n);
    const float extent = shift_to_origin(n, fixes->x, fixes->y);
    // Written as a negated comparison so that an extent that is not a number is refused too.
    if (!(extent > 0.0f)) return HistogramStatus::all_fixes_at_one_place;

    const ui::UiColours& colours = ui::ui_colours;
    platform::set_text_attr(colours.col_window);
    ui::SavedRect window;
    std::int16_t mesh = 5;
    bool cancelled = ui::open_framed_window(window, 10, 8, 45, 11, colours.col_frame, colours.col_window, true);
    if (!cancelled) {
        platform::set_text_window(11, 9, 44, 10);
        ui::write_at(1, 1, mesh_size_text);
        ui::show_cursor();
        // The upper limit of 50 matters: the display uses mesh + 1 rows and columns, and the grid
        // has 51.
        cancelled = ui::read_integer_field(28, 1, 2, 5, 50, mesh);
        ui::hide_cursor();
    }
    // The colour and full-screen text window are put back before the cancel test, so both ways out
    // leave them reset.
    platform::set_text_attr(colours.col_normal);
    platform::set_text_window(1, 1, platform::screen_columns, platform::screen_rows);
    if (cancelled) {
        ui::close_window(window);
        return HistogramStatus::cancelled;
    }

    std::array<std::uint8_t, platform::screen_bytes> saved{};
    ui::save_cells(saved, 0, platform::screen_bytes / 2);
    run_histogram_display(n, fixes->x, fixes->y, extent, mesh, file_name);
    // The saved cells still show the mesh size window, so they must be restored before
    // close_window removes it.
    ui::restore_cells(saved, 0, platform::screen_bytes / 2);
    ui::close_window(window);
    return HistogramStatus::shown;
}

}  // namespace zavel::graphics
