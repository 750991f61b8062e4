// The presenters that need display libraries (the terminal through ncursesw and libsixel, the window
// through SDL2), in a shared module that the door loads on first use, so that a run that shows nothing
// never loads those libraries. For the sources of zavel/platform/presenters only.
#pragma once

#include <string>

#include "zavel/platform/presenter.h"
#include "zavel/platform/presenters/terminal_graphics.h"

namespace zavel::platform::presenters::detail {

// Raised when the table's layout changes, so that a module of another build is refused.
inline constexpr int display_module_version = 1;

// What the module does: each entry starts a presenter (the caller owns it) or gives nullptr and a reason.
struct DisplayFunctions {
    int version = display_module_version;
    Presenter* (*start_terminal)(bool monochrome, TerminalGraphics graphics, std::string& error);
    Presenter* (*start_window)(std::string& error);
};

}  // namespace zavel::platform::presenters::detail

// The module's one exported symbol.
inline constexpr const char* display_module_entry = "zavel_display_functions";
extern "C" const zavel::platform::presenters::detail::DisplayFunctions* zavel_display_functions();
