// The figure's layout: a map frame of equal scales on both axes, the outlines clipped to it, ticks, a scale
// bar and the legend to its right.
#include "zavel/analyse/figure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string_view>
#include <tuple>

#include "zavel/analyse/drawing.h"
#include "zavel/analyse/movement_rows.h"
#include "zavel/analyse/table.h"
#include "zavel/format/number_format.h"

namespace zavel::analyse {
namespace {

// The page, in points: 10 x 7.5 inches.
constexpr double page_width = 720.0;
constexpr double page_height = 540.0;
// The map frame.
constexpr double frame_left = 82.0;
constexpr double frame_top = 60.0;
// The frame's right edge is 82 + 410 = 492, 20 points short of the legend's column. Its bottom is
// 60 + 420 = 480, which leaves 60 points of the page for tick labels and the axis title. A change
// to either size has to keep that room.
constexpr double frame_width = 410.0;
constexpr double frame_height = 420.0;
// The legend's column.
constexpr double legend_left = 512.0;
// Room around the outlines inside the frame, as a fraction of their extent.
constexpr double frame_padding = 0.04;

constexpr Colour black{0.0, 0.0, 0.0, 1.0};
constexpr Colour white{1.0, 1.0, 1.0, 1.0};
constexpr Colour dark_grey{0.25, 0.25, 0.25, 1.0};
constexpr Colour grid_grey{0.88, 0.88, 0.88, 1.0};
// The fixes: small and light, beneath the outlines, so that the ranges stand out over them.
constexpr Colour fix_colour{0.45, 0.45, 0.45, 0.55};
constexpr double fix_radius = 1.1;
constexpr Colour mcp_colour{0.12, 0.42, 0.75, 1.0};
constexpr Colour ellipse_colour{0.84, 0.15, 0.16, 1.0};
constexpr Colour fixed_kernel_colour{0.90, 0.45, 0.02, 1.0};
// The fixed kernel's outline: dashed, and unlike the MCP's dashes.
const Stroke fixed_kernel_stroke{fixed_kernel_colour, 1.4, {7.0, 2.0, 1.5, 2.0}};
// The Gaussian range dotted, the kernel density estimate long-dashed.
const Stroke gaussian_stroke{Colour{0.55, 0.15, 0.60, 1.0}, 1.3, {1.5, 2.0}};
const Stroke kde_stroke{Colour{0.10, 0.50, 0.45, 1.0}, 1.4, {9.0, 3.0}};
// The movement-based outlines: the bridge's and BRB's, dashed apart from the others.
const Stroke bridge_stroke{Colour{0.60, 0.35, 0.10, 1.0}, 1.4, {3.0, 1.5}};
const Stroke brb_stroke{Colour{0.40, 0.55, 0.05, 1.0}, 1.4, {9.0, 2.5}};
// The movement model's Gaussian range and the AKDE.
const Stroke movement_stroke{Colour{0.85, 0.45, 0.05, 1.0}, 1.3, {4.0, 2.0, 1.0, 2.0}};
const Stroke akde_stroke{Colour{0.10, 0.25, 0.70, 1.0}, 1.5, {}};

// Sequential colours from dark purple through teal to green (the first three quarters of viridis).
Colour kernel_colour(double t) {
    constexpr Colour stops[] = {
        {0.267, 0.005, 0.329, 1.0}, {0.231, 0.322, 0.545, 1.0}, {0.128, 0.567, 0.551, 1.0}, {0.369, 0.788, 0.384, 1.0}};
    // Three intervals lie between the four stops, so t becomes 0 to 3. The cap of 2 on k keeps
    // stops[k + 1] inside the array: t = 1 gives k = 2, f = 1, exactly the last stop. t = 0.5
    // gives 1.5, halfway between the second and third stops.
    t = std::clamp(t, 0.0, 1.0) * 3.0;
    const auto k = static_cast<std::size_t>(std::min(2.0, std::floor(t)));
    const double f = t - static_cast<double>(k);
    const Colour& a = stops[k];
    const Colour& b = stops[k + 1];
    return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, 1.0};
}

Colour with_alpha(Colour c, double a) { return {c.r, c.g, c.b, a}; }

// The frame's mapping from data coordinates to the page: equal scales on both axes.
struct MapFrame {
    double x0 = 0.0;  // data coordinates at the frame's bottom left
    double y0 = 0.0;
    double scale = 1.0;  // points per coordinate unit

