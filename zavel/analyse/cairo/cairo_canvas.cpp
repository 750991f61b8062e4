// Drawing with cairo: one surface per PDF or PNG picture, written to memory through cairo's stream functions,
// and the text layout and glyph outlines of the SVG pictures, which svg_canvas.cpp writes. The entry of the
// drawing module.
#include "zavel/analyse/drawing_module.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <string>
#include <string_view>

namespace zavel::analyse {
namespace {

// Both the toy font selection of the PDF and PNG pages and the scaled fonts of the SVG text use
// this family, so a figure keeps the same typeface in all three formats.
constexpr const char* font_family = "DejaVu Sans";

// Stream writer handed to cairo: closure is the address of a byte vector, which must stay in place
// and alive for as long as the surface may still write. Cairo passes the output in pieces, so each
// one is appended.
cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(closure);
    bytes->insert(bytes->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// The text with every byte that is not part of a well-formed UTF-8 sequence replaced by "?".
std::string well_formed_utf8(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
        // Bytes 0x80 to 0xBF cannot start a sequence, and 0xC0 and 0xC1 could start only overlong
        // forms. With length 0 such a byte becomes one "?".
        if (lead >= 0x80 && lead < 0xC2) length = 0;
        bool good = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; good && k < length; ++k)
            good = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        // Control characters, line breaks and tabs among them, are replaced too, since a single
        // run of glyphs has no layout for them.
        if (good && lead < 0x20) good = false;
        if (good) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += '?';
            // Only the lead byte is given up, so reading resumes at the very next one: 0xE9
            // followed by "ab" announces three bytes, fails on "a", and comes out as "?ab".
            ++i;
        }
    }
    return out;
}

