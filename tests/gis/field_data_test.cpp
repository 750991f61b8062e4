// Tests of reading field data: every format to the same fixes, times, columns, projections and bad input.
#include "zavel/gis/field_data.h"

#include <gdal_priv.h>
#include <ogr_feature.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/gis/gis_test_support.h"

namespace zavel::gis {
namespace {

namespace fs = std::filesystem;
using testing_support::proj_transform;
using testing_support::ScratchDirectory;
using testing_support::write_bytes;

// Projected coordinates agree with PROJ's own to a millimetre.
constexpr double metre_tolerance = 1e-3;

// Six fixes of two animals in UTM zone 36 south, their times across the turn of the century.
struct SampleFix {
    double lon;
    double lat;
    const char* animal;
    int year, month, day, hour, minute, second;
};
// The order matters: fixes of one animal stand together, as the GPX writer opens a track on a
// change of name, and the results are compared by index. The comma in the first name makes the
// comma-separated file depend on its quotes.
constexpr SampleFix sample_fixes[] = {
    {32.51, -1.01, "Ayla, collar 17", 1999, 12, 30, 23, 0, 0},
    {32.52, -1.03, "Ayla, collar 17", 1999, 12, 31, 6, 15, 30},
    {32.55, -1.02, "Ayla, collar 17", 2000, 1, 1, 12, 0, 0},
    {32.60, -1.10, "Bo", 2000, 1, 1, 18, 45, 0},
    {32.58, -1.12, "Bo", 2000, 1, 2, 0, 0, 0},
    {32.61, -1.15, "Bo", 2000, 1, 2, 9, 30, 15},
};

// Expected positions come from PROJ, not from the code under test. The longitudes, 32.51 to 32.61,
// lie in zone 36, which runs from 30 to 36 E.
testing_support::ProjPoint sample_utm(const SampleFix& fix) {
    return proj_transform("EPSG:4326", "EPSG:32736", fix.lon, fix.lat);
}

std::int64_t unix_seconds(const SampleFix& fix) {
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0.
    tm.tm_year = fix.year - 1900;
    tm.tm_mon = fix.month - 1;
    tm.tm_mday = fix.day;
    tm.tm_hour = fix.hour;
    tm.tm_min = fix.minute;
    tm.tm_sec = fix.second;
    // timegm reads the fields as UTC. mktime would apply the time zone of the machine and shift
    // the expected times.
    return static_cast<std::int64_t>(::timegm(&tm));
}

// Text beyond 511 characters is cut off. The values must match the format in type, so strings are
// passed as C strings and not as std::string.
std::string text_format(const char* format, auto... values) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

std::string iso_date(const SampleFix& f) { return text_format("%04d-%02d-%02d", f.year, f.month, f.day); }
std::string iso_clock(const SampleFix& f) { return text_format("%02d:%02d:%02d", f.hour, f.minute, f.second); }

// --- Fixture files, each holding the sample fixes.

void write_movebank_csv(const fs::path& file) {
    // The columns carry Movebank's own names, and the event id stands first so that the
    // coordinates are not found merely by position.
    std::string text = "event-id,timestamp,location-long,location-lat,individual-local-identifier\n";
    int id = 1000;
    for (const SampleFix& f : sample_fixes)
        text += text_format("%d,%s %s.000,%.7f,%.7f,\"%s\"\n", id++, iso_date(f).c_str(), iso_clock(f).c_str(), f.lon,
                            f.lat, f.animal);
    write_bytes(file, text);
}

// Semicolons, a BOM, CR LF and decimal commas, as a European spreadsheet saves it; the date and the time of day
// in two columns.
void write_easting_northing_csv(const fs::path& file) {
    std::string text = "\xEF\xBB\xBFUTM-Easting;UTM-Northing;Animal;Date;Time\r\n";
    for (const SampleFix& f : sample_fixes) {
        const auto p = sample_utm(f);
        // Four decimals keep a tenth of a millimetre, well within the tolerance of a millimetre
        // used for comparing.
        std::string x = text_format("%.4f", p.x);
        std::string y = text_format("%.4f", p.y);
        // In the default C locale the number holds a point, so find has a position to give. Ayla's
        // comma needs no quotes in this file because semicolons separate the columns.
        x[x.find('.')] = ',';
        y[y.find('.')] = ',';
        text += text_format("%s;%s;%s;%s;%s\r\n", x.c_str(), y.c_str(), f.animal, iso_date(f).c_str(),
                            iso_clock(f).c_str());
    }
    write_bytes(file, text);
}

// Tabs, and times as seconds since 1970.
void write_tsv(const fs::path& file) {
    // Latitude comes before longitude here, so a reader that took the columns by position would
    // swap the two.
    std::string text = "Lat\tLon\tID\tt\n";
    for (const SampleFix& f : sample_fixes)
        text += text_format("%.7f\t%.7f\t%s\t%lld\n", f.lat, f.lon, f.animal, static_cast<long long>(unix_seconds(f)));
    write_bytes(file, text);
}

// One track per animal.
void write_gpx(const fs::path& file) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
    // Empty before the first fix, so that the first track opens without closing one before it. The
    // view stays valid because the names are string literals.
    std::string_view current;
    for (const SampleFix& f : sample_fixes) {
        if (current != f.animal) {
            if (!current.empty()) text += "</trkseg></trk>\n";
            text += text_format("<trk><name>%s</name><trkseg>\n", f.animal);
            current = f.animal;
        }
        text += text_format("<trkpt lat=\"%.7f\" lon=\"%.7f\"><ele>1200</ele><time>%sT%sZ</time></trkpt>\n", f.lat,
                            f.lon, iso_date(f).c_str(), iso_clock(f).c_str());
    }
    // The loop closes a track when the next one starts, which leaves the last one to be closed
    // here.
    text += "</trkseg></trk>\n</gpx>\n";
    write_bytes(file, text);
}

void write_geojson(const fs::path& file) {
    std::string text = "{\"type\": \"FeatureCollection\", \"features\": [\n";
    // JSON allows no comma after the last element, so the comma is written before each feature but
    // the first.
    bool first = true;
    for (const SampleFix& f : sample_fixes) {
        if (!first) text += ",\n";
        first = false;
        // GeoJSON puts longitude before latitude. The names go in unescaped, so a sample name must
        // hold no quote or backslash.
        text += text_format(
            "{\"type\": \"Feature\", \"properties\": {\"animal\": \"%s\", \"datetime\": \"%sT%s+00:00\"}, "
            "\"geometry\": {\"type\": \"Point\", \"coordinates\": [%.7f, %.7f]}}",
            f.animal, iso_date(f).c_str(), iso_clock(f).c_str(), f.lon, f.lat);
    }
    text += "\n]}\n";
    write_bytes(file, text);
}

// A point layer written with GDAL, in longitude/latitude (EPSG:4326) or in the fixes' UTM zone (EPSG:32736).
void write_point_layer(const fs::path& file, const char* driver_name, int epsg, const char* name_field,
                       const char* time_field, OGRFieldType time_type) {
    GDALAllRegister();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driver_name);
    // A failed ASSERT in a helper leaves the helper and not the calling test, which then goes on
    // to read an incomplete file.
    ASSERT_NE(driver, nullptr);
    // Zero sizes and no band type create a dataset for vector layers. The file is complete once
    // this pointer closes the dataset on return, so readers must wait until then.
    GDALDatasetUniquePtr dataset(driver->Create(file.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    ASSERT_TRUE(dataset);
    OGRSpatialReference srs;
    srs.importFromEPSG(epsg);
    // EPSG:4326 defines latitude as its first axis. The traditional order makes x the longitude,
    // as the points below are given.
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    OGRLayer* layer = dataset->CreateLayer("fixes", &srs, wkbPoint, nullptr);
    ASSERT_NE(layer, nullptr);
    OGRFieldDefn name(name_field, OFTString);
    OGRFieldDefn time(time_field, time_type);
    ASSERT_EQ(layer->CreateField(&name), OGRERR_NONE);
    ASSERT_EQ(layer->CreateField(&time), OGRERR_NONE);
    for (const SampleFix& f : sample_fixes) {
        OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(layer->GetLayerDefn()));
        feature->SetField(0, f.animal);
        // Fields are addressed in the order they were created, 0 for the name and 1 for the time.
        // The last argument, 100, is OGR's flag for UTC; a date field drops the time of day.
        feature->SetField(1, f.year, f.month, f.day, f.hour, f.minute, static_cast<float>(f.second), 100);
        // The coordinates must be in the layer's own system: degrees for 4326, and the projected
        // metres for the one other code used, 32736.
        const auto p = epsg == 4326 ? testing_support::ProjPoint{f.lon, f.lat} : sample_utm(f);
        OGRPoint point(p.x, p.y);
        // SetGeometry copies the point, so a local object is enough.
        feature->SetGeometry(&point);
        ASSERT_EQ(layer->CreateFeature(feature.get()), OGRERR_NONE);
    }
}

struct FormatCase {
    const char* file_name;
    std::function<void(const fs::path&)> write;
    bool has_clock;         // the format keeps the time of day
    const char* crs_label;  // "" for easting/northing without a CRS
    // Zero goes with the empty label, and the test then expects the WKT to be empty too.
    int epsg;
};

const FormatCase format_cases[] = {
    {"movebank.csv", write_movebank_csv, true, "UTM 36S", 32736},
    {"utm.csv", write_easting_northing_csv, true, "", 0},
    {"fixes.tsv", write_tsv, true, "UTM 36S", 32736},
    {"track.gpx", write_gpx, true, "UTM 36S", 32736},
    {"fixes.gpkg",
     [](const fs::path& file) { write_point_layer(file, "GPKG", 4326, "name", "timestamp", OFTDateTime); }, true,
     "UTM 36S", 32736},
    // Shapefiles hold dates without a time of day; this one is in UTM with a .prj, used as it is.
    {"fixes.shp",
     [](const fs::path& file) { write_point_layer(file, "ESRI Shapefile", 32736, "animal", "date", OFTDate); }, false,
     "UTM 36S", 32736},
    {"fixes.geojson", write_geojson, true, "UTM 36S", 32736},
};

TEST(ReadFieldData, EveryFormatGivesTheSameFixes) {
    ScratchDirectory dir;
    for (const FormatCase& c : format_cases) {
        SCOPED_TRACE(c.file_name);
        const fs::path file = dir / c.file_name;
        c.write(file);
        ASSERT_TRUE(is_field_data_file(file));
        const FieldDataResult result = read_field_data(file);
        ASSERT_TRUE(result.ok()) << result.error;
        const FieldData& data = result.data;
        EXPECT_EQ(data.skipped_rows, 0u);
        // The message is evaluated on failure alone, when there is a first note to show.
        EXPECT_TRUE(data.notes.empty()) << data.notes.front();
        EXPECT_EQ(data.crs.label, c.crs_label);
        EXPECT_EQ(data.crs.epsg, c.epsg);
        EXPECT_EQ(data.crs.wkt.empty(), c.epsg == 0);
        // Stops the test on a wrong count, since the loop below reads the samples by the index of
        // the fixes.
        ASSERT_EQ(data.fixes.size(), std::size(sample_fixes));
        for (std::size_t i = 0; i < data.fixes.size(); ++i) {
            SCOPED_TRACE(i);
            const SampleFix& expected = sample_fixes[i];
            const Fix& fix = data.fixes[i];
            // The same metres are expected of each format. Files in degrees must be projected to
            // reach them, while utm.csv holds them already and keeps them though it names no CRS.
            const auto utm = sample_utm(expected);
            EXPECT_NEAR(fix.x, utm.x, metre_tolerance);
            EXPECT_NEAR(fix.y, utm.y, metre_tolerance);
            EXPECT_EQ(fix.animal, expected.animal);
            ASSERT_TRUE(fix.time.has_value());
            EXPECT_EQ(fix.time->year, expected.year);
            EXPECT_EQ(fix.time->month, expected.month);
            EXPECT_EQ(fix.time->day, expected.day);
            EXPECT_EQ(fix.time->has_clock, c.has_clock);
            // A date without a clock says nothing of hours, so these are compared just for formats
            // that keep them.
            if (c.has_clock) {
                EXPECT_EQ(fix.time->hour, expected.hour);
                EXPECT_EQ(fix.time->minute, expected.minute);
                EXPECT_DOUBLE_EQ(fix.time->second, expected.second);
            }
        }
    }
}

// A table of one row per time text: longitude, latitude, then the text.
FieldDataResult read_times(const ScratchDirectory& dir, const char* column, const std::vector<std::string>& texts) {
    // Every row has the same position, so the rows differ in their time alone. A text must hold no
    // comma, as it goes in unquoted, and a second call in the same directory replaces the file.
    std::string table = std::string("lon,lat,") + column + "\n";
    for (const std::string& text : texts) table += "32.5,-1.0," + text + "\n";
    const fs::path file = dir / "times.csv";
    write_bytes(file, table);
    return read_field_data(file);
}

struct TimeCase {
    const char* text;
    bool understood;
    int year, month, day;
    bool has_clock;
    int hour, minute;
    double second;
    // Empty when the text names no zone, which differs from 0, meaning UTC. East is positive:
    // +02:00 gives 120, and -05:30 gives -(5 x 60 + 30) = -330.
    std::optional<std::int32_t> offset_minutes;
};

TEST(ReadFieldData, TimesKeepTheDateAsWrittenAndTheirZone) {
    // The rejected texts cover a day that 2021 lacks, a thirteenth month, an order of day and
    // month that cannot be told, a word, and a time without a date. The numbers in those rows are
    // fillers that the loop does not compare.
    const TimeCase cases[] = {
        {"2021-03-01", true, 2021, 3, 1, false, 0, 0, 0.0, std::nullopt},
        {"2021-03-01 12:34:56", true, 2021, 3, 1, true, 12, 34, 56.0, std::nullopt},
        {"2021-03-01 12:34:56.250", true, 2021, 3, 1, true, 12, 34, 56.25, std::nullopt},
        {"2021-03-01T12:00:00Z", true, 2021, 3, 1, true, 12, 0, 0.0, 0},
        // The local date as written, 1 March, not the UTC date, 28 February.
        {"2021-03-01T01:30:00+02:00", true, 2021, 3, 1, true, 1, 30, 0.0, 120},
        {"2021-03-01T23:30:00-05:30", true, 2021, 3, 1, true, 23, 30, 0.0, -330},
        {"2000-02-29", true, 2000, 2, 29, false, 0, 0, 0.0, std::nullopt},
        {"2021-02-29", false, 0, 0, 0, false, 0, 0, 0.0, std::nullopt},
        {"2021-13-01", false, 0, 0, 0, false, 0, 0, 0.0, std::nullopt},
        {"03/01/2021", false, 0, 0, 0, false, 0, 0, 0.0, std::nullopt},
        {"soon", false, 0, 0, 0, false, 0, 0, 0.0, std::nullopt},
        {"12:00:00", false, 0, 0, 0, false, 0, 0, 0.0, std::nullopt},
    };
    ScratchDirectory dir;
    std::vector<std::string> texts;
    for (const TimeCase& c : cases) texts.emplace_back(c.text);
    const FieldDataResult result = read_times(dir, "timestamp", texts);
    ASSERT_TRUE(result.ok()) << result.error;
    // A time that cannot be read does not cost the row its fix: all twelve rows come back, five of
    // them without a time.
    ASSERT_EQ(result.data.fixes.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const TimeCase& c = cases[i];
        SCOPED_TRACE(c.text);
        const auto& time = result.data.fixes[i].time;
        ASSERT_EQ(time.has_value(), c.understood);
        if (!c.understood) continue;
        EXPECT_EQ(time->year, c.year);
        EXPECT_EQ(time->month, c.month);
        EXPECT_EQ(time->day, c.day);
        EXPECT_EQ(time->has_clock, c.has_clock);
        EXPECT_EQ(time->hour, c.hour);
        EXPECT_EQ(time->minute, c.minute);
        EXPECT_NEAR(time->second, c.second, 1e-3);  // GDAL holds seconds as a single
        EXPECT_EQ(time->utc_offset_minutes, c.offset_minutes);
    }
    ASSERT_EQ(result.data.notes.size(), 1u);
    // Counts the rejected texts in the table above, so adding or removing one changes this number.
    EXPECT_EQ(result.data.notes[0], "Times not understood in 5 rows");
}

TEST(ReadFieldData, SecondsSince1970AreUtc) {
    ScratchDirectory dir;
    // 946684800 is midnight at the start of 2000, and 951782400 is 59 days of 86400 seconds later,
    // 29 February. -1 is the second before 1970, so negative numbers must round towards the
    // earlier day. The last row shows that seconds and ISO dates may share a column.
    const FieldDataResult result = read_times(dir, "T", {"946684800", "-1", "951782400.5", "2021-03-01"});
    ASSERT_TRUE(result.ok()) << result.error;
    ASSERT_EQ(result.data.fixes.size(), 4u);
    struct Expected {
        int year, month, day, hour, minute;
        double second;
    };
    const Expected expected[] = {
        {2000, 1, 1, 0, 0, 0.0}, {1969, 12, 31, 23, 59, 59.0}, {2000, 2, 29, 0, 0, 0.5}, {2021, 3, 1, 0, 0, 0.0}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto& time = result.data.fixes[i].time;
        ASSERT_TRUE(time.has_value());
        EXPECT_EQ(time->year, expected[i].year);
        EXPECT_EQ(time->month, expected[i].month);
        EXPECT_EQ(time->day, expected[i].day);
        EXPECT_EQ(time->hour, expected[i].hour);
        EXPECT_EQ(time->minute, expected[i].minute);
        EXPECT_DOUBLE_EQ(time->second, expected[i].second);
        // ISO text without a zone (the last) says nothing of UTC.
        EXPECT_EQ(time->utc_offset_minutes, i < 3 ? std::optional<std::int32_t>(0) : std::nullopt);
    }
}

TEST(ReadFieldData, RowsWithoutUsableCoordinatesAreSkippedAndCounted) {
    ScratchDirectory dir;
    const fs::path table = dir / "gaps.csv";
    write_bytes(table,
                "id,lon,lat\n"
                "a,32.5,-1.0\n"
                "b,,-1.0\n"     // missing
                "c,abc,-1.0\n"  // not a number
                "d,nan,-1.0\n"  // not a number either
                "e,32.6\n"      // short row
                "f,32.7,-1.1\n");
    FieldDataResult result = read_field_data(table);
    ASSERT_TRUE(result.ok()) << result.error;
    // Rows b, c, d and e are skipped. One with a missing coordinate does not stop the reading, as
    // row f after them is still returned.
    EXPECT_EQ(result.data.skipped_rows, 4u);
    ASSERT_EQ(result.data.fixes.size(), 2u);
    EXPECT_EQ(result.data.fixes[0].animal, "a");
    EXPECT_EQ(result.data.fixes[1].animal, "f");

    // In a GIS layer: a feature without geometry and one that is not a point.
    const fs::path layer = dir / "mixed.geojson";
    write_bytes(layer,
                R"({"type": "FeatureCollection", "features": [
{"type": "Feature", "properties": {"id": "a"}, "geometry": {"type": "Point", "coordinates": [32.5, -1.0]}},
{"type": "Feature", "properties": {"id": "b"}, "geometry": null},
{"type": "Feature", "properties": {"id": "c"}, "geometry": {"type": "LineString", "coordinates": [[32.5, -1.0], [32.6, -1.1]]}},
{"type": "Feature", "properties": {"id": "d"}, "geometry": {"type": "MultiPoint", "coordinates": [[32.6, -1.1], [32.7, -1.2]]}}
]})");
    result = read_field_data(layer);
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.data.skipped_rows, 2u);
    // The point gives one fix and the MultiPoint one for each of its two points, both under the
    // name of their feature. The null geometry and the line are the two skipped rows.
    ASSERT_EQ(result.data.fixes.size(), 3u);
    EXPECT_EQ(result.data.fixes[2].animal, "d");
}

