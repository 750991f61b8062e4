// The door to zavel/gis: which files hold field data, and the rows' outlines into one GIS layer. The rings of a
// kernel contour are nested into polygons with holes here, on our own types.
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

// One polygon of an outline: an outer ring and the rings of its holes.
struct NestedPolygon {
    Ring outer;
    std::vector<Ring> holes;
};

// The rings of an outline as polygons: a ring inside an even number of the others is an outer ring, one
// inside an odd number a hole of the innermost ring around it. Rings never cross nor share a side, but may
// meet at a vertex (cells of a level touching at a corner). Any winding.
std::vector<NestedPolygon> nest_rings(const std::vector<Ring>& rings);

}  // namespace zavel::analyse
