// The door to the display module: loads it on the first presenter that needs it.
#include "zavel/platform/presenters/display.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <mutex>

#include "zavel/platform/presenters/display_module.h"

namespace zavel::platform::presenters {
namespace {

constexpr const char* module_file = "libzavel_display.so";

// The module's table, or why it could not be had; loaded once for the process and never unloaded.
struct Module {
    const detail::DisplayFunctions* functions = nullptr;
    std::string error;
};

// The directory of the running program, where an installed module lies beside it; empty when unknown.
std::string program_directory() {
    std::array<char, 4096> buffer{};
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return {};
    const std::string path(buffer.data(), static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

Module load_module() {
    Module module;
    // Beside the program first, then where the build put it. The module takes the screen, the page and the
    // keyboard from the program itself (its symbols are exported), so that there is one of each.
    const std::string candidates[] = {program_directory() + module_file, ZAVEL_DISPLAY_MODULE_PATH};
    for (const std::string& candidate : candidates) {
        void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* reason = dlerror();
            if (module.error.empty()) module.error = reason != nullptr ? reason : candidate;
            continue;
        }
        using Entry = const detail::DisplayFunctions* (*)();
        const auto entry = reinterpret_cast<Entry>(dlsym(handle, display_module_entry));
        const detail::DisplayFunctions* functions = entry != nullptr ? entry() : nullptr;
        if (functions == nullptr || functions->version != detail::display_module_version) {
            module.error = candidate + " is not this program's display module";
            continue;
        }
        module.functions = functions;
        module.error.clear();
        return module;
    }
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