TEST(ReadFieldData, DamagedFileKeepsTheFixesBeforeTheDamageWithANote) {
    ScratchDirectory dir;
    // A long track cut off in the middle of a point, as a receiver's full card leaves it.
    std::string track =
        "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\">"
        "<trk><name>A</name><trkseg>\n";
    for (int i = 0; i < 4000; ++i)
        track +=
            text_format("<trkpt lat=\"-1.%04d\" lon=\"32.%04d\"><time>2021-03-01T10:00:00Z</time></trkpt>\n", i, i);
    // Half of the text holds about 2000 whole points, which spans many of the parser's blocks, so
    // that there is something to keep before the damage.
    const std::size_t cut = track.size() / 2;
    write_bytes(dir / "cut.gpx", std::string_view(track).substr(0, cut));
    // Each finished point ends in a newline. The two newlines of the header are taken off, and the
    // point that was cut has none.
    const std::size_t whole_points = static_cast<std::size_t>(std::count(track.begin(), track.begin() + cut, '\n')) - 2;

    // A Shapefile whose .shp lost its last records.
    write_point_layer(dir / "cut.shp", "ESRI Shapefile", 32736, "animal", "date", OFTDate);
    // A point record in a .shp takes 28 bytes, 8 of header and 20 of content. Removing 40 takes
    // the last record whole and 12 bytes of the one before, so four of the six fixes can be read.
    // The dataset was closed when the writer returned, so the size is final.
    fs::resize_file(dir / "cut.shp", fs::file_size(dir / "cut.shp") - 40);

    // GDAL parses XML a block at a time: the points of the block that holds the damage are lost with it.
    struct Case {
        const char* file_name;
        std::size_t fewest_fixes;
        std::size_t most_fixes;
        const char* damage;  // how the damage is named: where reading stopped
    };
    const std::string of_shp = " of " + std::to_string(std::size(sample_fixes));
    // The fifth of six features is the first one damaged, so the text begins "feature 5 of 6: ".
    // The string must outlive the cases, which keep a pointer into it.
    const std::string shp_damage = "feature " + std::to_string(std::size(sample_fixes) - 1) + of_shp + ": ";
    // For the GPX file the count depends on where a block ends, so a range of 200 points is
    // allowed. For the Shapefile it is known exactly.
    const Case cases[] = {{"cut.gpx", whole_points - 200, whole_points, "feature "},
                          {"cut.shp", std::size(sample_fixes) - 2, std::size(sample_fixes) - 2, shp_damage.c_str()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file_name);
        ::testing::internal::CaptureStderr();
        const FieldDataResult result = read_field_data(dir / c.file_name);
        // The libraries' own complaints about the damage must not reach the error stream; the
        // caller learns of it from the result.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        ASSERT_TRUE(result.ok()) << result.error;
        EXPECT_GE(result.data.fixes.size(), c.fewest_fixes);
        EXPECT_LE(result.data.fixes.size(), c.most_fixes);
        ASSERT_FALSE(result.data.notes.empty());
        EXPECT_EQ(result.data.notes.back(), std::string("Reading stopped at damage in ") + c.file_name);
        // rfind with position 0 tests whether the text starts with the expected words. What
        // follows them is left open.
        EXPECT_EQ(result.data.damage.rfind(c.damage, 0), 0u) << result.data.damage;
        // The features lost to the damage are not rows without coordinates.
        EXPECT_EQ(result.data.skipped_rows, 0u);
    }
    // A whole file names no damage.
    write_point_layer(dir / "whole.shp", "ESRI Shapefile", 32736, "animal", "date", OFTDate);
    EXPECT_EQ(read_field_data(dir / "whole.shp").data.damage, "");
}

