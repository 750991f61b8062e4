// The mode note: a message box shown for one second when the mode cell holds too few fixes.
#include "zavel/ui/mode_note.h"

#include "zavel/platform/keyboard.h"
#include "zavel/ui/messages.h"
#include "zavel/ui/screen.h"
#include "zavel/ui/windows.h"

namespace zavel::ui {

void show_mode_note(std::uint32_t max_count) {
    const std::uint8_t attr = ui_colours.col_message;
    SavedRect box;
    message_box(box, 20, 18, attr, attr, stats::mode_note_text(max_count), true);
    platform::delay_ms(1000);
    close_window(box);
}

stats::Centre centre_with_mode_note(std::uint32_t n, const data::PointArray& x, const data::PointArray& y) {
    if (!stats::centre_is_mode) return stats::compute_centre(n, x, y);
    const stats::ModeCell mode = stats::grid_mode(n, x, y, stats::mode_cell_size);
    if (mode.max_count < stats::mode_note_limit(n)) show_mode_note(mode.max_count);
    return mode.centre;
}

}  // namespace zavel::ui
