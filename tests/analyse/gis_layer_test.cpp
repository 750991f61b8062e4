// Field data in and --gis out: collar fixes by animal, and the layer read back with GDAL against the table.
#include <gtest/gtest.h>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "tests/analyse/analyse_run.h"
#include "tests/gis/gis_test_support.h"
#include "zavel/analyse/gis_bridge.h"

namespace zavel::testing {
namespace {

namespace fs = std::filesystem;
using Row = std::map<std::string, std::string>;

// Four collared animals near Nairobi (UTM zone 37S), 60 fixes each, taking turns, times with a zone.
std::string collars_csv() {
    std::string text = "id,timestamp,lon,lat\n";
    const char* names[] = {"Amani", "Baraka", "Chui", "Dada"};
    const double centres[4][2] = {{36.80, -1.30}, {36.83, -1.28}, {36.78, -1.33}, {36.85, -1.31}};
    std::uint32_t state = 5;
    auto unit = [&] {
        state = state * 1103515245u + 12345u;
        return ((state >> 8) % 100000 + 0.5) / 100000.0;
    };
    for (int k = 0; k < 60; ++k) {
        for (int a = 0; a < 4; ++a) {
            const double r = 0.004 * std::sqrt(-2.0 * std::log(unit()));
            const double t = 2.0 * std::numbers::pi * unit();
            char line[128];
            std::snprintf(line, sizeof line, "%s,2021-03-%02dT%02d:00:00+03:00,%.6f,%.6f\n", names[a], 1 + k / 4,
                          (k % 4) * 6, centres[a][0] + r * std::cos(t), centres[a][1] + r * std::sin(t));
            text += line;
        }
    }
    return text;
}

struct LayerFeature {
    std::map<std::string, std::string> fields;
    double area_m2 = 0.0;
    int parts = 0;
    double first_x = 0.0;
    double first_y = 0.0;
    bool valid = false;  // a valid geometry by GEOS's rules (false without GEOS)
};

struct Layer {
    std::vector<LayerFeature> features;
    int epsg = 0;
    bool has_crs = false;
};

// Every feature of the layer's first layer, its fields as text, its area and parts.
std::optional<Layer> read_layer(const fs::path& path) {
    GDALAllRegister();
    GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    if (!dataset || dataset->GetLayerCount() != 1) return std::nullopt;
    OGRLayer* layer = dataset->GetLayer(0);
    Layer out;
    if (const OGRSpatialReference* srs = layer->GetSpatialRef()) {
        out.has_crs = true;
        const char* code = srs->GetAuthorityCode(nullptr);
        out.epsg = code != nullptr ? std::atoi(code) : 0;
    }
    for (const auto& feature : *layer) {
        LayerFeature f;
        for (int k = 0; k < feature->GetFieldCount(); ++k) {
            std::string text = feature->GetFieldAsString(k);
            // Reals in full: the driver's own text keeps 15 digits. A null is an empty text.
            if (!feature->IsFieldSetAndNotNull(k)) {
                text.clear();
            } else if (feature->GetFieldDefnRef(k)->GetType() == OFTReal) {
                char digits[64];
                const std::to_chars_result written =
                    std::to_chars(digits, digits + sizeof digits, feature->GetFieldAsDouble(k));
                text.assign(digits, written.ptr);
            }
            f.fields[feature->GetFieldDefnRef(k)->GetNameRef()] = text;
        }
        const OGRGeometry* geometry = feature->GetGeometryRef();
        if (geometry != nullptr && wkbFlatten(geometry->getGeometryType()) == wkbMultiPolygon) {
            const OGRMultiPolygon* polygons = geometry->toMultiPolygon();
            f.area_m2 = polygons->get_Area();
            f.parts = polygons->getNumGeometries();
            f.valid = OGRGeometryFactory::haveGEOS() && polygons->IsValid();
            if (f.parts > 0) {
                const OGRLinearRing* ring = polygons->getGeometryRef(0)->getExteriorRing();
                f.first_x = ring->getX(0);
                f.first_y = ring->getY(0);
            }
        }
        out.features.push_back(f);
    }
    return out;
}

double number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

std::string shared_data(const std::string& name) {
    return (fs::path(HOMERANGE_SOURCE_DIR) / ".." / "shared" / "data" / name).string();
}

TEST(AnalyseGis, CollarsByAnimalGiveALayerOfEveryOutlineWithTheRowsColumns) {
    ZavelRun run;
    run.write_file("collars.csv", collars_csv());
    const AnalyseOutput output = run_analyse(run, {"--by-animal", "--gis", "ranges.gpkg", "collars.csv"});
    ASSERT_EQ(output.status, 0) << output.err;
    const std::vector<Row> rows = parse_csv(output.out);
    ASSERT_EQ(rows.size(), 4u * 9u);
    const char* names[] = {"Amani", "Baraka", "Chui", "Dada"};
    for (std::size_t k = 0; k < rows.size(); ++k) {
        EXPECT_EQ(rows[k].at("animal"), names[k / 9]);
        EXPECT_EQ(rows[k].at("fixes"), "60");
        // The dates as written in the file, the zone's local date.
        EXPECT_EQ(rows[k].at("first_date"), "2021-03-01");
        EXPECT_EQ(rows[k].at("last_date"), "2021-03-15");
    }

    const std::optional<Layer> layer = read_layer(fs::path(run.work()) / "ranges.gpkg");
    ASSERT_TRUE(layer.has_value());
    EXPECT_EQ(layer->epsg, 32737);  // WGS 84 / UTM zone 37S
    ASSERT_EQ(layer->features.size(), rows.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const Row& row = rows[k];
        const LayerFeature& feature = layer->features[k];
        SCOPED_TRACE(row.at("animal") + " " + row.at("estimator") + " " + row.at("level"));
        for (const char* text : {"file", "animal", "estimator", "first_date", "last_date"})
            EXPECT_EQ(feature.fields.at(text), row.at(text)) << text;
        for (const char* count : {"fixes", "polygons"}) EXPECT_EQ(feature.fields.at(count), row.at(count)) << count;
        for (const char* real : {"level", "area_ha", "schoener_ratio", "centre_x", "centre_y"})
            EXPECT_DOUBLE_EQ(number(feature.fields.at(real)), number(row.at(real))) << real;
        // The outline's own area is the row's, the ellipse's too (an area-true polygon), to 1e-7: the kernel's and
        // the hull's areas are sums in singles, the ellipse's semi-axes are singles.
        const double area_ha = number(row.at("area_ha"));
        EXPECT_NEAR(feature.area_m2 / 10000.0, area_ha, area_ha * 1e-7);
        if (row.at("estimator") == "jennrich_turner") {
            EXPECT_EQ(feature.parts, 1);
        }
        if (row.at("estimator") == "adaptive_kernel") {
            EXPECT_GE(std::stoi(row.at("polygons")), feature.parts);
        }
    }
}

TEST(AnalyseGis, FixedKernelOutlinesAndCellsGoIntoTheLayerWithTheTablesAreas) {
    ZavelRun run;
    run.write_file("collars.csv", collars_csv());
    // Without widening, 99 % reaches the border: a row without an outline among those with one.
    const AnalyseOutput output =
        run_analyse(run, {"--by-animal", "--fixed-kernel", "href", "--fixed-levels", "50,95,99", "--extent", "0.3",
                          "--gis", "ranges.gpkg", "collars.csv"});
    ASSERT_EQ(output.status, 0) << output.err;
    const std::vector<Row> rows = parse_csv(output.out);
    ASSERT_EQ(rows.size(), 4u * (9u + 6u));
    const std::optional<Layer> layer = read_layer(fs::path(run.work()) / "ranges.gpkg");
    ASSERT_TRUE(layer.has_value());
    ASSERT_EQ(layer->features.size(), rows.size());
    int fixed = 0;
    int without_area = 0;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const Row& row = rows[k];
        const LayerFeature& feature = layer->features[k];
        SCOPED_TRACE(row.at("animal") + " " + row.at("estimator") + " " + row.at("level"));
        EXPECT_EQ(feature.fields.at("estimator"), row.at("estimator"));
        EXPECT_EQ(feature.fields.at("note"), row.at("note"));
        if (row.at("estimator").rfind("fixed_kernel", 0) != 0) {
            EXPECT_EQ(feature.fields.at("bandwidth_m"), "");
            continue;
        }
        ++fixed;
        EXPECT_DOUBLE_EQ(number(feature.fields.at("bandwidth_m")), number(row.at("bandwidth_m")));
        if (row.at("area_ha").empty()) {
            ++without_area;
            EXPECT_EQ(row.at("note"), "grid too small");
            EXPECT_EQ(feature.fields.at("area_ha"), "");
            EXPECT_EQ(feature.parts, 0);
            continue;
        }
        // The outline's own area is the table's: the contour's rings with their holes, or the cells' outline.
        const double area_ha = number(row.at("area_ha"));
        EXPECT_NEAR(feature.area_m2 / 10000.0, area_ha, area_ha * 1e-6);
        EXPECT_EQ(feature.parts, std::stoi(row.at("polygons")));
        // Simple rings, holes inside their polygons, polygons meeting at corners at most.
        if (OGRGeometryFactory::haveGEOS()) {
            EXPECT_TRUE(feature.valid);
        }
    }
    EXPECT_EQ(fixed, 4 * 6);
    EXPECT_GT(without_area, 0);
    EXPECT_LT(without_area, 4 * 3);
}

// The Gaussian ellipse (area-true) and the kernel density contour with their intervals: the outline's area is the
// row's (the kernel's to the contour-versus-cells difference of its raster area), the interval in two fields.
TEST(AnalyseGis, GaussianAndKernelDensityOutlinesWithTheirIntervals) {
    ZavelRun run;
    run.write_file("collars.csv", collars_csv());
    const AnalyseOutput output = run_analyse(
        run, {"--by-animal", "--gaussian", "--kde", "--ud-levels", "50,95", "--gis", "ranges.gpkg", "collars.csv"});
    ASSERT_EQ(output.status, 0) << output.err;
    const std::vector<Row> rows = parse_csv(output.out);
    const std::optional<Layer> layer = read_layer(fs::path(run.work()) / "ranges.gpkg");
    ASSERT_TRUE(layer.has_value());
    ASSERT_EQ(layer->features.size(), rows.size());
    int ranges = 0;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const Row& row = rows[k];
        const LayerFeature& feature = layer->features[k];
        SCOPED_TRACE(row.at("animal") + " " + row.at("estimator") + " " + row.at("level"));
        const bool interval = row.at("estimator") == "gaussian" || row.at("estimator") == "kde";
        if (!interval) {
            EXPECT_EQ(feature.fields.at("area_low_ha"), "");
            continue;
        }
        ++ranges;
        EXPECT_DOUBLE_EQ(number(feature.fields.at("area_low_ha")), number(row.at("area_low_ha")));
        EXPECT_DOUBLE_EQ(number(feature.fields.at("area_high_ha")), number(row.at("area_high_ha")));
        const double area_ha = number(row.at("area_ha"));
        // The ellipse's polygon is area-true to 1e-9; the contour between cell centres and the interpolated
        // count of cells differ by about the boundary's half cells.
        EXPECT_NEAR(feature.area_m2 / 10000.0, area_ha, area_ha * (row.at("estimator") == "gaussian" ? 1e-9 : 0.03));
        EXPECT_EQ(feature.parts, std::stoi(row.at("polygons")));
        if (OGRGeometryFactory::haveGEOS()) {
            EXPECT_TRUE(feature.valid);
        }
    }
    EXPECT_EQ(ranges, 4 * 2 * 2);
}

