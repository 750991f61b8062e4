// The door to the drawing module: cairo is loaded with the first figure of a run.
#include "zavel/analyse/drawing.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <mutex>
#include <string>
#include <utility>

#include "zavel/analyse/drawing_module.h"

namespace zavel::analyse {
namespace {

constexpr const char* module_file = "libzavel_drawing.so";

// The module's table, or why it could not be had; loaded once for the process and never unloaded.
struct Module {
    const detail::DrawingFunctions* functions = nullptr;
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
    // Beside the program first, then where the build put it.
    const std::string candidates[] = {program_directory() + module_file, ZAVEL_DRAWING_MODULE_PATH};
    for (const std::string& candidate : candidates) {
        void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* reason = dlerror();
            if (module.error.empty()) module.error = reason != nullptr ? reason : candidate;
            continue;
        }
        using Entry = const detail::DrawingFunctions* (*)();
        const auto entry = reinterpret_cast<Entry>(dlsym(handle, drawing_module_entry));
        const detail::DrawingFunctions* functions = entry != nullptr ? entry() : nullptr;
        if (functions == nullptr || functions->version != detail::drawing_module_version) {
            module.error = candidate + " is not this program's drawing module";
            continue;
        }
        module.functions = functions;
        module.error.clear();
        return module;
    }
    return module;
}

const Module& drawing_module() {
    static std::once_flag once;
    static Module module;
    std::call_once(once, [] { module = load_module(); });
    return module;
}

}  // namespace

struct Drawing::State {
    // Null when the module could not be loaded: the page draws nothing and finish() gives nullopt.
    std::unique_ptr<detail::Canvas> canvas;
};

Drawing::Drawing(FigureFormat format, double width, double height) : state_(std::make_unique<State>()) {
    const Module& module = drawing_module();
    if (module.functions != nullptr) state_->canvas.reset(module.functions->create(format, width, height));
}

Drawing::~Drawing() = default;

void Drawing::clip(double x, double y, double width, double height) {
    if (state_->canvas) state_->canvas->clip(x, y, width, height);
}

void Drawing::unclip() {
    if (state_->canvas) state_->canvas->unclip();
}

void Drawing::polyline(std::span<const PagePoint> points, bool closed, const Stroke& stroke) {
    if (state_->canvas) state_->canvas->polyline(points, closed, stroke);
}

void Drawing::fill_rings(std::span<const std::vector<PagePoint>> rings, Colour colour) {
    if (state_->canvas) state_->canvas->fill_rings(rings, colour);
}

void Drawing::rectangle(double x, double y, double width, double height, std::optional<Colour> fill,
                        std::optional<Stroke> outline) {
    if (state_->canvas) state_->canvas->rectangle(x, y, width, height, fill, std::move(outline));
}

void Drawing::dot(PagePoint centre, double radius, Colour fill) {
    if (state_->canvas) state_->canvas->dot(centre, radius, fill);
}

void Drawing::dots(std::span<const PagePoint> centres, double radius, Colour fill) {
    if (state_->canvas) state_->canvas->dots(centres, radius, fill);
}

void Drawing::text(PagePoint position, std::string_view utf8, double size, TextAnchor anchor, bool bold, Colour colour,
                   double angle_degrees) {
    if (state_->canvas) state_->canvas->text(position, utf8, size, anchor, bold, colour, angle_degrees);
}

double Drawing::text_width(std::string_view utf8, double size, bool bold) {
    return state_->canvas ? state_->canvas->text_width(utf8, size, bold) : 0.0;
}

std::optional<std::vector<std::uint8_t>> Drawing::finish() {
    if (!state_->canvas) return std::nullopt;
    return state_->canvas->finish();
}

std::optional<std::string> prepare_drawing() {
    const Module& module = drawing_module();
    if (module.functions == nullptr) return "figures cannot be drawn: " + module.error;
    module.functions->prepare();
    return std::nullopt;
}

void finish_drawing() {
    const Module& module = drawing_module();
    if (module.functions != nullptr) module.functions->finish();
}

}  // namespace zavel::analyse
