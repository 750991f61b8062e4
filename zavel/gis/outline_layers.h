// Results out: outlines (MCP, ellipses, kernel contours) written as GIS polygon layers through GDAL.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zavel/geometry/polygons.h"

namespace zavel::gis {

// A vertex in metres of the data's CRS.
using Vertex = geometry::Point;

// A ring of vertices; the first vertex may be repeated last or not (the ring is closed on writing).
using Ring = geometry::Ring;

// One polygon: an outer ring and the holes inside it, nested by the geometry's hole rule; any winding
// (each format gets the winding it wants).
using OutlinePolygon = geometry::Polygon;

// An attribute beyond the fixed ones: a text or a number.
struct OutlineAttribute {
    std::string name;  // field name; Shapefiles keep the first 10 characters
    std::variant<std::string, double> value;
};

// One feature: an estimate at one level, written as one MultiPolygon.
struct OutlineFeature {
    std::string file;                      // the data file's name
    std::string estimator;                 // "mcp", "jennrich_turner", "adaptive_kernel", ...
    double level = 1.0;                    // 1.0, 0.95, ...
    double area_ha = 0.0;                  // as the caller computed it
    std::uint32_t polygons = 0;            // number of polygons, as the caller counts them
    std::uint32_t fixes = 0;               // number of fixes the estimate used
    std::vector<OutlineAttribute> extra;   // more attributes, in order; a name that several features give
                                           // is one field (text if any feature gives it as text)
    std::vector<OutlinePolygon> geometry;  // the parts; may be empty (an empty MultiPolygon)
    std::string name;                      // KML: the placemark's name ("Cilla mcp 1"); other formats ignore it
    std::string group;                     // KML: the folder (one per data set); empty: the layer's own name
};

// The GIS formats write_outline_layer knows, by the target's extension.
enum class LayerFormat : std::uint8_t { None, GeoPackage, Shapefile, GeoJson, Kml };

// The format a file name asks for: .gpkg, .shp, .geojson, .kml (any case); None for every other name.
LayerFormat layer_format_of(const std::filesystem::path& path);

// The files that a layer or field-data file at path is made of or may have beside it: path itself, a Shapefile's
// sidecars (.shx, .dbf, .prj, ... in either case), a GeoPackage's journals; path alone for other names.
std::vector<std::filesystem::path> layer_files(const std::filesystem::path& path);

// How a write ended.
enum class WriteStatus : std::uint8_t {
    Written,   // the target now holds the new layer
    NeedsCrs,  // GeoJSON or KML asked for outlines without a CRS: nothing written
    Failed,    // could not write (directory, disk, bad CRS, ...): nothing changed
};

// The outcome of write_outline_layer.
struct WriteResult {
    WriteStatus status = WriteStatus::Failed;
    std::string detail;  // for NeedsCrs and Failed: one short line saying why (UTF-8)
    bool ok() const { return status == WriteStatus::Written; }
};

// The style of an outline in KML, as an OGR style string: a line of one colour per estimator, darker the higher
// the level (level 1 at half the colour's brightness), and no fill, so that the levels inside stay in sight.
std::string kml_style(std::string_view estimator, double level);

// Writes the features as one polygon layer to path, in the format of its extension (layer_format_of; None fails).
// GeoPackage and Shapefile (with its .prj) are in crs_wkt's CRS (no CRS when crs_wkt is empty); GeoJSON
// (RFC 7946, right-hand winding) and KML are reprojected to WGS 84 longitude/latitude and need a CRS. KML holds
// one folder per group in order of first use, each placemark named by its feature's name and styled by its
// estimator (kml_style).
// Everything is written beside the target under a temporary name, read back, and only then renamed over the
// target (each file of a Shapefile in turn; stale sidecars of an old Shapefile such as its .prj are removed).
// On failure the old file is untouched and no temporary file is left. Text is taken as UTF-8.
// GDAL's own messages are caught, never printed. Never throws.
WriteResult write_outline_layer(const std::filesystem::path& path, const std::vector<OutlineFeature>& features,
                                const std::string& crs_wkt);

}  // namespace zavel::gis
