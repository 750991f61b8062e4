// The Range submenu and the kernel view submenu.
#include "zavel/shell/range_menu.h"

#include <array>
#include <memory>
#include <new>

#include "zavel/data/real_arrays.h"
#include "zavel/estimators/kernel_grid.h"
#include "zavel/graphics/graphics_state.h"
#include "zavel/graphics/kernel_surface.h"
#include "zavel/graphics/maps.h"
#include "zavel/platform/cell_screen.h"
#include "zavel/platform/files.h"
#include "zavel/platform/keyboard.h"
#include "zavel/report/coordinate_files.h"
#include "zavel/report/statistics_page.h"
#include "zavel/shell/main_menu.h"
#include "zavel/ui/key_reader.h"
#include "zavel/ui/menus.h"
#include "zavel/ui/messages.h"
#include "zavel/ui/screen.h"
#include "zavel/ui/windows.h"

namespace zavel::shell {

namespace {

constexpr std::uint8_t escape = 27;
constexpr std::uint8_t not_enough_memory = 1;
constexpr int screen_cells = platform::screen_columns * platform::screen_rows;

// The end of a drawn map: a key (the print keys print the page), then the page closes.
void finish_map() {
    std::uint8_t ch = 0;
    std::uint8_t ext = 0;
    ui::read_key_with_print(ch, ext);
    graphics::close_graphics();
}

// The message of a map that was refused before its page opened.
void report_map_refusal(graphics::MapStatus status) {
    if (status == graphics::MapStatus::no_memory) ui::show_error(not_enough_memory);
    if (status == graphics::MapStatus::all_fixes_at_one_place) ui::show_message(ui::all_fixes_at_one_place_text);
}

// The Jennrich/Turner entry: the ellipse map on the graphics page until a key, the text screen
// whole again afterwards. Fixes all at one place have no map: a message instead.
void jennrich_turner_command(std::uint32_t n, const data::PointArray& x, const data::PointArray& y,
                             const std::string& title) {
    if (!graphics::has_plot_extent(n, x, y)) {
        report_map_refusal(graphics::MapStatus::all_fixes_at_one_place);
        return;
    }
    std::array<std::uint8_t, platform::screen_bytes> saved{};
    ui::save_cells(saved, 0, screen_cells);
    graphics::open_graphics();
    graphics::plot_jennrich_turner(n, x, y, title);
    finish_map();
    ui::restore_cells(saved, 0, screen_cells);
}

// The MCP entry: the hull map until a key, the text screen whole again afterwards.
void mcp_command(std::uint32_t n, const data::PointArray& x, const data::PointArray& y, const std::string& title) {
    std::array<std::uint8_t, platform::screen_bytes> saved{};
    ui::save_cells(saved, 0, screen_cells);
    const graphics::MapStatus status = graphics::plot_mcp(n, x, y, title);
    if (status == graphics::MapStatus::drawn) finish_map();
    ui::restore_cells(saved, 0, screen_cells);
    report_map_refusal(status);
}

// The Adaptive kernel entry: the busy box while the grid is computed on working copies of the
// fixes, then the choice of view over the still open Range submenu; both submenus are closed
// before a view is drawn, and the text screen comes back whole after it. A set whose fixes all
// lie at one place has no estimate: a message, and back to the main menu.
void adaptive_kernel_command(std::uint32_t n, const data::PointArray& x, const data::PointArray& y,
                             const std::string& title) {
    ui::SavedRect busy;
    ui::show_wait_box(busy);
    const std::unique_ptr<estimators::KernelGrid> grid(new (std::nothrow) estimators::KernelGrid);
    const std::unique_ptr<data::PointArray> copy_x(new (std::nothrow) data::PointArray);
    const std::unique_ptr<data::PointArray> copy_y(new (std::nothrow) data::PointArray);
    if (!grid || !copy_x || !copy_y) {
        ui::close_window(busy);
        ui::close_window(ui::range_menu.window);
        ui::show_error(not_enough_memory);
        return;
    }
    data::copy_array(x, *copy_x, n);
    data::copy_array(y, *copy_y, n);
    const estimators::KernelStatus status = estimators::compute_kernel_grid(n, *copy_x, *copy_y, *grid);
    ui::close_window(busy);
    if (status == estimators::KernelStatus::all_fixes_at_one_place) {
        ui::close_window(ui::range_menu.window);
        ui::show_message(ui::all_fixes_at_one_place_text);
        return;
    }
    ui::draw_popup_menu(43, 4, ui::kernel_view_menu, ui::popup_menu_colours, true);
    const std::uint8_t view = ui::run_popup_menu(ui::kernel_view_menu);
    ui::close_window(ui::kernel_view_menu.window);
    ui::close_window(ui::range_menu.window);
    if (view == escape) return;
    std::array<std::uint8_t, platform::screen_bytes> saved{};
    ui::save_cells(saved, 0, screen_cells);
    graphics::MapStatus map = graphics::MapStatus::drawn;
    if (view == 'C') {
        // The contours of the grid and its copies, cut with the narrowed scan window.
        map = graphics::plot_kernel_contours(n, *grid, *copy_x, *copy_y, title);
        if (map == graphics::MapStatus::drawn) finish_map();
    } else if (view == 'P') {
        // The surface reads its own keys; its print keys go to the installed page printer.
        graphics::show_kernel_surface(*grid, title, shell_state().settings.printer_type,
                                      [](std::uint8_t ext) { ui::call_print_handler(ext); });
    }
    ui::restore_cells(saved, 0, screen_cells);
    report_map_refusal(map);
}

// The Statistics entry: the page in a window from column 5, row 4 to column 68, row 23, computed
// under the busy box, until a key. Without memory or without spread there is no page, only a message.
void statistics_command(std::uint32_t n, const data::PointArray& x, const data::PointArray& y,
                        const std::string& title) {
    const ui::UiColours& colours = ui::ui_colours;
    ui::SavedRect busy;
    ui::show_wait_box(busy);
    platform::set_text_attr(colours.col_window);
    ui::SavedRect window;
    ui::open_text_window(window, 5, 4, 68, 23, colours.col_frame, colours.col_window, true);
    platform::goto_xy(1, 1);
    const data::DataSet& set = shell_state().data_set;
    const estimates::StatisticsStatus status =
        report::show_statistics(n, x, y, title, set.point_dates[1], set.point_dates[n]);
    ui::close_window(busy);
    if (status == estimates::StatisticsStatus::shown) ui::wait_any_key(28, 23);
    ui::close_text_window(window);
    if (status == estimates::StatisticsStatus::no_memory) ui::show_error(not_enough_memory);
    if (status == estimates::StatisticsStatus::all_fixes_at_one_place) ui::show_message(ui::all_fixes_at_one_place_text);
}

}  // namespace

void run_range_menu(std::uint32_t n, const data::PointArray& x, const data::PointArray& y,
                    const std::string& title) {
    ui::draw_popup_menu(50, 3, ui::range_menu, ui::popup_menu_colours, true);
    const std::uint8_t key = ui::run_popup_menu(ui::range_menu);
    if (key == 'A') {
        adaptive_kernel_command(n, x, y, title);
        return;
    }
    ui::close_window(ui::range_menu.window);
    if (key == escape) return;
    if (key == 'S') statistics_command(n, x, y, title);
    if (key == 'F') {
        const platform::PathParts parts = platform::split_path(shell_state().current_file_name);
        const report::LayerSource source{parts.name + parts.extension,    shell_state().data_set.crs.wkt,
                                         shell_state().data_set.origin_x_m, shell_state().data_set.origin_y_m,
                                         shell_state().animal_name,         shell_state().current_file_name};
        report::file_output_menu(n, x, y, shell_state().settings.unit_size, source);
    }
    if (key == 'J') jennrich_turner_command(n, x, y, title);
    if (key == 'M') mcp_command(n, x, y, title);
}

}  // namespace zavel::shell
