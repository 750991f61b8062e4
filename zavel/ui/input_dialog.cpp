// The Input dialog over the settings record.
#include "zavel/ui/input_dialog.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "zavel/platform/cell_screen.h"
#include "zavel/format/number_format.h"
#include "zavel/ui/entry_fields.h"
#include "zavel/ui/messages.h"
#include "zavel/ui/screen.h"
#include "zavel/ui/windows.h"

namespace zavel::ui {

namespace {

// The dialog window, in screen columns and rows; positions below are relative to its interior.
constexpr int dialog_x1 = 3;
constexpr int dialog_y1 = 3;
constexpr int dialog_x2 = 56;
constexpr int dialog_y2 = 22;

// A column range's place in the dialog and the largest stop - start it admits.
struct RangeField {
    const char* label;
    int column;
    int row;
    int largest_span;
};
constexpr RangeField name_field{"Name", 1, 3, 2};
constexpr RangeField month_field{"Month", 30, 3, 1};
constexpr RangeField day_field{"Day", 30, 6, 1};
constexpr RangeField year_field{"Year", 30, 9, 1};
constexpr RangeField x_field{"X", 1, 7, 20};
constexpr RangeField y_field{"Y", 1, 10, 20};

// Writes text directly at (col, row) of the dialog's interior.
void put_text(int col, int row, std::uint8_t attr, std::string_view text) {
    write_cells(cell_offset(dialog_x1 + col, dialog_y1 + row), attr, text);
}

void draw_range(const RangeField& field, const data::ColumnRange& range) {
    const std::uint8_t attr = ui_colours.col_dialog;
    put_text(field.column, field.row, attr, field.label);
    put_text(field.column, field.row + 1, attr, "   Start Col. = ");
    put_text(field.column, field.row + 2, attr, "   Stop Col.  = ");
    put_text(field.column + 18, field.row + 1, attr, format::format_integer(range.start, 3));
    put_text(field.column + 18, field.row + 2, attr, format::format_integer(range.stop, 3));
}

// Edits a column range: the start within 1..255, then the stop within start..start + span
// (never beyond 255, the largest column a byte holds). Both are stored only when both fields
// were accepted; true on escape.
bool edit_range(const RangeField& field, data::ColumnRange& range) {
    std::int16_t start = range.start;
    if (read_integer_field(field.column + 18, field.row + 1, 3, 1, 255, start)) return true;
    std::int16_t stop = range.stop;
    const auto high = static_cast<std::int16_t>(std::min(start + field.largest_span, 255));
    if (read_integer_field(field.column + 18, field.row + 2, 3, start, high, stop)) return true;
    // Enter on an empty field keeps the shown value unchecked, which is at most 255 already.
    range.start = static_cast<std::uint8_t>(std::clamp<std::int16_t>(start, 0, 255));
    range.stop = static_cast<std::uint8_t>(std::clamp<std::int16_t>(stop, 0, 255));
    return false;
}

// Asks a Y/N question at (col, 1): reads keys until Y, N or escape and echoes Y or N there.
// Returns the upper-case letter, or escape.
std::uint8_t ask_yes_no(int col) {
    platform::goto_xy(col, 1);
    for (;;) {
        std::uint8_t ch = 0;
        std::uint8_t ext = 0;
        read_key_pair(ch, ext);
        ch = upper_case(ch);
        if (ch == 27) return ch;
        if (ch == 'Y' || ch == 'N') {
            write_at(col, 1, std::string(1, static_cast<char>(ch)));
            return ch;
        }
    }
}

// Edits the unit size: a real within 0..100; 0 gives no area divisor and is refused with the
// bounds box, which names the smallest size the field can hold. True on escape.
bool edit_unit_size(float& unit_size) {
    for (;;) {
        float typed = unit_size;
        if (read_real_field(17, 14, 6, 2, 0, 100, typed)) return true;
        if (data::unit_size_usable(typed)) {
            unit_size = typed;
            return false;
        }
        if (numeric_error(0.01L, 100.0L, NumericErrorKind::Bounds)) return true;
    }
}

// Runs the fields and the save question over w; true when the user aborted.
bool run_dialog(data::InputSettings& w) {
    const std::uint8_t frame = ui_colours.col_frame;
    const std::uint8_t dialog = ui_colours.col_dialog;
    put_text(1, 1, frame, "Input bird name ? (Y/N) : ");
    put_text(27, 1, dialog, w.name_cols.start != 0 ? "Y" : "N");
    put_text(30, 1, frame, "Input date ? (Y/N) : ");
    put_text(51, 1, dialog, w.month_cols.start != 0 ? "Y" : "N");
    draw_range(name_field, w.name_cols);
    draw_range(month_field, w.month_cols);
    draw_range(day_field, w.day_cols);
    draw_range(year_field, w.year_cols);
    draw_range(x_field, w.x_cols);
    draw_range(y_field, w.y_cols);
    put_text(1, 14, dialog, "Unit size (m) = ");
    put_text(17, 14, dialog, format::format_fixed(w.unit_size, 5, 2));
    put_text(1, 16, dialog, "Choose a printer: " + std::to_string(w.printer_type));
    put_text(3, 17, dialog, "0 = None, 1 = Epson, 2 = HP Laser");

    switch (ask_yes_no(27)) {
        case 'Y':
            if (edit_range(name_field, w.name_cols)) return true;
            break;
        case 'N': w.name_cols.start = 0; break;
        default: return true;
    }
    switch (ask_yes_no(51)) {
        case 'Y':
            if (edit_range(month_field, w.month_cols)) return true;
            if (edit_range(day_field, w.day_cols)) return true;
            if (edit_range(year_field, w.year_cols)) return true;
            break;
        case 'N': w.month_cols.start = 0; break;
        default: return true;
    }
    if (edit_range(x_field, w.x_cols)) return true;
    if (edit_range(y_field, w.y_cols)) return true;
    if (edit_unit_size(w.unit_size)) return true;
    std::int16_t printer = w.printer_type;
    if (read_integer_field(19, 16, 1, 0, 2, printer)) return true;
    w.printer_type = static_cast<std::uint8_t>(printer);

    SavedRect box;
    message_box(box, 20, 20, ui_colours.col_message, ui_colours.col_message, "Save changes to file? (Y/N)", true);
    const bool save = read_yes_no() == 'Y';
    close_window(box);
    // The new settings hold for this run even when the file could not be written.
    if (save && !data::save_settings(w)) show_message(settings_not_saved_text);
    return false;
}

}  // namespace

bool edit_settings(data::InputSettings& settings) {
    data::InputSettings w = settings;
    show_cursor();
    const std::uint8_t kept_attr = platform::text_attr();
    platform::set_text_attr(ui_colours.col_frame);
    SavedRect window;
    bool aborted = true;
    if (!open_text_window(window, dialog_x1, dialog_y1, dialog_x2, dialog_y2, ui_colours.col_frame,
                          ui_colours.col_dialog, true)) {
        aborted = run_dialog(w);
    }
    if (!aborted) {
        settings = w;
        data::set_area_divisor(w.unit_size);
    }
    hide_cursor();
    platform::set_text_window(1, 1, platform::screen_columns, platform::screen_rows);
    close_window(window);
    platform::set_text_attr(kept_attr);
    return aborted;
}

}  // namespace zavel::ui
