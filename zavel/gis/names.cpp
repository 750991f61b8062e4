// Names and extensions of field data and layers.
#include "zavel/gis/names.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "zavel/gis/outline_layers.h"

namespace zavel::gis {
namespace detail {

// Sorts a path by its extension alone, without opening the file. The field data test and the
// choice of layer format both compare the lower-cased extension with fixed names.
std::string lower_extension(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
    // Only A to Z are folded, so the result does not depend on the locale.
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

bool field_data_by_name(const std::filesystem::path& path) {
    const std::string ext = lower_extension(path);
    // "Fixes.CSV" gives "csv" and matches; a name without an extension gives an empty text, which
    // does not.
    constexpr std::string_view always[] = {"csv", "tsv", "gpx", "gpkg", "shp", "geojson", "json"};
    return std::find(std::begin(always), std::end(always), ext) != std::end(always);
}

}  // namespace detail

LayerFormat layer_format_of(const std::filesystem::path& path) {
    const std::string ext = detail::lower_extension(path);
    if (ext == "gpkg") return LayerFormat::GeoPackage;
    if (ext == "shp") return LayerFormat::Shapefile;
    if (ext == "geojson") return LayerFormat::GeoJson;
    if (ext == "kml") return LayerFormat::Kml;
    return LayerFormat::None;
}

}  // namespace zavel::gis
