// File name entry: the typed name, directory or template, its resolution against the current
// file's directory or the home directory, the choice from the list, and the file status rows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zavel::ui {

// The file selection, kept for the whole run. Paths are full, with "/" separators, in UTF-8 as on
// disk; they are stored whole and turned into PC characters and shortened only where they are shown.
struct FileSelection {
    std::string home_directory;     // the start directory, ending in "/"
    std::string current_file;       // the file chosen last (home_directory + "???" at start)
    std::string file_template;      // directory and pattern of the list (home_directory + "*.*")
    std::uint16_t list_page = 1;    // page of the list shown last
    std::uint16_t list_index = 1;   // highlighted entry within that page
    std::string coordinate_system;  // label of the loaded data's coordinate system ("UTM 36S"), PC characters;
                                    // empty for a points file
    std::string animal;             // the animal chosen from field data of several (PC characters); empty for all
};
extern FileSelection file_selection;

// Most characters of a typed name.
inline constexpr std::size_t file_name_max = 79;
// Longest row-25 text: "The file: " and the name together.
inline constexpr std::size_t file_line_max = 67;
// Most characters of the coordinate system's label after the name on row 25.
inline constexpr std::size_t coordinate_system_max = 20;
// Most characters of the chosen animal's name on row 25.
inline constexpr std::size_t animal_name_max = 20;

// Start-up: records the current directory as the home directory and resets the selection.
void init_file_entry();
// The selection back to its start values: current file home_directory + "???", template
// home_directory + "*.*", the list on its first entry, no coordinate system.
void reset_file_selection();
// Clears rows 24 and 25 in the text attribute, writes the template on row 24 in col_normal and
// "The file: " with the current file's name and extension on row 25 in col_message, both in PC
// characters and shortened in the middle (shorten_for_display) when too long for their room. A coordinate
// system follows the name after two blanks ("The file: COLLAR.CSV  UTM 36S"), and before it the animal chosen
// ("The file: kruger.csv  Cilla  UTM 36S"); the name then has the room the row leaves it, at most its own.
void show_file_status();

// Asks for a file name in a window over rows 5 to 9; text gets what was typed (PC characters),
// upper-cased. Returns true when the user pressed escape.
bool enter_file_name(std::string& text);
// The full path a typed name stands for: a name beginning with a separator or a drive is kept,
// "0\" (or "0/") stands for the home directory, anything else is relative to the directory of
// the current file; then "." and ".." are resolved and existing names take their real case.
std::string resolve_path(std::string_view text);
// The text as a template: its directory resolved, an empty name made "*", an empty extension ".*".
std::string complete_template(std::string_view text);
// Runs the entry and the list; true when a file was chosen (current_file then names it). The
// typed name's PC characters stand for their UTF-8 characters (pc_name_to_utf8).
bool get_file_name(bool shadow);
// Lets the user pick from the list of template_text (completed first); true when a file was
// chosen. The list position starts afresh when the template is a new one.
bool choose_from_list(std::string_view template_text, bool shadow);
// The File command's entry: sets the text attribute to 0x07, applies the colour scheme, hides
// the cursor and runs get_file_name; when a file was chosen, name gets its full path.
bool file_name_entry(std::string& name, bool shadow);

}  // namespace zavel::ui
