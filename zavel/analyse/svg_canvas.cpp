// The SVG writer. Coordinates, lengths and glyph outlines are written to 1/100 point, colours to 0.1 % and
// opacities to 0.001, each as the shortest text of the rounded value. Rounding to 1/100 point moves a point by
// at most 1/200 point: 1.8 micrometres on paper, a fiftieth of a pixel at 300 dots per inch, a fifth of a pixel
// at 3200 % on a 96-dpi screen.
#include "zavel/analyse/svg_canvas.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <numbers>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace zavel::analyse::detail {
namespace {

constexpr std::int64_t powers_of_ten[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
// Beyond this a scaled value is no longer an exact integer in a double: far off any page.
constexpr double largest_scaled = 9.0e15;

}  // namespace

void append_svg_number(std::string& out, double value, int decimals) {
    double scaled = std::nearbyint(value * static_cast<double>(powers_of_ten[decimals]));
    if (std::isnan(scaled)) scaled = 0.0;
    if (scaled > largest_scaled) scaled = largest_scaled;
    if (scaled < -largest_scaled) scaled = -largest_scaled;
    auto n = static_cast<std::int64_t>(scaled);
    if (n < 0) {
        out += '-';
        n = -n;
    }
    char text[32];
    const std::int64_t unit = powers_of_ten[decimals];
    char* end = std::to_chars(text, text + sizeof text, n / unit).ptr;
    std::int64_t fraction = n % unit;
    if (fraction != 0) {
        int digits = decimals;
        while (fraction % 10 == 0) {
            fraction /= 10;
            --digits;
        }
        *end++ = '.';
        char* const first = end;
        end += digits;
        for (char* p = end; p != first; fraction /= 10) *--p = static_cast<char>('0' + fraction % 10);
    }
    out.append(text, end);
}

namespace {

// The decimals of the numbers written.
constexpr int length_decimals = 2;  // coordinates, widths, dashes, radii: 1/100 point
constexpr int colour_decimals = 1;  // colour channels in per cent
constexpr int opacity_decimals = 3;
constexpr int matrix_decimals = 6;  // the cosines and sines of turned text

// The size at which glyphs are defined: a text of another size places them scaled (unhinted outlines scale
// with the size). At 1/100 point, a glyph's outline is held to 1/10,000 of its size.
constexpr double glyph_definition_size = 100.0;

// A glyph of one weight.
struct GlyphKey {
    bool bold = false;
    std::uint32_t glyph = 0;
    auto operator<=>(const GlyphKey&) const = default;
};

// The outlines of the glyphs at the definition size as path data, made once for the process and shared by every
// page and thread: a glyph's outline depends on nothing but the glyph and its weight.
class GlyphPaths {
public:
    const std::string& path(const DrawingFunctions& fonts, const GlyphKey& key) {
        const std::lock_guard lock(mutex_);
        const auto [entry, added] = paths_.try_emplace(key);
        if (added) {
            fonts.glyph_outline(key.glyph, glyph_definition_size, key.bold, steps_);
            std::string& d = entry->second;
            for (const OutlineStep& step : steps_) {
                int points = 1;
                switch (step.kind) {
                    case OutlineStep::Kind::Move:
                        d += "M ";
                        break;
                    case OutlineStep::Kind::Line:
                        d += "L ";
                        break;
                    case OutlineStep::Kind::Curve:
                        d += "C ";
                        points = 3;
                        break;
                    case OutlineStep::Kind::Close:
                        d += "Z ";
                        points = 0;
                        break;
                }
                for (int p = 0; p < points; ++p) {
                    append_svg_number(d, step.points[p].x, length_decimals);
                    d += ' ';
                    append_svg_number(d, step.points[p].y, length_decimals);
                    d += ' ';
                }
            }
            if (!d.empty()) d.pop_back();
        }
        return entry->second;
    }

private:
    std::mutex mutex_;
    std::map<GlyphKey, std::string> paths_;
    std::vector<OutlineStep> steps_;
};

GlyphPaths& glyph_paths() {
    static GlyphPaths paths;
    return paths;
}

class SvgCanvas final : public Canvas {
public:
    SvgCanvas(const DrawingFunctions& fonts, double width, double height)
        : fonts_(fonts), width_(width), height_(height) {
        body_.reserve(1 << 16);
        // A white page: pictures are printed or pasted onto white, never seen through.
        body_ += "<rect x=\"0\" y=\"0\" width=\"";
        number(width);
        body_ += "\" height=\"";
        number(height);
        body_ += "\" style=\"";
        fill_style(Colour{1.0, 1.0, 1.0, 1.0});
        body_ += "\"/>\n";
    }

