// The presenter interface: what shows the screen and supplies keys. Only main chooses one.
#pragma once

#include <optional>
#include <string_view>

#include "zavel/platform/keyboard.h"

namespace zavel::platform {

class Presenter {
public:
    virtual ~Presenter() = default;
    // Shows the current screen: the graphics page while it is open (graphics_active of
    // graphics_page.h), else the text screen (the cell buffer, cursor position and shape). The
    // page opening or closing shows at the next call.
    virtual void present() = 0;
    // Waits for the next key; nullopt when no key will ever come (the input has ended).
    virtual std::optional<Key> next_key() = 0;
    // True when a key is ready without waiting.
    virtual bool key_waiting() = 0;
    // Waits; the screen has been presented just before.
    virtual void delay(unsigned ms) = 0;
    // Gives the terminal or window back; called once on every way out of the program.
    virtual void shutdown() = 0;
};

// Installs the presenter that the keyboard and screen use; nullptr leaves a silent one that
// has no keys (reading a key then ends the program with status 3).
void install_presenter(Presenter* presenter);
Presenter* current_presenter();

// Shuts the installed presenter down once (later calls do nothing) and installs the silent one.
void shutdown_presenter();

// Ends the program: shuts the presenter down, writes the line (when not empty) and a line end
// to standard output, and exits with the status.
[[noreturn]] void exit_program(std::string_view line, int status);
// As exit_program, with the line on standard error: for failures of the run itself (the key
// input ended, a snap could not be written).
[[noreturn]] void exit_with_error(std::string_view line, int status);

// Exit status when the keys run out while the program waits for one.
inline constexpr int exit_status_no_more_keys = 3;

}  // namespace zavel::platform
