// Names and extensions, without GDAL: shared by the door and the GDAL side of zavel/gis.
#pragma once

#include <filesystem>
#include <string>

namespace zavel::gis::detail {

// The extension of a path without its ".", in lower case ASCII ("GPKG" gives "gpkg").
std::string lower_extension(const std::filesystem::path& path);

// True when the extension alone makes a file field data: .csv .tsv .gpx .gpkg .shp .geojson .json, any case.
bool field_data_by_name(const std::filesystem::path& path);

}  // namespace zavel::gis::detail
