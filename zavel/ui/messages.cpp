// Numbered messages and the small boxes.
#include "zavel/ui/messages.h"

#include <array>

#include "zavel/platform/cp437.h"
#include "zavel/platform/keyboard.h"
#include "zavel/format/number_format.h"
#include "zavel/ui/entry_fields.h"
#include "zavel/ui/file_list.h"
#include "zavel/ui/screen.h"

namespace zavel::ui {

namespace {

// Turns message codes into text and draws small boxes over the text screen. A code goes through
// error_text to show_message, which shortens, centres and times the box, while message_box does
// the drawing there and for the busy box. The covered cells are kept in a SavedRect until
// close_window puts them back, so overlapping boxes must be closed in reverse order. The
// numeric-entry box draws its own frame and waits for a key instead.
struct NumberedMessage {
    std::uint8_t code;
    const char* text;
};

constexpr std::array<NumberedMessage, 9> numbered_messages{{
    {1, "Error - Not enough memory"},
    {2, "Note - Incomplete file List"},
    {3, "Error - Directory does not exist"},
    {4, "Error - Path not found"},
    {5, "No file selected"},
    {18, "File not found"},
    {100, "Too many points"},
    {101, "Too few points"},
    {102, "Problem with file write"},
}};

}  // namespace

std::string error_text(std::uint8_t code) {
    for (const NumberedMessage& m : numbered_messages) {
        if (m.code == code) return m.text;
    }
    // to_string promotes the byte to int, so code 7 gives "DOS Error # 7", not a control
    // character.
    return "DOS Error # " + std::to_string(code);
}

void show_error(std::uint8_t code) { show_message(error_text(code)); }

void show_message(std::string_view full_text) {
    const std::string fitted = shorten_for_display(full_text, message_text_max);
    const std::string_view text = fitted;
    SavedRect box;
    const std::uint8_t attr = ui_colours.col_message;
    // The box is four cells wider than its text: 75 characters give x = 1 and a right edge at 79,
    // leaving column 80 for the shadow.
    message_box(box, (77 - static_cast<int>(text.size())) / 2, 9, attr, attr, text, true);
    platform::delay_ms(1000);
    close_window(box);
}

void show_utf8_message(std::string_view utf8_text) { show_message(platform::utf8_name_to_pc(utf8_text)); }

void message_box(SavedRect& handle, int x, int y, std::uint8_t frame_attr, std::uint8_t text_attr,
                 std::string_view text, bool shadow) {
    // Drops an earlier block without restoring its cells, so close that window first.
    handle.reset();
    const int x2 = x + static_cast<int>(text.size()) + 3;
    const int y2 = y + 2;
    // True means the box did not fit; handle stays none, and a later close_window does nothing.
    if (open_framed_window(handle, x, y, x2, y2, frame_attr, text_attr, shadow)) return;
    write_cells(cell_offset(x + 2, y + 1), text_attr, text);
}

void show_wait_box(SavedRect& handle) {
    const std::uint8_t attr = ui_colours.col_message;
    // Adding 128 sets the blink bit of the text attribute, so the frame stays steady.
    message_box(handle, 70, 3, attr, static_cast<std::uint8_t>(attr + 128), "WAIT", true);
}

bool numeric_error(long double low, long double high, NumericErrorKind kind) {
    hide_cursor();
    SavedRect saved;
    // Covers exactly the frame's rectangle, as no shadow is drawn.
    save_rect(20, 8, 61, 12, saved);
    const std::uint8_t attr = ui_colours.col_message;
    draw_frame(20, 8, 61, 12, attr, attr, single_line);
    if (kind == NumericErrorKind::Format) {
        write_centred(9, attr, "Error in Numeric Format");
    } else {
        write_centred(9, attr, "Error - Value out of Bounds");
        // 243 is the less-or-equal sign of the PC character set.
        write_centred(10, attr,
                      format::format_fixed(low, 0, 2) + " \xF3 X \xF3 " + format::format_fixed(high, 0, 2));
    }
    write_centred(11, attr, "Hit Any Key to Continue, <ESC> to Quit");
    std::uint8_t ch = 0;
    std::uint8_t ext = 0;
    read_key_pair(ch, ext);
    close_window(saved);
    show_cursor();
    return ch == platform::keys::escape;
}

}  // namespace zavel::ui
