// File name entry, path resolution, the choice from the list and the file status rows.
#include "zavel/ui/file_entry.h"

#include <algorithm>

#include "zavel/platform/cell_screen.h"
#include "zavel/platform/cp437.h"
#include "zavel/platform/files.h"
#include "zavel/ui/entry_fields.h"
#include "zavel/ui/file_list.h"
#include "zavel/ui/messages.h"
#include "zavel/ui/screen.h"
#include "zavel/ui/windows.h"

namespace zavel::ui {

// Shared by the functions below: the chosen file sets the directory for later relative names, and
// the template and list position decide where the list reopens.
FileSelection file_selection;

namespace {

constexpr std::uint8_t path_not_found = 4;

// The empty test comes first because back() on an empty view is undefined.
bool ends_with_separator(std::string_view text) { return !text.empty() && platform::is_separator(text.back()); }

}  // namespace

void init_file_entry() {
    file_selection.home_directory = platform::expand_path(platform::current_directory(), "/");
    // Names are appended to the home directory without a separator of their own, here and in
    // resolve_path, so it must end in one.
    if (!ends_with_separator(file_selection.home_directory)) file_selection.home_directory += platform::path_separator;
    // Must follow the two lines above, since the reset builds both paths from home_directory.
    reset_file_selection();
}

void reset_file_selection() {
    // Until a file is chosen this placeholder still supplies a directory, so relative names start
    // out resolving against the home directory.
    file_selection.current_file = file_selection.home_directory + "???";
    file_selection.file_template = file_selection.home_directory + "*.*";
    file_selection.list_page = 1;
    file_selection.list_index = 1;
    file_selection.coordinate_system.clear();
    file_selection.animal.clear();
}

void show_file_status() {
    clear_row(24);
    clear_row(25);
    write_cells(cell_offset(1, 24), ui_colours.col_normal,
                shorten_for_display(platform::utf8_name_to_pc(file_selection.file_template), platform::screen_columns));
    const platform::PathParts parts = platform::split_path(file_selection.current_file);
    const std::string_view label = "The file: ";
    // Converted before shortening, because shorten_for_display counts and cuts bytes; a UTF-8 name
    // could be split inside a character.
    const std::string name = platform::utf8_name_to_pc(parts.name + parts.extension);
    std::string line = std::string(label);
    // What follows the name: the animal chosen and the coordinate system, each after two blanks.
    std::string after;
    if (!file_selection.animal.empty()) after += "  " + shorten_for_display(file_selection.animal, animal_name_max);
    if (!file_selection.coordinate_system.empty())
        after += "  " + shorten_for_display(file_selection.coordinate_system, coordinate_system_max);
    if (after.empty()) {
        line += shorten_for_display(name, file_line_max - label.size());
    } else {
        // Each label takes two blanks and at most 20 characters, so after never exceeds 44. With
        // both at full length on an 80-column screen the name gets 80 - 10 - 44 = 26.
        const std::size_t room = platform::screen_columns - label.size() - after.size();
        // The cap of 67 - 10 = 57 still holds beside a short label: "  UTM 36S" would leave 61,
        // but the name gets 57.
        line += shorten_for_display(name, std::min(room, file_line_max - label.size()));
        line += after;
    }
    write_cells(cell_offset(1, 25), ui_colours.col_message, line);
}

bool enter_file_name(std::string& text) {
    SavedRect window;
    open_text_window(window, 2, 5, 79, 9, 0x70, 0x1F, false);
    platform::set_text_attr(ui_colours.col_desk);
    write_at(2, 1, "Enter the file name-- may include path/template, wildcards");
    platform::write_line_end();
    platform::write_text(" <CR> uses current template, 0\\ uses home directory, <ESC> aborts");
    platform::write_line_end();
    show_cursor();
    const bool escaped = read_text_field(2, 3, file_name_max, text);
    platform::set_text_window(1, 1, platform::screen_columns, platform::screen_rows);
    hide_cursor();
    // Upper-casing is harmless for existing files, as resolve_path later gives them their real
    // case.
    if (!escaped) text = upper_case_text(text);
    close_window(window);
    return escaped;
}

std::string resolve_path(std::string_view text) {
    std::string path;
    // The length is checked before text[1] is read, so empty and one-character names fall through
    // to the relative case.
    if ((!text.empty() && platform::is_separator(text[0])) || (text.size() >= 2 && text[1] == ':')) {
        path = std::string(text);
    } else if (text.size() >= 2 && text[0] == '0' && platform::is_separator(text[1])) {
        // Dropping the first two characters removes the "0" and its separator: "0\*.PTS" becomes
        // the home directory followed by "*.PTS".
        path = file_selection.home_directory + std::string(text.substr(2));
    } else {
        // Relative names are relative to the current file's directory, not to the process's.
        path = platform::split_path(file_selection.current_file).directory + std::string(text);
    }
    return platform::expand_path(path, platform::current_directory());
}

std::string complete_template(std::string_view text) {
    platform::PathParts parts = platform::split_path(text);
    if (parts.name.empty()) parts.name = "*";
    // A bare name therefore turns into a pattern: "KRUGER" becomes "KRUGER.*".
    if (parts.extension.empty()) parts.extension = ".*";
    // Only the directory part is resolved; an empty one yields the current file's directory.
    return resolve_path(parts.directory) + parts.name + parts.extension;
}

bool get_file_name(bool shadow) {
    std::string typed;
    // The entry returns true on escape, the opposite sense of this function's result.
    if (enter_file_name(typed)) return false;
    // Typed in PC characters, looked up by its UTF-8 name.
    std::string text = platform::pc_name_to_utf8(typed);
    // Enter alone reopens the last list, or picks the last file again if it was named directly,
    // because the template then holds that file's path.
    if (text.empty()) text = file_selection.file_template;
    if (ends_with_separator(text)) text += "*.*";
    if (platform::has_wildcards(text)) return choose_from_list(text, shadow);

    text = resolve_path(text);
    // Tested before the template is completed; otherwise a directory typed as "DATA" would become
    // the pattern "DATA.*".
    if (platform::entry_kind(text) == platform::EntryKind::Directory) {
        if (!ends_with_separator(text)) text += platform::path_separator;
        return choose_from_list(text + "*.*", shadow);
    }
    text = complete_template(text);
    // Catches names typed without an extension, which completion has just given ".*"; the user
    // picks among the matches.
    if (platform::has_wildcards(text)) return choose_from_list(text, shadow);
    // Only an ordinary file can be read as a points file.
    if (platform::entry_kind(text) == platform::EntryKind::File) {
        const std::string real = platform::real_path(text).value_or(text);
        file_selection.current_file = real;
        file_selection.file_template = real;
        return true;
    }
    show_error(path_not_found);
    return false;
}

bool choose_from_list(std::string_view template_text, bool shadow) {
    // Copies are needed because the reset below and file_list, which takes both by reference, can
    // change the position.
    const std::uint16_t kept_page = file_selection.list_page;
    const std::uint16_t kept_index = file_selection.list_index;
    const std::string completed = complete_template(template_text);
    if (completed != file_selection.file_template) {
        file_selection.list_page = 1;
        file_selection.list_index = 1;
    }
    std::string name;
    const FileListResult result =
        file_list(completed, name, file_selection.list_page, file_selection.list_index, shadow);
    hide_cursor();
    switch (result) {
        case FileListResult::Chosen:
            // The template is stored only once a file is chosen, so escaping from a new list
            // leaves the previous template in force.
            if (platform::has_wildcards(completed)) file_selection.file_template = completed;
            // The list returns a bare name, so the directory it was listed from is put back in
            // front.
            file_selection.current_file = platform::split_path(completed).directory + name;
            return true;
        case FileListResult::NothingListed:
            // Undoes a reset made for a template that listed nothing, so the previous list reopens
            // where it was.
            file_selection.list_page = kept_page;
            file_selection.list_index = kept_index;
            return false;
        case FileListResult::Escaped:
            return false;
    }
    return false;
}

bool file_name_entry(std::string& name, bool shadow) {
    platform::set_text_attr(0x07);
    apply_colour_scheme();
    hide_cursor();
    const bool chosen = get_file_name(shadow);
    // The caller's name is left untouched when nothing was chosen.
    if (chosen) name = file_selection.current_file;
    return chosen;
}

}  // namespace zavel::ui