TEST(ReadFieldData, NamesAreDecodedOnceToUtf8) {
    ScratchDirectory dir;
    struct NameCase {
        const char* file_name;
        std::string contents;
        std::vector<std::string> names;
    };
    // In Latin-1 the bytes FC and F6 are the two umlauts, which UTF-8 writes as C3 BC and C3 B6.
    // Replacing undecodable bytes by one common mark would merge the two animals.
    const NameCase cases[] = {
        {"utf8.csv", "x,y,id\n1,2,J\xc3\xbcrgen\n3,4,J\xc3\xb6rgen\n", {"J\xc3\xbcrgen", "J\xc3\xb6rgen"}},
        // Latin-1 bytes that are not UTF-8: decoded as Latin-1, so that the two names stay two.
        {"latin1.csv", "x,y,id\n1,2,J\xfcrgen\n3,4,J\xf6rgen\n", {"J\xc3\xbcrgen", "J\xc3\xb6rgen"}},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.file_name);
        write_bytes(dir / c.file_name, c.contents);
        const FieldDataResult result = read_field_data(dir / c.file_name);
        ASSERT_TRUE(result.ok()) << result.error;
        std::vector<std::string> names;
        for (const Fix& fix : result.data.fixes) names.push_back(fix.animal);
        // Comparing whole lists checks the number and order of the fixes along with the names.
        EXPECT_EQ(names, c.names);
    }
}

