// The variogram figure: axes in hours or days and m^2 or km^2, the lags as a line with dots, the asymptote dashed.
#include "zavel/analyse/variogram_figure.h"

#include <algorithm>
#include <cmath>

#include "zavel/analyse/drawing.h"
#include "zavel/analyse/figure.h"

namespace zavel::analyse {
namespace {

// Turns a list of lags into one page holding a framed plot, its axes and a legend. The lags are
// cut to the shown share first, and the kept rows, the asymptote and the model together fix the
// ranges x_max and y_max. Those ranges choose the axis units and feed one mapping from data to
// page, which the grid, curves and ticks share. Drawing order is stacking order: grid, asymptote,
// model, then the empirical lags on top, with the frame and labels added once clipping has ended.
constexpr double page_width = 640.0, page_height = 420.0;
// The frame runs from x 78 to 598 and from y 60 to 350; the margins around it hold the title, tick
// labels, axis names and legend.
constexpr double left = 78.0, top = 60.0, width = 520.0, height = 290.0;
constexpr Colour black{0.0, 0.0, 0.0, 1.0};
constexpr Colour grey{0.35, 0.35, 0.35, 1.0};
constexpr Colour grid_grey{0.88, 0.88, 0.88, 1.0};
constexpr Colour lag_colour{0.10, 0.30, 0.65, 1.0};
constexpr Colour asymptote_colour{0.80, 0.20, 0.10, 1.0};
constexpr Colour model_colour{0.15, 0.55, 0.25, 1.0};

// A unit of an axis: its name and its size in the data's unit.
struct AxisUnit {
    const char* name;
    // Seconds for time, square metres for area: dividing by it gives axis values, multiplying
    // leads back to the data's unit.
    double size;
};

}  // namespace

std::optional<std::vector<std::uint8_t>> draw_variogram(const std::string& title, std::span<const VariogramRow> lags,
                                                        std::optional<double> asymptote_m2, FigureFormat format,
                                                        const std::optional<VariogramCurve>& model) {
    // Takes the last row as the longest lag, so lags must come in increasing order.
    const double longest = lags.empty() ? 0.0 : lags.back().lag_s;
    const double shown = longest * variogram_figure_fraction;
    // The first two rows stay whatever their lag, so that a short series still gives a line: with
    // lags of 3600 and 7200 s the limit is 3600 s, yet both are kept.
    std::vector<VariogramRow> kept;
    for (const VariogramRow& row : lags)
        if (row.lag_s <= shown || kept.size() < 2) kept.push_back(row);
    double top_value = asymptote_m2.value_or(0.0);
    for (const VariogramRow& row : kept) top_value = std::max(top_value, row.semivariance_m2);
    // At least 1 s, since page() divides by it; a lone row at lag 0 would otherwise divide by
    // zero.
    const double x_max = kept.empty() ? 1.0 : std::max(kept.back().lag_s, 1.0);
    // Model points beyond the shown lags are not drawn, so they must not stretch the y axis
    // either.
    if (model)
        for (const VariogramRow& row : model->points)
            if (row.lag_s <= x_max) top_value = std::max(top_value, row.semivariance_m2);
    // Leaves 5 % of room above the highest value; the fallback of 1 keeps the division in page()
    // valid when nothing is positive.
    const double y_max = top_value > 0.0 ? top_value * 1.05 : 1.0;
    const AxisUnit time = x_max >= 3.0 * 86400.0 ? AxisUnit{"days", 86400.0} : AxisUnit{"hours", 3600.0};
    // Judged with the headroom included: a highest value of 960000 m² gives y_max 1008000 and so
    // km².
    const AxisUnit area = y_max >= 1e6 ? AxisUnit{"km²", 1e6} : AxisUnit{"m²", 1.0};
    // Takes seconds and square metres, not axis units. Page y grows downwards, so value 0 lands on
    // the frame's bottom at 350 and y_max on its top at 60.
    const auto page = [&](double lag_s, double value) {
        return PagePoint{left + lag_s / x_max * width, top + height - value / y_max * height};
    };

    Drawing drawing(format, page_width, page_height);
    drawing.text({left, 26.0}, title, 14.0, TextAnchor::Start, true, black);
    drawing.text({left, 44.0}, "Empirical semi-variogram", 10.0, TextAnchor::Start, false, grey);

    // Steps and ticks are worked out in axis units to get round labels there; each tick is
    // multiplied by the unit's size before it goes to page().
    const double x_step = tick_step(x_max / time.size, 6);
    const double y_step = tick_step(y_max / area.size, 5);
    const std::vector<double> x_ticks = tick_values(0.0, x_max / time.size, x_step);
    const std::vector<double> y_ticks = tick_values(0.0, y_max / area.size, y_step);
    drawing.clip(left, top, width, height);
    for (const double x : x_ticks) {
        const PagePoint line[] = {page(x * time.size, 0.0), page(x * time.size, y_max)};
        drawing.polyline(line, false, Stroke{grid_grey, 0.4, {}});
    }
    for (const double y : y_ticks) {
        const PagePoint line[] = {page(0.0, y * area.size), page(x_max, y * area.size)};
        drawing.polyline(line, false, Stroke{grid_grey, 0.4, {}});
    }
    if (asymptote_m2) {
        const PagePoint line[] = {page(0.0, *asymptote_m2), page(x_max, *asymptote_m2)};
        drawing.polyline(line, false, Stroke{asymptote_colour, 1.2, {6.0, 3.0}});
    }
    if (model) {
        std::vector<PagePoint> curve;
        for (const VariogramRow& row : model->points)
            if (row.lag_s <= x_max) curve.push_back(page(row.lag_s, row.semivariance_m2));
        if (curve.size() > 1) drawing.polyline(curve, false, Stroke{model_colour, 1.6, {}});
    }
    std::vector<PagePoint> points;
    for (const VariogramRow& row : kept) points.push_back(page(row.lag_s, row.semivariance_m2));
    // A single lag has no line and shows as its dot alone.
    if (points.size() > 1) drawing.polyline(points, false, Stroke{lag_colour, 1.0, {}});
    // Dots where they stay apart; a long series is its line alone.
    if (points.size() <= 150)
        for (const PagePoint& p : points) drawing.dot(p, 1.6, lag_colour);
    // Must come before the ticks and labels, which lie outside the frame and would be cut away.
    drawing.unclip();

    drawing.rectangle(left, top, width, height, std::nullopt, Stroke{black, 0.8, {}});
    for (const double x : x_ticks) {
        const PagePoint p = page(x * time.size, 0.0);
        const PagePoint tick[] = {{p.x, top + height}, {p.x, top + height + 4.0}};
        drawing.polyline(tick, false, Stroke{black, 0.8, {}});
        drawing.text({p.x, top + height + 14.0}, tick_label(x, x_step), 8.0, TextAnchor::Middle, false, black);
    }
    for (const double y : y_ticks) {
        const PagePoint p = page(0.0, y * area.size);
        const PagePoint tick[] = {{left - 4.0, p.y}, {left, p.y}};
        drawing.polyline(tick, false, Stroke{black, 0.8, {}});
        drawing.text({left - 6.0, p.y + 3.0}, tick_label(y, y_step), 8.0, TextAnchor::End, false, black);
    }
    drawing.text({left + width / 2.0, top + height + 32.0}, std::string("Lag (") + time.name + ")", 9.0,
                 TextAnchor::Middle, false, black);
    drawing.text({20.0, top + height / 2.0}, std::string("Semi-variance (") + area.name + ")", 9.0, TextAnchor::Middle,
                 false, black, 90.0);

    // The legend below the frame.
    const double legend_y = top + height + 52.0;
    const PagePoint lag_key[] = {{left, legend_y - 3.0}, {left + 24.0, legend_y - 3.0}};
    drawing.polyline(lag_key, false, Stroke{lag_colour, 1.0, {}});
    drawing.text({left + 30.0, legend_y}, "Empirical semi-variance", 9.0, TextAnchor::Start, false, black);
    if (asymptote_m2) {
        const PagePoint key[] = {{left + 200.0, legend_y - 3.0}, {left + 224.0, legend_y - 3.0}};
        drawing.polyline(key, false, Stroke{asymptote_colour, 1.2, {6.0, 3.0}});
        drawing.text({left + 230.0, legend_y}, "Independent fixes (Gaussian range)", 9.0, TextAnchor::Start, false,
                     black);
    }
    if (model) {
        const PagePoint key[] = {{left, legend_y + 11.0}, {left + 24.0, legend_y + 11.0}};
        drawing.polyline(key, false, Stroke{model_colour, 1.6, {}});
        drawing.text({left + 30.0, legend_y + 14.0}, model->label, 9.0, TextAnchor::Start, false, black);
    }
    return drawing.finish();
}

}  // namespace zavel::analyse
