// The home range maps: Jennrich-Turner ellipses, kernel contours and the minimum convex polygon.
#include "zavel/graphics/maps.h"

#include <cmath>
#include <memory>
#include <new>
#include <numbers>
#include <optional>
#include <string>

#include "zavel/data/real_arrays.h"
#include "zavel/data/settings.h"
#include "zavel/estimators/contour_levels.h"
#include "zavel/estimators/contours.h"
#include "zavel/estimators/jennrich_turner.h"
#include "zavel/estimators/mcp.h"
#include "zavel/graphics/graphics_state.h"
#include "zavel/format/number_format.h"

namespace zavel::graphics {
namespace {

using platform::HorizontalJustify;
using platform::VerticalJustify;

constexpr std::array<int, 4> jt_start_colours = {15, 11, 10, 14};
constexpr int white = 15;
constexpr int jt_title_colour = 12;
constexpr int map_title_colour = 11;

// The single table behind jt_colours, reset_jt_colours and the ellipse map. It is returned by
// reference, so a change made through it lasts until the next change or reset.
std::array<int, 4>& jt_table() {
    static std::array<int, 4> table = jt_start_colours;
    return table;
}

// The file name, the heading and the centred prompt; the alignment is left/top afterwards.
void write_titles(int title_colour, std::string_view file_name, std::string_view heading, int heading_offset) {
    platform::GraphicsPage& g = page();
    const GraphicsState& s = graphics_state();
    g.set_colour(title_colour);
    g.out_text_xy(s.max_x - 130, 10, file_name);
    g.set_colour(white);
    g.out_text_xy(s.max_x - heading_offset, 20, heading);
    // Centres the prompt on its point, 10 pixels above the bottom row; the left/top setting that
    // follows is what the legend positions of the maps assume.
    g.set_text_justify(HorizontalJustify::centre, VerticalJustify::centre);
    g.out_text_xy(s.max_x / 2, s.max_y - 10, map_prompt);
    g.set_text_justify(HorizontalJustify::left, VerticalJustify::top);
}

// A cross in the drawing colour at the pixel of every fix, in array order.
void draw_fixes(const PlotFrame& frame, std::uint32_t n, const data::PointArray& x, const data::PointArray& y) {
    // Fixes are numbered from 1, so the loop includes n.
    for (std::size_t i = 1; i <= n; ++i) {
        const platform::PagePoint p = to_screen(frame, x[i], y[i]);
        draw_cross(p.x, p.y);
    }
}

// The start of the kernel and hull maps: the frame after the page is open (the frame takes the
// page height), then the fixes in yellow.
PlotFrame open_map(std::uint32_t n, const data::PointArray& x, const data::PointArray& y) {
    open_graphics();
    const std::optional<PlotFrame> frame = make_plot_frame(n, x, y);
    page().set_colour(fix_colour);
    draw_fixes(*frame, n, x, y);
    // The frame is used without a test, so callers must first refuse data for which
    // has_plot_extent is false.
    return *frame;
}

// An area in hectares.
long double hectares(long double area) { return area / data::area_divisor(); }

// The ellipse traced twice round through 101 points, in the current colour and line width.
void draw_ellipse(const PlotFrame& frame, const estimators::JtEllipse& e) {
    platform::GraphicsPage& g = page();
    const GraphicsState& st = graphics_state();
    const long double s = frame.scale;
    const long double cx = frame.margin + (e.mean_x - frame.x_min) * s;
    // Northings grow upwards and rows downwards, so the scaled offset is subtracted from the
    // bottom of the page.
    const long double cy = st.max_y - (e.mean_y - frame.y_min) * s - frame.margin;
    const long double a = e.semi_a * s;
    const long double b = e.semi_b * s;
    const long double cos_angle = std::cos(static_cast<long double>(e.angle));
    const long double sin_angle = std::sin(static_cast<long double>(e.angle));
    // A fiftieth of a turn, so k = 50 completes the first round and k = 100 the second.
    const long double step = 2.0L * std::numbers::pi_v<long double> / 50.0L;
    for (int k = 0; k <= 100; ++k) {
        const long double t = k * step;
        const long double cos_t = std::cos(t);
        const long double sin_t = std::sin(t);
        const int column = round_pixel(cx + a * cos_t * cos_angle + b * sin_t * sin_angle);
        // The a term is subtracted because rows grow downwards, so a positive angle turns the a
        // axis anticlockwise on the screen. At angle 0 with a = 100 the trace starts at (cx + 100,
        // cy) and reaches (cx - 100, cy) at k = 25.
        const int row = round_pixel(cy + b * sin_t * cos_angle - a * cos_t * sin_angle);
        // The first point only places the pen; a line there would start from wherever the last
        // drawing ended.
        if (k == 0)
            g.move_to(column, row);
        else
            g.line_to(column, row);
    }
}

}  // namespace

// Callers get the live table, so a colour changed through the reference shows in the next ellipse
// map.
std::array<int, 4>& jt_colours() { return jt_table(); }

// Also undoes the all-white table that plot_jennrich_turner leaves behind on Hercules.
void reset_jt_colours() { jt_table() = jt_start_colours; }

// Tries one decimal first and drops it when the text is longer than jt_legend_chars; the shorter
// form is not measured again. A number that fills its field has no leading blank, so one is added:
// "95" and "123456.7" give "95 123456.7".
std::string jt_legend_text(std::string_view label, long double hectares) {
    const auto joined = [&](const std::string& number) {
        return std::string(label) + (number.starts_with(' ') ? "" : " ") + number;
    };
    const std::string text = joined(format::format_fixed(hectares, 8, 1));
    if (text.size() <= jt_legend_chars) return text;
    return joined(format::format_fixed(hectares, 8, 0));
}

bool has_plot_extent(std::uint32_t n, std::span<const float> x, std::span<const float> y) {
    // The count is tested first, so no frame is computed for an empty set.
    return n >= 1 && make_plot_frame(n, x, y).has_value();
}

// Draws on the page that is already open, whereas the kernel and hull maps open their own through
// open_map. Each pass computes one ellipse, writes its legend row and traces it.
MapStatus plot_jennrich_turner(std::uint32_t n, const data::PointArray& x, const data::PointArray& y,
                               std::string_view file_name) {
    if (!has_plot_extent(n, x, y)) return MapStatus::all_fixes_at_one_place;
    platform::GraphicsPage& g = page();
    const GraphicsState& st = graphics_state();
    std::array<int, 4>& colours = jt_table();
    // Overwrites the shared table, so the colours stay white after this map until they are set
    // again or reset.
    if (st.graphics_driver == platform::driver_hercules) colours.fill(white);
    write_titles(jt_title_colour, file_name, jt_heading, 170);

    // Rows 3, 2, 1 of the confidence levels: 0.95, 0.90, 0.75.
    struct Row {
        int level;
        std::size_t colour;
        int y;
        const char* label;
    };
    constexpr std::array<Row, 3> rows = {
        {{3, jt_colour_95, 30, "95"}, {2, jt_colour_90, 40, "90"}, {1, jt_colour_75, 50, "75"}}};
    PlotFrame frame;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        const estimators::JtEllipse e = estimators::jt_ellipse(n, row.level, x, y);
        // The frame and the fixes are needed once, and all three ellipses use this one frame so
        // that they share a scale. The crosses are drawn before the line width is made thick.
        if (r == 0) {
            frame = *make_plot_frame(n, x, y);
            g.set_colour(colours[jt_colour_fixes]);
            draw_fixes(frame, n, x, y);
        }
        g.set_line_thickness(platform::thick_width);
        g.set_colour(colours[row.colour]);
        const int x0 = st.max_x - 140;
        g.line(x0 + 10, row.y + 3, x0 - 10, row.y + 3);
        g.set_colour(white);
        g.out_text_xy(x0 + 20, row.y, jt_legend_text(row.label, hectares(e.area)));
        // The legend text switched the colour to white, so the level's colour is set again for the
        // ellipse.
        g.set_colour(colours[row.colour]);
        draw_ellipse(frame, e);
    }
    // The line width stays with the page, so it is put back for whatever is drawn next.
    g.set_line_thickness(platform::normal_width);
    return MapStatus::drawn;
}

