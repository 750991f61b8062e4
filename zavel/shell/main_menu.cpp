// The main screen, the main menu loop and its commands.
#include "zavel/shell/main_menu.h"

#include <array>

#include "zavel/data/points_file.h"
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
#include "zavel/ui/input_dialog.h"
#include "zavel/ui/menus.h"
#include "zavel/ui/messages.h"
#include "zavel/ui/screen.h"

namespace zavel::shell {

ShellState shell_state;

namespace {

constexpr std::uint8_t light_shade = 176;
constexpr std::uint8_t no_file_selected = 5;
constexpr std::uint8_t file_not_found = 18;
constexpr std::uint8_t too_many_points = 100;
constexpr std::uint8_t too_few_points = 101;
constexpr std::uint8_t not_enough_memory = 1;

void schoener_command() {
    const data::DataSet& set = shell_state.data_set;
    const float unit = shell_state.settings.unit_size;
    report::schoener_page(set.point_count, set.points_x, set.points_y,
                          data::shown_coordinate(0.0L, set.origin_x_m, unit),
                          data::shown_coordinate(0.0L, set.origin_y_m, unit));
}

void histogram_command() {
    const data::DataSet& set = shell_state.data_set;
    const graphics::HistogramStatus status =
        graphics::show_3d_histogram(set.point_count, set.points_x, set.points_y, shell_state.loaded_file_title);
    if (status == graphics::HistogramStatus::all_fixes_at_one_place) ui::show_message(ui::all_fixes_at_one_place_text);
    if (status == graphics::HistogramStatus::no_memory) ui::show_error(not_enough_memory);
}

void mode_mean_command() {
    const data::DataSet& set = shell_state.data_set;
    toggle_centre(set.point_count, set.points_x, set.points_y, shell_state.centre_box);
}

void range_command() {
    const data::DataSet& set = shell_state.data_set;
    run_range_menu(set.point_count, set.points_x, set.points_y, shell_state.loaded_file_title);
}

// The Time path command over the loaded fixes, with their dates and animal runs.
void time_path_command() {
    const data::DataSet& set = shell_state.data_set;
    graphics::show_time_path(set.point_count, set.points_x, set.points_y,
                             {set.point_dates, set.bird_index, set.bird_names, &set.point_day_numbers}, shell_state.loaded_file_title,
                             shell_state.settings.unit_size);
}

// A main-menu command: its key, whether it needs a loaded file, and what runs it.
struct Command {
    std::uint8_t key;
    bool needs_file;
    void (*run)();
};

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
    if (runs_merged && !shell_state.runs_merged_noted) {
        ui::show_message(runs_merged_note);
        shell_state.runs_merged_noted = true;
    }
}

// Reads a points file with the settings' layout under the busy box; true when the set may be used.
bool load_points_file(const std::string& name) {
    ui::SavedRect busy;
    ui::show_wait_box(busy);
    const data::LoadResult result = data::load_points_file(name, shell_state.settings, shell_state.data_set);
    switch (result.status) {
        case data::LoadStatus::Loaded: break;
        case data::LoadStatus::FileNotFound: ui::show_error(file_not_found); break;
        case data::LoadStatus::TooManyPoints: ui::show_error(too_many_points); break;
        case data::LoadStatus::TooFewPoints: ui::show_error(too_few_points); break;
    }
    ui::close_window(busy);
    const bool loaded = result.status == data::LoadStatus::Loaded;
    if (loaded && result.fixes_follow_stop) {
        ui::show_message(reading_stopped_note(result.stopped_at_line, shell_state.data_set.point_count));
    }
    if (loaded) note_runs_merged(result.runs_merged);
    return loaded;
}

// Reads a field data file (a collar table, a GPX track, a GIS point layer) under the busy box, in the
// settings' coordinate units; its notes follow for a second each. True when the set may be used.
bool load_field_data_file(const std::string& name) {
    ui::SavedRect busy;
    ui::show_wait_box(busy);
    const fielddata::FieldLoadResult result =
        fielddata::load_field_data(name, shell_state.settings.unit_size, shell_state.data_set);
    switch (result.status) {
        case fielddata::FieldLoadStatus::Loaded: break;
        case fielddata::FieldLoadStatus::Unreadable: ui::show_utf8_message(field_data_error(result.error)); break;
        case fielddata::FieldLoadStatus::TooManyPoints: ui::show_error(too_many_points); break;
        case fielddata::FieldLoadStatus::TooFewPoints: ui::show_error(too_few_points); break;
    }
    ui::close_window(busy);
    const bool loaded = result.status == fielddata::FieldLoadStatus::Loaded;
    if (loaded) {
        for (const std::string& note : fielddata::load_notes(result)) ui::show_utf8_message(field_data_note(note));
        note_runs_merged(result.runs_merged);
    }
    return loaded;
}

void draw_main_screen() {
    ui::fill_cells(0, 2000, light_shade, ui::ui_colours.col_desk);
    const std::string_view banner = program_banner;
    ui::write_cells(ui::cell_offset(51, 23), ui::ui_colours.col_normal, banner);
    ui::write_cells(ui::cell_offset(51 + static_cast<int>(banner.size()), 23), ui::ui_colours.col_desk,
                    organisation_line);
}

}  // namespace