// The collar example's fixes of each animal in metres of UTM zone 37S, as a free-format file: held as singles,
// northings near 9,856,000 m keep whole metres, so the kernel's crossings round onto one another.
std::map<std::string, std::string> collars_in_metres_xy() {
    std::map<std::string, std::string> files;
    std::istringstream in(read_text_file((fs::path(HOMERANGE_SOURCE_DIR) / "examples" / "collars.csv").string()));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        for (std::size_t at = 0;;) {
            const std::size_t comma = line.find(',', at);
            fields.push_back(line.substr(at, comma - at));
            if (comma == std::string::npos) break;
            at = comma + 1;
        }
        const gis::testing_support::ProjPoint metres =
            gis::testing_support::proj_transform("EPSG:4326", "EPSG:32737", std::stod(fields[2]), std::stod(fields[3]));
        char text[64];
        std::snprintf(text, sizeof text, "%.3f %.3f\n", metres.x, metres.y);
        files[fields[0] + ".XY"] += text;
    }
    return files;
}

// Every outline of a layer is a valid geometry by GEOS's rules: simple rings, holes inside their shells and
// meeting them at single points at most, parts that do not overlap.
TEST(AnalyseGis, EveryOutlineOfTheExamplesIsAValidGeometry) {
    if (!OGRGeometryFactory::haveGEOS()) GTEST_SKIP() << "GDAL without GEOS";
    ZavelRun run;
    run.copy_points_file("BIRDS.DAT");
    std::vector<std::string> metre_files;
    for (const auto& [name, text] : collars_in_metres_xy()) {
        run.write_file(name, text);
        metre_files.push_back(name);
    }
    std::string every_level = "0.01";
    for (int k = 2; k <= 99; ++k) every_level += "," + std::to_string(k / 100.0).substr(0, 4);
    const std::string collars = (fs::path(HOMERANGE_SOURCE_DIR) / "examples" / "collars.csv").string();
    struct ValidCase {
        const char* name;
        std::vector<std::string> args;
    };
    std::vector<ValidCase> cases = {
        {"the collar example by animal", {"--by-animal", collars}},
        {"the collar example with the fixed kernel, its cells, the bridge and the kernel estimate",
         {"--by-animal", "--fixed-kernel", "href", "--extent", "1", "--brownian-bridge", "--sig2", "30", "--kde",
          collars}},
        {"the points file example by bird", {"--by-animal", "BIRDS.DAT"}},
        {"the Kruger buffalo by animal", {"--by-animal", shared_data("kruger_buffalo.csv")}},
        {"the collars in metres at every level", {"--unit-size", "1", "--levels", every_level}},
    };
    cases.back().args.insert(cases.back().args.end(), metre_files.begin(), metre_files.end());
    for (ValidCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.args.insert(c.args.begin(), {"--gis", "ranges.gpkg"});
        const AnalyseOutput output = run_analyse(run, c.args);
        ASSERT_EQ(output.status, 0) << output.err;
        const std::vector<Row> rows = parse_csv(output.out);
        const std::optional<Layer> layer = read_layer(fs::path(run.work()) / "ranges.gpkg");
        ASSERT_TRUE(layer.has_value());
        ASSERT_EQ(layer->features.size(), rows.size());
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const Row& row = rows[k];
            if (layer->features[k].parts == 0) continue;  // a row without an outline
            EXPECT_TRUE(layer->features[k].valid)
                << row.at("file") << " " << row.at("animal") << " " << row.at("estimator") << " " << row.at("level");
            // Split where a ring met itself, the outline still encloses the row's area.
            if (!row.at("area_ha").empty() && row.at("estimator") == "adaptive_kernel") {
                const double area_ha = number(row.at("area_ha"));
                EXPECT_NEAR(layer->features[k].area_m2 / 10000.0, area_ha, area_ha * 1e-6)
                    << row.at("file") << " " << row.at("animal") << " " << row.at("level");
            }
        }
        fs::remove(fs::path(run.work()) / "ranges.gpkg");
    }
}

