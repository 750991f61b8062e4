// The door to the display module: loads it on the first presenter that needs it.
#include "zavel/platform/presenters/display.h"

#include <mutex>

#include "zavel/platform/module_loader.h"
#include "zavel/platform/presenters/display_module.h"

namespace zavel::platform::presenters {
namespace {

constexpr const char* module_file = "libzavel_display.so";

// The module's table, or why it could not be had; loaded once for the process and never unloaded.
struct Module {
    const detail::DisplayFunctions* functions = nullptr;
    std::string error;
};

Module load_module() {
    Module module;
    // The module takes the screen, the page and the keyboard from the program itself (its symbols are
    // exported), so that there is one of each.
    const LoadedModule loaded = load_program_module(module_file, ZAVEL_DISPLAY_MODULE_PATH, display_module_entry);
    if (loaded.entry == nullptr) {
        module.error = loaded.error;
        return module;
    }
    const auto* functions = entry_table<detail::DisplayFunctions>(loaded.entry, detail::display_module_version);
    if (functions == nullptr) {
        module.error = std::string(module_file) + " is not this program's display module";
        return module;
    }
    module.functions = functions;
    return module;
}

const Module& display_module() {
    static std::once_flag once;
    static Module module;
    std::call_once(once, [] { module = load_module(); });
    return module;
}

}  // namespace

std::unique_ptr<Presenter> start_terminal_presenter(bool monochrome, TerminalGraphics graphics, std::string& error) {
    const Module& module = display_module();
    if (module.functions == nullptr) {
        error = "the terminal support cannot be loaded: " + module.error;
        return nullptr;
    }
    return std::unique_ptr<Presenter>(module.functions->start_terminal(monochrome, graphics, error));
}

std::unique_ptr<Presenter> start_window_presenter(std::string& error) {
    const Module& module = display_module();
    if (module.functions == nullptr) {
        error = "the window support cannot be loaded: " + module.error;
        return nullptr;
    }
    return std::unique_ptr<Presenter>(module.functions->start_window(error));
}

}  // namespace zavel::platform::presenters
