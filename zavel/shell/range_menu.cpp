// The Range submenu and the kernel view submenu.
#include "zavel/shell/range_menu.h"

#include "zavel/ui/menus.h"
#include "zavel/ui/messages.h"
#include "zavel/ui/windows.h"

namespace zavel::shell {

namespace {

constexpr std::uint8_t escape = 27;

// The Adaptive kernel entry: the busy box while the grid is computed, then the choice of view
// over the still open Range submenu; both submenus are closed before a view is drawn.
void adaptive_kernel_command() {
    ui::SavedRect busy;
    ui::show_wait_box(busy);
    ui::close_window(busy);
    ui::draw_popup_menu(43, 4, ui::kernel_view_menu, ui::popup_menu_colours, true);
    const std::uint8_t view = ui::run_popup_menu(ui::kernel_view_menu);
    ui::close_window(ui::kernel_view_menu.window);
    ui::close_window(ui::range_menu.window);
    // The contour plot (C) and the surface plot (P) come with the graphics displays.
    (void)view;
}

}  // namespace

void run_range_menu(std::uint16_t n, const data::PointArray& x, const data::PointArray& y, const std::string& title) {
    ui::draw_popup_menu(50, 3, ui::range_menu, ui::popup_menu_colours, true);
    const std::uint8_t key = ui::run_popup_menu(ui::range_menu);
    if (key == 'A') {
        adaptive_kernel_command();
        return;
    }
    ui::close_window(ui::range_menu.window);
    if (key == escape) return;
    // The Jennrich/Turner and MCP plots, the statistics page and the file output submenu come
    // with their displays; until then their entries only close the submenu.
    (void)n;
    (void)x;
    (void)y;
    (void)title;
}

}  // namespace zavel::shell
