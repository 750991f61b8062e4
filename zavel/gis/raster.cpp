// Rasters read through GDAL (inside the GDAL module).
#include "zavel/gis/raster.h"

#include <gdal_priv.h>

#include <cmath>
#include <limits>

#include "zavel/gis/gdal_module.h"
#include "zavel/gis/gdal_support.h"

namespace zavel::gis {

// Turns the first band of a raster into a south-up grid, checking before it copies: the file must
// exist, open with at least one band, carry a georeference, and be north up with square cells.
// Only then are size, corner, CRS and values filled in, one line at a time. Each failure sets the
// error text, which makes ok() false; a read that fails midway leaves a partly filled raster
// behind it.
RasterResult detail::gdal_read_raster(const std::filesystem::path& path) {
    const GdalSession session;
    RasterResult result;
    const std::string name = display_name(path);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        result.error = "Cannot open " + name + " as a raster";
        return result;
    }
    const GDALDatasetUniquePtr dataset(
        GDALDataset::Open(path.string().c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    if (!dataset || dataset->GetRasterCount() < 1) {
        result.error = "Cannot open " + name + " as a raster";
        return result;
    }
    double transform[6];
    if (dataset->GetGeoTransform(transform) != CE_None) {
        result.error = "No georeference in " + name;
        return result;
    }
    const double width = transform[1];
    // A north-up transform steps down in y per row, so its entry 5 is negative and is negated
    // here.
    const double height = -transform[5];
    // The negated comparisons also refuse NaN sizes, which a plain <= 0 test would let through.
    if (transform[2] != 0.0 || transform[4] != 0.0 || !(width > 0.0) || !(height > 0.0)) {
        result.error = name + " is rotated or not north up";
        return result;
    }
    if (std::fabs(width - height) > 1e-9 * width) {
        result.error = "Cells of " + name + " are not square";
        return result;
    }
    Raster& raster = result.raster;
    raster.cols = static_cast<std::uint32_t>(dataset->GetRasterXSize());
    raster.rows = static_cast<std::uint32_t>(dataset->GetRasterYSize());
    raster.cell = width;
    raster.corner_x = transform[0];
    // GDAL gives the top left corner: a top of 100 with 5 rows of 10 puts the lower edge at 50.
    raster.corner_y = transform[3] - height * static_cast<double>(raster.rows);
    if (const OGRSpatialReference* srs = dataset->GetSpatialRef()) {
        char* wkt = nullptr;
        if (srs->exportToWkt(&wkt) == OGRERR_NONE && wkt != nullptr) raster.crs_wkt = wkt;
        // The exported string is the caller's to free; CPLFree accepts null.
        CPLFree(wkt);
    }
    GDALRasterBand* band = dataset->GetRasterBand(1);
    int has_nodata = 0;
    const double nodata = band->GetNoDataValue(&has_nodata);
    std::vector<double> line(raster.cols);
    // Widened to size_t before multiplying, since cols * rows could wrap in 32 bits.
    raster.values.assign(std::size_t{raster.cols} * raster.rows, 0.0);
    for (std::uint32_t r = 0; r < raster.rows; ++r) {
        if (band->RasterIO(GF_Read, 0, static_cast<int>(r), static_cast<int>(raster.cols), 1, line.data(),
                           static_cast<int>(raster.cols), 1, GDT_Float64, 0, 0) != CE_None) {
            result.error = "Cannot read the cells of " + name;
            return result;
        }
        // GDAL's row 0 is the northernmost.
        double* out = &raster.values[std::size_t{raster.rows - 1 - r} * raster.cols];
        for (std::uint32_t c = 0; c < raster.cols; ++c) {
            const double v = line[c];
            // A NaN no-data value never equals itself, hence the separate isnan test.
            out[c] = (has_nodata != 0 && v == nodata) || std::isnan(v) ? std::numeric_limits<double>::quiet_NaN() : v;
        }
    }
    return result;
}

}  // namespace zavel::gis