    // Page y grows downwards and northing upwards, so y is subtracted from the frame's bottom: y0
    // lands at 480, larger values above it.
    PagePoint page(double x, double y) const {
        return {frame_left + (x - x0) * scale, frame_top + frame_height - (y - y0) * scale};
    }
    // The inverse of page() at the right edge. It depends on scale, so it holds only once
    // fit_frame has set x0 and scale.
    double x1() const { return x0 + frame_width / scale; }
    double y1() const { return y0 + frame_height / scale; }
};

// The bounds start inverted at infinity, so the first point added sets all four sides without a
// special case.
struct Extent {
    double low_x = std::numeric_limits<double>::infinity();
    double low_y = std::numeric_limits<double>::infinity();
    double high_x = -std::numeric_limits<double>::infinity();
    double high_y = -std::numeric_limits<double>::infinity();

    void add(double x, double y) {
        low_x = std::min(low_x, x);
        low_y = std::min(low_y, y);
        high_x = std::max(high_x, x);
        high_y = std::max(high_y, y);
    }
};

// Centres the extent in the frame at the largest scale that fits both axes. An extent of 1000 by
// 500 is padded to 1080 by 540; the scale is min(410 / 1080, 420 / 540) = 0.38, and the frame then
// shows 1080 units across and about 1106 up. At least one axis needs a positive extent, because
// the scale divides by it.
MapFrame fit_frame(const Extent& e) {
    double width = e.high_x - e.low_x;
    double height = e.high_y - e.low_y;
    // Fixes on one line still get a frame: the other axis takes the same extent.
    const double largest = std::max(width, height);
    if (width <= 0.0) width = largest;
    if (height <= 0.0) height = largest;
    width *= 1.0 + 2.0 * frame_padding;
    height *= 1.0 + 2.0 * frame_padding;
    MapFrame frame;
    frame.scale = std::min(frame_width / width, frame_height / height);
    const double centre_x = (e.low_x + e.high_x) / 2.0;
    const double centre_y = (e.low_y + e.high_y) / 2.0;
    // Half of what the frame shows at this scale, not half of the padded width: the axis that did
    // not decide the scale has room to spare, and this shares it equally between both sides.
    frame.x0 = centre_x - frame_width / frame.scale / 2.0;
    frame.y0 = centre_y - frame_height / frame.scale / 2.0;
    return frame;
}

std::vector<PagePoint> page_ring(const MapFrame& frame, const Ring& ring) {
    std::vector<PagePoint> points;
    points.reserve(ring.size());
    for (const Vertex& v : ring) points.push_back(frame.page(v.x, v.y));
    return points;
}

// An area in the legend's unit, 0.01 ha rounded as the statistics page rounds it (0.0001 km^2).
std::string area_in(long double area_ha, AreaUnit unit) {
    return format::format_fixed(area_in_unit(area_ha, unit), 0, unit == AreaUnit::km2 ? 4 : 2) + " " +
           area_unit_text(unit);
}

// A row's area for the legend, or its note when it has none.
std::string area_text(const EstimateRow& row, AreaUnit unit) {
    return row.area_ha ? area_in(*row.area_ha, unit) : row.note;
}

// A level for the legend: as the table writes it, with at least two decimals as the page shows them ("0.90").
std::string legend_level(double level) {
    std::string text = number_text(level);
    const std::size_t point = text.find('.');
    // The loop below counts from the point. Without one, find returns npos and "1" would be padded
    // to "10"; with it, "1" becomes "1.00" and "0.9" becomes "0.90". Longer levels such as "0.125"
    // are left as they are.
    if (point == std::string::npos) text += ".";
    while (text.size() - text.find('.') < 3) text += '0';
    return text;
}

void draw_plus(Drawing& drawing, PagePoint c) {
    const PagePoint across[] = {{c.x - 5.0, c.y}, {c.x + 5.0, c.y}};
    const PagePoint down[] = {{c.x, c.y - 5.0}, {c.x, c.y + 5.0}};
    // Both arms are drawn in white first, then both in black, so the white edge of one arm does
    // not cut the black of the other. The white rim keeps the centre visible among dots and
    // outlines.
    for (const auto& [colour, width] : {std::pair{white, 3.4}, std::pair{black, 1.4}}) {
        drawing.polyline(across, false, Stroke{colour, width, {}});
        drawing.polyline(down, false, Stroke{colour, width, {}});
    }
}

// One legend entry: a symbol drawn by the caller at (legend_left, y), then the text.
struct LegendCursor {
    // Where the next entry's text goes. Each method draws at y and then moves it down, so the
    // order of the calls is the order of the entries; code that draws an entry itself must advance
    // y too.
    double y = frame_top + 4.0;
    static constexpr double line_height = 15.0;
    static constexpr double text_left = legend_left + 30.0;

