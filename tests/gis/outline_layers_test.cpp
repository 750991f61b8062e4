// Tests of writing outline layers: each format read back with GDAL, replacing old files, and failed writes.
#include "zavel/gis/outline_layers.h"

#include <gdal_priv.h>
#include <ogr_feature.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "tests/gis/gis_test_support.h"
#include "tests/gis/layer_read_back.h"

namespace zavel::gis {
namespace {

namespace fs = std::filesystem;
using testing_support::area_ha;
using testing_support::names_in;
using testing_support::polygons_of;
using testing_support::proj_transform;
using testing_support::read_bytes;
using testing_support::ReadFeature;
using testing_support::ReadLayer;
using testing_support::ScratchDirectory;
using testing_support::write_bytes;

// The outlines are in UTM zone 36 south, near 33 E, 1 S.
constexpr int utm_epsg = 32736;
// UTM places a zone's central meridian at easting 500000, which for zone 36 is 33 E. The degree
// check in the round-trip test relies on this value.
constexpr double origin_x = 500000.0;
// Southern zones count northings down from 10000000 at the equator, so this is 120 km south of it,
// or about 1.085 degrees.
constexpr double origin_y = 9880000.0;

std::string utm_wkt() {
    OGRSpatialReference srs;
    srs.importFromEPSG(utm_epsg);
    char* text = nullptr;
    srs.exportToWkt(&text);
    // GDAL allocates the text and leaves the caller to release it with CPLFree, so it is copied
    // into the string first.
    std::string wkt = text;
    CPLFree(text);
    return wkt;
}

// An axis-parallel square, clockwise, its first vertex not repeated.
Ring square(double west, double south, double side) {
    // Arguments are metres from the origin: side 1000 encloses 1000000 square metres, which is 100
    // ha. The corners run south-west, north-west, north-east, south-east.
    return {{origin_x + west, origin_y + south},
            {origin_x + west, origin_y + south + side},
            {origin_x + west + side, origin_y + south + side},
            {origin_x + west + side, origin_y + south}};
}

// An MCP square of 100 ha, and a kernel contour: a 400 ha square with a 100 ha hole (both clockwise) and a
// separate 25 ha square.
std::vector<OutlineFeature> sample_outlines() {
    OutlineFeature mcp;
    mcp.file = "birds.csv";
    mcp.estimator = "mcp";
    mcp.level = 1.0;
    mcp.area_ha = 100.0;
    mcp.polygons = 1;
    mcp.fixes = 40;
    mcp.extra = {{"rows", 3.0}};
    // A part is an outer ring followed by its list of holes; the empty braces mean no holes.
    mcp.geometry = {{square(0, 0, 1000), {}}};

    OutlineFeature kernel;
    kernel.file = "birds.csv";
    kernel.estimator = "adaptive_kernel";
    kernel.level = 0.95;
    // 400 ha less the 100 ha hole plus the separate 25 ha square gives 325. The count of polygons
    // below is of outer rings, so the hole does not add to it.
    kernel.area_ha = 325.0;
    kernel.polygons = 2;
    kernel.fixes = 40;
    // An extra value is a number or a text. The label is "core été" in UTF-8 and exists on this
    // outline alone, so a writer must cope with columns that some features lack.
    kernel.extra = {{"rows", 12.0}, {"label", std::string("core \xC3\xA9t\xC3\xA9")}};
    // The hole covers 2500 to 3500 on both axes, inside the large square's 2000 to 4000, so its
    // centre is at offset 3000, 3000.
    kernel.geometry = {{square(2000, 2000, 2000), {square(2500, 2500, 1000)}}, {square(5000, 0, 500), {}}};
    return {mcp, kernel};
}

ReadLayer read_layer(const fs::path& file, const char* driver = nullptr) {
    return testing_support::read_layer(file, utm_epsg, driver);
}

struct FormatCase {
    const char* file_name;
    bool metres;         // in the data's CRS (else WGS 84 longitude/latitude)
    const char* reader;  // the driver that reads every attribute back
    double area_tolerance_ha;
};

// GeoJSON keeps 7 decimals of a degree (about 1 cm): 0.01 ha is the tolerance of the areas shown.
const FormatCase format_cases[] = {
    {"ranges.gpkg", true, "GPKG", 1e-9},
    {"ranges.shp", true, "ESRI Shapefile", 1e-9},
    {"ranges.geojson", false, "GeoJSON", 0.01},
    {"ranges.kml", false, "LIBKML", 0.01},
};

// Writes the sample once per format and compares what GDAL reads back with the input: attributes
// as text, areas and holes in UTM metres, and ring order and corners as stored. An ASSERT that
// fails ends the test for the remaining formats too.
TEST(WriteOutlineLayer, EachFormatReadsBackWithItsAreasHolesAndCrs) {
    // GDAL leaves the IsValid and Within calls below to GEOS, so a build without it could not give
    // meaningful answers.
    ASSERT_TRUE(OGRGeometryFactory::haveGEOS());
    ScratchDirectory dir;
    const std::vector<OutlineFeature> outlines = sample_outlines();
    for (const FormatCase& c : format_cases) {
        SCOPED_TRACE(c.file_name);
        const fs::path file = dir / c.file_name;
        const WriteResult written = write_outline_layer(file, outlines, utm_wkt());
        ASSERT_TRUE(written.ok()) << written.detail;

        // Despite its name, this is set for every format whose reading driver is registered. Where
        // LIBKML is absent, the KML file is read without naming a driver and the attribute checks
        // are skipped, while the geometry is still checked.
        const bool libkml = GetGDALDriverManager()->GetDriverByName(c.reader) != nullptr;
        const ReadLayer layer = read_layer(file, libkml ? c.reader : nullptr);
        ASSERT_TRUE(layer.opened);
        // The count must be exact before going on, because the code below indexes features 0 and 1
        // directly.
        ASSERT_EQ(layer.features.size(), 2u);
        EXPECT_TRUE(layer.has_crs);
        EXPECT_EQ(layer.epsg, c.metres ? utm_epsg : 4326);

        for (std::size_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            const ReadFeature& feature = layer.features[i];
            ASSERT_NE(feature.metres, nullptr);
            EXPECT_TRUE(feature.stored->IsValid());
            // The Shapefile format has one polygon type for single and multiple parts, so the
            // one-part MCP need not come back as a multipolygon.
            if (std::string_view(c.file_name) != "ranges.shp") {
                EXPECT_EQ(wkbFlatten(feature.stored->getGeometryType()), wkbMultiPolygon);
            }
            EXPECT_NEAR(area_ha(*feature.metres), outlines[i].area_ha, c.area_tolerance_ha);
            if (libkml) {
                EXPECT_EQ(feature.attributes.at("file"), "birds.csv");
                EXPECT_EQ(feature.attributes.at("estimator"), outlines[i].estimator);
                // Attributes are compared as numbers here because drivers may print the same
                // double differently, such as 1 and 1.0.
                EXPECT_DOUBLE_EQ(std::stod(feature.attributes.at("level")), outlines[i].level);
                EXPECT_DOUBLE_EQ(std::stod(feature.attributes.at("area_ha")), outlines[i].area_ha);
                EXPECT_EQ(feature.attributes.at("polygons"), std::to_string(outlines[i].polygons));
                EXPECT_EQ(feature.attributes.at("fixes"), "40");
                EXPECT_DOUBLE_EQ(std::stod(feature.attributes.at("rows")), i == 0 ? 3.0 : 12.0);
            }
        }
        if (libkml) {
            // The accented letters take two bytes each, so a wrong encoding declared or assumed on
            // either side would change this text.
            EXPECT_EQ(layer.features[1].attributes.at("label"), "core \xC3\xA9t\xC3\xA9");
        }

        // The hole belongs to the large square, not to the small one beside it.
        const std::vector<const OGRPolygon*> parts = polygons_of(*layer.features[1].metres);
        // One polygon with a hole and one without; a hole turned into a part of its own would make
        // three.
        ASSERT_EQ(parts.size(), 2u);
        const OGRPoint hole_centre(origin_x + 3000, origin_y + 3000);
        int holed = 0;
        for (const OGRPolygon* part : parts) {
            // The part without a hole must be the 25 ha square, which fails if the hole was
            // attached to the wrong part.
            if (part->getNumInteriorRings() == 0) {
                EXPECT_NEAR(part->get_Area() / 10000.0, 25.0, c.area_tolerance_ha);
                continue;
            }
            ++holed;
            EXPECT_EQ(part->getNumInteriorRings(), 1);
            OGRPolygon outer;
            // Rebuilding the polygon from its outer ring alone gives 400 ha, where the part itself
            // has 300. The new polygon takes ownership of the clone, so nothing here deletes it.
            outer.addRingDirectly(part->getExteriorRing()->clone());
            EXPECT_NEAR(outer.get_Area() / 10000.0, 400.0, c.area_tolerance_ha);
            // Being inside the outer ring but outside the part proves that the interior ring
            // really encloses this point.
            EXPECT_TRUE(hole_centre.Within(&outer));
            EXPECT_FALSE(hole_centre.Within(part));
        }
        EXPECT_EQ(holed, 1);

        if (!c.metres) {
            // Degrees in the file: the MCP's first corner where PROJ puts it, to about a centimetre.
            const auto corner = proj_transform("EPSG:32736", "EPSG:4326", origin_x, origin_y);
            const OGRPolygon* stored = polygons_of(*layer.features[0].stored).at(0);
            // Starting from infinity makes the check fail if the ring has no vertices. The nearest
            // vertex is searched for because a writer may reverse a ring or start it elsewhere, so
            // index 0 need not be the corner.
            double nearest = HUGE_VAL;
            for (const OGRPoint& vertex : *stored->getExteriorRing())
                nearest = std::min(nearest, std::hypot(vertex.getX() - corner.x, vertex.getY() - corner.y));
            EXPECT_LT(nearest, 1e-7);
            // Guards the expected point itself: with longitude and latitude swapped, both sides of
            // the comparison above could be wrong together.
            EXPECT_NEAR(corner.x, 33.0, 0.01);
            EXPECT_NEAR(corner.y, -1.085, 0.01);
        }
        if (std::string_view(c.file_name) == "ranges.geojson") {
            // RFC 7946: outer rings counterclockwise, holes clockwise, though both were given clockwise.
            for (const OGRPolygon* part : polygons_of(*layer.features[1].stored)) {
                EXPECT_FALSE(part->getExteriorRing()->isClockwise());
                for (int k = 0; k < part->getNumInteriorRings(); ++k)
                    EXPECT_TRUE(part->getInteriorRing(k)->isClockwise());
            }
        }
    }
    // The set is compared whole, so a leftover temporary or journal file fails the test as surely
    // as a missing sidecar.
    EXPECT_EQ(names_in(dir.path()),
              (std::set<std::string>{"ranges.gpkg", "ranges.shp", "ranges.shx", "ranges.dbf", "ranges.prj",
                                     "ranges.cpg", "ranges.geojson", "ranges.kml"}));
}

// The Style of each placemark of a KML file, by its name: the line's colour as KML writes it (aabbggrr).
std::map<std::string, std::string> kml_line_colours(const fs::path& file) {
    // A file that cannot be parsed yields an empty map, which the caller's check of the number of
    // colours then rejects.
    std::map<std::string, std::string> colours;
    CPLXMLNode* root = CPLParseXMLFile(file.c_str());
    if (root == nullptr) return colours;
    // A lambda cannot name itself, so it receives itself as an argument. Siblings are followed by
    // the loop and children by recursion, which finds placemarks at any folder depth.
    const auto walk = [&](const auto& self, const CPLXMLNode* node) -> void {
        for (; node != nullptr; node = node->psNext) {
            if (node->eType != CXT_Element) continue;
            if (std::strcmp(node->pszValue, "Placemark") == 0) {
                // Both values are copied into strings before the tree is destroyed. A missing
                // colour becomes an empty text, and a repeated name overwrites the earlier entry,
                // so either shows up in the caller's checks of length and count.
                colours[CPLGetXMLValue(node, "name", "")] = CPLGetXMLValue(node, "Style.LineStyle.color", "");
                continue;
            }
            self(self, node->psChild);
        }
    };
    walk(walk, root);
    CPLDestroyXMLNode(root);
    return colours;
}

// The brightness of a KML colour: the sum of its blue, green and red.
int brightness(const std::string& aabbggrr) {
    int sum = 0;
    // Starts at 2 to skip the opacity digits. For example, FF6E6400 gives 110 + 100 + 0 = 210.
    for (std::size_t at = 2; at + 2 <= aabbggrr.size(); at += 2) sum += std::stoi(aabbggrr.substr(at, 2), nullptr, 16);
    return sum;
}

// Two animals with four outlines each make two groups and eight placemarks. Folders and names are
// read through GDAL, the colours straight from the XML.
TEST(WriteOutlineLayer, KmlHasAFolderPerGroupNamedPlacemarksAndAColourPerEstimator) {
    ScratchDirectory dir;
    std::vector<OutlineFeature> outlines;
    // Deliberately not in alphabetical order, so folders sorted by name instead of kept in input
    // order would fail.
    const char* animals[] = {"Cilla", "Amani"};
    for (const char* animal : animals) {
        for (const auto& [estimator, level] : std::vector<std::pair<std::string, double>>{
                 {"mcp", 1.0}, {"adaptive_kernel", 0.95}, {"adaptive_kernel", 0.5}, {"adaptive_kernel", 0.2}}) {
            // All eight share the MCP's square, since this test looks at names, groups and styles
            // and not at shapes.
            OutlineFeature f = sample_outlines()[0];
            f.estimator = estimator;
            f.level = level;
            // The level is spelled out by hand because std::to_string would give 1.000000.
            // Comparing doubles with == works here as the values come from the same literals.
            f.name = std::string(animal) + " " + estimator + " " + (level == 1.0 ? "1" : level == 0.95 ? "0.95"
                                                                                      : level == 0.5  ? "0.5"
                                                                                                      : "0.2");
            f.group = std::string("kruger.csv ") + animal;
            outlines.push_back(f);
        }
    }
    const fs::path file = dir / "ranges.kml";
    ASSERT_TRUE(write_outline_layer(file, outlines, utm_wkt()).ok());

    // Read back with GDAL: a folder (layer) per group in order, each placemark with its name.
    GDALAllRegister();
    // The list of allowed drivers must end in a null pointer. Naming KML keeps another driver able
    // to open the file, such as LIBKML, from reporting layers and fields in its own way.
    const char* const kml_driver[] = {"KML", nullptr};
    GDALDatasetUniquePtr dataset(
        GDALDataset::Open(file.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, kml_driver, nullptr, nullptr));
    ASSERT_TRUE(dataset);
    ASSERT_EQ(dataset->GetLayerCount(), 2);
    for (int l = 0; l < 2; ++l) {
        SCOPED_TRACE(animals[l]);
        OGRLayer* layer = dataset->GetLayer(l);
        // The folder's name is searched for the animal and not compared whole, so a driver may
        // alter the rest of it.
        EXPECT_NE(std::string(layer->GetName()).find(animals[l]), std::string::npos) << layer->GetName();
        std::vector<std::string> names;
        for (auto&& feature : *layer) names.push_back(feature->GetFieldAsString("Name"));
        ASSERT_EQ(names.size(), 4u);
        EXPECT_EQ(names[0], std::string(animals[l]) + " mcp 1");
        EXPECT_EQ(names[1], std::string(animals[l]) + " adaptive_kernel 0.95");
        EXPECT_EQ(names[3], std::string(animals[l]) + " adaptive_kernel 0.2");
    }

    // The styles: the colour of the estimator, the same for every animal, darker at higher levels.
    const std::map<std::string, std::string> colours = kml_line_colours(file);
    // Eight distinct names are needed for the lookups below, since at() throws on a missing key.
    ASSERT_EQ(colours.size(), 8u);
    for (const auto& [name, colour] : colours) {
        SCOPED_TRACE(name);
        EXPECT_EQ(colour.size(), 8u);
        EXPECT_EQ(colour.substr(0, 2), "FF");  // opaque
    }
    EXPECT_EQ(colours.at("Cilla mcp 1"), colours.at("Amani mcp 1"));
    EXPECT_EQ(colours.at("Cilla adaptive_kernel 0.5"), colours.at("Amani adaptive_kernel 0.5"));
    EXPECT_NE(colours.at("Cilla mcp 1"), colours.at("Cilla adaptive_kernel 0.95"));
    // The inequalities are strict: 0.95 must be darker than 0.5, and 0.5 darker than 0.2, so one
    // colour for all levels fails.
    EXPECT_LT(brightness(colours.at("Cilla adaptive_kernel 0.95")), brightness(colours.at("Cilla adaptive_kernel 0.5")));
    EXPECT_LT(brightness(colours.at("Cilla adaptive_kernel 0.5")), brightness(colours.at("Cilla adaptive_kernel 0.2")));
}

TEST(KmlStyle, OneHuePerEstimatorDarkerAtHigherLevels) {
    EXPECT_EQ(kml_style("mcp", 1.0), "PEN(c:#00646E,w:2px)");  // half of the MCP's cyan
    // Level 0 shows the full colour, with C8 = 200 and DC = 220. Level 1 halves them to 64 = 100
    // and 6E = 110.
    EXPECT_EQ(kml_style("mcp", 0.0), "PEN(c:#00C8DC,w:2px)");
    EXPECT_NE(kml_style("jennrich_turner", 0.95), kml_style("adaptive_kernel", 0.95));
    // An estimator not named gets a colour of its own all the same, stable from call to call.
    EXPECT_EQ(kml_style("brownian_bridge", 0.95), kml_style("brownian_bridge", 0.95));
    // An undefined level is drawn like level 1, the darkest shade, instead of producing a broken
    // colour.
    EXPECT_EQ(kml_style("mcp", std::nan("")), kml_style("mcp", 1.0));
}

// A U-shaped outline in UTM zone 1 south whose bar crosses the antimeridian near Fiji: in GeoJSON and KML it is cut
// there, no part spans more than its own width, and the parts together keep the area.
TEST(WriteOutlineLayer, OutlinesAcrossTheAntimeridianAreCutThere) {
    // Zone 1 starts at 180 degrees and runs east, so the outline's western half lies just outside
    // it. In UTM metres the shape is still continuous, which makes it a fair uncut reference.
    constexpr int zone1s = 32701;
    OGRSpatialReference wgs84;
    wgs84.importFromEPSG(4326);
    // EPSG:4326 formally puts latitude first. This setting makes the transformation take longitude
    // as x and latitude as y, as the loop below passes them.
    wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    OGRSpatialReference utm;
    utm.importFromEPSG(zone1s);
    utm.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    std::unique_ptr<OGRCoordinateTransformation, testing_support::TransformDeleter> to_utm(
        OGRCreateCoordinateTransformation(&wgs84, &utm));
    ASSERT_TRUE(to_utm);
    // Longitudes run past 180 so that interpolating between corners goes the short way across the
    // antimeridian and not round the globe.
    const double corners[][2] = {{179.97, -16.52}, {180.03, -16.52}, {180.03, -16.48}, {180.02, -16.48},
                                 {180.02, -16.51}, {179.98, -16.51}, {179.98, -16.48}, {179.97, -16.48}};
    Ring ring;
    for (const auto& corner : corners) {
        // Densified edges, as a contour's are, so that the ring is the same shape in either system.
        const auto& next = corners[(&corner - corners + 1) % std::size(corners)];
        // Each of the 8 edges gives 20 points, 160 in all. Its end point is left out because the
        // next edge starts there, which also leaves the ring's first vertex unrepeated.
        for (int k = 0; k < 20; ++k) {
            double lon = corner[0] + (next[0] - corner[0]) * k / 20.0;
            double lat = corner[1] + (next[1] - corner[1]) * k / 20.0;
            // Wrapped only after interpolation: 180.03 becomes -179.97.
            if (lon > 180.0) lon -= 360.0;
            // Transforms in place, so from here on lon and lat hold an easting and a northing in
            // metres.
            ASSERT_TRUE(to_utm->Transform(1, &lon, &lat));
            ring.push_back({lon, lat});
        }
    }
    OutlineFeature feature;
    feature.file = "fiji.csv";
    feature.estimator = "adaptive_kernel";
    feature.geometry.push_back({ring, {}});
    OGRSpatialReference copy = utm;
    char* text = nullptr;
    copy.exportToWkt(&text);
    const std::string wkt = text;
    CPLFree(text);
    ScratchDirectory dir;
    // The GeoPackage keeps the UTM coordinates, so its area is the measure for the cut versions.
    ASSERT_TRUE(write_outline_layer(dir / "whole.gpkg", {feature}, wkt).ok());
    const ReadLayer whole = testing_support::read_layer(dir / "whole.gpkg", zone1s);
    ASSERT_EQ(whole.features.size(), 1u);
    const double area = area_ha(*whole.features[0].metres);
    // The tolerance below is a fraction of this area, so a zero here would make that comparison
    // meaningless.
    ASSERT_GT(area, 0.0);
    for (const char* name : {"cut.geojson", "cut.kml"}) {
        SCOPED_TRACE(name);
        const WriteResult written = write_outline_layer(dir / name, {feature}, wkt);
        ASSERT_TRUE(written.ok()) << written.detail;
        const ReadLayer layer = testing_support::read_layer(dir / name, zone1s);
        ASSERT_EQ(layer.features.size(), 1u);
        const std::vector<const OGRPolygon*> parts = polygons_of(*layer.features[0].stored);
        EXPECT_GE(parts.size(), 2u);
        for (const OGRPolygon* part : parts) {
            OGREnvelope box;
            part->getEnvelope(&box);
            // Each side of the cut is 0.03 degrees wide, from 179.97 to 180 or the mirror of it.
            // An uncut ring would span about 360 degrees.
            EXPECT_LT(box.MaxX - box.MinX, 0.05) << box.MinX << " to " << box.MaxX;
        }
        // Relative 1e-6: the parts are the whole cut along a meridian, each reprojected on its own side.
        EXPECT_NEAR(area_ha(*layer.features[0].metres), area, area * 1e-6);
    }
}

// GeoPackage and Shapefile can hold plain coordinates of unknown origin. GeoJSON and KML are in
// longitude and latitude, so without a source system there is nothing to convert from and the
// write is refused.
TEST(WriteOutlineLayer, WithoutCrsGisLayersHaveNoneAndDegreeFormatsRefuse) {
    ScratchDirectory dir;
    const std::vector<OutlineFeature> outlines = sample_outlines();
    for (const char* name : {"plain.gpkg", "plain.shp"}) {
        SCOPED_TRACE(name);
        const WriteResult written = write_outline_layer(dir / name, outlines, "");
        ASSERT_TRUE(written.ok()) << written.detail;
        const ReadLayer layer = read_layer(dir / name);
        ASSERT_TRUE(layer.opened);
        EXPECT_FALSE(layer.has_crs);
        ASSERT_EQ(layer.features.size(), 2u);
        EXPECT_NEAR(area_ha(*layer.features[1].metres), 325.0, 1e-9);
    }
    EXPECT_FALSE(fs::exists(dir / "plain.prj"));
    // The upper-case KML also shows that the extension is recognised whatever its case.
    for (const char* name : {"plain.geojson", "plain.KML"}) {
        SCOPED_TRACE(name);
        const WriteResult written = write_outline_layer(dir / name, outlines, "");
        // This refusal has a status of its own, apart from Failed, so a caller can tell a missing
        // coordinate system from a write that went wrong.
        EXPECT_EQ(written.status, WriteStatus::NeedsCrs);
        EXPECT_NE(written.detail.find("needs a coordinate system"), std::string::npos);
    }
    EXPECT_EQ(names_in(dir.path()),
              (std::set<std::string>{"plain.gpkg", "plain.shp", "plain.shx", "plain.dbf", "plain.cpg"}));
}

TEST(WriteOutlineLayer, RefusesWhatItCannotWriteRightAndLeavesNothing) {
    ScratchDirectory dir;
    std::vector<OutlineFeature> twice = sample_outlines();
    // The outline already has "rows". The two names differ in case alone, and must still count as
    // the same column.
    twice[0].extra.push_back({"ROWS", 4.0});
    std::vector<OutlineFeature> fixed_name = sample_outlines();
    // Clashes with the fixed area_ha column that each layer has.
    fixed_name[1].extra.push_back({"area_ha", 1.0});
    struct Case {
        const char* name;
        std::vector<OutlineFeature> outlines;
        std::string wkt;
    };
    // One cause per case: an unknown extension, a coordinate system that does not parse, a
    // repeated column, a column named like a fixed one, and a directory that does not exist.
    const Case cases[] = {
        {"ranges.txt", sample_outlines(), utm_wkt()},
        {"ranges.gpkg", sample_outlines(), "PROJCS[nonsense"},
        {"ranges.shp", twice, utm_wkt()},
        {"ranges.geojson", fixed_name, utm_wkt()},
        {"missing/ranges.gpkg", sample_outlines(), utm_wkt()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        const WriteResult written = write_outline_layer(dir / c.name, c.outlines, c.wkt);
        // GDAL prints its errors to stderr by default. They must not appear there, and the reason
        // has to arrive in the result's detail instead.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(written.status, WriteStatus::Failed);
        EXPECT_FALSE(written.detail.empty());
    }
    // Neither a partial layer nor the missing directory may have been created.
    EXPECT_TRUE(names_in(dir.path()).empty());
}

TEST(WriteOutlineLayer, ReplacesAnExistingLayerWhole) {
    ScratchDirectory dir;
    const std::vector<OutlineFeature> two = sample_outlines();
    const std::vector<OutlineFeature> one(two.begin(), two.begin() + 1);
    for (const char* name : {"ranges.gpkg", "ranges.geojson", "ranges.kml"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(write_outline_layer(dir / name, two, utm_wkt()).ok());
        // Going from two features to one tells replacing from the alternatives: appending would
        // leave three, and a failed replacement two.
        ASSERT_TRUE(write_outline_layer(dir / name, one, utm_wkt()).ok());
        const ReadLayer layer = read_layer(dir / name);
        ASSERT_TRUE(layer.opened);
        EXPECT_EQ(layer.features.size(), 1u);
    }
    // A Shapefile with a CRS and a spatial index, replaced by one without a CRS: the old .prj and index go.
    ASSERT_TRUE(write_outline_layer(dir / "ranges.shp", two, utm_wkt()).ok());
    // Sidecars planted by hand. A stale index would describe shapes that are gone, and the
    // upper-case PRJ is a separate file from ranges.prj where file names are case-sensitive, so
    // removal has to ignore case.
    write_bytes(dir / "ranges.qix", "old index");
    write_bytes(dir / "ranges.PRJ", "old projection");
    ASSERT_TRUE(write_outline_layer(dir / "ranges.shp", one, "").ok());
    const ReadLayer layer = read_layer(dir / "ranges.shp");
    ASSERT_TRUE(layer.opened);
    // A projection file left over from the first write would give the new layer a coordinate
    // system it never had.
    EXPECT_FALSE(layer.has_crs);
    EXPECT_EQ(layer.features.size(), 1u);
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"ranges.gpkg", "ranges.geojson", "ranges.kml", "ranges.shp",
                                                           "ranges.shx", "ranges.dbf", "ranges.cpg"}));
}

TEST(WriteOutlineLayer, ShapefileSidecarsFollowAnUpperCaseName) {
    ScratchDirectory dir;
    ASSERT_TRUE(write_outline_layer(dir / "RANGES.SHP", sample_outlines(), utm_wkt()).ok());
    EXPECT_EQ(names_in(dir.path()),
              (std::set<std::string>{"RANGES.SHP", "RANGES.SHX", "RANGES.DBF", "RANGES.PRJ", "RANGES.CPG"}));
    const ReadLayer layer = read_layer(dir / "RANGES.SHP");
    // Reading the EPSG code back shows that the reader finds the upper-case PRJ beside the layer.
    EXPECT_EQ(layer.epsg, utm_epsg);
    EXPECT_EQ(layer.features.size(), 2u);
}

TEST(WriteOutlineLayer, TargetThatIsADirectoryIsLeftAlone) {
    ScratchDirectory dir;
    fs::create_directory(dir / "ranges.geojson");
    const WriteResult written = write_outline_layer(dir / "ranges.geojson", sample_outlines(), utm_wkt());
    EXPECT_EQ(written.status, WriteStatus::Failed);
    EXPECT_TRUE(fs::is_directory(dir / "ranges.geojson"));
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"ranges.geojson"});
}

