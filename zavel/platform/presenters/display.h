// The terminal and window presenters, started through the door to the display module: ncursesw,
// libsixel and SDL2 are loaded only when one of them is started.
#pragma once

#include <memory>
#include <string>

#include "zavel/platform/presenter.h"
#include "zavel/platform/presenters/terminal_graphics.h"

namespace zavel::platform::presenters {

// Loads the display module (once) and takes the terminal over as TerminalPresenter::start does; nullptr and
// a reason in error when the module cannot be loaded or the terminal cannot be had.
std::unique_ptr<Presenter> start_terminal_presenter(bool monochrome, TerminalGraphics graphics, std::string& error);
// Loads the display module (once) and opens the window as WindowPresenter::start does; nullptr and a reason
// in error when the module cannot be loaded or no window can be opened.
std::unique_ptr<Presenter> start_window_presenter(std::string& error);

}  // namespace zavel::platform::presenters
