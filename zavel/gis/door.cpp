// The door to the GDAL side: the public calls of zavel/gis, loading the GDAL module on first need.
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "zavel/gis/field_data.h"
#include "zavel/gis/gdal_module.h"
#include "zavel/gis/names.h"
#include "zavel/gis/outline_layers.h"
#include "zavel/gis/raster.h"
#include "zavel/platform/module_loader.h"
#include "zavel/platform/temporaries.h"

namespace zavel::gis {
namespace {

constexpr const char* module_file = "libzavel_gis_gdal.so";

// The module's table, or why it could not be had; loaded once for the process and never unloaded.
struct Module {
    const detail::GdalFunctions* functions = nullptr;
    std::string error;
};

// This program's table behind the entry; null for none, or for a module of another build.
const detail::GdalFunctions* functions_of(void* entry) {
    return platform::entry_table<detail::GdalFunctions>(entry, detail::gdal_module_version);
}

// Whether the entry gives this program's table: a module of another build is passed over.
bool is_ours(void* entry) { return functions_of(entry) != nullptr; }

Module load_module() {
    // Beside the program first, then where the build put it.
    const platform::LoadedModule loaded = platform::load_program_module(
        module_file, ZAVEL_GIS_MODULE_PATH, gdal_module_entry, is_ours, "is not this program's GIS module");
    return {functions_of(loaded.entry), loaded.error};
}

const Module& gdal_module() {
    static std::once_flag once;
    static Module module;
    std::call_once(once, [] { module = load_module(); });
    return module;
}

// Whether a file in directory has a name that starts with prefix.
bool prefix_in_use(const std::filesystem::path& directory, const std::string& prefix) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(directory.empty() ? std::filesystem::path(".") : directory, error), end;
         !error && it != end; it.increment(error))
        if (it->path().filename().string().compare(0, prefix.size(), prefix) == 0) return true;
    return false;
}

// A prefix of temporary names beside the output that nothing uses yet: the output's stem, this process and a
// number of the write, as the platform's temporaries are named.
std::string new_temporary_prefix(const std::filesystem::path& directory, const std::string& stem) {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    for (;;) {
        const std::string prefix = platform::own_temporary_name_start(stem) + std::to_string(counter.fetch_add(1)) +
                                   "-" + std::to_string(random() % 1000000u);
        if (!prefix_in_use(directory, prefix)) return prefix;
    }
}

// Every file a driver may make under a temporary prefix: the layer, a GeoPackage's journals, a Shapefile's parts.
constexpr const char* temporary_suffixes[] = {".gpkg", ".gpkg-journal", ".gpkg-wal", ".gpkg-shm", ".shp", ".shx",
                                              ".dbf",  ".prj",          ".cpg",      ".geojson",  ".kml"};

std::string unavailable(const Module& module) { return "GIS support cannot be loaded: " + module.error; }

}  // namespace

bool is_field_data_file(const std::filesystem::path& path) {
    if (detail::field_data_by_name(path)) return true;
    if (detail::lower_extension(path) != "txt") return false;
    const Module& module = gdal_module();
    return module.functions != nullptr && module.functions->table_names_coordinates(path);
}

FieldDataResult read_field_data(const std::filesystem::path& path, const std::vector<std::string>& extra_columns) {
    const Module& module = gdal_module();
    if (module.functions == nullptr) {
        FieldDataResult result;
        result.error = unavailable(module);
        return result;
    }
    return module.functions->read_field_data(path, extra_columns);
}

WriteResult write_outline_layer(const std::filesystem::path& path, const std::vector<OutlineFeature>& features,
                                const std::string& crs_wkt) {
    const Module& module = gdal_module();
    if (module.functions == nullptr) return WriteResult{WriteStatus::Failed, unavailable(module)};
    // What a killed writer of the same output left is removed; what this one writes is removed if a signal ends it.
    const std::filesystem::path directory = path.parent_path();
    const std::string stem = path.stem().string();
    platform::remove_stale_temporaries(directory.string(), platform::temporary_name_start(stem));
    const std::string prefix = new_temporary_prefix(directory, stem);
    std::vector<std::unique_ptr<platform::TemporaryTicket>> tickets;
    for (const char* suffix : temporary_suffixes)
        tickets.push_back(std::make_unique<platform::TemporaryTicket>((directory / (prefix + suffix)).string()));
    return module.functions->write_outline_layer(path, features, crs_wkt, prefix);
}

RasterResult read_raster(const std::filesystem::path& path) {
    const Module& module = gdal_module();
    if (module.functions == nullptr) {
        RasterResult result;
        result.error = unavailable(module);
        return result;
    }
    return module.functions->read_raster(path);
}

CrsLookup crs_from_code(const std::string& code) {
    const Module& module = gdal_module();
    if (module.functions == nullptr) {
        CrsLookup result;
        result.error = unavailable(module);
        return result;
    }
    return module.functions->crs_from_code(code);
}

}  // namespace zavel::gis
