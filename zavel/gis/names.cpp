// Names and extensions of field data and layers.
#include "zavel/gis/names.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <vector>

#include "zavel/gis/outline_layers.h"

namespace zavel::gis {
namespace detail {

std::string lower_extension(const std::filesystem::path& path) {
    // Only the last extension counts, so "a.shp.xml" gives "xml"; a name like ".gpkg" has none and
    // gives an empty string.
    std::string ext = path.extension().string();
    if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
    // Only A to Z change, whatever the locale; UTF-8 bytes pass through untouched.
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

bool field_data_by_name(const std::filesystem::path& path) {
    const std::string ext = lower_extension(path);
    constexpr std::string_view always[] = {"csv", "tsv", "gpx", "gpkg", "shp", "geojson", "json"};
    return std::find(std::begin(always), std::end(always), ext) != std::end(always);
}

std::string upper_ascii(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return result;
}

}  // namespace detail

// Lists candidate names without looking at the disk, path itself first, so entries may not exist.
std::vector<std::filesystem::path> layer_files(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> files = {path};
    const std::string ext = detail::lower_extension(path);
    if (ext == "shp") {
        std::filesystem::path stem = path;
        // Drops just the last extension: "a.b.shp" leaves "a.b", giving "a.b.dbf" and "a.b.DBF".
        stem.replace_extension();
        for (std::string_view sidecar : detail::shapefile_sidecars)
            for (const std::string& extension : {std::string(sidecar), detail::upper_ascii(sidecar)})
                files.push_back(stem.string() + "." + extension);
    } else if (ext == "gpkg") {
        // These suffixes follow the full name, extension included: "a.gpkg" gives "a.gpkg-wal".
        for (std::string_view sidecar : detail::geopackage_sidecars)
            files.push_back(path.string() + std::string(sidecar));
    }
    return files;
}

// Narrower than field_data_by_name: "json" gives None, which gdal_write_outline_layer refuses,
// while "kml" can be written though it is not field data.
LayerFormat layer_format_of(const std::filesystem::path& path) {
    const std::string ext = detail::lower_extension(path);
    if (ext == "gpkg") return LayerFormat::GeoPackage;
    if (ext == "shp") return LayerFormat::Shapefile;
    if (ext == "geojson") return LayerFormat::GeoJson;
    if (ext == "kml") return LayerFormat::Kml;
    return LayerFormat::None;
}

}  // namespace zavel::gis
