// The kernel density estimate's raster: cumulative masses, the area correction, areas and outlines of levels.
#include "zavel/estimators/kde_raster.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace zavel::estimators {
namespace {

// Decreasing order of mass with a mass that is not a number last: a strict weak order even then (a plain > is
// none with NaN, and the sorts may then run past the ends).
bool heavier(double a, double b) { return std::isnan(b) ? !std::isnan(a) : a > b; }

// Cell indices in decreasing order of mass, ties in index order.
std::vector<std::size_t> heaviest_first(std::span<const double> pmf) {
    std::vector<std::size_t> order(pmf.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return heavier(pmf[a], pmf[b]); });
    return order;
}

bool all_finite(std::span<const double> v) {
    return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

}  // namespace

void fill_cdf(KdeRaster& raster) {
    const std::vector<std::size_t> order = heaviest_first(raster.pmf);
    raster.cdf.assign(raster.pmf.size(), 0.0);
    raster.sorted_cdf.clear();
    raster.sorted_cdf.reserve(order.size());
    double sum = 0.0;
    for (const std::size_t k : order) {
        sum += raster.pmf[k];
        raster.cdf[k] = sum;
        raster.sorted_cdf.push_back(sum);
    }
}

void debias_area(KdeRaster& raster, double bias) {
    // Masses or a factor that are not finite have no corrected area: the cumulative masses say so by being NaN.
    if (!all_finite(raster.pmf) || !(bias > 0.0) || !std::isfinite(bias)) {
        fill_cdf(raster);
        std::fill(raster.sorted_cdf.begin(), raster.sorted_cdf.end(), std::numeric_limits<double>::quiet_NaN());
        std::fill(raster.cdf.begin(), raster.cdf.end(), std::numeric_limits<double>::quiet_NaN());
        return;
    }
    const std::vector<std::size_t> order = heaviest_first(raster.pmf);
    const std::size_t count = order.size();
    // The sorted cumulative masses with a leading empty cell: cdf[0] = 0 at volume 0.
    std::vector<double> cdf(count + 1, 0.0);
    for (std::size_t k = 0; k < count; ++k) cdf[k + 1] = cdf[k] + raster.pmf[order[k]];
    // approx(x = VOL / bias, y = CDF, xout = VOL, yleft = 0, yright = 1).
    std::vector<double> moved(count + 1, 0.0);
    for (std::size_t v = 0; v <= count; ++v) {
        const double at = static_cast<double>(v) * bias;  // position on the old volume axis
        if (at > static_cast<double>(count)) {
            moved[v] = 1.0;
            continue;
        }
        const auto below = static_cast<std::size_t>(at);
        const double fraction = at - static_cast<double>(below);
        moved[v] = below >= count ? cdf[count] : cdf[below] + fraction * (cdf[below + 1] - cdf[below]);
    }
    // Drop the empty cell, sort away round-off, back to masses, each no larger than the one before.
    std::vector<double> sorted(moved.begin() + 1, moved.end());
    std::sort(sorted.begin(), sorted.end());
    std::vector<double> pmf(count);
    double previous = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
        pmf[k] = sorted[k] - previous;
        previous = sorted[k];
    }
    for (std::size_t k = 1; k < count; ++k) pmf[k] = std::min(pmf[k], pmf[k - 1]);
    raster.cdf.assign(count, 0.0);
    raster.sorted_cdf.assign(count, 0.0);
    double sum = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
        sum += pmf[k];
        raster.pmf[order[k]] = pmf[k];
        raster.cdf[order[k]] = sum;
        raster.sorted_cdf[k] = sum;
    }
}

double raster_area(const KdeRaster& raster, double level) {
    const std::vector<double>& sorted = raster.sorted_cdf;
    // Cumulative masses that are not numbers are not ordered: a binary search over them is meaningless.
    if (!all_finite(sorted) || std::isnan(level)) return std::numeric_limits<double>::quiet_NaN();
    // The number of cumulative masses below the level: the last 1-based position x with sorted[x] < level.
    const auto below = static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), level) - sorted.begin());
    double x = static_cast<double>(below);
    if (below > 0 && below < sorted.size()) {
        const double y0 = sorted[below - 1] - level;
        const double y1 = sorted[below] - level;
        x += -y0 / (y1 - y0);
    }
    return x * raster.cell_area();
}

UdOutline raster_outline(const KdeRaster& raster, double level) {
    // The shared contouring runs on a square grid: contour the raster on unit cells, then scale each axis.
    if (!all_finite(raster.cdf)) return {};
    const UdGrid unit{0.0, 0.0, 1.0, raster.nx, raster.ny};
    std::vector<double> volume(raster.cdf.size());
    for (std::size_t k = 0; k < volume.size(); ++k) volume[k] = 100.0 * raster.cdf[k];
    const double percent = 100.0 * level;
    if (grid_too_small(unit, volume, percent)) return {};
    UdOutline outline = contour_outline(unit, volume, percent);
    const auto scale = [&](geometry::Ring& ring) {
        for (geometry::Point& p : ring) p = {raster.origin_x + p.x * raster.dx, raster.origin_y + p.y * raster.dy};
    };
    for (geometry::Polygon& polygon : outline.polygons) {
        scale(polygon.outer);
        for (geometry::Ring& hole : polygon.holes) scale(hole);
    }
    outline.area_m2 *= raster.cell_area();
    return outline;
}

}  // namespace zavel::estimators
