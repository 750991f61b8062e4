// The GDAL side of zavel/gis, a shared module that the door loads on first use, so that a program that
// reads no field data and writes no layer never loads GDAL's libraries (they cost tens of milliseconds at
// every start). For the sources of zavel/gis only.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "zavel/gis/field_data.h"
#include "zavel/gis/outline_layers.h"
#include "zavel/gis/raster.h"

namespace zavel::gis::detail {

// Raised when the table's layout changes, so that a module of another build is refused.
inline constexpr int gdal_module_version = 4;

// What the module does, one entry per public call that needs GDAL.
struct GdalFunctions {
    int version = gdal_module_version;
    // A .txt table whose first row names coordinate columns.
    bool (*table_names_coordinates)(const std::filesystem::path& path);
    FieldDataResult (*read_field_data)(const std::filesystem::path& path, const std::vector<std::string>& extra);
    // temporary_prefix: the name (no directory) that the temporary files beside path start with; the door chooses
    // it, so that the program can remove them when a signal ends it.
    WriteResult (*write_outline_layer)(const std::filesystem::path& path, const std::vector<OutlineFeature>& features,
                                       const std::string& crs_wkt, const std::string& temporary_prefix);
    RasterResult (*read_raster)(const std::filesystem::path& path);
    CrsLookup (*crs_from_code)(const std::string& code);
};

// The implementations, inside the module.
bool gdal_table_names_coordinates(const std::filesystem::path& path);
FieldDataResult gdal_read_field_data(const std::filesystem::path& path, const std::vector<std::string>& extra);
RasterResult gdal_read_raster(const std::filesystem::path& path);
WriteResult gdal_write_outline_layer(const std::filesystem::path& path, const std::vector<OutlineFeature>& features,
                                     const std::string& crs_wkt, const std::string& temporary_prefix);
CrsLookup gdal_crs_from_code(const std::string& code);

}  // namespace zavel::gis::detail

// The module's one exported symbol.
inline constexpr const char* gdal_module_entry = "zavel_gis_gdal_functions";
extern "C" const zavel::gis::detail::GdalFunctions* zavel_gis_gdal_functions();
