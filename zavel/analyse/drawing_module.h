// The cairo side of the drawings, a shared module that the door (drawing.cpp) loads on the first figure, so
// that a run without figures never loads cairo, fontconfig and their libraries. It draws the PDF and PNG pages
// and lays out text for the SVG writer (svg_canvas.cpp). For drawing.cpp, svg_canvas.cpp and the module only.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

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

// A text laid out as cairo lays it out on a vector page (unhinted metrics): each glyph's index and the offset
// of its origin from the text's start along the baseline, and the text's advance width, in points.
struct GlyphRun {
    std::vector<std::uint32_t> glyphs;
    std::vector<PagePoint> offsets;
    double advance = 0.0;
};

// One step of a glyph's outline, in points from the glyph's origin, y downwards: a move or a line to
// points[0], a cubic Bezier curve through points[0] and points[1] to points[2], or the close of the contour.
struct OutlineStep {
    enum class Kind : std::uint8_t { Move, Line, Curve, Close };
    Kind kind = Kind::Move;
    PagePoint points[3];
};

// Raised when the table's layout changes, so that a module of another build is refused.
inline constexpr int drawing_module_version = 2;

struct DrawingFunctions {
    int version = drawing_module_version;
    // A new PDF or PNG page of width x height points (the caller owns it); null for SVG, which is ours.
    Canvas* (*create)(FigureFormat format, double width, double height);
    // prepare_drawing and finish_drawing of drawing.h.
    void (*prepare)();
    void (*finish)();
    // The glyphs of the text (UTF-8; other bytes as "?") at the size in points, bold or not. Thread-safe.
    void (*lay_out_text)(std::string_view utf8, double size, bool bold, GlyphRun& run);
    // The outline of a glyph of lay_out_text at a size in points, of the weight it was laid out in (steps
    // overwritten). Thread-safe.
    void (*glyph_outline)(std::uint32_t glyph, double size, bool bold, std::vector<OutlineStep>& steps);
};

}  // namespace zavel::analyse::detail

// The module's one exported symbol.
inline constexpr const char* drawing_module_entry = "zavel_drawing_functions";
extern "C" const zavel::analyse::detail::DrawingFunctions* zavel_drawing_functions();