TEST(ReadFieldData, EastingNorthingWithoutCrsAreMetresAsTheyStand) {
    ScratchDirectory dir;
    const fs::path file = dir / "plain.txt";
    write_bytes(file, "x\ty\tname\n1000.5\t2000.25\tA\n-3.5\t7\tB\n");
    ASSERT_TRUE(is_field_data_file(file));
    const FieldDataResult result = read_field_data(file);
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.data.crs.label, "");
    EXPECT_EQ(result.data.crs.wkt, "");
    EXPECT_EQ(result.data.crs.epsg, 0);
    ASSERT_EQ(result.data.fixes.size(), 2u);
    // Compared exactly: without a CRS nothing is projected, and 1000.5 and 2000.25 have exact
    // binary forms.
    EXPECT_EQ(result.data.fixes[0].x, 1000.5);
    EXPECT_EQ(result.data.fixes[0].y, 2000.25);
    EXPECT_EQ(result.data.fixes[1].x, -3.5);
    EXPECT_FALSE(result.data.fixes[1].time.has_value());
}

// Movebank's marks: visible false, or either outlier column true, flags a fix; anything else leaves it.
TEST(ReadFieldData, MovebankOutlierMarksFlagTheirFixes) {
    struct FlagCase {
        const char* visible;
        const char* manual;
        const char* algorithm;
        bool flagged;
    };
    // Case does not matter, and "1" counts as true. "t" in the visible column is not taken as
    // false, nor "f" or "0" in the outlier columns as true, and an empty or unknown word leaves
    // the fix unflagged.
    const FlagCase cases[] = {
        {"true", "", "false", false},  {"false", "", "false", true}, {"FALSE", "", "", true},
        {"true", "true", "false", true}, {"true", "", "TRUE", true},  {"", "", "", false},
        {"t", "f", "0", false},          {"true", "1", "", true},      {"maybe", "", "", false},
    };
    ScratchDirectory dir;
    std::string table = "event-id,visible,location-long,location-lat,manually-marked-outlier,algorithm-marked-outlier\n";
    int id = 0;
    for (const FlagCase& c : cases) {
        ++id;
        // The id becomes the last digit of the longitude, 33.01 to 33.09, which keeps the
        // positions apart. A tenth case would give 33.010, the same place as the first.
        table += std::to_string(id) + "," + c.visible + ",33.0" + std::to_string(id) + ",-1.0," + c.manual + "," +
                 c.algorithm + "\n";
    }
    write_bytes(dir / "marks.csv", table);
    const FieldDataResult result = read_field_data(dir / "marks.csv");
    ASSERT_TRUE(result.ok()) << result.error;
    // A flagged fix is marked and not dropped, so there is one fix for each row.
    ASSERT_EQ(result.data.fixes.size(), std::size(cases));
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(k + 1);
        EXPECT_EQ(result.data.fixes[k].flagged, cases[k].flagged);
    }
    // Without the columns no fix is flagged.
    write_bytes(dir / "plain.csv", "lon,lat\n33.0,-1.0\n33.1,-1.1\n");
    const FieldDataResult plain = read_field_data(dir / "plain.csv");
    ASSERT_TRUE(plain.ok()) << plain.error;
    for (const Fix& fix : plain.data.fixes) EXPECT_FALSE(fix.flagged);
}