    // The sample line lies 3 points above the text's position, at about the middle of the letters,
    // and ends 6 points before the text.
    void line(Drawing& drawing, const Stroke& stroke, const std::string& text) {
        const PagePoint ends[] = {{legend_left, y - 3.0}, {legend_left + 24.0, y - 3.0}};
        drawing.polyline(ends, false, stroke);
        drawing.text({text_left, y}, text, 9.0, TextAnchor::Start, false, black);
        y += line_height;
    }
    void heading(Drawing& drawing, const std::string& text) {
        y += 4.0;
        drawing.text({legend_left, y}, text, 9.5, TextAnchor::Start, true, black);
        y += line_height;
    }
    void note(Drawing& drawing, const std::string& text) {
        drawing.text({legend_left, y}, text, 8.5, TextAnchor::Start, false, dark_grey);
        y += line_height - 2.0;
    }
};

}  // namespace

const char* figure_extension(FigureFormat format) {
    switch (format) {
        case FigureFormat::Svg:
            return "svg";
        case FigureFormat::Png:
            return "png";
        case FigureFormat::Pdf:
            return "pdf";
    }
    // Reached only when format matches no case above; the function then still returns a usable
    // extension.
    return "svg";
}

// Works in two passes: first a base name for each file, then numbers for the repeats. "a.csv" and
// "a.txt" share a stem but differ in name, so they keep their extensions; "x/a.csv" and "y/a.csv"
// have the same name, so both start as "a" and the second becomes "a-2". stems, names and bases
// share the index of files.
std::vector<std::string> figure_base_names(const std::vector<std::string>& files) {
    std::vector<std::string> stems;
    std::vector<std::string> names;
    for (const std::string& file : files) {
        const std::filesystem::path path(file);
        stems.push_back(path.stem().string());
        names.push_back(path.filename().string());
    }
    std::vector<std::string> bases;
    for (std::size_t i = 0; i < files.size(); ++i) {
        bool shared_stem = false;
        for (std::size_t j = 0; j < files.size(); ++j)
            if (stems[j] == stems[i] && names[j] != names[i]) shared_stem = true;
        bases.push_back(shared_stem ? names[i] : stems[i]);
    }
    // Candidates are checked against the names already given, not just counted, so a number cannot
    // collide with a file that is really called that: "a-2.csv", "a.csv", "d/a.csv" give "a-2",
    // "a", "a-3".
    std::vector<std::string> unique;
    for (std::size_t i = 0; i < bases.size(); ++i) {
        std::string name = bases[i];
        for (int k = 2; std::find(unique.begin(), unique.end(), name) != unique.end(); ++k)
            name = bases[i] + "-" + std::to_string(k);
        unique.push_back(name);
    }
    return unique;
}

std::string figure_name(const std::string& base, const std::string& animal) {
    if (animal.empty()) return base;
    std::string name = base + "-";
    for (const char c : animal) {
        // Plain char may be signed. Without the cast, bytes from 0x80 up could count as negative,
        // fall below 0x20 and turn to "_"; with it, the bytes of UTF-8 letters pass through
        // unchanged.
        const auto byte = static_cast<unsigned char>(c);
        const bool unsafe =
            byte < 0x20 || byte == 0x7F || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
        name += unsafe ? '_' : c;
    }
    return name;
}