// The rows of one animal of the collars.
std::string one_animal_csv(const std::string& animal) {
    const std::string all = collars_csv();
    std::string text = all.substr(0, all.find('\n') + 1);
    for (std::size_t at = text.size(); at < all.size();) {
        const std::size_t end = all.find('\n', at) + 1;
        if (all.compare(at, animal.size() + 1, animal + ",") == 0) text += all.substr(at, end - at);
        at = end;
    }
    return text;
}

TEST(AnalyseGis, KmlNamesEachOutlineByAnimalEstimatorAndLevelInAFolderPerDataSet) {
    ZavelRun run;
    run.write_file("collars.csv", collars_csv());
    run.write_file("chui.csv", one_animal_csv("Chui"));
    const AnalyseOutput output = run_analyse(run, {"--by-animal", "--gis", "ranges.kml", "collars.csv"});
    ASSERT_EQ(output.status, 0) << output.err;
    GDALAllRegister();
    const char* const kml_driver[] = {"KML", nullptr};
    GDALDatasetUniquePtr dataset(GDALDataset::Open((fs::path(run.work()) / "ranges.kml").c_str(),
                                                   GDAL_OF_VECTOR | GDAL_OF_READONLY, kml_driver, nullptr, nullptr));
    ASSERT_TRUE(dataset);
    ASSERT_EQ(dataset->GetLayerCount(), 4);
    const char* names[] = {"Amani", "Baraka", "Chui", "Dada"};
    for (int l = 0; l < 4; ++l) {
        SCOPED_TRACE(names[l]);
        std::vector<std::string> placemarks;
        EXPECT_NE(std::string(dataset->GetLayer(l)->GetName()).find(names[l]), std::string::npos);
        for (auto&& feature : *dataset->GetLayer(l)) placemarks.push_back(feature->GetFieldAsString("Name"));
        ASSERT_EQ(placemarks.size(), 9u);
        EXPECT_EQ(placemarks[0], std::string(names[l]) + " jennrich_turner 0.95");
        EXPECT_EQ(placemarks[7], std::string(names[l]) + " adaptive_kernel 0.2");
        EXPECT_EQ(placemarks[8], std::string(names[l]) + " mcp 1");
    }

    // A file of one animal names it in the animal column, in the table and the layer alike, without --by-animal.
    const AnalyseOutput chui = run_analyse(run, {"--gis", "chui.gpkg", "chui.csv"});
    ASSERT_EQ(chui.status, 0) << chui.err;
    for (const Row& row : parse_csv(chui.out)) EXPECT_EQ(row.at("animal"), "Chui");
    const std::optional<Layer> layer = read_layer(fs::path(run.work()) / "chui.gpkg");
    ASSERT_TRUE(layer.has_value());
    ASSERT_EQ(layer->features.size(), 9u);
    for (const LayerFeature& feature : layer->features) EXPECT_EQ(feature.fields.at("animal"), "Chui");
    // Several animals pooled name none.
    for (const Row& row : parse_csv(run_analyse(run, {"collars.csv"}).out)) EXPECT_EQ(row.at("animal"), "");
}

