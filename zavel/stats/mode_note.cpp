// The mode note: a message box shown for one second when the mode cell holds too few fixes.
#include <cstdint>

#include "zavel/platform/keyboard.h"
#include "zavel/stats/centre.h"
#include "zavel/ui/messages.h"
#include "zavel/ui/screen.h"
#include "zavel/ui/windows.h"

namespace zavel::stats {

void show_mode_note(std::uint32_t max_count) {
    const std::uint8_t attr = ui::ui_colours.col_message;
    ui::SavedRect box;
    ui::message_box(box, 20, 18, attr, attr, mode_note_text(max_count), true);
    platform::delay_ms(1000);
    ui::close_window(box);
}

}  // namespace zavel::stats
