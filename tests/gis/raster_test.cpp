// Rasters in (habitat maps) and field data's extra numeric columns, through zavel/gis.
#include <gtest/gtest.h>

#include <gdal_priv.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/gis/gis_test_support.h"
#include "zavel/gis/field_data.h"
#include "zavel/gis/raster.h"

namespace zavel::gis {
namespace {

using testing_support::ScratchDirectory;
using testing_support::write_bytes;

// A 3 x 2 raster with distinct values, its top row first as GDAL stores it: 1 2 3 / 4 nodata 6.
void write_small_raster(const std::string& path, const char* driver_name) {
    // Drivers can be looked up by name only after they are registered.
    GDALAllRegister();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driver_name);
    ASSERT_NE(driver, nullptr);
    GDALDatasetUniquePtr set(driver->Create(path.c_str(), 3, 2, 1, GDT_Float32, nullptr));
    ASSERT_TRUE(set);
    // Top-left corner, cell size, and a negative height because rows run south. The top is 5060:
    // the southern edge at 5000 plus two rows of 30.
    double transform[6] = {1000.0, 30.0, 0.0, 5060.0, 0.0, -30.0};
    set->SetGeoTransform(transform);
    GDALRasterBand* band = set->GetRasterBand(1);
    band->SetNoDataValue(-9999.0);
    float cells[6] = {1, 2, 3, 4, -9999, 6};
    // The data set is closed when the function returns, which writes it out; the file is complete
    // for a reader only then.
    ASSERT_EQ(band->RasterIO(GF_Write, 0, 0, 3, 2, cells, 3, 2, GDT_Float32, 0, 0), CE_None);
}

TEST(ReadRaster, GeoTiffAndAsciiGridGiveRowsFromTheSouthWithNoDataAsNaN) {
    ScratchDirectory dir;
    write_small_raster((dir / "map.tif").string(), "GTiff");
    // The same map as text. This format states the lower-left corner, so it says 5000 where the
    // GeoTIFF says 5060, and both must read alike.
    write_bytes(dir / "map.asc",
                "ncols 3\nnrows 2\nxllcorner 1000\nyllcorner 5000\ncellsize 30\nNODATA_value -9999\n1 2 3\n4 -9999 6\n");
    for (const char* name : {"map.tif", "map.asc"}) {
        SCOPED_TRACE(name);
        const RasterResult read = read_raster(dir / name);
        ASSERT_TRUE(read.ok()) << read.error;
        const Raster& r = read.raster;
        EXPECT_EQ(r.cols, 3u);
        EXPECT_EQ(r.rows, 2u);
        EXPECT_EQ(r.cell, 30.0);
        EXPECT_EQ(r.corner_x, 1000.0);
        EXPECT_EQ(r.corner_y, 5000.0);
        ASSERT_EQ(r.values.size(), 6u);
        // Row 0 is the southern row of the file's last line.
        EXPECT_EQ(r.values[0], 4.0);
        // NaN is unequal to everything, itself included, so it needs isnan and not a comparison.
        EXPECT_TRUE(std::isnan(r.values[1]));
        EXPECT_EQ(r.values[2], 6.0);
        // Index 3 is row 1, column 0 with 3 columns: the first cell of the file's top line.
        EXPECT_EQ(r.values[3], 1.0);
        EXPECT_EQ(r.values[5], 3.0);
    }
}

TEST(ReadRaster, WhatIsNotAUsableRasterGivesAReason) {
    ScratchDirectory dir;
    write_bytes(dir / "text.tif", "not a raster\n");
    // Separate dx and dy give cells of 30 by 20, which a raster with a single cell size cannot
    // represent.
    write_bytes(dir / "oblong.asc",
                "ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ndx 30\ndy 20\nNODATA_value -9999\n1 2\n");
    struct Case {
        const char* name;
        const char* error;
    };
    const Case cases[] = {{"text.tif", "Cannot open text.tif as a raster"},
                          {"missing.tif", "Cannot open missing.tif as a raster"},
                          {"oblong.asc", "Cells of oblong.asc are not square"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RasterResult read = read_raster(dir / c.name);
        // Messages are compared whole, so they must name the file without its directory.
        EXPECT_EQ(read.error, c.error);
    }
}

TEST(ReadFieldData, ExtraColumnsAreNumbersNaNOrMissing) {
    ScratchDirectory dir;
    // The Act column holds a number, an empty cell, a word and a number. Its capital letter checks
    // that the request for "act" ignores case.
    write_bytes(dir / "track.csv", "x,y,Act,note\n1,2,0.5,a\n3,4,,b\n5,6,high,c\n7,8,1,d\n");
    const FieldDataResult read = read_field_data(dir / "track.csv", {"act", "speed"});
    ASSERT_TRUE(read.ok()) << read.error;
    ASSERT_EQ(read.data.fixes.size(), 4u);
    // One list per requested column, in the order asked for, even for one the file lacks.
    ASSERT_EQ(read.data.extra_values.size(), 2u);
    const std::vector<double>& act = read.data.extra_values[0];
    ASSERT_EQ(act.size(), 4u);
    EXPECT_EQ(act[0], 0.5);
    EXPECT_TRUE(std::isnan(act[1]));
    EXPECT_TRUE(std::isnan(act[2]));
    EXPECT_EQ(act[3], 1.0);
    // The absent speed column is filled with NaN, and is also named in missing_columns so that a
    // caller can tell it from a column of unreadable cells.
    for (const double v : read.data.extra_values[1]) EXPECT_TRUE(std::isnan(v));
    EXPECT_EQ(read.data.missing_columns, std::vector<std::string>{"speed"});
    // Without a request nothing extra is read.
    const FieldDataResult plain = read_field_data(dir / "track.csv");
    ASSERT_TRUE(plain.ok());
    EXPECT_TRUE(plain.data.extra_values.empty());
    EXPECT_TRUE(plain.data.missing_columns.empty());
}

}  // namespace
}  // namespace zavel::gis
