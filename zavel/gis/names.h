// Names and extensions, without GDAL: shared by the door and the GDAL side of zavel/gis.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zavel::gis::detail {

// The extension of a path without its ".", in lower case ASCII ("GPKG" gives "gpkg").
std::string lower_extension(const std::filesystem::path& path);

// True when the extension alone makes a file field data: .csv .tsv .gpx .gpkg .shp .geojson .json, any case.
bool field_data_by_name(const std::filesystem::path& path);

// The sidecar files of a Shapefile (besides .shp), as written or as other programs leave them.
inline constexpr std::string_view shapefile_sidecars[] = {
    "shx", "dbf", "prj", "cpg", "qix", "sbn", "sbx", "shp.xml", "qpj", "qmd", "fbn", "fbx", "ain", "aih", "atx", "ixs",
    "mxs"};
// What SQLite may leave beside a GeoPackage.
inline constexpr std::string_view geopackage_sidecars[] = {"-wal", "-shm", "-journal"};

// The same letters in upper case ASCII.
std::string upper_ascii(std::string_view text);

}  // namespace zavel::gis::detail
