// The door to the drawing module: cairo is loaded with the first figure of a run. PDF and PNG pages are
// cairo's; SVG pages are written by svg_canvas.cpp, with text laid out by the module.
#include "zavel/analyse/drawing.h"

#include <future>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

#include "zavel/analyse/drawing_module.h"
#include "zavel/analyse/svg_canvas.h"
#include "zavel/platform/module_loader.h"

namespace zavel::analyse {
namespace {

constexpr const char* module_file = "libzavel_drawing.so";

// The module's table, or why it could not be had; loaded once for the process and never unloaded.
struct Module {
    const detail::DrawingFunctions* functions = nullptr;
    std::string error;
};

Module load_module() {
    Module module;
    const platform::LoadedModule loaded =
        platform::load_program_module(module_file, ZAVEL_DRAWING_MODULE_PATH, drawing_module_entry);
    if (loaded.entry == nullptr) {
        module.error = loaded.error;
        return module;
    }
    const auto* functions =
        platform::entry_table<detail::DrawingFunctions>(loaded.entry, detail::drawing_module_version);
    if (functions == nullptr) {
        module.error = std::string(module_file) + " is not this program's drawing module";
        return module;
    }
    module.functions = functions;
    return module;
}

const Module& drawing_module() {
    static std::once_flag once;
    static Module module;
    std::call_once(once, [] { module = load_module(); });
    return module;
}

// The module's warm-up (fontconfig reading its configuration, cairo's first fonts: a few milliseconds), which
// prepare_drawing runs on a thread of its own so that it overlaps the estimates before the first figure.
class WarmUp {
public:
    void start(void (*prepare)()) {
        std::shared_future<void> started;
        try {
            started = std::async(std::launch::async, prepare).share();
        } catch (const std::system_error&) {
            prepare();  // no thread to be had: here and now
        }
        const std::lock_guard lock(mutex_);
        done_ = std::move(started);
    }

    // Returns once the warm-up started last has ended (at once when none was started).
    void wait() {
        std::shared_future<void> done;
        {
            const std::lock_guard lock(mutex_);
            done = done_;
        }
        if (done.valid()) done.wait();
    }

private:
    std::mutex mutex_;
    std::shared_future<void> done_;
};

WarmUp& warm_up() {
    static WarmUp warm_up;
    return warm_up;
}

}  // namespace

struct Drawing::State {
    // Null when the module could not be loaded: the page draws nothing and finish() gives nullopt.
    std::unique_ptr<detail::Canvas> canvas;
};

Drawing::Drawing(FigureFormat format, double width, double height) : state_(std::make_unique<State>()) {
    const Module& module = drawing_module();
    if (module.functions == nullptr) return;
    warm_up().wait();
    if (format == FigureFormat::Svg)
        state_->canvas = detail::make_svg_canvas(*module.functions, width, height);
    else
        state_->canvas.reset(module.functions->create(format, width, height));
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
    warm_up().start(module.functions->prepare);
    return std::nullopt;
}

void finish_drawing() {
    const Module& module = drawing_module();
    warm_up().wait();
    if (module.functions != nullptr) module.functions->finish();
}

}  // namespace zavel::analyse
