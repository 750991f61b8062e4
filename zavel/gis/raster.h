// Rasters in: the first band of any raster GDAL reads (GeoTIFF, ESRI ASCII grid, ...), as a grid of values in
// the raster's own coordinates, for habitat maps.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zavel::gis {

// A north-up raster of square cells: cell (col, row) has its lower left corner at (corner_x + col * cell,
// corner_y + row * cell), row 0 the southernmost; values row by row from the south, NaN where the band has no
// data.
struct Raster {
    double corner_x = 0.0;
    double corner_y = 0.0;
    double cell = 0.0;
    std::uint32_t cols = 0;
    std::uint32_t rows = 0;
    std::vector<double> values;
    std::string crs_wkt;  // empty when the raster names no CRS
};

// The outcome of read_raster: the raster, or a message saying why nothing was read.
struct RasterResult {
    Raster raster;      // meaningful only when ok()
    std::string error;  // empty when read; else one short line, e.g. "Cells of map.tif are not square"
    bool ok() const { return error.empty(); }
};

// Reads band 1 of a raster file. Refuses a rotated raster and cells that are not square (to 1e-9 of their
// size). Never throws; GDAL's own messages are caught, never printed.
RasterResult read_raster(const std::filesystem::path& path);

}  // namespace zavel::gis