void set_colour(cairo_t* cr, Colour c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// Strokes the current path and consumes it. Each setting is made anew because the context keeps
// them between calls: without the dash call, a solid line after a dashed one would be dashed too.
// A count of 0 turns dashing off.
void apply_stroke(cairo_t* cr, const Stroke& stroke) {
    set_colour(cr, stroke.colour);
    cairo_set_line_width(cr, stroke.width);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_dash(cr, stroke.dashes.empty() ? nullptr : stroke.dashes.data(), static_cast<int>(stroke.dashes.size()),
                   0.0);
    cairo_stroke(cr);
}

void select_font(cairo_t* cr, double size, bool bold) {
    cairo_select_font_face(cr, font_family, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

class CairoCanvas final : public detail::Canvas {
public:
    CairoCanvas(FigureFormat format, double width, double height);
    ~CairoCanvas() override;
    CairoCanvas(const CairoCanvas&) = delete;
    CairoCanvas& operator=(const CairoCanvas&) = delete;

    void clip(double x, double y, double width, double height) override;
    void unclip() override;
    void polyline(std::span<const PagePoint> points, bool closed, const Stroke& stroke) override;
    void fill_rings(std::span<const std::vector<PagePoint>> rings, Colour colour) override;
    void rectangle(double x, double y, double width, double height, std::optional<Colour> fill,
                   std::optional<Stroke> outline) override;
    void dot(PagePoint centre, double radius, Colour fill) override;
    void text(PagePoint position, std::string_view utf8, double size, TextAnchor anchor, bool bold, Colour colour,
              double angle_degrees) override;
    double text_width(std::string_view utf8, double size, bool bold) override;
    std::optional<std::vector<std::uint8_t>> finish() override;

private:
    // Held on the heap, so the address of bytes given to the PDF surface stays the same for the
    // canvas's whole life.
    struct State {
        FigureFormat format = FigureFormat::Pdf;
        std::vector<std::uint8_t> bytes;
        cairo_surface_t* surface = nullptr;
        cairo_t* cr = nullptr;
    };
    std::unique_ptr<State> state_;
};

// Also covers a page dropped before finish(). Destroying an unfinished PDF surface can still write
// to bytes, which is possible here because state_ is freed after this body has run.
CairoCanvas::~CairoCanvas() {
    if (state_->cr != nullptr) cairo_destroy(state_->cr);
    if (state_->surface != nullptr) cairo_surface_destroy(state_->surface);
}

CairoCanvas::CairoCanvas(FigureFormat format, double width, double height) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.format = format;
    double scale = 1.0;
    switch (format) {
        case FigureFormat::Svg:  // never: svg_canvas.cpp writes SVG pages
        case FigureFormat::Pdf:
            s.surface = cairo_pdf_surface_create_for_stream(append_bytes, &s.bytes, width, height);
            // No creation date: the same figure gives the same bytes in every run.
            cairo_pdf_surface_set_metadata(s.surface, CAIRO_PDF_METADATA_CREATE_DATE, "");
            break;
        case FigureFormat::Png:
            // Callers draw in points on every format; the scale turns them into pixels. At 300
            // dots per inch it is 300 / 72 = 4.1667, so a page 8 points wide needs 33.3 pixels and
            // gets 34.
            scale = png_dots_per_inch / 72.0;
            s.surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(std::ceil(width * scale)),
                                                   static_cast<int>(std::ceil(height * scale)));
            break;
    }
    s.cr = cairo_create(s.surface);
    cairo_scale(s.cr, scale, scale);
    // A white page: pictures are printed or pasted onto white, never seen through.
    cairo_set_source_rgb(s.cr, 1.0, 1.0, 1.0);
    cairo_rectangle(s.cr, 0.0, 0.0, width, height);
    cairo_fill(s.cr);
}

// The saved state is what unclip() goes back to, so the calls must pair up. A clip inside a clip
// narrows to the part they share. An unclip() without its clip() puts the context in an error
// state, and finish() then gives nullopt.
void CairoCanvas::clip(double x, double y, double width, double height) {
    cairo_save(state_->cr);
    cairo_rectangle(state_->cr, x, y, width, height);
    cairo_clip(state_->cr);
}

void CairoCanvas::unclip() { cairo_restore(state_->cr); }

void CairoCanvas::polyline(std::span<const PagePoint> points, bool closed, const Stroke& stroke) {
    if (points.empty()) return;
    cairo_t* cr = state_->cr;
    cairo_new_path(cr);
    cairo_move_to(cr, points[0].x, points[0].y);
    for (std::size_t k = 1; k < points.size(); ++k) cairo_line_to(cr, points[k].x, points[k].y);
    if (closed) cairo_close_path(cr);
    apply_stroke(cr, stroke);
}

void CairoCanvas::fill_rings(std::span<const std::vector<PagePoint>> rings, Colour colour) {
    cairo_t* cr = state_->cr;
    cairo_new_path(cr);
    for (const std::vector<PagePoint>& ring : rings) {
        // Fewer than three points enclose no area.
        if (ring.size() < 3) continue;
        cairo_move_to(cr, ring[0].x, ring[0].y);
        for (std::size_t k = 1; k < ring.size(); ++k) cairo_line_to(cr, ring[k].x, ring[k].y);
        cairo_close_path(cr);
    }
    // The rings form one path, so the rule counts crossings over all of them together: inside an
    // outer ring 1, filled; inside a ring within it 2, a hole; inside a third ring in that hole 3,
    // filled again.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    set_colour(cr, colour);
    cairo_fill(cr);
    // Back to cairo's default, which the other fills on this context rely on.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

void CairoCanvas::rectangle(double x, double y, double width, double height, std::optional<Colour> fill,
                            std::optional<Stroke> outline) {
    cairo_t* cr = state_->cr;
    if (fill) {
        cairo_new_path(cr);
        cairo_rectangle(cr, x, y, width, height);
        set_colour(cr, *fill);
        cairo_fill(cr);
    }
    if (outline) {
        cairo_new_path(cr);
        cairo_rectangle(cr, x, y, width, height);
        apply_stroke(cr, *outline);
    }
}

void CairoCanvas::dot(PagePoint centre, double radius, Colour fill) {
    cairo_t* cr = state_->cr;
    // Without a fresh path, cairo_arc would join any current point to the start of the circle with
    // a line.
    cairo_new_path(cr);
    cairo_arc(cr, centre.x, centre.y, radius, 0.0, 2.0 * std::numbers::pi);
    set_colour(cr, fill);
    cairo_fill(cr);
}

void CairoCanvas::text(PagePoint position, std::string_view utf8, double size, TextAnchor anchor, bool bold,
                       Colour colour, double angle_degrees) {
    cairo_t* cr = state_->cr;
    const std::string text = well_formed_utf8(utf8);
    select_font(cr, size, bold);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    // How far the text moves back along its own baseline. For an advance of 30 points the shift is
    // 0 at the start, 15 in the middle and 30 at the end.
    const double shift = anchor == TextAnchor::Start    ? 0.0
                         : anchor == TextAnchor::Middle ? extents.x_advance / 2.0
                                                        : extents.x_advance;
    cairo_save(cr);
    cairo_translate(cr, position.x, position.y);
    // The origin is moved to the anchor first, so the text turns about that point and the shift
    // follows the turned baseline. Cairo's positive angles run clockwise on a page whose y points
    // down, hence the minus sign: 90 degrees makes the text read upwards.
    cairo_rotate(cr, -angle_degrees * std::numbers::pi / 180.0);
    cairo_new_path(cr);
    cairo_move_to(cr, -shift, 0.0);
    set_colour(cr, colour);
    cairo_show_text(cr, text.c_str());
    cairo_restore(cr);
}

// Cleans the text and selects the font as text() does, so the width is that of the text as drawn.
// It is the advance, not the inked box, so trailing spaces count.
double CairoCanvas::text_width(std::string_view utf8, double size, bool bold) {
    cairo_t* cr = state_->cr;
    const std::string text = well_formed_utf8(utf8);
    select_font(cr, size, bold);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    return extents.x_advance;
}

// Ends the canvas: the context is gone and the bytes are moved out, so nothing may be drawn
// afterwards.
std::optional<std::vector<std::uint8_t>> CairoCanvas::finish() {
    State& s = *state_;
    // Cairo's errors stick to the context, so this one check catches a failure in any earlier
    // drawing call.
    if (cairo_status(s.cr) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    cairo_destroy(s.cr);
    s.cr = nullptr;
    if (s.format == FigureFormat::Png) {
        cairo_surface_flush(s.surface);
        // An image surface has no stream of its own, so the PNG is encoded here, before the
        // surface is finished and its pixels can no longer be read.
        if (cairo_surface_write_to_png_stream(s.surface, append_bytes, &s.bytes) != CAIRO_STATUS_SUCCESS)
            return std::nullopt;
    }
    // Finishing makes a PDF surface write out what remains of the document; the bytes are complete
    // only after this, and a write error shows in the status below.
    cairo_surface_finish(s.surface);
    if (cairo_surface_status(s.surface) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    return std::move(s.bytes);
}

// The fonts of the SVG pages, one per size and weight, made with the font options of cairo's own vector
// surfaces (no hinting, unhinted metrics), so that text is laid out as cairo lays it out on an SVG page.
class VectorFonts {
public:
    // Returns a font owned by the cache: callers must not destroy it, and it stays valid until
    // clear(). The lock covers lookup and creation, so threads asking for the same size and weight
    // at once share one font.
    cairo_scaled_font_t* font(double size, bool bold) {
        const std::lock_guard lock(mutex_);
        // A reference into the map: a new key starts as a null pointer, and assigning to font
        // below fills the entry.
        cairo_scaled_font_t*& font = fonts_[{size, bold}];
        if (font == nullptr) {
            if (options_ == nullptr) {
                cairo_surface_t* page = vector_page();
                options_ = cairo_font_options_create();
                cairo_surface_get_font_options(page, options_);
                cairo_surface_destroy(page);
            }
            cairo_font_face_t* face = cairo_toy_font_face_create(
                font_family, CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
            cairo_matrix_t font_matrix;
            // Scales the em to size points; with the identity as the other matrix, glyph positions
            // and outlines come out in points.
            cairo_matrix_init_scale(&font_matrix, size, size);
            cairo_matrix_t identity;
            cairo_matrix_init_identity(&identity);
            font = cairo_scaled_font_create(face, &font_matrix, &identity, options_);
            // The scaled font keeps its own reference to the face.
            cairo_font_face_destroy(face);
        }
        return font;
    }

    // Frees the fonts and their options (the end of the process, before cairo's own caches go).
    void clear() {
        // No thread may still be using a font from font(). Map and options are left empty, so a
        // later font() would build them again.
        const std::lock_guard lock(mutex_);
        for (const auto& [key, font] : fonts_) cairo_scaled_font_destroy(font);
        fonts_.clear();
        if (options_ != nullptr) cairo_font_options_destroy(options_);
        options_ = nullptr;
    }

    // An SVG surface that writes nothing: its font options and its drawing of glyph paths are the ones
    // cairo's SVG pages had.
    static cairo_surface_t* vector_page() {
        // The caller owns the surface and must destroy it.
        return cairo_svg_surface_create_for_stream(
            [](void*, const unsigned char*, unsigned int) { return CAIRO_STATUS_SUCCESS; }, nullptr, 1.0, 1.0);
    }

private:
    std::mutex mutex_;
    cairo_font_options_t* options_ = nullptr;
    std::map<std::pair<double, bool>, cairo_scaled_font_t*> fonts_;
};

VectorFonts& vector_fonts() {
    static VectorFonts fonts;
    return fonts;
}

// The run is emptied first, so a failed layout leaves no glyphs and an advance of 0. Offsets are
// in points from the start of the baseline, and glyphs and offsets run in parallel, one entry each
// per glyph.
void lay_out_text(std::string_view utf8, double size, bool bold, detail::GlyphRun& run) {
    run.glyphs.clear();
    run.offsets.clear();
    run.advance = 0.0;
    cairo_scaled_font_t* font = vector_fonts().font(size, bold);
    const std::string text = well_formed_utf8(utf8);
    // Null on entry, so cairo allocates the array, which cairo_glyph_free releases below.
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    if (cairo_scaled_font_text_to_glyphs(font, 0.0, 0.0, text.data(), static_cast<int>(text.size()), &glyphs, &count,
                                         nullptr, nullptr, nullptr) != CAIRO_STATUS_SUCCESS)
        return;
    cairo_text_extents_t extents;
    cairo_scaled_font_glyph_extents(font, glyphs, count, &extents);
    run.advance = extents.x_advance;
    for (int k = 0; k < count; ++k) {
        run.glyphs.push_back(static_cast<std::uint32_t>(glyphs[k].index));
        run.offsets.push_back({glyphs[k].x, glyphs[k].y});
    }
    cairo_glyph_free(glyphs);
}

// Gives the outline in points relative to the glyph's origin on the baseline. The index has
// meaning only within a font, so weight should match the lay_out_text() call it came from. A glyph
// without ink, such as a space, gives no steps. Page and context are made per call; the font alone
// is shared.
void glyph_outline(std::uint32_t glyph, double size, bool bold, std::vector<detail::OutlineStep>& steps) {
    steps.clear();
    cairo_surface_t* page = VectorFonts::vector_page();
    cairo_t* cr = cairo_create(page);
    cairo_set_scaled_font(cr, vector_fonts().font(size, bold));
    const cairo_glyph_t one{glyph, 0.0, 0.0};
    cairo_glyph_path(cr, &one, 1);
    cairo_path_t* path = cairo_copy_path(cr);
    if (path->status == CAIRO_STATUS_SUCCESS) {
        // A path is a flat array in which each header is followed by its points, and header.length
        // counts both: a curve takes 4 entries, so a curve at k = 2 is followed by the next header
        // at k = 6.
        for (int k = 0; k < path->num_data; k += path->data[k].header.length) {
            const cairo_path_data_t* data = &path->data[k];
            detail::OutlineStep step;
            int points = 1;
            switch (data->header.type) {
                case CAIRO_PATH_MOVE_TO:
                    step.kind = detail::OutlineStep::Kind::Move;
                    break;
                case CAIRO_PATH_LINE_TO:
                    step.kind = detail::OutlineStep::Kind::Line;
                    break;
                case CAIRO_PATH_CURVE_TO:
                    step.kind = detail::OutlineStep::Kind::Curve;
                    points = 3;
                    break;
                case CAIRO_PATH_CLOSE_PATH:
                    step.kind = detail::OutlineStep::Kind::Close;
                    points = 0;
                    break;
            }
            // Entry 0 is the header, so point p is at p + 1. A curve has its two control points
            // and then its end; a close has none.
            for (int p = 0; p < points; ++p) step.points[p] = {data[p + 1].point.x, data[p + 1].point.y};
            steps.push_back(step);
        }
    }
    cairo_path_destroy(path);
    cairo_destroy(cr);
    cairo_surface_destroy(page);
}

// Draws and lays out one digit in both weights, so the image fonts and the vector fonts are both
// set up before real pages need them. A second caller waits until the first has finished, then
// returns without repeating it.
void prepare() {
    static std::once_flag once;
    std::call_once(once, [] {
        CairoCanvas warm_up(FigureFormat::Png, 8.0, 8.0);
        warm_up.text({1.0, 6.0}, "0", 6.0, TextAnchor::Start, false, Colour{}, 0.0);
        warm_up.text({1.0, 6.0}, "0", 6.0, TextAnchor::Start, true, Colour{}, 0.0);
        (void)warm_up.finish();
        detail::GlyphRun run;
        lay_out_text("0", 6.0, false, run);
        lay_out_text("0", 6.0, true, run);
    });
}

void finish_all() {
    // The order matters: cairo's static data may be reset only when no cairo object is alive, so
    // the cached fonts go first, and fontconfig closes last because cairo's font caches hold its
    // patterns.
    vector_fonts().clear();
    cairo_debug_reset_static_data();
    FcFini();
}

detail::Canvas* create(FigureFormat format, double width, double height) {
    // SVG pages have no cairo canvas. For the other formats the caller takes ownership of the new
    // object.
    if (format == FigureFormat::Svg) return nullptr;
    return new CairoCanvas(format, width, height);
}

// The entries are matched to the table's fields by position. The version lets the loading side
// refuse a module built for another layout before calling through it.
constexpr detail::DrawingFunctions functions{
    detail::drawing_module_version, create, prepare, finish_all, lay_out_text, glyph_outline};

}  // namespace
}  // namespace zavel::analyse

// C linkage keeps the symbol name unmangled and default visibility exports it, so the loader can
// find it by name. The table is static, so the pointer holds for as long as the module is loaded.
extern "C" __attribute__((visibility("default"))) const zavel::analyse::detail::DrawingFunctions*
zavel_drawing_functions() {
    return &zavel::analyse::functions;
}
