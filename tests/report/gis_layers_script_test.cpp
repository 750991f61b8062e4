// GIS layers from File output end to end: the real zavel loads a collar table in longitude/latitude and
// writes every estimate in the four layer formats; GDAL reads them back: one valid feature each, the
// statistics page's areas, holes in the right polygons, the CRS; a points file has none to give.
#include <gdal_priv.h>
#include <ogr_feature.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/gis/layer_read_back.h"
#include "tests/shell/field_data_fixture.h"
#include "tests/shell/zavel_run.h"

namespace zavel::testing {
namespace {

namespace fs = std::filesystem;

using gis::testing_support::area_ha;
using gis::testing_support::polygons_of;
using gis::testing_support::ReadFeature;
using gis::testing_support::ReadLayer;

// A written layer read back, each geometry also in UTM 36S metres; KML through LIBKML where GDAL has it.
ReadLayer read_layer(const fs::path& file) {
    GDALAllRegister();
    const bool kml = file.extension() == ".kml" && GetGDALDriverManager()->GetDriverByName("LIBKML") != nullptr;
    return gis::testing_support::read_layer(file, 32736, kml ? "LIBKML" : nullptr);
}

// The numbers of a statistics page row: the blank-separated tokens of its interior (columns 6 to 67).
std::vector<std::string> page_numbers(const Snap& snap, int row) {
    std::string text;
    for (const char32_t c : snap.text(6, row, 62)) text.push_back(c < 128 ? static_cast<char>(c) : ' ');
    std::istringstream in(text);
    std::vector<std::string> tokens;
    for (std::string t; in >> t;) tokens.push_back(t);
    return tokens;
}

// One estimate as the File output menu offers it and as the page shows it.
struct Estimate {
    std::string keys;       // bar key and level number
    std::string stem;       // of the file names
    std::string estimator;  // the attribute
    std::string level;      // the page's level text
    std::string area;       // the page's area text
    std::string polygons;   // the page's count (kernel only)
};

std::vector<Estimate> estimates_of(const Snap& page) {
    std::vector<Estimate> estimates;
    const std::vector<std::string> mcp_row = page_numbers(page, 13);
    estimates.push_back({"M1", "mcp", "mcp", mcp_row.at(2), mcp_row.at(3), ""});
    for (int k = 0; k < 3; ++k) {
        const std::vector<std::string> row = page_numbers(page, 12 + k);
        estimates.push_back(
            {"J" + std::to_string(k + 1), "jt" + std::to_string(k + 1), "jennrich_turner", row.at(0), row.at(1), ""});
    }
    for (int k = 0; k < 5; ++k) {
        const std::vector<std::string> row = page_numbers(page, 18 + k);
        estimates.push_back({"A" + std::to_string(k + 1), "ak" + std::to_string(k + 1), "adaptive_kernel", row.at(0),
                             row.at(1), row.at(2)});
    }
    return estimates;
}

const char* const layer_extensions[] = {".gpkg", ".shp", ".geojson", ".kml"};

TEST(GisLayersScript, EveryEstimateInEveryFormatReadsBackWithThePagesAreas) {
    ASSERT_TRUE(OGRGeometryFactory::haveGEOS());
    ZavelRun run;
    run.write_file("ring.csv", lonlat_csv(ring_fixes()));
    // The page first, then every file; the estimates' keys do not depend on the page's numbers.
    const std::vector<std::string> keys = {"M1", "J1", "J2", "J3", "A1", "A2", "A3", "A4", "A5"};
    const std::vector<std::string> stems = {"mcp", "jt1", "jt2", "jt3", "ak1", "ak2", "ak3", "ak4", "ak5"};
    std::string script = "FRING.CSV<Enter>RS<Snap><Enter>RF";
    for (const char* ext : layer_extensions)
        for (std::size_t e = 0; e < keys.size(); ++e) script += keys[e] + "<Enter>" + stems[e] + ext + "<Enter>";
    script += "QQ";
    ASSERT_EQ(run.run(script), 0);
    ASSERT_EQ(run.snap_count(), 1u);
    const std::vector<Estimate> estimates = estimates_of(run.snap(1));
    ASSERT_EQ(page_numbers(run.snap(1), 7).at(4), "200");  // "Number of points :   200"

    for (const char* ext : layer_extensions) {
        const bool metres = std::string(ext) == ".gpkg" || std::string(ext) == ".shp";
        for (const Estimate& e : estimates) {
            SCOPED_TRACE(e.stem + ext);
            const ReadLayer layer = read_layer(fs::path(run.work()) / (e.stem + ext));
            ASSERT_TRUE(layer.opened);
            ASSERT_EQ(layer.features.size(), 1u);
            EXPECT_TRUE(layer.has_crs);
            EXPECT_EQ(layer.epsg, metres ? 32736 : 4326);
            const ReadFeature& f = layer.features[0];
            ASSERT_NE(f.stored, nullptr);
            EXPECT_TRUE(f.stored->IsValid());
            // A one-part Shapefile polygon reads back as a Polygon: the format has no MultiPolygon of its own.
            if (std::string(ext) != ".shp") {
                EXPECT_EQ(wkbFlatten(f.stored->getGeometryType()), wkbMultiPolygon);
            }

            EXPECT_EQ(f.attributes.at("file"), "ring.csv");
            EXPECT_EQ(f.attributes.at("estimator"), e.estimator);
            EXPECT_NEAR(std::stod(f.attributes.at("level")), std::stod(e.level), 1e-12);
            // The attribute is the value the page rounds; the polygons' own area agrees with it to 0.01 ha.
            char rounded[32];
            std::snprintf(rounded, sizeof rounded, "%.2f", std::stod(f.attributes.at("area_ha")));
            EXPECT_EQ(rounded, e.area);
            EXPECT_NEAR(area_ha(*f.metres), std::stod(e.area), 0.005 + 0.01);
            // In metres as written, the outline's own area is the attribute's to 1e-7, the ellipse's too (an
            // area-true polygon whose semi-axes are singles), and the hull's (a single). The kernel's area is a
            // running sum in singles over its rings: each ring adds at most half an ulp of the largest partial sum,
            // which the rings' summed areas bound (2^-24 of them per ring).
            if (metres) {
                const double attribute = std::stod(f.attributes.at("area_ha"));
                double tolerance = attribute * 1e-7;
                if (e.estimator == "adaptive_kernel") {
                    double rings = 0.0;
                    double summed_ha = 0.0;
                    for (const OGRPolygon* polygon : polygons_of(*f.stored)) {
                        for (int k = -1; k < polygon->getNumInteriorRings(); ++k) {
                            const OGRLinearRing* ring = k < 0 ? polygon->getExteriorRing() : polygon->getInteriorRing(k);
                            summed_ha += std::fabs(ring->get_Area()) / 10000.0;
                            rings += 1.0;
                        }
                    }
                    tolerance = std::max(tolerance, rings * summed_ha * std::ldexp(1.0, -24));
                }
                EXPECT_NEAR(area_ha(*f.stored), attribute, tolerance);
            }
            EXPECT_EQ(f.attributes.at("fixes"), "200");
            if (!e.polygons.empty()) {
                EXPECT_EQ(f.attributes.at("polygons"), e.polygons);
            }

            // GeoJSON and KML hold degrees: the fixes lie near 33 E, 1 S.
            OGREnvelope box;
            f.stored->getEnvelope(&box);
            if (metres) {
                EXPECT_GT(box.MinX, 498000.0);
                EXPECT_LT(box.MaxY, 9882000.0);
            } else {
                EXPECT_GT(box.MinX, 32.9);
                EXPECT_LT(box.MaxX, 33.1);
                EXPECT_GT(box.MinY, -1.2);
                EXPECT_LT(box.MaxY, -0.9);
            }
        }

        // The 0.95 contour of the ring: the annulus with its hollow as a hole, and the centre's island in the
        // hollow as a part of its own.
        SCOPED_TRACE(std::string("ak1") + ext);
        const ReadLayer contour = read_layer(fs::path(run.work()) / (std::string("ak1") + ext));
        ASSERT_EQ(contour.features.size(), 1u);
        const std::vector<const OGRPolygon*> parts = polygons_of(*contour.features[0].metres);
        ASSERT_EQ(parts.size(), 2u);
        const OGRPolygon* annulus = parts[0]->getNumInteriorRings() == 1 ? parts[0] : parts[1];
        const OGRPolygon* island = annulus == parts[0] ? parts[1] : parts[0];
        ASSERT_EQ(annulus->getNumInteriorRings(), 1);
        EXPECT_EQ(island->getNumInteriorRings(), 0);
        OGRPolygon hollow;
        hollow.addRingDirectly(annulus->getInteriorRing(0)->clone());
        EXPECT_TRUE(island->Within(&hollow));
        EXPECT_FALSE(island->Intersects(annulus));
        OGRPoint centre(500000.0, 9880000.0);
        EXPECT_TRUE(centre.Within(island));
    }
}

// Names in the directory that are not the inputs: outputs and any temporary file left behind.
std::set<std::string> outputs_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name != "ring.dat") names.insert(name);
    }
    return names;
}