    void clip(double x, double y, double width, double height) override {
        end_dots();
        std::string id = "c";
        id += std::to_string(++clips_);
        body_ += "<clipPath id=\"" + id + "\"><rect";
        rect_geometry(x, y, width, height);
        body_ += "/></clipPath>\n<g clip-path=\"url(#" + id + ")\">\n";
        ++open_clips_;
    }

    void unclip() override {
        end_dots();
        if (open_clips_ == 0) return;
        body_ += "</g>\n";
        --open_clips_;
    }

    void polyline(std::span<const PagePoint> points, bool closed, const Stroke& stroke) override {
        end_dots();
        if (points.empty()) return;
        body_ += "<path style=\"";
        stroke_style(stroke);
        body_ += "\" d=\"";
        path_points(points, closed);
        body_ += "\"/>\n";
    }

    void fill_rings(std::span<const std::vector<PagePoint>> rings, Colour colour) override {
        end_dots();
        bool any = false;
        for (const std::vector<PagePoint>& ring : rings) any = any || ring.size() >= 3;
        if (!any) return;
        body_ += "<path style=\"fill-rule:evenodd;";
        fill_style(colour);
        body_ += "\" d=\"";
        bool first = true;
        for (const std::vector<PagePoint>& ring : rings) {
            if (ring.size() < 3) continue;
            if (!first) body_ += ' ';
            first = false;
            path_points(ring, true);
        }
        body_ += "\"/>\n";
    }

    void rectangle(double x, double y, double width, double height, std::optional<Colour> fill,
                   std::optional<Stroke> outline) override {
        end_dots();
        if (!fill && !outline) return;
        body_ += "<rect";
        rect_geometry(x, y, width, height);
        body_ += " style=\"";
        // Filled, then outlined: one element paints its fill and then its stroke, as two would in turn.
        if (fill) fill_style(*fill);
        if (outline) stroke_style(*outline, !fill);
        body_ += "\"/>\n";
    }

    void dot(PagePoint centre, double radius, Colour fill) override {
        // Consecutive dots of one colour share their group's style; each is still painted on its own, so that
        // translucent dots that overlap darken each other.
        const auto key = std::tuple{fill.r, fill.g, fill.b, fill.a};
        if (!in_dots_ || key != dots_colour_) {
            end_dots();
            body_ += "<g style=\"";
            fill_style(fill);
            body_ += "\">\n";
            in_dots_ = true;
            dots_colour_ = key;
        }
        body_ += "<circle cx=\"";
        number(centre.x);
        body_ += "\" cy=\"";
        number(centre.y);
        body_ += "\" r=\"";
        number(radius);
        body_ += "\"/>\n";
    }

    void text(PagePoint position, std::string_view utf8, double size, TextAnchor anchor, bool bold, Colour colour,
              double angle_degrees) override {
        end_dots();
        fonts_.lay_out_text(utf8, size, bold, run_);
        const double shift = anchor == TextAnchor::Start    ? 0.0
                             : anchor == TextAnchor::Middle ? run_.advance / 2.0
                                                            : run_.advance;
        // The group places the text's origin, turns it and scales the glyphs' definitions to the size; the glyphs
        // are placed along the baseline in the definitions' units.
        const double scale = size / glyph_definition_size;
        bool opened = false;
        for (std::size_t k = 0; k < run_.glyphs.size(); ++k) {
            const std::uint32_t id = glyph_id(GlyphKey{bold, run_.glyphs[k]});
            if (id == 0) continue;  // no outline: a space
            if (!opened) {
                body_ += "<g style=\"";
                fill_style(colour);
                body_ += "\" transform=\"matrix(";
                const double turn = -angle_degrees * std::numbers::pi / 180.0;
                const double c = angle_degrees == 0.0 ? 1.0 : std::cos(turn);
                const double s = angle_degrees == 0.0 ? 0.0 : std::sin(turn);
                for (const double m : {c * scale, s * scale, -s * scale, c * scale}) {
                    append_svg_number(body_, m, matrix_decimals);
                    body_ += ',';
                }
                number(position.x);
                body_ += ',';
                number(position.y);
                body_ += ")\">\n";
                opened = true;
            }
            body_ += "<use xlink:href=\"#g";
            append_integer(id);
            body_ += "\" x=\"";
            number((run_.offsets[k].x - shift) / scale);
            body_ += "\" y=\"";
            number(run_.offsets[k].y / scale);
            body_ += "\"/>\n";
        }
        if (opened) body_ += "</g>\n";
    }

    double text_width(std::string_view utf8, double size, bool bold) override {
        fonts_.lay_out_text(utf8, size, bold, run_);
        return run_.advance;
    }

