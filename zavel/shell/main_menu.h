// The main screen, the main menu loop and its commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zavel/data/data_set.h"
#include "zavel/data/settings.h"
#include "zavel/ui/windows.h"

namespace zavel::shell {

// Shell state: the loaded data set and whether it may be used, the chosen file, the input
// settings of the run and the centre box.
struct ShellState {
    bool file_loaded = false;
    std::string current_file_name = "???";  // full path of the file chosen last
    std::string loaded_file_title;          // name and extension of the loaded file, in PC characters
    ui::SavedRect centre_box;               // open during the whole main loop
    data::DataSet data_set;                 // the fixes of the last load, also of a failed one
    data::InputSettings settings;           // read at start-up, replaced by the Input dialog
    bool runs_merged_noted = false;         // the note on more than 100 animal runs was shown
    // --max-fixes: the fix limit of every load; without it points files hold at most data::max_points fixes
    // and field data any number.
    std::optional<std::uint32_t> max_fixes;
    // The loaded field data's one animal (UTF-8): the one chosen from the list, or the only one the file holds;
    // empty when several are pooled or the data name none.
    std::string animal_name;
    data::SourceCrs points_crs;  // --crs: the coordinate system of points files and of field data that name none
};
// The one shell state, made on first use: `zavel analyse` and the batch paths never build it (its data set's
// tables are zeroed pages).
ShellState& shell_state();

// Shown once per run, after the first load whose runs beyond the 100th were merged into the 100th.
inline constexpr const char* runs_merged_note = "Note - Over 100 birds: the rest join bird 100";

// The banner of the main screen, written from column 51 of row 23 in col_normal.
inline constexpr const char* program_banner = " zavel 1.0 ";
// The line after the banner on row 23, in col_desk; banner and line fill the 30 cells up to column 80.
inline constexpr const char* organisation_line = "Home range analysis";

// Draws the main screen, runs the main menu until Quit or escape, closes the centre box.
void run_main_menu();
// Runs the command of a main-menu key (a hot key other than Q); data commands without a
// loaded file show message 5.
void dispatch_main_menu_key(std::uint8_t key);
// Opens the centre box at column 32, row 9: "Mode Chosen" or "Mean Chosen".
void show_centre_choice(ui::SavedRect& box);
// The Mode/mean command: switches the centre, replaces the box and, for the mode, sets the cell size.
void toggle_centre(std::uint32_t n, const data::PointArray& x, const data::PointArray& y, ui::SavedRect& box);
// The File command: choosing and loading a file; the data set stays unloaded until that lands. A file
// that gis::is_field_data_file accepts is read as field data (zavel/fielddata), any other as a points
// file; the status rows then show the file and, for field data, its coordinate system.
void file_command();
// The Input command: after it the data set no longer counts as loaded, and the file selection and
// the status rows are reset as after a failed load.
void input_command();
// The note after a load whose reading stopped at a bad line with fixes after it:
// "Note - Reading stopped at line 11: 10 fixes loaded".
std::string reading_stopped_note(std::uint32_t line, std::uint32_t fixes);
// The note after "Too many points": the file's count and the option that takes it,
// "Note - 2512 fixes; start zavel with --max-fixes 2512 or more".
std::string too_many_points_note(std::uint32_t fixes);
// The message of a field data file that could not be read: "Error - " and the reader's message (UTF-8).
std::string field_data_error(std::string_view reader_message);
// A note after a field data load: "Note - " and the note (UTF-8), e.g.
// "Note - 12 rows without coordinates skipped".
std::string field_data_note(std::string_view note);

}  // namespace zavel::shell