// Checks the extent and gets its memory before open_map, so a refusal leaves the screen as it was.
// After that each level is contoured, drawn and listed in turn.
MapStatus plot_kernel_contours(std::uint32_t n, const estimators::KernelGrid& grid, const data::PointArray& x,
                               const data::PointArray& y, std::string_view file_name) {
    if (!has_plot_extent(n, x, y)) return MapStatus::all_fixes_at_one_place;
    const std::unique_ptr<estimators::ContourResult> result(new (std::nothrow) estimators::ContourResult);
    if (!result) return MapStatus::no_memory;
    estimators::set_narrow_scan_window(true);
    // Done once for all levels; the work it sets up is released after the loop, so no
    // contour_at_level call may follow that release.
    estimators::prepare_contours(n, x, y, grid);

    const PlotFrame frame = open_map(n, x, y);
    write_titles(map_title_colour, file_name, kernel_heading, 190);
    platform::GraphicsPage& g = page();
    const GraphicsState& st = graphics_state();
    for (std::size_t i = 1; i <= estimators::kernel_contour_levels.size(); ++i) {
        const float level = estimators::kernel_contour_levels[i - 1];
        const int colour = kernel_contour_colour(static_cast<int>(i));
        // The same result object is refilled for each level, so its polygons and area have to be
        // used before the next pass.
        estimators::contour_at_level(n, level, *result, grid);

        g.set_colour(colour);
        g.set_line_thickness(platform::thick_width);
        // Polygons are numbered from 1, and first_point and last_point are both inclusive indices
        // into the shared point arrays.
        for (std::size_t p = 1; p <= result->polygon_count; ++p) {
            const std::size_t first = result->first_point[p];
            const platform::PagePoint start = to_screen(frame, result->point_x[first], result->point_y[first]);
            g.move_to(start.x, start.y);
            for (std::size_t k = first + 1; k <= result->last_point[p]; ++k) {
                const platform::PagePoint v = to_screen(frame, result->point_x[k], result->point_y[k]);
                g.line_to(v.x, v.y);
            }
            // Joins the last point to the first, closing the polygon even when its points do not
            // repeat the start.
            g.line_to(start.x, start.y);
        }
        g.set_line_thickness(platform::normal_width);

        // Level 1 goes at row 44, level 2 at 54 and so on. The text starts 4 pixels higher because
        // it is aligned by its top.
        const int legend_y = 10 * static_cast<int>(i) + 34;
        const int x0 = st.max_x - 170;
        g.set_line_thickness(platform::thick_width);
        g.line(x0, legend_y, x0 + 10, legend_y);
        g.set_line_thickness(platform::normal_width);
        g.set_colour(white);
        // Rounds because a level such as 0.95 held as a single is slightly less than 0.95; cutting
        // off the product would give 94 in place of 95.
        const auto percent = static_cast<std::int64_t>(std::nearbyint(static_cast<long double>(level) * 100.0L));
        g.out_text_xy(x0 + 30, legend_y - 4,
                      format::format_integer(percent, 3) + " " + format::format_fixed(hectares(result->area), 10, 2));
    }
    estimators::release_contour_work();
    return MapStatus::drawn;
}

