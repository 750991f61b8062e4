// The parts of the estimators' rows and parameters.
#include "zavel/analyse/row_parts.h"

#include <utility>

namespace zavel::analyse {

long double hectares_of(double area_m2) { return static_cast<long double>(area_m2) / 10000.0L; }

ParameterRow parameter(const char* estimator, const char* name, const estimators::Interval& value, const char* unit,
                       std::uint64_t n, std::string note) {
    return {estimator, name, value.low, value.estimate, value.high, unit, n, std::move(note)};
}

ParameterRow parameter(const char* estimator, const char* name, double value, const char* unit, std::uint64_t n,
                       std::string note) {
    return {estimator, name, std::nullopt, value, std::nullopt, unit, n, std::move(note)};
}

EstimateRow interval_row(const char* estimator, double level, std::optional<std::uint32_t> polygons,
                         std::uint32_t fixes, const estimators::Interval& area_m2, std::string note) {
    EstimateRow row{estimator, level, hectares_of(area_m2.estimate), polygons, fixes, {}, {}, std::move(note)};
    row.area_low_ha = hectares_of(area_m2.low);
    row.area_high_ha = hectares_of(area_m2.high);
    return row;
}

void add_raster_outline(EstimateRow& row, const estimators::KdeRaster& raster, double level, bool outlines,
                        const Frame& frame) {
    const estimators::UdOutline outline = estimators::raster_outline(raster, level);
    if (outline.polygons.empty()) {
        row.polygons.reset();
        const std::string beyond = "outline beyond the grid";
        row.note = row.note.empty() ? beyond : row.note + "; " + beyond;
        return;
    }
    row.polygons = outline.outer_rings;
    if (outlines) row.outline = geometry::to_units(outline.polygons, frame);
}

}  // namespace zavel::analyse