// The fixes of the example in metres: its units of 10 m times 10.
std::vector<std::pair<double, double>> example_fixes_m() {
    std::vector<std::pair<double, double>> fixes;
    const std::string text = read_text_file((fs::path(HOMERANGE_SOURCE_DIR) / "examples" / "BIRDS.DAT").string());
    for (std::size_t line = 0; line + 61 <= text.size(); line = text.find('\n', line) + 1) {
        fixes.emplace_back(std::stod(text.substr(line + 47, 6)) * 10.0, std::stod(text.substr(line + 54, 7)) * 10.0);
        if (text.find('\n', line) == std::string::npos) break;
    }
    return fixes;
}

TEST(AnalyseGis, CrsGivesAPointsFileItsCoordinateSystem) {
    ZavelRun run;
    run.copy_points_file("BIRDS.DAT");
    const AnalyseOutput gpkg = run_analyse(run, {"--crs", "EPSG:32736", "--gis", "birds.gpkg", "BIRDS.DAT"});
    ASSERT_EQ(gpkg.status, 0) << gpkg.err;
    const std::optional<Layer> layer = read_layer(fs::path(run.work()) / "birds.gpkg");
    ASSERT_TRUE(layer.has_value());
    EXPECT_TRUE(layer->has_crs);
    EXPECT_EQ(layer->epsg, 32736);

    // GeoJSON in degrees: the hull's first vertex, taken back to metres of the zone, is a fix of the file.
    const AnalyseOutput geojson = run_analyse(run, {"--crs", "EPSG:32736", "--gis", "birds.geojson", "BIRDS.DAT"});
    ASSERT_EQ(geojson.status, 0) << geojson.err;
    const std::optional<Layer> degrees = read_layer(fs::path(run.work()) / "birds.geojson");
    ASSERT_TRUE(degrees.has_value());
    ASSERT_EQ(degrees->features.size(), 9u);
    const LayerFeature& hull = degrees->features[8];
    EXPECT_EQ(hull.fields.at("estimator"), "mcp");
    EXPECT_GT(hull.first_x, 26.0);  // zone 36: 30 E to 36 E, a point 155 km west of its meridian
    EXPECT_LT(hull.first_x, 36.0);
    EXPECT_LT(hull.first_y, -40.0);
    const gis::testing_support::ProjPoint metres =
        gis::testing_support::proj_transform("EPSG:4326", "EPSG:32736", hull.first_x, hull.first_y);
    double nearest = HUGE_VAL;
    for (const auto& [x, y] : example_fixes_m()) nearest = std::min(nearest, std::hypot(metres.x - x, metres.y - y));
    EXPECT_LT(nearest, 0.05);  // GeoJSON's 7 decimals of a degree: about a centimetre

    // A table of eastings and northings that names no system takes it too; one that names its own keeps it.
    run.write_file("plain.csv", "x,y\n500000,9880000\n500300,9880100\n500150,9880400\n499900,9880250\n500050,9879900\n");
    const AnalyseOutput plain = run_analyse(run, {"--crs", "EPSG:32736", "--gis", "plain.gpkg", "plain.csv"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::optional<Layer> plain_layer = read_layer(fs::path(run.work()) / "plain.gpkg");
    ASSERT_TRUE(plain_layer.has_value());
    EXPECT_EQ(plain_layer->epsg, 32736);
    run.write_file("collars.csv", collars_csv());
    const AnalyseOutput own = run_analyse(run, {"--crs", "EPSG:32736", "--gis", "own.gpkg", "collars.csv"});
    ASSERT_EQ(own.status, 0) << own.err;
    const std::optional<Layer> own_layer = read_layer(fs::path(run.work()) / "own.gpkg");
    ASSERT_TRUE(own_layer.has_value());
    EXPECT_EQ(own_layer->epsg, 32737);  // the UTM zone of the longitudes, not the code given

    // Codes that name no projected system in metres are usage errors, before anything is read.
    for (const char* bad : {"EPSG:4326", "EPSG:2229", "no such system"}) {
        SCOPED_TRACE(bad);
        const AnalyseOutput refused = run_analyse(run, {"--crs", bad, "BIRDS.DAT"});
        EXPECT_EQ(refused.status, 2);
        EXPECT_NE(refused.err.find("zavel analyse: --crs: "), std::string::npos) << refused.err;
        EXPECT_EQ(refused.out, "");
    }
}

TEST(AnalyseGis, PointsFilesGiveMetresWithoutACrsAndSystemsDoNotMix) {
    ZavelRun run;
    run.copy_points_file("BIRDS.DAT");
    run.write_file("collars.csv", collars_csv());

    const AnalyseOutput birds = run_analyse(run, {"--gis", "birds.gpkg", "BIRDS.DAT"});
    ASSERT_EQ(birds.status, 0) << birds.err;
    const std::optional<Layer> layer = read_layer(fs::path(run.work()) / "birds.gpkg");
    ASSERT_TRUE(layer.has_value());
    EXPECT_FALSE(layer->has_crs && layer->epsg != 0);
    ASSERT_EQ(layer->features.size(), 9u);
    // The hull's vertices are fixes, in metres: the file's units of 10 m times 10.
    const LayerFeature& hull = layer->features[8];
    EXPECT_EQ(hull.fields.at("estimator"), "mcp");
    bool is_fix = false;
    const std::string text = read_text_file((fs::path(HOMERANGE_SOURCE_DIR) / "examples" / "BIRDS.DAT").string());
    for (std::size_t line = 0; line + 61 <= text.size(); line = text.find('\n', line) + 1) {
        if (std::stod(text.substr(line + 47, 6)) * 10.0 == hull.first_x &&
            std::stod(text.substr(line + 54, 7)) * 10.0 == hull.first_y)
            is_fix = true;
        if (text.find('\n', line) == std::string::npos) break;
    }
    EXPECT_TRUE(is_fix) << hull.first_x << " " << hull.first_y;
    EXPECT_NEAR(hull.area_m2 / 10000.0, number(hull.fields.at("area_ha")), 1e-6 * number(hull.fields.at("area_ha")));

    // GeoJSON needs a CRS: no layer, but the table still.
    const AnalyseOutput geojson = run_analyse(run, {"--gis", "birds.geojson", "BIRDS.DAT"});
    EXPECT_EQ(geojson.status, 1);
    EXPECT_NE(geojson.err.find("zavel analyse: the layer could not be written to birds.geojson: "), std::string::npos)
        << geojson.err;
    EXPECT_FALSE(fs::exists(fs::path(run.work()) / "birds.geojson"));
    EXPECT_EQ(parse_csv(geojson.out).size(), 9u);

    const AnalyseOutput mixed = run_analyse(run, {"--gis", "mixed.gpkg", "BIRDS.DAT", "collars.csv"});
    EXPECT_EQ(mixed.status, 1);
    EXPECT_EQ(mixed.err,
              "zavel analyse: the layer could not be written to mixed.gpkg: the data sets are in different "
              "coordinate systems (none, UTM 37S); write one layer for each\n");
    EXPECT_FALSE(fs::exists(fs::path(run.work()) / "mixed.gpkg"));
    EXPECT_EQ(parse_csv(mixed.out).size(), 18u);

    const AnalyseOutput bad_name = run_analyse(run, {"--gis", "ranges.txt", "BIRDS.DAT"});
    EXPECT_EQ(bad_name.status, 2);
    EXPECT_NE(bad_name.err.find("--gis: ranges.txt is not a .gpkg, .shp, .geojson or .kml file"), std::string::npos);
}

}  // namespace
}  // namespace zavel::testing