TEST(GisLayersScript, APointsFileHasNoCoordinateSystemToGive) {
    struct RefusedCase {
        const char* name;
        const char* message;
    };
    const RefusedCase cases[] = {
        {"ring.geojson", "Error - GeoJSON needs a coordinate system; the data has none"},
        {"ring.kml", "Error - KML needs a coordinate system; the data has none"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        ZavelRun run;
        run.write_file("ring.dat", points_file(ring_fixes()));
        // The refused name is asked for again in the same window; a GeoPackage is then written without a CRS.
        ASSERT_EQ(run.run(std::string("FRING.DAT<Enter>RS<Snap><Enter>RFM1<Enter>") + c.name +
                          "<Enter><Snap>ring.gpkg<Enter>QQ"),
                  0);
        ASSERT_EQ(run.snap_count(), 2u);
        const std::u32string message = utf32(c.message);
        const Snap refused = run.snap(2);
        EXPECT_EQ(refused.text((77 - static_cast<int>(message.size())) / 2 + 2, 10, message.size()), message);
        EXPECT_EQ(refused.text(11, 7, 17), U"The output file :");
        EXPECT_EQ(outputs_in(run.work()), std::set<std::string>{"ring.gpkg"});

        const ReadLayer layer = read_layer(fs::path(run.work()) / "ring.gpkg");
        ASSERT_EQ(layer.features.size(), 1u);
        EXPECT_FALSE(layer.has_crs);
        const ReadFeature& f = layer.features[0];
        EXPECT_EQ(f.attributes.at("file"), "ring.dat");
        EXPECT_TRUE(f.stored->IsValid());
        // Metres from the units of 10 m.
        EXPECT_NEAR(area_ha(*f.stored), std::stod(page_numbers(run.snap(1), 13).at(3)), 0.015);
        OGREnvelope box;
        f.stored->getEnvelope(&box);
        EXPECT_GT(box.MinX, 498000.0);
        EXPECT_LT(box.MaxX, 502000.0);
    }
}

// With --crs the points file's units times the unit size are metres of that system: the status row names it,
// and GeoJSON and KML are written in degrees that land on the fixes; KML names the outline.
TEST(GisLayersScript, CrsGivesAPointsFileTheSystemForEveryFormat) {
    for (const char* name : {"ring.geojson", "ring.kml", "ring.gpkg"}) {
        SCOPED_TRACE(name);
        ZavelRun run;
        run.write_file("ring.dat", points_file(ring_fixes()));
        ASSERT_EQ(run.run(std::string("FRING.DAT<Enter><Snap>RS<Snap><Enter>RFM1<Enter>") + name + "<Enter>QQ",
                          {"--crs", "EPSG:32736"}),
                  0);
        ASSERT_EQ(run.snap_count(), 2u);
        EXPECT_EQ(run.snap(1).text(1, 25, 30), U"The file: ring.dat  UTM 36S   ");
        EXPECT_EQ(outputs_in(run.work()), std::set<std::string>{name});
        const ReadLayer layer = read_layer(fs::path(run.work()) / name);
        ASSERT_EQ(layer.features.size(), 1u);
        EXPECT_TRUE(layer.has_crs);
        const ReadFeature& f = layer.features[0];
        EXPECT_NEAR(area_ha(*f.metres), std::stod(page_numbers(run.snap(2), 13).at(3)), 0.015);
        OGREnvelope box;
        f.metres->getEnvelope(&box);
        EXPECT_GT(box.MinX, 498000.0);
        EXPECT_LT(box.MaxX, 502000.0);
        EXPECT_GT(box.MinY, 9878000.0);
        EXPECT_LT(box.MaxY, 9882000.0);
        if (fs::path(name).extension() == ".kml") {
            EXPECT_EQ(f.attributes.at("Name"), "ring mcp 1");
        }
    }
}

}  // namespace
}  // namespace zavel::testing
