// The entry of the display module: the terminal and window presenters' start functions.
#include "zavel/platform/presenters/display_module.h"

#include "zavel/platform/presenters/terminal.h"
#include "zavel/platform/presenters/window.h"

namespace zavel::platform::presenters::detail {
namespace {

// The table holds plain function pointers, so ownership leaves the smart pointer through release()
// and the door wraps the raw pointer again. A failed start releases an empty pointer, which is
// nullptr, with the reason already in error.
Presenter* start_terminal(bool monochrome, TerminalGraphics graphics, std::string& error) {
    return TerminalPresenter::start(monochrome, graphics, error).release();
}

Presenter* start_window(std::string& error) { return WindowPresenter::start(error).release(); }

// A constant with static storage, so the address handed out below stays good while the module is
// loaded.
constexpr DisplayFunctions functions{display_module_version, start_terminal, start_window};

}  // namespace
}  // namespace zavel::platform::presenters::detail

extern "C" __attribute__((visibility("default"))) const zavel::platform::presenters::detail::DisplayFunctions*
zavel_display_functions() {
    return &zavel::platform::presenters::detail::functions;
}