TEST(ReadFieldData, GisLayerWithoutCrsIsMetresWithANote) {
    ScratchDirectory dir;
    GDALAllRegister();
    OGRSpatialReference undefined;
    // A local system has a name but no tie to the earth, so it must be treated like a layer
    // without any system.
    undefined.SetLocalCS("Undefined Cartesian SRS");
    struct Case {
        const char* file_name;
        const char* driver;
        const OGRSpatialReference* srs;
    };
    const Case cases[] = {{"plain.shp", "ESRI Shapefile", nullptr}, {"plain.gpkg", "GPKG", &undefined}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file_name);
        const fs::path file = dir / c.file_name;
        {
            // The block around these lines closes the dataset, and so finishes the file, before it
            // is read below.
            GDALDatasetUniquePtr dataset(
                GetGDALDriverManager()->GetDriverByName(c.driver)->Create(file.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
            ASSERT_TRUE(dataset);
            // The table holds pointers to const, which the cast undoes for the parameter of
            // CreateLayer. The object behind the pointer is not itself const, so the cast is well
            // defined.
            OGRLayer* layer = dataset->CreateLayer("plain", const_cast<OGRSpatialReference*>(c.srs), wkbPoint, nullptr);
            ASSERT_NE(layer, nullptr);
            OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(layer->GetLayerDefn()));
            OGRPoint point(1234.5, 6789.25);
            feature->SetGeometry(&point);
            ASSERT_EQ(layer->CreateFeature(feature.get()), OGRERR_NONE);
        }
        const FieldDataResult result = read_field_data(file);
        ASSERT_TRUE(result.ok()) << result.error;
        EXPECT_EQ(result.data.crs.label, "");
        EXPECT_EQ(result.data.crs.epsg, 0);
        ASSERT_EQ(result.data.fixes.size(), 1u);
        EXPECT_EQ(result.data.fixes[0].x, 1234.5);
        EXPECT_EQ(result.data.fixes[0].y, 6789.25);
        ASSERT_EQ(result.data.notes.size(), 1u);
        EXPECT_EQ(result.data.notes[0],
                  std::string("No coordinate system in ") + c.file_name + ": coordinates taken as metres");
    }
}

