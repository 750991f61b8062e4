// The parts the estimators' rows and parameters are made of: hectares, a parameter with or without its
// interval, an area row with its interval, and a kernel raster's outline on a row.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zavel/analyse/estimates.h"
#include "zavel/estimators/chi_square.h"
#include "zavel/estimators/kde_raster.h"

namespace zavel::analyse {

// Square metres in hectares, in extended precision.
long double hectares_of(double area_m2);

// A parameter with its interval.
ParameterRow parameter(const char* estimator, const char* name, const estimators::Interval& value, const char* unit,
                       std::uint64_t n, std::string note = {});

// A parameter without an interval.
ParameterRow parameter(const char* estimator, const char* name, double value, const char* unit, std::uint64_t n,
                       std::string note = {});

// Appends a row without an area for each of levels, reason as its note (an estimate refused, and why).
void append_refused_rows(const char* estimator, std::span<const double> levels, std::uint32_t fixes,
                         const std::string& reason, std::vector<EstimateRow>& rows,
                         std::optional<double> bandwidth_m = std::nullopt);

// A row of the area of one level with its interval (area_low_ha, area_high_ha), all in hectares.
EstimateRow interval_row(const char* estimator, double level, std::optional<std::uint32_t> polygons,
                         std::uint32_t fixes, const estimators::Interval& area_m2, std::string note);

// Gives row the polygons of the raster's outline at level and, with outlines, its rings in the frame's units; an
// outline that would leave the grid gives no polygons and "outline beyond the grid" after the row's note.
void add_raster_outline(EstimateRow& row, const estimators::KdeRaster& raster, double level, bool outlines,
                        const Frame& frame);

}  // namespace zavel::analyse
