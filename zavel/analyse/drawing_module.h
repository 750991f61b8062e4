// The cairo side of the drawings, a shared module that the door (drawing.cpp) loads on the first figure, so
// that a run without figures never loads cairo, fontconfig and their libraries. For drawing.cpp and the
// module only.
#pragma once

#include "zavel/analyse/drawing.h"

namespace zavel::analyse::detail {

// One page being drawn: the operations of Drawing, each as Drawing's header describes it.
class Canvas {
public:
    virtual ~Canvas() = default;
    virtual void clip(double x, double y, double width, double height) = 0;
    virtual void unclip() = 0;
    virtual void polyline(std::span<const PagePoint> points, bool closed, const Stroke& stroke) = 0;
    virtual void fill_rings(std::span<const std::vector<PagePoint>> rings, Colour colour) = 0;
    virtual void rectangle(double x, double y, double width, double height, std::optional<Colour> fill,
                           std::optional<Stroke> outline) = 0;
    virtual void dot(PagePoint centre, double radius, Colour fill) = 0;
    virtual void text(PagePoint position, std::string_view utf8, double size, TextAnchor anchor, bool bold,
                      Colour colour, double angle_degrees) = 0;
    virtual double text_width(std::string_view utf8, double size, bool bold) = 0;
    virtual std::optional<std::vector<std::uint8_t>> finish() = 0;
};

// Raised when the table's layout changes, so that a module of another build is refused.
inline constexpr int drawing_module_version = 1;

struct DrawingFunctions {
    int version = drawing_module_version;
    // A new page of width x height points (the caller owns it).
    Canvas* (*create)(FigureFormat format, double width, double height);
    // prepare_drawing and finish_drawing of drawing.h.
    void (*prepare)();
    void (*finish)();
};

}  // namespace zavel::analyse::detail

// The module's one exported symbol.
inline constexpr const char* drawing_module_entry = "zavel_drawing_functions";
extern "C" const zavel::analyse::detail::DrawingFunctions* zavel_drawing_functions();