TEST(ReadFieldData, LongitudeLatitudeArePreferredOverEastingNorthing) {
    ScratchDirectory dir;
    const fs::path file = dir / "both.csv";
    // The easting and northing of 1 and 2 are far from the real position, so using them by mistake
    // cannot pass.
    write_bytes(file, "utm-easting,utm-northing,location-long,location-lat\n1,2,32.5,-1.0\n");
    const FieldDataResult result = read_field_data(file);
    ASSERT_TRUE(result.ok()) << result.error;
    ASSERT_EQ(result.data.fixes.size(), 1u);
    const auto utm = proj_transform("EPSG:4326", "EPSG:32736", 32.5, -1.0);
    EXPECT_NEAR(result.data.fixes[0].x, utm.x, metre_tolerance);
    EXPECT_NEAR(result.data.fixes[0].y, utm.y, metre_tolerance);
}

TEST(ReadFieldData, FixesAcrossZonesGoToTheZoneOfTheMedian) {
    ScratchDirectory dir;
    const fs::path file = dir / "wide.csv";
    // Zone 35 ends at 30 E; the median longitude, 30.4, is in zone 36; north of the equator.
    const double lons[] = {29.8, 30.2, 30.4, 30.9, 31.5};
    std::string text = "longitude,latitude\n";
    for (double lon : lons) text += text_format("%.2f,0.5\n", lon);
    write_bytes(file, text);
    const FieldDataResult result = read_field_data(file);
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.data.crs.label, "UTM 36N");
    // The codes for WGS 84 UTM zones are 32600 plus the zone in the north and 32700 plus the zone
    // in the south, so this also checks the hemisphere.
    EXPECT_EQ(result.data.crs.epsg, 32636);
    ASSERT_EQ(result.data.notes.size(), 1u);
    EXPECT_EQ(result.data.notes[0], "Fixes span UTM zones 35 to 36, projected into zone 36");
    ASSERT_EQ(result.data.fixes.size(), std::size(lons));
    for (std::size_t i = 0; i < std::size(lons); ++i) {
        const auto utm = proj_transform("EPSG:4326", "EPSG:32636", lons[i], 0.5);
        EXPECT_NEAR(result.data.fixes[i].x, utm.x, metre_tolerance);
        EXPECT_NEAR(result.data.fixes[i].y, utm.y, metre_tolerance);
    }
}