// The old layer of each format in a directory, by file name, with every file's bytes.
using DirectoryBytes = std::map<std::string, std::string>;

// Takes a snapshot to compare before and after a failed write; a file changed, added or removed
// makes the maps differ.
DirectoryBytes bytes_in(const fs::path& directory) {
    DirectoryBytes bytes;
    for (const std::string& name : names_in(directory)) bytes[name] = read_bytes(directory / name);
    return bytes;
}

const char* const every_format[] = {"old.gpkg", "old.shp", "old.geojson", "old.kml"};

TEST(WriteOutlineLayer, UnwritableDirectoryLeavesTheOldFiles) {
    // As root, permissions do not stop a write: the test then needs a read-only tmpfs.
    const bool root = ::geteuid() == 0;
    testing_support::TmpfsMount mount("2m");
    ScratchDirectory scratch;
    // An ordinary user needs no mount, since permissions on the scratch directory do the job.
    if (root && !mount.mounted()) GTEST_SKIP() << "running as root without permission to mount a tmpfs";
    const fs::path dir = root ? mount.path() : scratch.path();
    const std::vector<OutlineFeature> outlines = sample_outlines();
    for (const char* name : every_format) ASSERT_TRUE(write_outline_layer(dir / name, outlines, utm_wkt()).ok());
    const DirectoryBytes before = bytes_in(dir);
    if (root) {
        // Made read-only after the old layers are in place, as nothing could be written
        // afterwards.
        ASSERT_TRUE(mount.make_read_only()) << std::strerror(errno);
    } else {
        // Read and execute still let files be listed and opened, but no entry can be created,
        // renamed or removed. An existing file could still be overwritten in place, which the byte
        // comparison below would reveal.
        fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    }
    const std::vector<OutlineFeature> one(outlines.begin(), outlines.begin() + 1);
    for (const char* name : every_format) {
        SCOPED_TRACE(name);
        EXPECT_EQ(write_outline_layer(dir / name, one, utm_wkt()).status, WriteStatus::Failed);
    }
    EXPECT_EQ(bytes_in(dir), before);
    // Write permission is given back so that the directory's contents can be deleted again.
    if (!root) fs::permissions(dir, fs::perms::owner_all);
}

