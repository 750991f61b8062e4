// Fuzz target: arbitrary bytes read as field data under every extension the reader knows.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "zavel/gis/field_data.h"

namespace {

namespace fs = std::filesystem;

// A scratch directory of this process, made once.
const fs::path& scratch_directory() {
    static const fs::path dir = [] {
        fs::path path = fs::temp_directory_path() / ("zavel_gis_fuzz_" + std::to_string(::getpid()));
        fs::create_directories(path);
        return path;
    }();
    return dir;
}

void write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::abort();
}

// Stops the run with the line of a broken expectation.
void check_at(bool condition, int line) {
    if (condition) return;
    std::fprintf(stderr, "expectation on line %d broken\n", line);
    std::abort();
}
#define check(condition) check_at((condition), __LINE__)

void read_and_check(const fs::path& path) {
    const zavel::gis::FieldDataResult result = zavel::gis::read_field_data(path);
    if (!result.ok()) return;
    for (const zavel::gis::Fix& fix : result.data.fixes) {
        check(std::isfinite(fix.x) && std::isfinite(fix.y));
        if (fix.time) {
            check(fix.time->year >= 1 && fix.time->year <= 9999);
            check(fix.time->month >= 1 && fix.time->month <= 12);
            check(fix.time->day >= 1 && fix.time->day <= 31);
            check(fix.time->hour <= 23 && fix.time->minute <= 59);
            check(fix.time->second >= 0.0 && fix.time->second < 61.0);
        }
    }
    check(result.data.crs.label.size() <= 20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const fs::path& dir = scratch_directory();

    // Single-file formats: the whole input under each name.
    for (const char* name :
         {"fuzz.csv", "fuzz.tsv", "fuzz.txt", "fuzz.gpx", "fuzz.gpkg", "fuzz.geojson", "fuzz.json"}) {
        const fs::path path = dir / name;
        write_file(path, bytes);
        if (std::string_view(name) == "fuzz.txt") (void)zavel::gis::is_field_data_file(path);
        read_and_check(path);
        fs::remove(path);
    }

    // A Shapefile is three files: the first two bytes say where the input is cut into .shp, .shx and .dbf.
    if (size >= 2) {
        const std::string_view rest = bytes.substr(2);
        const std::size_t first = std::min<std::size_t>(rest.size(), static_cast<std::uint8_t>(bytes[0]) * 4u);
        const std::size_t second = std::min<std::size_t>(rest.size(), first + static_cast<std::uint8_t>(bytes[1]) * 4u);
        write_file(dir / "fuzz.shp", rest.substr(0, first));
        write_file(dir / "fuzz.shx", rest.substr(first, second - first));
        write_file(dir / "fuzz.dbf", rest.substr(second));
        read_and_check(dir / "fuzz.shp");
        for (const char* extension : {".shp", ".shx", ".dbf"}) fs::remove(dir / (std::string("fuzz") + extension));
    }
    return 0;
}
