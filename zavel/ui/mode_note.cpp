// The mode note: a message box shown for one second when the mode cell holds too few fixes.
#include "zavel/ui/mode_note.h"

#include <cstdint>

#include "zavel/platform/keyboard.h"
#include "zavel/ui/messages.h"
#include "zavel/ui/screen.h"
#include "zavel/ui/windows.h"

namespace zavel::ui {

void show_mode_note(std::string_view text) {
    const std::uint8_t attr = ui_colours.col_message;
    SavedRect box;
    message_box(box, 20, 18, attr, attr, text, true);
    platform::delay_ms(1000);
    close_window(box);
}

}  // namespace zavel::ui
