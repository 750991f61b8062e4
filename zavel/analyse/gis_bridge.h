// The door to zavel/gis: which files hold field data, and the rows' outlines into one GIS layer.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zavel/analyse/estimates.h"
#include "zavel/analyse/inputs.h"
#include "zavel/analyse/table.h"

namespace zavel::analyse {

// Whether the file holds field data, by the GIS module's rule (.csv .tsv .gpx .gpkg .shp .geojson .json, and
// .txt naming coordinate columns).
bool is_field_data(const std::filesystem::path& path);

// Whether a layer's name asks for a format the writer knows (.gpkg, .shp, .geojson, .kml).
bool is_layer_name(const std::filesystem::path& path);

// Writes every outline of every row of the sets as one layer, each row one feature with the row's columns as
// attributes and its outline in metres; nullopt when written, else why not (one line).
std::optional<std::string> write_outline_layer(const std::filesystem::path& path, std::span<const AnalysedSet> sets);

}  // namespace zavel::analyse
