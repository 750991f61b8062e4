// The parts of the estimators' rows and parameters.
#include "zavel/analyse/row_parts.h"

#include <utility>

#include "zavel/estimators/notes.h"

namespace zavel::analyse {

// Assembles single rows from values already estimated, so that the estimators fill the same fields
// in the same way. Areas come in as square metres and are stored as hectares, 12500 m^2 becoming
// 1.25 ha, while a value that does not exist stays an empty optional rather than a zero.
long double hectares_of(double area_m2) { return static_cast<long double>(area_m2) / 10000.0L; }

ParameterRow parameter(const char* estimator, const char* name, const estimators::Interval& value, const char* unit,
                       std::uint64_t n, std::string note) {
    return {estimator, name, value.low, value.estimate, value.high, unit, n, std::move(note)};
}

ParameterRow parameter(const char* estimator, const char* name, double value, const char* unit, std::uint64_t n,
                       std::string note) {
    return {estimator, name, std::nullopt, value, std::nullopt, unit, n, std::move(note)};
}

void append_refused_rows(const char* estimator, std::span<const double> levels, std::uint32_t fixes,
                         const std::string& reason, std::vector<EstimateRow>& rows, std::optional<double> bandwidth_m) {
    // Rows are added behind those already there, one per level in the given order, so a refused
    // estimator still shows every level asked for.
    for (const double level : levels)
        rows.push_back({estimator, level, std::nullopt, std::nullopt, fixes, {}, bandwidth_m, reason});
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
    // Only the polygon count is withdrawn and the note extended; the area and its interval, set
    // before, stay on the row.
    if (outline.polygons.empty()) {
        row.polygons.reset();
        row.note = estimators::join_notes(std::move(row.note), "outline beyond the grid");
        return;
    }
    // The count is stored whether or not the rings are wanted.
    row.polygons = outline.outer_rings;
    if (outlines) row.outline = geometry::to_units(outline.polygons, frame);
}

}  // namespace zavel::analyse
