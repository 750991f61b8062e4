// The file status rows at their start values.
#include "zavel/shell/file_status.h"

#include <filesystem>
#include <system_error>

#include "zavel/ui/entry_fields.h"
#include "zavel/ui/screen.h"

namespace zavel::shell {

// Keeps the file selection as strings built on the home directory and paints it on the two bottom
// screen rows. init_file_status has to run first, since reset_file_selection only puts the
// recorded directory before its patterns.
FileStatus file_status;

namespace {

// The longest row-25 text: "The file: " and the name together.
constexpr std::size_t file_line_max = 67;

std::string current_directory() {
    std::error_code error;
    std::string dir = std::filesystem::current_path(error).string();
    if (error) dir.clear();
    // A failed lookup ends up as "/", and the root directory keeps its single slash.
    if (dir.empty() || dir.back() != '/') dir.push_back('/');
    return dir;
}

}  // namespace

void init_file_status() {
    file_status.home_directory = current_directory();
    reset_file_selection();
}

void reset_file_selection() {
    file_status.current_file = file_status.home_directory + "???";
    file_status.file_template = file_status.home_directory + "*.*";
}

void show_file_status() {
    ui::clear_row(24);
    ui::clear_row(25);
    ui::write_cells(ui::cell_offset(1, 24), ui::ui_colours.col_normal, std::string_view(file_status.file_template).substr(0, 80));
    const std::string& file = file_status.current_file;
    const std::size_t slash = file.find_last_of('/');
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    // The label takes 10 of the 67 characters, so a name is cut after 57.
    const std::string line = ("The file: " + name).substr(0, file_line_max);
    ui::write_cells(ui::cell_offset(1, 25), ui::ui_colours.col_message, line);
}

}  // namespace zavel::shell
