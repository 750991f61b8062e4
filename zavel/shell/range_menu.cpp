// The Range submenu and the kernel view submenu.
#include "zavel/shell/range_menu.h"

#include <memory>
#include <new>

#include "zavel/data/real_arrays.h"
#include "zavel/estimators/kernel_grid.h"
#include "zavel/ui/menus.h"
#include "zavel/ui/messages.h"
#include "zavel/ui/windows.h"

namespace zavel::shell {

namespace {

constexpr std::uint8_t escape = 27;
constexpr std::uint8_t not_enough_memory = 1;

// The Adaptive kernel entry: the busy box while the grid is computed on working copies of the
// fixes, then the choice of view over the still open Range submenu; both submenus are closed
// before a view is drawn. A set whose fixes all lie at one place has no estimate: a message, and
// back to the main menu.
void adaptive_kernel_command(std::uint16_t n, const data::PointArray& x, const data::PointArray& y) {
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
    // The contour plot (C) and the surface plot (P) come with the graphics displays.
    (void)view;
}

}  // namespace

void run_range_menu(std::uint16_t n, const data::PointArray& x, const data::PointArray& y,
                    [[maybe_unused]] const std::string& title) {
    ui::draw_popup_menu(50, 3, ui::range_menu, ui::popup_menu_colours, true);
    const std::uint8_t key = ui::run_popup_menu(ui::range_menu);
    if (key == 'A') {
        adaptive_kernel_command(n, x, y);
        return;
    }
    ui::close_window(ui::range_menu.window);
    if (key == escape) return;
    // The Jennrich/Turner and MCP plots, the statistics page and the file output submenu come
    // with their displays; until then their entries only close the submenu.
}

}  // namespace zavel::shell
