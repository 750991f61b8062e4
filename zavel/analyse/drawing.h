// Vector pictures for the figures, as SVG, PDF or PNG bytes. PDF and PNG are drawn with cairo, which is in a
// module of its own (cairo/cairo_canvas.cpp, the only place that includes it), loaded with the first drawing of
// a run; SVG is written by svg_canvas.cpp, its text laid out and outlined by that module.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zavel/analyse/options.h"

namespace zavel::analyse {

// A position on the page, in points (1/72 inch) from the top left corner, y downwards.
struct PagePoint {
    double x = 0.0;
    double y = 0.0;
};

struct Colour {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    double a = 1.0;
};

// How a line is drawn: colour, width in points, and a dash pattern (empty: solid).
struct Stroke {
    Colour colour;
    double width = 1.0;
    std::vector<double> dashes;
};

enum class TextAnchor : std::uint8_t { Start, Middle, End };

// The resolution of PNG pictures.
inline constexpr double png_dots_per_inch = 300.0;

// A page of width x height points being drawn; finish() gives its bytes.
class Drawing {
public:
    Drawing(FigureFormat format, double width, double height);
    ~Drawing();
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;

    // Limits the following drawing to a rectangle, until unclip().
    void clip(double x, double y, double width, double height);
    void unclip();
    // A line through the points, closed back to the first with closed.
    void polyline(std::span<const PagePoint> points, bool closed, const Stroke& stroke);
    // The area of the rings filled with the even-odd rule, so that rings inside rings are holes.
    void fill_rings(std::span<const std::vector<PagePoint>> rings, Colour colour);
    // A rectangle, filled and then outlined as given.
    void rectangle(double x, double y, double width, double height, std::optional<Colour> fill,
                   std::optional<Stroke> outline);
    // A filled circle of the radius in points.
    void dot(PagePoint centre, double radius, Colour fill);
    // Text (UTF-8; other bytes show as "?") of the size in points with its baseline at position, anchored
    // there by its start, middle or end, turned anticlockwise by angle_degrees about that point.
    void text(PagePoint position, std::string_view utf8, double size, TextAnchor anchor, bool bold, Colour colour,
              double angle_degrees = 0.0);
    // The advance width of the text in points.
    double text_width(std::string_view utf8, double size, bool bold);

    // Ends the page: its bytes, or nullopt when it could not be drawn or encoded.
    std::optional<std::vector<std::uint8_t>> finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Loads the drawing module and starts cairo and its font machinery setting themselves up once, on a thread of
// their own, before drawings are made on several threads (each drawing waits until they are set up); the
// reason when the module cannot be loaded (every drawing then finishes as nullopt).
std::optional<std::string> prepare_drawing();
// Frees the caches cairo and fontconfig keep to the end of the process, once every drawing is done, so that a
// leak checker sees only real leaks.
void finish_drawing();

}  // namespace zavel::analyse