TEST(ReadFieldData, ProjectedCrsInFeetGoesToUtmOfItsDatum) {
    // Florida East (NAD83, US survey feet): reprojected to NAD83 / UTM zone 17N.
    ScratchDirectory dir;
    const fs::path file = dir / "feet.gpkg";
    // Longitude first, then latitude, in NAD83 degrees.
    const double lonlat[][2] = {{-81.20, 28.50}, {-81.25, 28.55}, {-81.30, 28.52}};
    {
        GDALAllRegister();
        GDALDatasetUniquePtr dataset(
            GetGDALDriverManager()->GetDriverByName("GPKG")->Create(file.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
        ASSERT_TRUE(dataset);
        OGRSpatialReference feet;
        feet.importFromEPSG(2236);
        feet.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        OGRLayer* layer = dataset->CreateLayer("fixes", &feet, wkbPoint, nullptr);
        for (const auto& p : lonlat) {
            // Starts from the geographic system of the same datum, EPSG:4269, so no datum shift
            // enters the expected positions.
            const auto xy = proj_transform("EPSG:4269", "EPSG:2236", p[0], p[1]);
            OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(layer->GetLayerDefn()));
            OGRPoint point(xy.x, xy.y);
            feature->SetGeometry(&point);
            ASSERT_EQ(layer->CreateFeature(feature.get()), OGRERR_NONE);
        }
    }
    const FieldDataResult result = read_field_data(file);
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.data.crs.label, "UTM 17N");
    // 26917 is zone 17 north on NAD83. The label would read the same for WGS 84, whose code is
    // 32617, so the code is what shows that the datum was kept.
    EXPECT_EQ(result.data.crs.epsg, 26917);
    ASSERT_EQ(result.data.fixes.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto utm = proj_transform("EPSG:4269", "EPSG:26917", lonlat[i][0], lonlat[i][1]);
        EXPECT_NEAR(result.data.fixes[i].x, utm.x, metre_tolerance);
        EXPECT_NEAR(result.data.fixes[i].y, utm.y, metre_tolerance);
    }
}

TEST(ReadFieldData, PrjBesideATableNamesItsCrs) {
    ScratchDirectory dir;
    const fs::path file = dir / "swiss.csv";
    write_bytes(dir / "swiss.csv", "easting,northing\n2600000,1200000\n2600100,1200050\n");
    OGRSpatialReference lv95;
    lv95.importFromEPSG(2056);
    char* wkt = nullptr;
    // exportToWkt allocates the text and hands it to the caller, who must release it with CPLFree
    // once the file is written.
    lv95.exportToWkt(&wkt);
    write_bytes(dir / "swiss.prj", wkt);
    CPLFree(wkt);
    const FieldDataResult result = read_field_data(file);
    ASSERT_TRUE(result.ok()) << result.error;
    // A projected system in metres is used as it is, though it is not a UTM zone. Its label is
    // then the EPSG code, and the coordinates stay exactly as written.
    EXPECT_EQ(result.data.crs.label, "EPSG:2056");
    EXPECT_EQ(result.data.crs.epsg, 2056);
    ASSERT_EQ(result.data.fixes.size(), 2u);
    EXPECT_EQ(result.data.fixes[1].x, 2600100.0);
}