void dispatch_main_menu_key(std::uint8_t key) {
    for (const Command& command : commands) {
        if (command.key != key) continue;
        if (command.needs_file && !shell_state.file_loaded) {
            ui::show_error(no_file_selected);
        } else if (command.run != nullptr) {
            command.run();
        }
        return;
    }
}

void run_main_menu() {
    shell_state.current_file_name = "???";
    shell_state.file_loaded = false;
    ui::apply_colour_scheme();
    draw_main_screen();
    ui::show_file_status();
    show_centre_choice(shell_state.centre_box);
    for (;;) {
        ui::hide_cursor();
        const std::uint8_t key = ui::run_bar_menu(ui::main_menu, ui::bar_menu_colours);
        // The banner goes with the first choice and stays away.
        ui::fill_cells(ui::cell_offset(51, 23), 30, light_shade, ui::ui_colours.col_desk);
        if (key == 'Q' || key == 27) break;
        dispatch_main_menu_key(key);
    }
    ui::close_window(shell_state.centre_box);
}

void show_centre_choice(ui::SavedRect& box) {
    const std::uint8_t attr = ui::ui_colours.col_frame;
    ui::message_box(box, 32, 9, attr, attr, stats::centre_is_mode ? "Mode Chosen" : "Mean Chosen", true);
}

void toggle_centre(std::uint32_t n, const data::PointArray& x, const data::PointArray& y, ui::SavedRect& box) {
    stats::centre_is_mode = !stats::centre_is_mode;
    ui::close_window(box);
    show_centre_choice(box);
    if (stats::centre_is_mode) stats::set_mode_cell_size(n, x, y);
}

void file_command() {
    std::string name = shell_state.current_file_name;
    shell_state.file_loaded = ui::file_name_entry(name, true);
    if (shell_state.file_loaded) {
        shell_state.current_file_name = name;
        shell_state.file_loaded = gis::is_field_data_file(name) ? load_field_data_file(name) : load_points_file(name);
    }
    if (shell_state.file_loaded) {
        const platform::PathParts parts = platform::split_path(name);
        shell_state.loaded_file_title = platform::utf8_name_to_pc(parts.name + parts.extension);
        ui::file_selection.coordinate_system = platform::utf8_name_to_pc(shell_state.data_set.crs.label);
    } else {
        ui::reset_file_selection();
    }
    ui::show_file_status();
}

void input_command() {
    ui::edit_settings(shell_state.settings);
    // Whether confirmed or aborted, the file must be read again with the settings now in force; the
    // status rows then say so, as after a failed load.
    shell_state.file_loaded = false;
    ui::reset_file_selection();
    ui::show_file_status();
}

std::string field_data_error(std::string_view reader_message) { return "Error - " + std::string(reader_message); }

std::string field_data_note(std::string_view note) { return "Note - " + std::string(note); }

std::string reading_stopped_note(std::uint32_t line, std::uint32_t fixes) {
    return "Note - Reading stopped at line " + std::to_string(line) + ": " + std::to_string(fixes) + " fixes loaded";
}

}  // namespace zavel::shell
