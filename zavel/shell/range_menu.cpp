// The Range submenu and the kernel view submenu.
#include "zavel/shell/range_menu.h"

#include <string_view>

#include "zavel/platform/cell_screen.h"
#include "zavel/platform/keyboard.h"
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

// Shown instead of the statistics page when the fixes have no spread.
constexpr std::string_view all_at_one_place_text = "Error - All fixes at one place";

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

// Shows a message in a box for one second, as the numbered messages are shown.
void show_message(std::string_view text) {
    ui::SavedRect box;
    const std::uint8_t attr = ui::ui_colours.col_message;
    ui::message_box(box, (77 - static_cast<int>(text.size())) / 2, 9, attr, attr, text, true);
    platform::delay_ms(1000);
    ui::close_window(box);
}

// The Statistics entry: the page in a window from column 5, row 4 to column 68, row 23, computed
// under the busy box, until a key. Without memory or without spread there is no page, only a message.
void statistics_command(std::uint16_t n, const data::PointArray& x, const data::PointArray& y,
                        const std::string& title) {
    const ui::UiColours& colours = ui::ui_colours;
    ui::SavedRect busy;
    ui::show_wait_box(busy);
    platform::set_text_attr(colours.col_window);
    ui::SavedRect window;
    ui::open_text_window(window, 5, 4, 68, 23, colours.col_frame, colours.col_window, true);
    platform::goto_xy(1, 1);
    const data::DataSet& set = shell_state.data_set;
    const report::StatisticsStatus status =
        report::show_statistics(n, x, y, title, set.point_dates[1], set.point_dates[n]);
    ui::close_window(busy);
    if (status == report::StatisticsStatus::shown) {
        ui::write_cells(ui::cell_offset(28, 23), colours.col_message, "Any key to continue");
        std::uint8_t ch = 0;
        std::uint8_t ext = 0;
        ui::read_key_with_print(ch, ext);
    }
    platform::set_text_attr(colours.col_normal);
    platform::set_text_window(1, 1, platform::screen_columns, platform::screen_rows);
    ui::close_window(window);
    if (status == report::StatisticsStatus::no_memory) ui::show_error(not_enough_memory);
    if (status == report::StatisticsStatus::all_fixes_at_one_place) show_message(all_at_one_place_text);
}

}  // namespace

void run_range_menu(std::uint16_t n, const data::PointArray& x, const data::PointArray& y,
                    const std::string& title) {
    ui::draw_popup_menu(50, 3, ui::range_menu, ui::popup_menu_colours, true);
    const std::uint8_t key = ui::run_popup_menu(ui::range_menu);
    if (key == 'A') {
        adaptive_kernel_command();
        return;
    }
    ui::close_window(ui::range_menu.window);
    if (key == escape) return;
    if (key == 'S') statistics_command(n, x, y, title);
    // The Jennrich/Turner and MCP plots and the file output submenu come with their displays;
    // until then their entries only close the submenu.
}

}  // namespace zavel::shell