TEST(IsFieldDataFile, ByExtensionAndForTextByItsHeader) {
    ScratchDirectory dir;
    write_bytes(dir / "header.txt", "Lon;Lat;Name\n32.5;-1;A\n");
    write_bytes(dir / "points.txt", "A1        01   04    89                          34001 4510001\n");
    struct Case {
        const char* name;
        bool field_data;
    };
    // Two of these files exist, header.txt and points.txt. The others show that a known extension
    // is enough, in either case, without opening the file. A .txt file is judged by its first
    // line, so the missing one is refused.
    const Case cases[] = {{"a.csv", true},       {"A.TSV", true},        {"b.gpx", true},      {"c.GPKG", true},
                          {"d.shp", true},       {"e.geojson", true},    {"f.json", true},     {"header.txt", true},
                          {"points.txt", false}, {"missing.txt", false}, {"BIRDS.DAT", false}, {"g.kml", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_field_data_file(dir / c.name), c.field_data);
    }
}

struct BadCase {
    const char* file_name;
    std::function<void(const fs::path&)> write;  // null: no file
    // The whole message, with the file's name and not its path.
    const char* message;
};

void write_text(const fs::path& file, std::string_view text) { write_bytes(file, text); }

TEST(ReadFieldData, BadInputGivesItsMessageAndPrintsNothing) {
    // One latitude of 95 fails the whole file, while a row with a missing coordinate is merely
    // skipped. The GeoPackage text is given with its length, 16 bytes up to and including the zero
    // and 23 after it, because a length taken from the literal would end at the zero.
    const BadCase cases[] = {
        {"columns.csv", [](const fs::path& f) { write_text(f, "date,lat_deg,lon_deg\n2021-03-01,-1,32\n"); },
         "No coordinate columns found: date, lat_deg, lon_deg"},
        {"north.csv", [](const fs::path& f) { write_text(f, "lon,lat\n32.5,-1\n32.5,95\n"); },
         "Latitude outside \u00B190 in north.csv"},
        {"east.tsv", [](const fs::path& f) { write_text(f, "lon\tlat\n190.5\t-1\n"); },
         "Longitude outside \u00B1180 in east.tsv"},
        {"missing.csv", nullptr, "Cannot open missing.csv as CSV"},
        {"empty.csv", [](const fs::path& f) { write_text(f, ""); }, "Cannot open empty.csv as CSV"},
        {"broken.gpkg",
         [](const fs::path& f) { write_text(f, std::string_view("SQLite format 3\0garbage garbage garbage", 39)); },
         "Cannot open broken.gpkg as GeoPackage"},
        {"broken.gpx", [](const fs::path& f) { write_text(f, "<gpx><trk><trkseg><trkpt lat="); },
         "Cannot open broken.gpx as GPX"},
        {"broken.shp", [](const fs::path& f) { write_text(f, std::string(100, '\x01')); },
         "Cannot open broken.shp as Shapefile"},
        {"broken.json", [](const fs::path& f) { write_text(f, "{\"type\": \"FeatureCollection\", \"features\": [{"); },
         "Cannot open broken.json as GeoJSON"},
        {"lines.geojson",
         [](const fs::path& f) {
             write_text(f,
                        R"({"type": "FeatureCollection", "features": [{"type": "Feature", "properties": {},
"geometry": {"type": "LineString", "coordinates": [[32.5, -1.0], [32.6, -1.1]]}}]})");
         },
         "No point geometries in lines.geojson"},
        {"empty.gpx",
         [](const fs::path& f) { write_text(f, "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"t\"></gpx>"); },
         "No point geometries in empty.gpx"},
        {"infinite.gpkg",
         [](const fs::path& f) {
             GDALAllRegister();
             GDALDatasetUniquePtr dataset(
                 GetGDALDriverManager()->GetDriverByName("GPKG")->Create(f.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
             OGRLayer* layer = dataset->CreateLayer("fixes", nullptr, wkbPoint, nullptr);
             // GDAL complains of the extent it cannot store; the file is what the test wants.
             CPLPushErrorHandler(CPLQuietErrorHandler);
             OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(layer->GetLayerDefn()));
             OGRPoint point(std::numeric_limits<double>::infinity(), 5.0);
             feature->SetGeometry(&point);
             // An EXPECT and not an ASSERT, which would return from the lambda and leave the quiet
             // error handler installed for later tests.
             EXPECT_EQ(layer->CreateFeature(feature.get()), OGRERR_NONE);
             // Closes the dataset while the quiet handler is still in place, since closing can
             // write the extent and complain again. The handler is removed after that.
             dataset.reset();
             CPLPopErrorHandler();
         },
         "Coordinates not finite in infinite.gpkg"},
    };
    ScratchDirectory dir;
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.file_name);
        const fs::path file = dir / c.file_name;
        // A null writer makes an empty function, which tests false, so the file stays missing.
        // Writing comes before the capture, so its output does not count.
        if (c.write) c.write(file);
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        const FieldDataResult result = read_field_data(file);
        // Both captures end here, before the expectations, so that a failure below is printed as
        // usual and not swallowed.
        const std::string printed = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.error, c.message);
        EXPECT_EQ(printed, "");
    }
}

}  // namespace
}  // namespace zavel::gis