double tick_step(double range, int target_count) {
    const double raw = range / target_count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    // The round step nearest to the raw one, measured by ratio.
    double best = power;
    // Comparing logarithms makes twice too large as bad as twice too small. A range of 1080 with 6
    // ticks gives raw = 180 and power = 100; 200 is off by a factor of 1.11, 100 by 1.8, so 200
    // wins. The factor 10 is needed for raw steps near the next power: for raw = 80, 100 is nearer
    // than 50.
    for (const double factor : {2.0, 5.0, 10.0})
        if (std::fabs(std::log(factor * power / raw)) < std::fabs(std::log(best / raw))) best = factor * power;
    return best;
}

std::vector<double> tick_values(double low, double high, double step) {
    std::vector<double> values;
    // Each value is k * step rather than a running sum, so rounding errors do not build up. The
    // 1e-9 tolerances keep a tick that falls on an end of the range. From -50 to 450 by 200 this
    // gives 0, 200 and 400, where the zero comes out as -0.0 and tick_label removes its sign. step
    // must be positive, or the loop may not end.
    for (double k = std::ceil(low / step - 1e-9); k * step <= high + step * 1e-9; k += 1.0) values.push_back(k * step);
    return values;
}

std::string tick_label(double value, double step) {
    // A step of 0.5 gives ceil(0.30) = 1 decimal, 0.02 gives ceil(1.70) = 2. The 1e-9 stops
    // rounding in log10 from adding a decimal when the step is a power of ten, such as 0.001.
    const int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    // A zero has no sign.
    if (std::fabs(value) < step * 1e-6) value = 0.0;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// longest_m must be positive for the logarithm. For 324 m the power is 100 and 324 reaches 2 * 100
// but not 5 * 100, so the bar is 200 m long. The small tolerances let a length that misses a round
// value only by rounding still reach it.
ScaleBar scale_bar(double longest_m) {
    // The largest of 1, 2 and 5 times a power of ten that is not longer.
    const double power = std::pow(10.0, std::floor(std::log10(longest_m) + 1e-12));
    const double factor = longest_m >= 5.0 * power * (1.0 - 1e-12)   ? 5.0
                          : longest_m >= 2.0 * power * (1.0 - 1e-12) ? 2.0
                                                                     : 1.0;
    ScaleBar bar;
    bar.length_m = factor * power;
    bar.label = bar.length_m >= 1000.0 ? number_text(bar.length_m / 1000.0) + " km" : number_text(bar.length_m) + " m";
    return bar;
}

namespace {

// The rows a figure shows.
struct FigureRows {
    const EstimateRow* ellipse = nullptr;   // Jennrich-Turner at 0.95
    const EstimateRow* mcp = nullptr;       // the MCP at its highest level
    std::vector<const EstimateRow*> kernel;  // the adaptive kernel's levels, widest first
    const EstimateRow* fixed = nullptr;     // the fixed kernel at 0.95, else at its highest level
    const EstimateRow* gaussian = nullptr;  // the Gaussian range at 0.95, else at its highest level
    const EstimateRow* kde = nullptr;       // the kernel density estimate at 0.95, else at its highest level
    const EstimateRow* bridge = nullptr;    // the Brownian bridge likewise
    const EstimateRow* brb = nullptr;       // BRB likewise
    const EstimateRow* movement = nullptr;  // the movement model's Gaussian range likewise
    const EstimateRow* akde = nullptr;      // the AKDE likewise

    // Colours by rank, the widest contour light, the core dark.
    Colour kernel_colour_of(const EstimateRow& row) const {
        const auto rank = static_cast<double>(std::find(kernel.begin(), kernel.end(), &row) - kernel.begin());
        return kernel_colour(kernel.size() > 1 ? 1.0 - rank / static_cast<double>(kernel.size() - 1) : 0.5);
    }
    // The line of a contour: the inner (lower) levels stronger, so that the cores stay visible among the fixes.
    Stroke kernel_stroke_of(const EstimateRow& row) const {
        return Stroke{kernel_colour_of(row), 0.9 + 1.5 * (1.0 - std::clamp(row.level, 0.0, 1.0)), {}};
    }
};

FigureRows figure_rows(const Analysis& analysis) {
    FigureRows rows;
    const auto prefer = [](const EstimateRow*& kept, const EstimateRow& row) {
        if (kept == nullptr || row.level == 0.95 || (kept->level != 0.95 && row.level > kept->level)) kept = &row;
    };
    for (const EstimateRow& row : analysis.rows) {
        if (row.estimator == gaussian_estimator) prefer(rows.gaussian, row);
        if (row.estimator == kde_estimator) prefer(rows.kde, row);
        if (row.estimator == jennrich_turner_estimator && row.level == 0.95) rows.ellipse = &row;
        if (row.estimator == mcp_estimator && (rows.mcp == nullptr || row.level > rows.mcp->level)) rows.mcp = &row;
        if (row.estimator == adaptive_kernel_estimator) rows.kernel.push_back(&row);
        if (row.estimator == fixed_kernel_estimator) prefer(rows.fixed, row);
        if (row.estimator == brownian_bridge_estimator) prefer(rows.bridge, row);
        if (row.estimator == brb_estimator) prefer(rows.brb, row);
        if (row.estimator == movement_model_estimator) prefer(rows.movement, row);
        if (row.estimator == akde_estimator) prefer(rows.akde, row);
    }
    // Widest first: the inner contours are drawn over the outer ones.
    std::stable_sort(rows.kernel.begin(), rows.kernel.end(),
                     [](const EstimateRow* a, const EstimateRow* b) { return a->level > b->level; });
    return rows;
}

// Every ring of an outline: each polygon's outer ring, then its holes.
std::vector<const Ring*> outline_rings(const geometry::MultiPolygon& outline) {
    std::vector<const Ring*> rings;
    for (const geometry::Polygon& polygon : outline) {
        rings.push_back(&polygon.outer);
        for (const Ring& hole : polygon.holes) rings.push_back(&hole);
    }
    return rings;
}

void add_outline(Extent& extent, const EstimateRow* row) {
    if (row == nullptr) return;
    for (const Ring* ring : outline_rings(row->outline))
        for (const Vertex& v : *ring) extent.add(v.x, v.y);
}

// The frame around the fixes and every outline shown.
MapFrame figure_frame(const data::DataSet& set, const FigureRows& rows) {
    Extent extent;
    for (std::uint32_t i = 1; i <= set.point_count; ++i) extent.add(set.points_x[i], set.points_y[i]);
    for (const EstimateRow* row :
         {rows.ellipse, rows.mcp, rows.fixed, rows.gaussian, rows.kde, rows.bridge, rows.brb, rows.movement, rows.akde})
        add_outline(extent, row);
    for (const EstimateRow* row : rows.kernel) add_outline(extent, row);
    return fit_frame(extent);
}

// The frame's ticks: one round step on both axes, at round values of the coordinates as shown (the false
// origin in units added back).
struct Ticks {
    double step = 0.0;
    double origin_x = 0.0;
    double origin_y = 0.0;
    std::vector<double> x;  // as shown: the data's coordinate plus origin_x
    std::vector<double> y;
};

Ticks frame_ticks(const MapFrame& frame, const DataSetInput& input) {
    Ticks ticks;
    ticks.origin_x = static_cast<double>(data::shown_coordinate(0.0L, input.data.origin_x_m, input.unit_size));
    ticks.origin_y = static_cast<double>(data::shown_coordinate(0.0L, input.data.origin_y_m, input.unit_size));
    ticks.step = tick_step(frame.x1() - frame.x0, 6);
    ticks.x = tick_values(frame.x0 + ticks.origin_x, frame.x1() + ticks.origin_x, ticks.step);
    ticks.y = tick_values(frame.y0 + ticks.origin_y, frame.y1() + ticks.origin_y, ticks.step);
    return ticks;
}

// Title: the file, the animal, the fixes and their dates.
void draw_title(Drawing& drawing, const DataSetInput& input, const Analysis& analysis) {
    std::string title = input.file;
    if (!input.animal.empty()) title += ", animal " + input.animal;
    drawing.text({frame_left, 26.0}, title, 14.0, TextAnchor::Start, true, black);
    std::string subtitle = std::to_string(input.data.point_count) + " fixes";
    if (!input.first_date.empty()) subtitle += ", " + input.first_date + " to " + input.last_date;
    subtitle += "; Schoener ratio " + format::format_fixed(analysis.schoener_ratio, 0, 2);
    drawing.text({frame_left, 44.0}, subtitle, 10.0, TextAnchor::Start, false, dark_grey);
}

// The grid lines at the ticks, inside the frame's clip (which stays set for the layers).
void draw_frame_grid(Drawing& drawing, const MapFrame& frame, const Ticks& ticks) {
    drawing.clip(frame_left, frame_top, frame_width, frame_height);
    for (const double x : ticks.x) {
        const PagePoint line[] = {frame.page(x - ticks.origin_x, frame.y0), frame.page(x - ticks.origin_x, frame.y1())};
        drawing.polyline(line, false, Stroke{grid_grey, 0.4, {}});
    }
    for (const double y : ticks.y) {
        const PagePoint line[] = {frame.page(frame.x0, y - ticks.origin_y), frame.page(frame.x1(), y - ticks.origin_y)};
        drawing.polyline(line, false, Stroke{grid_grey, 0.4, {}});
    }
}

void draw_outline(Drawing& drawing, const MapFrame& frame, const EstimateRow& row, const Stroke& stroke) {
    for (const Ring* ring : outline_rings(row.outline)) drawing.polyline(page_ring(frame, *ring), true, stroke);
}

// The layers: the fixes, the kernel contours filled and outlined over them, the fixed kernel, the MCP, the
// ellipse and the centre.
void draw_layers(Drawing& drawing, const MapFrame& frame, const FigureRows& rows, const data::DataSet& set,
                 const Analysis& analysis) {
    for (std::uint32_t i = 1; i <= set.point_count; ++i)
        drawing.dot(frame.page(set.points_x[i], set.points_y[i]), fix_radius, fix_colour);
    for (const EstimateRow* row : rows.kernel) {
        std::vector<std::vector<PagePoint>> rings;
        for (const Ring* ring : outline_rings(row->outline)) rings.push_back(page_ring(frame, *ring));
        drawing.fill_rings(rings, with_alpha(rows.kernel_colour_of(*row), 0.10));
    }
    for (const EstimateRow* row : rows.kernel) draw_outline(drawing, frame, *row, rows.kernel_stroke_of(*row));
    if (rows.fixed != nullptr) draw_outline(drawing, frame, *rows.fixed, fixed_kernel_stroke);
    if (rows.kde != nullptr) draw_outline(drawing, frame, *rows.kde, kde_stroke);
    if (rows.gaussian != nullptr) draw_outline(drawing, frame, *rows.gaussian, gaussian_stroke);
    if (rows.bridge != nullptr) draw_outline(drawing, frame, *rows.bridge, bridge_stroke);
    if (rows.brb != nullptr) draw_outline(drawing, frame, *rows.brb, brb_stroke);
    if (rows.akde != nullptr) draw_outline(drawing, frame, *rows.akde, akde_stroke);
    if (rows.movement != nullptr) draw_outline(drawing, frame, *rows.movement, movement_stroke);
    if (rows.mcp != nullptr) draw_outline(drawing, frame, *rows.mcp, Stroke{mcp_colour, 1.3, {5.0, 3.0}});
    if (rows.ellipse != nullptr) draw_outline(drawing, frame, *rows.ellipse, Stroke{ellipse_colour, 1.3, {}});
    draw_plus(drawing, frame.page(static_cast<double>(analysis.centre_x), static_cast<double>(analysis.centre_y)));
}

// The scale bar, bottom left inside the frame, and the north arrow beside it, on a white ground; ends the
// frame's clip. North is up: both axes are the data's own, at one scale.
void draw_scale_bar(Drawing& drawing, const MapFrame& frame, float unit_size) {
    const double unit_m = static_cast<double>(unit_size);
    const double width_m = (frame.x1() - frame.x0) * unit_m;
    const ScaleBar bar = scale_bar(width_m * 0.3);
    const double bar_points = bar.length_m / unit_m * frame.scale;
    const double bar_x = frame_left + 12.0;
    const double bar_y = frame_top + frame_height - 16.0;
    const double label_width = drawing.text_width(bar.label, 9.0, false);
    const double arrow_x = bar_x + std::max(bar_points, label_width) + 14.0;
    drawing.rectangle(bar_x - 6.0, bar_y - 20.0, arrow_x + 10.0 - (bar_x - 6.0), 30.0, Colour{1.0, 1.0, 1.0, 0.85},
                      std::nullopt);
    const std::vector<PagePoint> arrow[] = {
        {{arrow_x, bar_y - 8.0}, {arrow_x + 4.0, bar_y + 6.0}, {arrow_x, bar_y + 3.0}, {arrow_x - 4.0, bar_y + 6.0}}};
    drawing.fill_rings(arrow, black);
    drawing.text({arrow_x, bar_y - 10.0}, "N", 8.0, TextAnchor::Middle, true, black);
    drawing.rectangle(bar_x, bar_y, bar_points / 2.0, 4.0, black, Stroke{black, 0.6, {}});
    drawing.rectangle(bar_x + bar_points / 2.0, bar_y, bar_points / 2.0, 4.0, white, Stroke{black, 0.6, {}});
    drawing.text({bar_x, bar_y - 5.0}, bar.label, 9.0, TextAnchor::Start, false, black);
    drawing.unclip();
}

// Frame, ticks and their labels in the data's coordinates, the axis names and the CRS.
void draw_frame_axes(Drawing& drawing, const MapFrame& frame, const Ticks& ticks, const DataSetInput& input) {
    drawing.rectangle(frame_left, frame_top, frame_width, frame_height, std::nullopt, Stroke{black, 0.8, {}});
    const double frame_bottom = frame_top + frame_height;
    for (const double x : ticks.x) {
        const PagePoint p = frame.page(x - ticks.origin_x, frame.y0);
        const PagePoint tick[] = {{p.x, frame_bottom}, {p.x, frame_bottom + 4.0}};
        drawing.polyline(tick, false, Stroke{black, 0.8, {}});
        drawing.text({p.x, frame_bottom + 14.0}, tick_label(x, ticks.step), 8.0, TextAnchor::Middle, false, black);
    }
    for (const double y : ticks.y) {
        const PagePoint p = frame.page(frame.x0, y - ticks.origin_y);
        const PagePoint tick[] = {{frame_left - 4.0, p.y}, {frame_left, p.y}};
        drawing.polyline(tick, false, Stroke{black, 0.8, {}});
        drawing.text({frame_left - 6.0, p.y + 3.0}, tick_label(y, ticks.step), 8.0, TextAnchor::End, false, black);
    }
    const std::string unit =
        input.unit_size == 1.0f ? "m" : "units of " + number_text(static_cast<double>(input.unit_size)) + " m";
    drawing.text({frame_left + frame_width / 2.0, frame_bottom + 32.0}, "Easting (" + unit + ")", 9.0,
                 TextAnchor::Middle, false, black);
    drawing.text({18.0, frame_top + frame_height / 2.0}, "Northing (" + unit + ")", 9.0, TextAnchor::Middle, false,
                 black, 90.0);
    if (!input.data.crs.label.empty())
        drawing.text({frame_left + frame_width, frame_bottom + 32.0}, input.data.crs.label, 8.0, TextAnchor::End,
                     false, dark_grey);
}

// The legend: symbols and the areas as the statistics page rounds them.
void draw_legend(Drawing& drawing, const FigureRows& rows, std::uint32_t n, bool centre_mode, AreaUnit unit) {
    LegendCursor legend;
    drawing.dot({legend_left + 12.0, legend.y - 3.0}, fix_radius, fix_colour);
    drawing.text({LegendCursor::text_left, legend.y}, "Fixes: " + std::to_string(n), 9.0, TextAnchor::Start, false,
                 black);
    legend.y += LegendCursor::line_height;
    draw_plus(drawing, {legend_left + 12.0, legend.y - 3.0});
    drawing.text({LegendCursor::text_left, legend.y},
                 centre_mode ? "Centre of activity (mode)" : "Centre of activity (mean)", 9.0, TextAnchor::Start, false,
                 black);
    legend.y += LegendCursor::line_height;
    if (rows.mcp != nullptr) {
        legend.heading(drawing, "Minimum convex polygon");
        legend.line(drawing, Stroke{mcp_colour, 1.3, {5.0, 3.0}},
                    number_text(std::round(rows.mcp->level * 100.0 * 1e6) / 1e6) + " %: " + area_text(*rows.mcp, unit));
    }
    if (rows.ellipse != nullptr) {
        legend.heading(drawing, "Jennrich-Turner ellipse");
        legend.line(drawing, Stroke{ellipse_colour, 1.3, {}}, "0.95: " + area_text(*rows.ellipse, unit));
    }
    if (!rows.kernel.empty()) {
        legend.heading(drawing, "Adaptive kernel");
        for (const EstimateRow* row : rows.kernel) {
            const std::uint32_t count = row->polygons.value_or(0);
            const std::string polygons = std::to_string(count) + (count == 1 ? " polygon" : " polygons");
            legend.line(drawing, rows.kernel_stroke_of(*row),
                        legend_level(row->level) + ": " + area_text(*row, unit) + " (" + polygons + ")");
        }
    }
    const EstimateRow* fixed = rows.fixed;
    if (fixed != nullptr) {
        legend.heading(drawing, "Fixed kernel");
        std::string text = legend_level(fixed->level) + ": " + area_text(*fixed, unit);
        if (fixed->area_ha && fixed->polygons) {
            text += " (" + std::to_string(*fixed->polygons) + (*fixed->polygons == 1 ? " polygon)" : " polygons)");
            legend.line(drawing, fixed_kernel_stroke, text);
        } else {
            // No outline on the map: no line for it in the legend, only why.
            legend.note(drawing, text);
        }
        if (fixed->bandwidth_m) legend.note(drawing, "h = " + format::format_fixed(*fixed->bandwidth_m, 0, 1) + " m");
    }
    for (const auto& [row, stroke, heading] :
         {std::tuple{rows.bridge, &bridge_stroke, "Brownian bridge"}, std::tuple{rows.brb, &brb_stroke, "Biased random bridge"}}) {
        if (row == nullptr) continue;
        legend.heading(drawing, heading);
        const std::string text = legend_level(row->level) + ": " + area_text(*row, unit);
        if (row->area_ha) legend.line(drawing, *stroke, text);
        else legend.note(drawing, text);
    }
    // The ranges with intervals: the area, then its 95 % interval.
    for (const auto& [row, heading, stroke] : {std::tuple{rows.gaussian, "Gaussian range", gaussian_stroke},
                                               std::tuple{rows.kde, "Kernel density (ctmm)", kde_stroke},
                                               std::tuple{rows.movement, "Movement model range", movement_stroke},
                                               std::tuple{rows.akde, "AKDE", akde_stroke}}) {
        if (row == nullptr) continue;
        legend.heading(drawing, heading);
        if (row->area_ha && !row->outline.empty())
            legend.line(drawing, stroke, legend_level(row->level) + ": " + area_in(*row->area_ha, unit));
        else
            legend.note(drawing, legend_level(row->level) + ": " + area_text(*row, unit));
        if (row->area_low_ha && row->area_high_ha)
            legend.note(drawing,
                        "95 % CI " + area_in(*row->area_low_ha, unit) + " to " + area_in(*row->area_high_ha, unit));
        // The model the movement rows are made with (their note's first part).
        if ((row == rows.movement || row == rows.akde) && row->area_ha)
            legend.note(drawing, row->note.substr(0, row->note.find(';')));
    }
    legend.y += 6.0;
    const std::string rounding = unit == AreaUnit::km2 ? "rounded to 0.0001 km²." : "rounded to 0.01 ha.";
    if (fixed == nullptr && rows.gaussian == nullptr && rows.kde == nullptr && rows.bridge == nullptr &&
        rows.brb == nullptr && rows.movement == nullptr && rows.akde == nullptr) {
        legend.note(drawing, "Areas as on the statistics page,");
        legend.note(drawing, rounding);
    } else {
        // These estimators' areas are not on the statistics page.
        legend.note(drawing, "Areas " + rounding);
    }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> draw_figure(const DataSetInput& input, const Analysis& analysis,
                                                     bool centre_mode, FigureFormat format, AreaUnit unit) {
    const FigureRows rows = figure_rows(analysis);
    const MapFrame frame = figure_frame(input.data, rows);
    const Ticks ticks = frame_ticks(frame, input);
    Drawing drawing(format, page_width, page_height);
    draw_title(drawing, input, analysis);
    draw_frame_grid(drawing, frame, ticks);
    draw_layers(drawing, frame, rows, input.data, analysis);
    draw_scale_bar(drawing, frame, input.unit_size);
    draw_frame_axes(drawing, frame, ticks, input);
    draw_legend(drawing, rows, input.data.point_count, centre_mode, unit);
    return drawing.finish();
}

}  // namespace zavel::analyse
