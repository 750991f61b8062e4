// The interactive program: start-up order, the main menu, the way out.
#include "zavel/shell/program.h"

#include "zavel/data/settings.h"
#include "zavel/platform/cell_screen.h"
#include "zavel/shell/key_reader.h"
#include "zavel/shell/main_menu.h"
#include "zavel/stats/centre.h"
#include "zavel/ui/file_entry.h"
#include "zavel/ui/messages.h"
#include "zavel/ui/screen.h"

namespace zavel::shell {

int run_program() {
    // The platform services are up (main installed the presenter); the direct-video module
    // decides colour or monochrome, then the file selection records the home directory.
    ui::detect_display();
    const std::uint8_t start_attr = platform::text_attr();
    ui::init_file_entry();
    std::string settings_note;
    shell_state().settings = data::load_settings({}, &settings_note);
    if (!settings_note.empty()) ui::show_message("Note - " + settings_note);
    // The print hot keys of every key pause; the printer opens at the first print.
    install_print_handler();

    stats::centre_is_mode = false;
    stats::mode_cell_size = 20.0f;

    run_main_menu();

    ui::show_cursor();
    platform::set_text_attr(start_attr);
    platform::set_text_window(1, 1, platform::screen_columns, platform::screen_rows);
    platform::clear_window();
    return 0;
}

}  // namespace zavel::shell