    std::optional<std::vector<std::uint8_t>> finish() override {
        end_dots();
        while (open_clips_ > 0) unclip();
        if (failed_) return std::nullopt;
        std::string head =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
            "width=\"";
        append_svg_number(head, width_, length_decimals);
        head += "pt\" height=\"";
        append_svg_number(head, height_, length_decimals);
        head += "pt\" viewBox=\"0 0 ";
        append_svg_number(head, width_, length_decimals);
        head += ' ';
        append_svg_number(head, height_, length_decimals);
        head += "\">\n";
        std::vector<std::uint8_t> bytes;
        bytes.reserve(head.size() + defs_.size() + body_.size() + 32);
        const auto append = [&bytes](std::string_view text) { bytes.insert(bytes.end(), text.begin(), text.end()); };
        append(head);
        if (!defs_.empty()) {
            append("<defs>\n");
            append(defs_);
            append("</defs>\n");
        }
        append(body_);
        append("</svg>\n");
        return bytes;
    }

private:
    // A number of the page: a coordinate or a length. A coordinate that is not finite makes the page fail.
    void number(double value) {
        if (!std::isfinite(value)) {
            failed_ = true;
            value = 0.0;
        }
        append_svg_number(body_, value, length_decimals);
    }

    void append_integer(std::uint32_t value) {
        char text[16];
        body_.append(text, std::to_chars(text, text + sizeof text, value).ptr);
    }

    void colour_text(Colour c) {
        body_ += "rgb(";
        for (const double channel : {c.r, c.g, c.b}) {
            append_svg_number(body_, std::clamp(channel, 0.0, 1.0) * 100.0, colour_decimals);
            body_ += "%,";
        }
        body_.back() = ')';
    }

    void fill_style(Colour c) {
        body_ += "fill:";
        colour_text(c);
        body_ += ";fill-opacity:";
        append_svg_number(body_, std::clamp(c.a, 0.0, 1.0), opacity_decimals);
        body_ += ';';
    }

    // Cairo's lines: round joins, butt caps, the dashes from the line's start.
    void stroke_style(const Stroke& stroke, bool unfilled = true) {
        if (unfilled) body_ += "fill:none;";
        body_ += "stroke-width:";
        number(stroke.width);
        body_ += ";stroke-linecap:butt;stroke-linejoin:round;stroke:";
        colour_text(stroke.colour);
        body_ += ";stroke-opacity:";
        append_svg_number(body_, std::clamp(stroke.colour.a, 0.0, 1.0), opacity_decimals);
        body_ += ';';
        if (!stroke.dashes.empty()) {
            body_ += "stroke-dasharray:";
            for (const double dash : stroke.dashes) {
                number(dash);
                body_ += ',';
            }
            body_.back() = ';';
        }
    }

    // x, y, width and height attributes of a rectangle given by a corner and signed sides.
    void rect_geometry(double x, double y, double width, double height) {
        if (width < 0.0) {
            x += width;
            width = -width;
        }
        if (height < 0.0) {
            y += height;
            height = -height;
        }
        body_ += " x=\"";
        number(x);
        body_ += "\" y=\"";
        number(y);
        body_ += "\" width=\"";
        number(width);
        body_ += "\" height=\"";
        number(height);
        body_ += '"';
    }

    void path_points(std::span<const PagePoint> points, bool closed) {
        for (std::size_t k = 0; k < points.size(); ++k) {
            body_ += k == 0 ? "M " : " L ";
            number(points[k].x);
            body_ += ' ';
            number(points[k].y);
        }
        if (closed) body_ += " Z";
    }

    void end_dots() {
        if (!in_dots_) return;
        body_ += "</g>\n";
        in_dots_ = false;
    }

    // The page's number of a glyph of a weight, its outline defined on first use; 0 for a glyph without an
    // outline.
    std::uint32_t glyph_id(const GlyphKey& key) {
        const auto [entry, added] = glyph_ids_.try_emplace(key, 0);
        if (added) {
            const std::string& d = glyph_paths().path(fonts_, key);
            if (!d.empty()) {
                entry->second = static_cast<std::uint32_t>(++glyphs_defined_);
                defs_ += "<path id=\"g" + std::to_string(entry->second) + "\" d=\"" + d + "\"/>\n";
            }
        }
        return entry->second;
    }

    const DrawingFunctions& fonts_;
    double width_;
    double height_;
    std::string defs_;
    std::string body_;
    std::map<GlyphKey, std::uint32_t> glyph_ids_;
    std::size_t glyphs_defined_ = 0;
    GlyphRun run_;
    unsigned clips_ = 0;
    unsigned open_clips_ = 0;
    bool in_dots_ = false;
    std::tuple<double, double, double, double> dots_colour_;
    bool failed_ = false;
};

}  // namespace

std::unique_ptr<Canvas> make_svg_canvas(const DrawingFunctions& fonts, double width, double height) {
    return std::make_unique<SvgCanvas>(fonts, width, height);
}

}  // namespace zavel::analyse::detail
