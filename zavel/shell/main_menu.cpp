// The main screen, the main menu loop and its commands.
#include "zavel/shell/main_menu.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "zavel/data/points_file.h"
#include "zavel/fielddata/animals.h"
#include "zavel/fielddata/field_data_set.h"
#include "zavel/gis/field_data.h"
#include "zavel/graphics/histogram_3d.h"
#include "zavel/graphics/time_path.h"
#include "zavel/platform/cp437.h"
#include "zavel/platform/files.h"
#include "zavel/report/schoener_page.h"
#include "zavel/shell/range_menu.h"
#include "zavel/stats/centre.h"
#include "zavel/stats/schoener.h"
#include "zavel/ui/file_entry.h"
#include "zavel/ui/file_list.h"
#include "zavel/ui/input_dialog.h"
#include "zavel/ui/menus.h"
#include "zavel/ui/messages.h"
#include "zavel/ui/screen.h"

namespace zavel::shell {

ShellState& shell_state() {
    static ShellState state;
    return state;
}

namespace {

constexpr std::uint8_t light_shade = 176;
constexpr std::uint8_t no_file_selected = 5;
constexpr std::uint8_t file_not_found = 18;
constexpr std::uint8_t too_many_points = 100;
constexpr std::uint8_t too_few_points = 101;
constexpr std::uint8_t not_enough_memory = 1;

void schoener_command() {
    const data::DataSet& set = shell_state().data_set;
    const float unit = shell_state().settings.unit_size;
    report::schoener_page(set.point_count, set.points_x, set.points_y,
                          data::shown_coordinate(0.0L, set.origin_x_m, unit),
                          data::shown_coordinate(0.0L, set.origin_y_m, unit));
}

void histogram_command() {
    const data::DataSet& set = shell_state().data_set;
    const graphics::HistogramStatus status =
        graphics::show_3d_histogram(set.point_count, set.points_x, set.points_y, shell_state().loaded_file_title);
    if (status == graphics::HistogramStatus::all_fixes_at_one_place) ui::show_message(ui::all_fixes_at_one_place_text);
    if (status == graphics::HistogramStatus::no_memory) ui::show_error(not_enough_memory);
}

void mode_mean_command() {
    const data::DataSet& set = shell_state().data_set;
    toggle_centre(set.point_count, set.points_x, set.points_y, shell_state().centre_box);
}

void range_command() {
    const data::DataSet& set = shell_state().data_set;
    run_range_menu(set.point_count, set.points_x, set.points_y, shell_state().loaded_file_title);
}

// The Time path command over the loaded fixes, with their dates and animal runs.
void time_path_command() {
    const data::DataSet& set = shell_state().data_set;
    graphics::show_time_path(set.point_count, set.points_x, set.points_y,
                             {set.point_dates, set.bird_index, set.bird_names, &set.point_day_numbers}, shell_state().loaded_file_title,
                             shell_state().settings.unit_size);
}

// A main-menu command: its key, whether it needs a loaded file, and what runs it.
struct Command {
    std::uint8_t key;
    bool needs_file;
    void (*run)();
};

// Q and escape have no row, since run_main_menu ends on them before dispatching. The size is
// written out, so a new row needs a higher count; a count too high leaves rows with key 0 and a
// null run.
constexpr std::array<Command, 7> commands{{
    {'F', false, file_command},
    {'S', true, schoener_command},
    {'I', false, input_command},
    {'3', true, histogram_command},
    {'T', true, time_path_command},
    {'M', true, mode_mean_command},
    {'R', true, range_command},
}};

// Shows the note on runs beyond the 100th after the first load that merged them.
void note_runs_merged(bool runs_merged) {
    if (runs_merged && !shell_state().runs_merged_noted) {
        ui::show_message(runs_merged_note);
        shell_state().runs_merged_noted = true;
    }
}

// Reads a points file with the settings' layout under the busy box; true when the set may be used.
bool load_points_file(const std::string& name) {
    ui::SavedRect busy;
    ui::show_wait_box(busy);
    const data::LoadResult result = data::load_points_file(name, shell_state().settings, shell_state().data_set);
    shell_state().data_set.crs = shell_state().points_crs;
    switch (result.status) {
        case data::LoadStatus::Loaded: break;
        case data::LoadStatus::FileNotFound: ui::show_error(file_not_found); break;
        case data::LoadStatus::TooManyPoints:
            ui::show_error(too_many_points);
            ui::show_message(too_many_points_note(result.fixes_in_file));
            break;
        case data::LoadStatus::TooFewPoints: ui::show_error(too_few_points); break;
    }
    ui::close_window(busy);
    const bool loaded = result.status == data::LoadStatus::Loaded;
    if (loaded && result.fixes_follow_stop) {
        ui::show_message(reading_stopped_note(result.stopped_at_line, shell_state().data_set.point_count));
    }
    if (loaded) note_runs_merged(result.runs_merged);
    return loaded;
}

// How the load of a field data file ended: loaded, refused with a message, or given up in the animal list.
enum class FieldLoad : std::uint8_t { Loaded, Refused, Back };

// The date of a fix as the page shows it, MM/DD/YY; "00/00/00" without a time.
std::string list_date(const std::optional<gis::FixTime>& time) {
    if (!time) return "00/00/00";
    return std::string(data::make_date_text(static_cast<std::int16_t>(time->month), static_cast<std::int16_t>(time->day),
                                            static_cast<std::int16_t>(time->year % 100))
                           .view());
}

// One line of the animal list: the name, its fixes and the dates of its first and last fix.
std::string animal_line(std::string_view pc_name, std::uint32_t fixes, const std::optional<gis::FixTime>& first,
                        const std::optional<gis::FixTime>& last) {
    constexpr std::size_t name_width = 24;
    std::string line = ui::shorten_for_display(pc_name, name_width);
    line.resize(name_width, ' ');
    std::string count = std::to_string(fixes);
    if (count.size() < 8) count.insert(0, 8 - count.size(), ' ');
    return line + count + " fixes  " + list_date(first) + " - " + list_date(last);
}

// Reads a field data file (a collar table, a GPX track, a GIS point layer) under the busy box, in the
// settings' coordinate units. When it holds more than one animal the user chooses one of them, or all
// together, from a list; animal gets the chosen one's name (PC characters), empty for all. The reader's
// notes follow the load for a second each.
FieldLoad load_field_data_file(const std::string& name, std::string& animal) {
    animal.clear();
    shell_state().animal_name.clear();
    ui::SavedRect busy;
    ui::show_wait_box(busy);
    gis::FieldDataResult read = gis::read_field_data(name);
    if (!read.ok()) {
        ui::show_utf8_message(field_data_error(read.error));
        ui::close_window(busy);
        return FieldLoad::Refused;
    }
    // Eastings and northings of a table that names no system are in the one --crs gives.
    if (read.data.crs.wkt.empty() && !shell_state().points_crs.wkt.empty()) {
        read.data.crs.label = shell_state().points_crs.label;
        read.data.crs.wkt = shell_state().points_crs.wkt;
    }
    // Fixes the file flags as outliers are left out, and counted in a note: those of the animal chosen.
    const std::vector<fielddata::AnimalSummary> animals = fielddata::animals_of(read.data);
    std::uint32_t flagged = fielddata::drop_flagged_fixes(read.data);
    // Without a limit from the user the file sets its own: within the points files' limit every capacity
    // stays as it is for them, and a larger file raises them with the limit.
    if (!shell_state().max_fixes)
        data::set_fix_limit(static_cast<std::uint32_t>(
            std::clamp<std::size_t>(read.data.fixes.size(), data::max_points, data::no_fix_limit)));
    // The animals with fixes left to show; a file of one has no list.
    std::vector<const fielddata::AnimalSummary*> shown;
    for (const fielddata::AnimalSummary& a : animals)
        if (a.fixes > 0) shown.push_back(&a);
    const fielddata::AnimalSummary* chosen_animal = nullptr;
    if (shown.size() > 1) {
        ui::close_window(busy);
        const std::vector<gis::Fix>& fixes = read.data.fixes;
        std::vector<std::string> lines{animal_line("All animals together", static_cast<std::uint32_t>(fixes.size()),
                                                   fixes.front().time, fixes.back().time)};
        for (const fielddata::AnimalSummary* a : shown)
            lines.push_back(animal_line(a->name.empty() ? std::string("(no name)") : platform::utf8_name_to_pc(a->name),
                                        a->fixes, a->first_time, a->last_time));
        std::size_t chosen = 0;
        if (ui::line_list(lines, chosen, true) == ui::FileListResult::Escaped) return FieldLoad::Back;
        if (chosen > 0) {
            chosen_animal = shown[chosen - 1];
            animal = platform::utf8_name_to_pc(chosen_animal->name);
            shell_state().animal_name = chosen_animal->name;
            flagged = chosen_animal->flagged;
        }
        ui::show_wait_box(busy);
    } else if (shown.size() == 1) {
        shell_state().animal_name = shown.front()->name;
    }
    // One animal chosen: its data set as zavel analyse --by-animal makes it; all together: the file as it is.
    const float unit_size = shell_state().settings.unit_size;
    fielddata::FieldLoadResult result =
        chosen_animal == nullptr
            ? fielddata::fill_data_set(read.data, unit_size, shell_state().data_set)
            : fielddata::fill_animal_data_set(read.data, chosen_animal->name, unit_size, shell_state().data_set);
    switch (result.status) {
        case fielddata::FieldLoadStatus::Loaded: break;
        case fielddata::FieldLoadStatus::Unreadable: ui::show_utf8_message(field_data_error(result.error)); break;
        case fielddata::FieldLoadStatus::TooManyPoints:
            ui::show_error(too_many_points);
            ui::show_message(too_many_points_note(result.fixes_in_file));
            break;
        case fielddata::FieldLoadStatus::TooFewPoints: ui::show_error(too_few_points); break;
    }
    ui::close_window(busy);
    if (result.status != fielddata::FieldLoadStatus::Loaded) return FieldLoad::Refused;
    result.skipped_flagged = flagged;
    for (const std::string& note : fielddata::load_notes(result)) ui::show_utf8_message(field_data_note(note));
    note_runs_merged(result.runs_merged);
    return FieldLoad::Loaded;
}

void draw_main_screen() {
    // 2000 cells are the whole 80 x 25 screen, so the fill has to come before the banner.
    ui::fill_cells(0, 2000, light_shade, ui::ui_colours.col_desk);
    const std::string_view banner = program_banner;
    ui::write_cells(ui::cell_offset(51, 23), ui::ui_colours.col_normal, banner);
    // The banner has 11 characters, so this line starts at column 62 and its 19 characters end at
    // column 80.
    ui::write_cells(ui::cell_offset(51 + static_cast<int>(banner.size()), 23), ui::ui_colours.col_desk,
                    organisation_line);
}

}  // namespace

void dispatch_main_menu_key(std::uint8_t key) {
    for (const Command& command : commands) {
        if (command.key != key) continue;
        if (command.needs_file && !shell_state().file_loaded) {
            ui::show_error(no_file_selected);
        } else if (command.run != nullptr) {
            command.run();
        }
        return;
    }
}

void run_main_menu() {
    shell_state().current_file_name = "???";
    shell_state().file_loaded = false;
    ui::apply_colour_scheme();
    draw_main_screen();
    ui::show_file_status();
    show_centre_choice(shell_state().centre_box);
    for (;;) {
        ui::hide_cursor();
        const std::uint8_t key = ui::run_bar_menu(ui::main_menu, ui::bar_menu_colours);
        // The banner goes with the first choice and stays away.
        ui::fill_cells(ui::cell_offset(51, 23), 30, light_shade, ui::ui_colours.col_desk);
        if (key == 'Q' || key == 27) break;
        dispatch_main_menu_key(key);
    }
    ui::close_window(shell_state().centre_box);
}

void show_centre_choice(ui::SavedRect& box) {
    const std::uint8_t attr = ui::ui_colours.col_frame;
    ui::message_box(box, 32, 9, attr, attr, stats::centre_is_mode ? "Mode Chosen" : "Mean Chosen", true);
}

void toggle_centre(std::uint32_t n, const data::PointArray& x, const data::PointArray& y, ui::SavedRect& box) {
    stats::centre_is_mode = !stats::centre_is_mode;
    // The old box is closed before the new one opens, as both use the same SavedRect.
    ui::close_window(box);
    show_centre_choice(box);
    // Runs after the switch, so it sees the new choice; going back to the mean leaves the last
    // cell size in place.
    if (stats::centre_is_mode) stats::set_mode_cell_size(n, x, y);
}

void file_command() {
    std::string name = shell_state().current_file_name;
    std::string animal;
    bool loaded = false;
    // Esc in the animal list goes back to the name entry.
    while (ui::file_name_entry(name, true)) {
        shell_state().current_file_name = name;
        const bool field_data = gis::is_field_data_file(name);
        // Points files keep their limit of fixes; field data, as they come from collars, take any number
        // unless the user set a limit.
        data::set_fix_limit(shell_state().max_fixes.value_or(field_data ? data::no_fix_limit : data::max_points));
        if (!field_data) {
            shell_state().animal_name.clear();
            loaded = load_points_file(name);
            break;
        }
        const FieldLoad load = load_field_data_file(name, animal);
        if (load == FieldLoad::Back) continue;
        loaded = load == FieldLoad::Loaded;
        break;
    }
    shell_state().file_loaded = loaded;
    if (shell_state().file_loaded) {
        const platform::PathParts parts = platform::split_path(name);
        shell_state().loaded_file_title = platform::utf8_name_to_pc(parts.name + parts.extension);
        ui::file_selection.coordinate_system = platform::utf8_name_to_pc(shell_state().data_set.crs.label);
        ui::file_selection.animal = animal;
    } else {
        ui::reset_file_selection();
    }
    ui::show_file_status();
}

void input_command() {
    ui::edit_settings(shell_state().settings);
    // Whether confirmed or aborted, the file must be read again with the settings now in force; the
    // status rows then say so, as after a failed load.
    shell_state().file_loaded = false;
    ui::reset_file_selection();
    ui::show_file_status();
}

// The view is copied into a string so that it can be joined to the prefix.
std::string field_data_error(std::string_view reader_message) { return "Error - " + std::string(reader_message); }

std::string field_data_note(std::string_view note) { return "Note - " + std::string(note); }

std::string too_many_points_note(std::uint32_t fixes) {
    const std::string count = std::to_string(fixes);
    return "Note - " + count + " fixes; start zavel with --max-fixes " + count + " or more";
}

std::string reading_stopped_note(std::uint32_t line, std::uint32_t fixes) {
    return "Note - Reading stopped at line " + std::to_string(line) + ": " + std::to_string(fixes) + " fixes loaded";
}

}  // namespace zavel::shell
