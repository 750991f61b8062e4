// Field data in: GPS-collar tables, GPX tracks and GIS point layers read through GDAL and projected to metres.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zavel::gis {

// A fix's time as the file gives it: the civil date (proleptic Gregorian) and time of day as written,
// and the offset from UTC when the file states one.
// ISO text with a zone ("2021-03-01T23:30:00+02:00") keeps the local date and time as written (here
// 1 March, 23:30) with utc_offset_minutes = 120; subtract the offset for UTC. Seconds since 1970 (a `t`
// column of numbers) are UTC: the UTC date and time with an offset of 0.
struct FixTime {
    std::int32_t year = 1970;                        // full year, e.g. 1999 or 2000
    std::uint8_t month = 1;                          // 1..12
    std::uint8_t day = 1;                            // 1..31, a real day of that month
    bool has_clock = false;                          // a time of day was given (else hour, minute, second are 0)
    std::uint8_t hour = 0;                           // 0..23
    std::uint8_t minute = 0;                         // 0..59
    double second = 0.0;                             // 0 <= second < 61, with its fraction
    std::optional<std::int32_t> utc_offset_minutes;  // east of Greenwich positive; none when not stated
};

// One fix: planar coordinates in metres and what the row says about it.
struct Fix {
    double x = 0.0;               // easting in metres of the data's CRS
    double y = 0.0;               // northing in metres
    std::string animal;           // the animal column's text as written (UTF-8 where the file is); empty if none
    std::optional<FixTime> time;  // none when the file has no time column or this row's time is not understood
    std::string burst;            // the burst column's text (one uninterrupted tracking session); empty if none
    bool flagged = false;         // marked as an outlier: Movebank's `visible` false, or its
                                  // `manually-marked-outlier` or `algorithm-marked-outlier` true
};

// The planar coordinate system the fixes are in.
struct CrsInfo {
    std::string label;      // short, for a status row: "UTM 36S", "EPSG:2056", or the CRS's name cut to 20 characters
    std::string wkt;        // WKT2 of the CRS; empty when the file names none (easting/northing taken as metres)
    std::int32_t epsg = 0;  // EPSG code when known, else 0
};

// What read_field_data gives for a file that could be read.
struct FieldData {
    std::vector<Fix> fixes;          // in file order; no capacity limit here (the caller applies its own)
    CrsInfo crs;                     // empty label and WKT for a table of easting/northing without a CRS
    std::uint32_t skipped_rows = 0;  // rows or features without usable coordinates (missing, not numbers,
                                     // no geometry, not a point)
    std::vector<std::string> notes;  // things the user should know, one short sentence each, e.g.
                                     // "Fixes span UTM zones 35 to 37, projected into zone 36"
    // Per extra column asked for (in the order asked), its value at each fix of fixes; NaN where empty, not a
    // number, or the column is missing (then named in missing_columns).
    std::vector<std::vector<double>> extra_values;
    std::vector<std::string> missing_columns;
    // Where reading stopped when GDAL reported damage while reading the features (the file is read only in part:
    // the fixes are those read before and after it), e.g. "feature 68 of 240: <GDAL's message>; 173 features
    // after it unreadable"; empty when the file was read whole. Features lost to damage are not skipped_rows.
    std::string damage;
};

// The outcome of read_field_data: the data, or a message saying why nothing was read.
struct FieldDataResult {
    FieldData data;  // meaningful only when ok()
    // Empty when read; else one short line (UTF-8), e.g. "No coordinate columns found: date, lat_deg".
    std::string error;
    bool ok() const { return error.empty(); }
};

// The coordinate system a user names for data that carry none (points files, free-format files), or why not.
struct CrsLookup {
    CrsInfo crs;        // label, WKT and EPSG code, described as the fixes of field data are
    std::string error;  // empty when found; else one short line (UTF-8)
    bool ok() const { return error.empty(); }
};

// The projected coordinate system in metres that code names: anything PROJ takes ("EPSG:32736", a WKT, a PROJ
// string). A geographic system, or one in other units, is refused: the fixes it would describe are in metres.
CrsLookup crs_from_code(const std::string& code);

// True when the file's name says it holds field data: .csv, .tsv, .gpx, .gpkg, .shp, .geojson, .json (any case),
// or .txt when its first row names coordinate columns (the file is opened to look; an unreadable .txt gives false).
bool is_field_data_file(const std::filesystem::path& path);

// Reads the fixes of a field data file, choosing the format by its extension (as is_field_data_file; any other
// name is read as a table). Tables: comma, semicolon or tab separated, quoted fields, UTF-8 BOM, CR LF; columns
// found by name, case-insensitively: longitude/latitude (preferred) or easting/northing, animal and time.
// GPX: track points, else route points, else waypoints; a track or route point without a name of its own takes
// its track's or route's name.
// GIS layers: the first layer with point geometries. Longitude/latitude go to the UTM zone of the median
// longitude (south when the median latitude is below 0); a declared projected CRS in metres is kept; any other
// projected CRS is reprojected to UTM likewise. GDAL's own messages are caught, never printed.
// Never throws; a damaged file gives an error, or the fixes GDAL could read before the damage.
// extra_columns names further numeric columns to read into FieldData::extra_values (names matched case-insensitively; one
// the file does not have is listed in missing_columns and reads as NaN).
FieldDataResult read_field_data(const std::filesystem::path& path, const std::vector<std::string>& extra_columns = {});

}  // namespace zavel::gis