// A contour of many vertices: a circle of 2 km radius.
std::vector<OutlineFeature> large_outlines() {
    std::vector<OutlineFeature> outlines = sample_outlines();
    Ring circle;
    // At two 8-byte coordinates per vertex this is 96000 bytes in the binary formats, close to the
    // largest free space of 98304 tried in the full-disk test.
    constexpr int vertex_count = 6000;
    for (int k = 0; k < vertex_count; ++k) {
        // The minus sign makes the circle run clockwise like the squares, and stopping before k =
        // vertex_count leaves the first vertex unrepeated.
        const double angle = -2.0 * std::numbers::pi * k / vertex_count;
        circle.push_back({origin_x + 2000.0 * std::cos(angle), origin_y + 2000.0 * std::sin(angle)});
    }
    // The circle touches no other part: the nearest corner of the large square, at offset 2000,
    // 2000, is about 2828 m from its centre.
    outlines[1].geometry.push_back({circle, {}});
    return outlines;
}

// Fills the file system of directory, then frees free_bytes of it again.
void fill_leaving(const fs::path& directory, std::size_t free_bytes) {
    const fs::path filler = directory / "filler";
    std::FILE* file = std::fopen(filler.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const std::string block(4096, 'f');
    std::size_t size = 0;
    // Writes are buffered, so a full disk may show up only at the flush. A block is counted once
    // both steps succeed.
    while (std::fwrite(block.data(), 1, block.size(), file) == block.size() && std::fflush(file) == 0)
        size += block.size();
    std::fclose(file);
    // Shrinking the filler releases the space: 819200 bytes with 16384 to free leaves 802816. The
    // test for a smaller filler keeps the unsigned subtraction from wrapping round.
    fs::resize_file(filler, size > free_bytes ? size - free_bytes : 0);
}

TEST(WriteOutlineLayer, FullDiskLeavesTheOldFileAndNoTemporaryFile) {
    testing_support::TmpfsMount mount("1m");
    if (!mount.mounted()) GTEST_SKIP() << "no permission to mount a tmpfs";
    const std::vector<OutlineFeature> outlines = large_outlines();
    // Room for nothing, for a part of the new file, and for most of it.
    for (const std::size_t free_bytes : {std::size_t{0}, std::size_t{16384}, std::size_t{98304}}) {
        for (const char* name : every_format) {
            SCOPED_TRACE(std::string(name) + " with " + std::to_string(free_bytes) + " bytes free");
            // Clears the previous round's layer and filler, so the old file can be written before
            // the space is taken up again.
            for (const std::string& old : names_in(mount.path())) fs::remove(mount.path() / old);
            ASSERT_TRUE(write_outline_layer(mount.path() / name, sample_outlines(), utm_wkt()).ok());
            fill_leaving(mount.path(), free_bytes);
            // The snapshot includes the filler, so the later comparison covers everything on the
            // file system, temporary files too.
            const DirectoryBytes before = bytes_in(mount.path());
            ::testing::internal::CaptureStderr();
            const WriteResult written = write_outline_layer(mount.path() / name, outlines, utm_wkt());
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");  // GDAL's complaints are caught
            EXPECT_EQ(written.status, WriteStatus::Failed);
            EXPECT_EQ(bytes_in(mount.path()), before);
        }
    }
}

}  // namespace
}  // namespace zavel::gis