// Works on copies because the hull's ring is read back from the arrays handed to
// min_convex_polygon, and the caller's fixes must keep their order and values.
MapStatus plot_mcp(std::uint32_t n, const data::PointArray& x, const data::PointArray& y, std::string_view file_name) {
    if (!has_plot_extent(n, x, y)) return MapStatus::all_fixes_at_one_place;
    const std::unique_ptr<data::PointArray> copy_x(new (std::nothrow) data::PointArray);
    const std::unique_ptr<data::PointArray> copy_y(new (std::nothrow) data::PointArray);
    // Both copies are checked before the page opens, so running out of memory never leaves an
    // empty map on the screen.
    if (!copy_x || !copy_y) return MapStatus::no_memory;
    data::copy_array(x, *copy_x, n);
    data::copy_array(y, *copy_y, n);

    // Draws every fix from the copies, so it has to come before the hull call puts the ring into
    // them.
    const PlotFrame frame = open_map(n, *copy_x, *copy_y);
    write_titles(map_title_colour, file_name, mcp_heading, 190);
    const estimators::HullResult hull = estimators::min_convex_polygon(n, *copy_x, *copy_y);

    platform::GraphicsPage& g = page();
    g.set_colour(mcp_colour);
    g.set_line_thickness(platform::thick_width);
    const platform::PagePoint start = to_screen(frame, (*copy_x)[1], (*copy_y)[1]);
    g.move_to(start.x, start.y);
    // Entries 1 to ring_count of the copies are the ring. No closing line is added here, unlike in
    // the contour map, so the outline closes only if the last entry repeats the first.
    for (std::size_t k = 2; k <= hull.ring_count; ++k) {
        const platform::PagePoint v = to_screen(frame, (*copy_x)[k], (*copy_y)[k]);
        g.line_to(v.x, v.y);
    }
    g.set_line_thickness(platform::normal_width);
    g.set_colour(white);
    g.out_text_xy(graphics_state().max_x - 129, 40, format::format_fixed(hectares(hull.area), 10, 2));
    return MapStatus::drawn;
}

}  // namespace zavel::graphics
