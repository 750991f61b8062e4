// Field data through GDAL's vector drivers (CSV, GPX, GeoPackage, Shapefile, GeoJSON), projected with PROJ.
#include "zavel/gis/field_data.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogr_core.h>
#include <ogr_feature.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <span>
#include <string_view>
#include <system_error>

#include "zavel/gis/gdal_module.h"
#include "zavel/gis/gdal_support.h"

namespace zavel::gis {
namespace {

using detail::equal_ignoring_case;
using detail::GdalSession;
using detail::open_vector;
using detail::TransformPtr;
using detail::trim_blanks;

// Where the fixes come from, by the file's extension.
enum class Source : std::uint8_t { Table, Gpx, GeoPackage, Shapefile, GeoJson };

Source source_of(const std::filesystem::path& path) {
    const std::string ext = detail::lower_extension(path);
    if (ext == "gpx") return Source::Gpx;
    if (ext == "gpkg") return Source::GeoPackage;
    if (ext == "shp") return Source::Shapefile;
    if (ext == "geojson" || ext == "json") return Source::GeoJson;
    return Source::Table;
}

const char* driver_of(Source source) {
    switch (source) {
        case Source::Gpx:
            return "GPX";
        case Source::GeoPackage:
            return "GPKG";
        case Source::Shapefile:
            return "ESRI Shapefile";
        case Source::GeoJson:
            return "GeoJSON";
        case Source::Table:
            break;
    }
    return "CSV";
}

// The format's name in messages.
const char* format_name_of(Source source) {
    switch (source) {
        case Source::Gpx:
            return "GPX";
        case Source::GeoPackage:
            return "GeoPackage";
        case Source::Shapefile:
            return "Shapefile";
        case Source::GeoJson:
            return "GeoJSON";
        case Source::Table:
            break;
    }
    return "CSV";
}

// Column names, each list in order of preference.
constexpr std::string_view longitude_names[] = {"lon", "long", "longitude", "location-long"};
constexpr std::string_view latitude_names[] = {"lat", "latitude", "location-lat"};
constexpr std::string_view easting_names[] = {"x", "easting", "utm_x", "utm.easting", "utm-easting"};
constexpr std::string_view northing_names[] = {"y", "northing", "utm_y", "utm.northing", "utm-northing"};
constexpr std::string_view animal_names[] = {"id", "animal", "individual-local-identifier", "tag-local-identifier",
                                             "name"};
constexpr std::string_view time_names[] = {"timestamp", "datetime", "date", "time", "t"};
constexpr std::string_view burst_names[] = {"burst", "burst_id", "burst-id"};
// Movebank's marks of fixes not to use: not visible, or an outlier by hand or by its filters.
constexpr std::string_view visible_names[] = {"visible"};
constexpr std::string_view manual_outlier_names[] = {"manually-marked-outlier"};
constexpr std::string_view algorithm_outlier_names[] = {"algorithm-marked-outlier"};

// A field found by one of a list of names.
struct FoundField {
    int index = -1;         // -1 when none of the names is a field
    std::string_view name;  // the list's name that matched
};

// The first field named by the earliest name of the list that any field has.
FoundField find_field(const OGRFeatureDefn& defn, std::span<const std::string_view> names) {
    for (std::string_view name : names) {
        for (int i = 0; i < defn.GetFieldCount(); ++i) {
            if (equal_ignoring_case(defn.GetFieldDefn(i)->GetNameRef(), name)) return {i, name};
        }
    }
    return {};
}

// The coordinate columns of a table, by the names of its header.
struct CoordinateColumns {
    std::string_view x_name;
    std::string_view y_name;
    bool geographic = false;  // longitude/latitude rather than easting/northing
};

// Longitude/latitude when both are there (they come with a known CRS), else easting/northing.
std::optional<CoordinateColumns> choose_coordinate_columns(const OGRFeatureDefn& defn) {
    const FoundField lon = find_field(defn, longitude_names);
    const FoundField lat = find_field(defn, latitude_names);
    if (lon.index >= 0 && lat.index >= 0) return CoordinateColumns{lon.name, lat.name, true};
    const FoundField x = find_field(defn, easting_names);
    const FoundField y = find_field(defn, northing_names);
    if (x.index >= 0 && y.index >= 0) return CoordinateColumns{x.name, y.name, false};
    return std::nullopt;
}

std::string field_names_of(const OGRFeatureDefn& defn) {
    std::string names;
    for (int i = 0; i < defn.GetFieldCount(); ++i) {
        if (i > 0) names += ", ";
        names += defn.GetFieldDefn(i)->GetNameRef();
    }
    return names;
}

// The name GDAL opens a file under: its absolute path, so that no name is taken for a URL or a virtual file.
std::string open_name_of(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return (error ? path : absolute).string();
}

// The name GDAL opens a table under: the CSV driver whatever the extension.
std::string table_name_of(const std::filesystem::path& path) { return "CSV:" + open_name_of(path); }

// A finite real number in the whole of the text (blanks around it allowed); nullopt otherwise.
std::optional<double> parse_number(std::string_view text) {
    text = trim_blanks(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A time from its parts when they make a real date and time of day.
std::optional<FixTime> make_time(int year, int month, int day, bool has_clock, int hour, int minute, double second,
                                 int tz_flag) {
    namespace chrono = std::chrono;
    const chrono::year_month_day date{chrono::year{year}, chrono::month{static_cast<unsigned>(std::max(month, 0))},
                                      chrono::day{static_cast<unsigned>(std::max(day, 0))}};
    if (year < 1 || year > 9999 || month < 1 || day < 1 || !date.ok()) return std::nullopt;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || !(second >= 0.0 && second < 61.0)) return std::nullopt;
    FixTime time;
    time.year = year;
    time.month = static_cast<std::uint8_t>(month);
    time.day = static_cast<std::uint8_t>(day);
    time.has_clock = has_clock;
    if (has_clock) {
        time.hour = static_cast<std::uint8_t>(hour);
        time.minute = static_cast<std::uint8_t>(minute);
        time.second = second;
    }
    // GDAL's zone flag: 0 unknown, 1 local time, 100 UTC, each step a quarter of an hour.
    if (tz_flag > 1) time.utc_offset_minutes = (tz_flag - 100) * 15;
    return time;
}

// Seconds since 1970-01-01 00:00 UTC as the UTC date and time; nullopt outside the years 1 to 9999.
std::optional<FixTime> time_from_unix_seconds(double seconds) {
    namespace chrono = std::chrono;
    if (!(seconds >= -62135596800.0 && seconds < 253402300800.0)) return std::nullopt;
    const double whole = std::floor(seconds);
    const auto total = static_cast<std::int64_t>(whole);
    std::int64_t days = total / 86400;
    std::int64_t rest = total % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    const chrono::year_month_day date{chrono::sys_days{chrono::days{days}}};
    return make_time(static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
                     static_cast<int>(static_cast<unsigned>(date.day())), true, static_cast<int>(rest / 3600),
                     static_cast<int>(rest / 60 % 60), static_cast<double>(rest % 60) + (seconds - whole), 100);
}

// A date, date and time, or time of day in text ("2021-03-01", "2021-03-01 12:00:00", "2021-03-01T12:00:00Z",
// "12:00:00"), through GDAL's date parser; a time of day alone has year 0.
struct ParsedText {
    OGRField field{};
    bool has_date = false;
    bool has_clock = false;
};

std::optional<ParsedText> parse_time_text(std::string_view text) {
    const std::string trimmed(trim_blanks(text));
    ParsedText parsed;
    if (trimmed.empty()) return std::nullopt;
    // The parser complains of years it cannot hold; that is no damage of the file.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    const int understood = OGRParseDate(trimmed.c_str(), &parsed.field, 0);
    CPLPopErrorHandler();
    if (understood != TRUE) return std::nullopt;
    parsed.has_date = parsed.field.Date.Month != 0;
    parsed.has_clock = trimmed.find(':') != std::string::npos;
    return parsed;
}

// Where a layer's animal names and times are.
struct AttributeColumns {
    int animal = -1;
    int burst = -1;
    int visible = -1;
    int manual_outlier = -1;
    int algorithm_outlier = -1;
    int time = -1;
    bool time_is_unix = false;  // the `t` column: numbers are seconds since 1970
    int clock = -1;             // a `time` column beside a `date` column: its time of day completes the date
};

AttributeColumns find_attribute_columns(const OGRFeatureDefn& defn) {
    AttributeColumns columns;
    columns.animal = find_field(defn, animal_names).index;
    columns.burst = find_field(defn, burst_names).index;
    columns.visible = find_field(defn, visible_names).index;
    columns.manual_outlier = find_field(defn, manual_outlier_names).index;
    columns.algorithm_outlier = find_field(defn, algorithm_outlier_names).index;
    const FoundField time = find_field(defn, time_names);
    columns.time = time.index;
    columns.time_is_unix = time.name == "t";
    if (time.name == "date") {
        constexpr std::string_view clock_names[] = {"time"};
        columns.clock = find_field(defn, clock_names).index;
    }
    return columns;
}

bool is_number_type(OGRFieldType type) { return type == OFTInteger || type == OFTInteger64 || type == OFTReal; }

// The time in one field, with or without its time of day.
std::optional<FixTime> time_in_field(const OGRFeature& feature, int index, bool is_unix) {
    const OGRFieldType type = feature.GetFieldDefnRef(index)->GetType();
    if (type == OFTDate || type == OFTDateTime) {
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, tz_flag = 0;
        float second = 0.0f;
        if (!feature.GetFieldAsDateTime(index, &year, &month, &day, &hour, &minute, &second, &tz_flag))
            return std::nullopt;
        return make_time(year, month, day, type == OFTDateTime, hour, minute, static_cast<double>(second), tz_flag);
    }
    if (is_number_type(type)) {
        if (!is_unix) return std::nullopt;
        return time_from_unix_seconds(feature.GetFieldAsDouble(index));
    }
    if (type != OFTString) return std::nullopt;
    const std::string_view text = feature.GetFieldAsString(index);
    if (is_unix) {
        if (const auto seconds = parse_number(text)) return time_from_unix_seconds(*seconds);
    }
    const auto parsed = parse_time_text(text);
    if (!parsed || !parsed->has_date) return std::nullopt;
    const OGRField& f = parsed->field;
    return make_time(f.Date.Year, f.Date.Month, f.Date.Day, parsed->has_clock, f.Date.Hour, f.Date.Minute,
                     static_cast<double>(f.Date.Second), f.Date.TZFlag);
}

// The time of day (and zone) of a `time` column that completes a date.
void add_clock(const OGRFeature& feature, int index, FixTime& time) {
    if (!feature.IsFieldSetAndNotNull(index)) return;
    int hour = 0, minute = 0, tz_flag = 0;
    double second = 0.0;
    const OGRFieldType type = feature.GetFieldDefnRef(index)->GetType();
    if (type == OFTTime || type == OFTDateTime) {
        int year = 0, month = 0, day = 0;
        float single_second = 0.0f;
        if (!feature.GetFieldAsDateTime(index, &year, &month, &day, &hour, &minute, &single_second, &tz_flag)) return;
        second = static_cast<double>(single_second);
    } else if (type == OFTString) {
        const auto parsed = parse_time_text(feature.GetFieldAsString(index));
        if (!parsed || !parsed->has_clock) return;
        hour = parsed->field.Date.Hour;
        minute = parsed->field.Date.Minute;
        second = static_cast<double>(parsed->field.Date.Second);
        tz_flag = parsed->field.Date.TZFlag;
    } else {
        return;
    }
    const auto clocked = make_time(time.year, time.month, time.day, true, hour, minute, second, tz_flag);
    if (clocked) time = *clocked;
}

// The extra numeric columns asked for by the read in progress on this thread (set by gdal_read_field_data for
// the length of its call), so that the readers of every format pick them up without passing them down.
thread_local const std::vector<std::string>* requested_columns = nullptr;

// Fixes as read, in the source's coordinates.
struct RawFix {
    double x = 0.0;
    double y = 0.0;
    std::string animal;
    std::optional<FixTime> time;
    std::string burst;
    bool flagged = false;
};

struct RawSource {
    std::vector<RawFix> fixes;
    std::optional<OGRSpatialReference> srs;  // none: planar metres without a named CRS
    std::uint32_t skipped = 0;
    std::uint32_t times_not_understood = 0;
    bool non_finite = false;
    bool damaged = false;            // GDAL reported an error while reading the features: the rest is lost
    std::string damage;              // where: "feature 68 of 240: GDAL's message"
    std::uint32_t lost = 0;          // features at and after the damage that gave no fix
    std::string encoding;            // the encoding the layer declares for its texts; empty when it declares none
    bool layer_without_crs = false;  // a GIS layer (not a table) that names no CRS
    std::vector<std::string> missing_columns;  // requested columns the layer does not have
    std::vector<std::vector<double>> extra;    // per fix, the requested columns' values
};

// Watches a layer's reading for damage: the first feature at which GDAL reports an error.
class DamageWatch {
public:
    DamageWatch(const GdalSession& session, OGRLayer& layer)
        : session_(session), failures_before_(session.failure_count()), count_(layer.GetFeatureCount(FALSE)) {}

    // After feature number (from 1) was fetched: true once reading has met damage, which source then records.
    bool check(std::uint64_t number, RawSource& source) const {
        if (source.damaged) return true;
        if (session_.failure_count() <= failures_before_) return false;
        source.damaged = true;
        source.damage = "feature " + std::to_string(number);
        if (count_ >= 0) source.damage += " of " + std::to_string(count_);
        if (!session_.last_failure().empty()) source.damage += ": " + session_.last_failure();
        return true;
    }

    // After the loop: an error at its end (no feature came after it) is damage too.
    void finish(std::uint64_t read, RawSource& source) const {
        if (source.damaged || session_.failure_count() <= failures_before_) return;
        source.damaged = true;
        source.damage = "after feature " + std::to_string(read);
        if (count_ >= 0) source.damage += " of " + std::to_string(count_);
        if (!session_.last_failure().empty()) source.damage += ": " + session_.last_failure();
    }

private:
    const GdalSession& session_;
    int failures_before_;
    GIntBig count_;
};

// The requested columns a layer does not have.
std::vector<std::string> missing_in(const OGRFeatureDefn& defn) {
    std::vector<std::string> missing;
    if (requested_columns == nullptr) return missing;
    for (const std::string& name : *requested_columns)
        if (defn.GetFieldIndex(name.c_str()) < 0) missing.push_back(name);
    return missing;
}

// The animal, time, burst and outlier mark a feature gives.
struct RowAttributes {
    std::string animal;
    std::optional<FixTime> time;
    std::string burst;
    std::vector<double> extra;
    bool flagged = false;
};

// A name as UTF-8, decoded once here so that every output spells it alike: the text itself when it is UTF-8, else
// from the encoding the layer declares, else from Latin-1 (a table of a Windows or older Unix program).
std::string decoded_name(std::string_view text, const std::string& declared) {
    const std::string raw(text);
    if (CPLIsUTF8(raw.c_str(), static_cast<int>(raw.size()))) return raw;
    const char* from = declared.empty() ? CPL_ENC_ISO8859_1 : declared.c_str();
    char* recoded = CPLRecode(raw.c_str(), from, CPL_ENC_UTF8);
    std::string utf8 = recoded != nullptr ? recoded : "";
    CPLFree(recoded);
    if (!CPLIsUTF8(utf8.c_str(), static_cast<int>(utf8.size()))) {
        recoded = CPLRecode(raw.c_str(), CPL_ENC_ISO8859_1, CPL_ENC_UTF8);
        utf8 = recoded != nullptr ? recoded : "";
        CPLFree(recoded);
    }
    return utf8;
}

// The encoding a layer declares for its texts (a Shapefile's .cpg or code page), empty when none.
std::string declared_encoding(OGRLayer& layer) {
    const char* encoding = layer.GetMetadataItem("SOURCE_ENCODING", "SHAPEFILE");
    return encoding != nullptr ? encoding : "";
}

// A yes-or-no field's value as Movebank and most tools write it ("true", "FALSE", "t", "1", a boolean or number
// field); none when the field is empty or says neither.
std::optional<bool> truth_in_field(const OGRFeature& feature, int index) {
    if (index < 0 || !feature.IsFieldSetAndNotNull(index)) return std::nullopt;
    std::string text(trim_blanks(feature.GetFieldAsString(index)));
    for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (text == "true" || text == "t" || text == "1" || text == "yes" || text == "y") return true;
    if (text == "false" || text == "f" || text == "0" || text == "no" || text == "n") return false;
    return std::nullopt;
}

// The requested columns' values of a feature: numbers, NaN where empty, missing or not a number.
std::vector<double> extra_values(const OGRFeature& feature) {
    std::vector<double> values;
    if (requested_columns == nullptr) return values;
    for (const std::string& name : *requested_columns) {
        const int index = feature.GetDefnRef()->GetFieldIndex(name.c_str());
        double value = std::numeric_limits<double>::quiet_NaN();
        if (index >= 0 && feature.IsFieldSetAndNotNull(index)) {
            if (is_number_type(feature.GetFieldDefnRef(index)->GetType())) value = feature.GetFieldAsDouble(index);
            else if (const std::optional<double> parsed = parse_number(feature.GetFieldAsString(index))) value = *parsed;
        }
        values.push_back(value);
    }
    return values;
}

RowAttributes attributes_of(const OGRFeature& feature, const AttributeColumns& columns, RawSource& source) {
    RowAttributes row;
    if (columns.animal >= 0 && feature.IsFieldSetAndNotNull(columns.animal))
        row.animal = decoded_name(trim_blanks(feature.GetFieldAsString(columns.animal)), source.encoding);
    if (columns.burst >= 0 && feature.IsFieldSetAndNotNull(columns.burst))
        row.burst = decoded_name(trim_blanks(feature.GetFieldAsString(columns.burst)), source.encoding);
    row.flagged = truth_in_field(feature, columns.visible) == false ||
                  truth_in_field(feature, columns.manual_outlier) == true ||
                  truth_in_field(feature, columns.algorithm_outlier) == true;
    if (columns.time >= 0 && feature.IsFieldSetAndNotNull(columns.time)) {
        row.time = time_in_field(feature, columns.time, columns.time_is_unix);
        if (row.time && !row.time->has_clock && columns.clock >= 0) add_clock(feature, columns.clock, *row.time);
        if (!row.time && !trim_blanks(feature.GetFieldAsString(columns.time)).empty()) ++source.times_not_understood;
    }
    row.extra = extra_values(feature);
    return row;
}

// A coordinate field's value: GDAL's number when it typed the field as one, else the whole text as a number.
std::optional<double> coordinate_in_field(const OGRFeature& feature, int index) {
    if (index < 0 || !feature.IsFieldSetAndNotNull(index)) return std::nullopt;
    if (is_number_type(feature.GetFieldDefnRef(index)->GetType())) return feature.GetFieldAsDouble(index);
    return parse_number(feature.GetFieldAsString(index));
}

// Reads a table through the CSV driver: the header picks the columns, then the driver reads them as numbers.
std::optional<RawSource> read_table(const std::filesystem::path& path, const GdalSession& session, std::string& error) {
    const std::string name = table_name_of(path);
    std::optional<CoordinateColumns> columns;
    {
        GDALDatasetUniquePtr header = open_vector(name, "CSV");
        OGRLayer* layer = header ? header->GetLayer(0) : nullptr;
        if (layer == nullptr) return std::nullopt;
        columns = choose_coordinate_columns(*layer->GetLayerDefn());
        if (!columns) {
            error = "No coordinate columns found: " + field_names_of(*layer->GetLayerDefn());
            return std::nullopt;
        }
    }
    const std::string x_option = "X_POSSIBLE_NAMES=" + std::string(columns->x_name);
    const std::string y_option = "Y_POSSIBLE_NAMES=" + std::string(columns->y_name);
    const char* const options[] = {x_option.c_str(), y_option.c_str(), "KEEP_GEOM_COLUMNS=YES", nullptr};
    GDALDatasetUniquePtr dataset = open_vector(name, "CSV", options);
    OGRLayer* layer = dataset ? dataset->GetLayer(0) : nullptr;
    if (layer == nullptr) return std::nullopt;

    const OGRFeatureDefn& defn = *layer->GetLayerDefn();
    const std::string_view x_names[] = {columns->x_name};
    const std::string_view y_names[] = {columns->y_name};
    const int x_index = find_field(defn, x_names).index;
    const int y_index = find_field(defn, y_names).index;
    const AttributeColumns attributes = find_attribute_columns(defn);

    RawSource source;
    source.encoding = declared_encoding(*layer);

    source.missing_columns = missing_in(defn);
    if (const OGRSpatialReference* srs = layer->GetSpatialRef()) {
        // A .prj beside the table names its CRS.
        source.srs = *srs;
    } else if (columns->geographic) {
        source.srs.emplace();
        source.srs->importFromEPSG(4326);
    }
    const DamageWatch watch(session, *layer);
    std::uint64_t number = 0;
    for (auto&& feature : *layer) {
        const bool damaged = watch.check(++number, source);
        const auto x = coordinate_in_field(*feature, x_index);
        const auto y = coordinate_in_field(*feature, y_index);
        if (!x || !y) {
            // Rows after damage are lost to it, not rows without coordinates.
            ++(damaged ? source.lost : source.skipped);
            continue;
        }
        RowAttributes row = attributes_of(*feature, attributes, source);
        source.fixes.push_back({*x, *y, std::move(row.animal), row.time, std::move(row.burst), row.flagged});
        source.extra.push_back(std::move(row.extra));
    }
    watch.finish(number, source);
    return source;
}

// True for a point, or several, that is not empty.
bool holds_points(const OGRGeometry* geometry) {
    if (geometry == nullptr || geometry->IsEmpty()) return false;
    const OGRwkbGeometryType type = wkbFlatten(geometry->getGeometryType());
    return type == wkbPoint || type == wkbMultiPoint;
}

// Adds the points of a geometry that holds_points as fixes, each with the row's animal and time.
void add_points(const OGRGeometry& geometry, const RowAttributes& row, RawSource& source) {
    const auto add = [&](const OGRPoint& point) {
        if (point.IsEmpty()) return;
        if (!std::isfinite(point.getX()) || !std::isfinite(point.getY())) source.non_finite = true;
        source.fixes.push_back({point.getX(), point.getY(), row.animal, row.time, row.burst, row.flagged});
        source.extra.push_back(row.extra);
    };
    if (wkbFlatten(geometry.getGeometryType()) == wkbPoint) {
        add(*geometry.toPoint());
        return;
    }
    for (const OGRPoint* point : *geometry.toMultiPoint()) add(*point);
}

// The names of a GPX file's tracks or routes by their feature id.
std::map<GIntBig, std::string> names_by_fid(GDALDataset& dataset, const char* layer_name) {
    std::map<GIntBig, std::string> names;
    OGRLayer* layer = dataset.GetLayerByName(layer_name);
    if (layer == nullptr) return names;
    const int index = layer->GetLayerDefn()->GetFieldIndex("name");
    if (index < 0) return names;
    for (auto&& feature : *layer) {
        if (feature->IsFieldSetAndNotNull(index))
            names[feature->GetFID()] = decoded_name(trim_blanks(feature->GetFieldAsString(index)), {});
    }
    return names;
}

// Reads the point features of one layer; group_names, when given, names each fix by the feature id in
// its group_field (a GPX track point by its track) unless the point has a name of its own.
RawSource read_points_layer(OGRLayer& layer, const GdalSession& session,
                            const std::map<GIntBig, std::string>* group_names = nullptr,
                            const char* group_field = nullptr) {
    RawSource source;
    source.encoding = declared_encoding(layer);
    const OGRFeatureDefn& defn = *layer.GetLayerDefn();
    const AttributeColumns attributes = find_attribute_columns(defn);
    source.missing_columns = missing_in(defn);
    const int group_index = group_field != nullptr ? defn.GetFieldIndex(group_field) : -1;
    // An engineering CRS ("Undefined Cartesian SRS" of a GeoPackage) says no more than metres without a CRS.
    if (const OGRSpatialReference* srs = layer.GetSpatialRef(); srs != nullptr && !srs->IsLocal()) source.srs = *srs;
    const DamageWatch watch(session, layer);
    std::uint64_t number = 0;
    for (auto&& feature : layer) {
        const bool damaged = watch.check(++number, source);
        const OGRGeometry* geometry = feature->GetGeometryRef();
        if (!holds_points(geometry)) {
            // Features after damage are lost to it, not features without a point.
            ++(damaged ? source.lost : source.skipped);
            continue;
        }
        RowAttributes row = attributes_of(*feature, attributes, source);
        if (row.animal.empty() && group_names != nullptr && group_index >= 0 &&
            feature->IsFieldSetAndNotNull(group_index)) {
            const auto found = group_names->find(feature->GetFieldAsInteger64(group_index));
            if (found != group_names->end()) row.animal = found->second;
        }
        add_points(*geometry, row, source);
    }
    watch.finish(number, source);
    return source;
}

// GPX: track points, else route points, else waypoints.
std::optional<RawSource> read_gpx(GDALDataset& dataset, const GdalSession& session) {
    struct GpxLayer {
        const char* points;
        const char* groups;
        const char* group_field;
    };
    constexpr GpxLayer layers[] = {{"track_points", "tracks", "track_fid"},
                                   {"route_points", "routes", "route_fid"},
                                   {"waypoints", nullptr, nullptr}};
    for (const GpxLayer& gpx : layers) {
        OGRLayer* layer = dataset.GetLayerByName(gpx.points);
        if (layer == nullptr) continue;
        const std::map<GIntBig, std::string> groups =
            gpx.groups != nullptr ? names_by_fid(dataset, gpx.groups) : std::map<GIntBig, std::string>{};
        RawSource source = read_points_layer(*layer, session, &groups, gpx.group_field);
        if (!source.fixes.empty()) return source;
    }
    return std::nullopt;
}

// GeoPackage, Shapefile, GeoJSON: the first layer with point geometries.
std::optional<RawSource> read_first_point_layer(GDALDataset& dataset, const GdalSession& session) {
    for (OGRLayer* layer : dataset.GetLayers()) {
        if (layer == nullptr) continue;
        RawSource source = read_points_layer(*layer, session);
        if (!source.fixes.empty()) {
            source.layer_without_crs = !source.srs.has_value();
            return source;
        }
    }
    return std::nullopt;
}

// Transforms every fix from one CRS to another; false when any fix fails or comes out not finite.
bool transform_fixes(const OGRSpatialReference& from, const OGRSpatialReference& to, std::vector<RawFix>& fixes) {
    OGRSpatialReference source = from;
    OGRSpatialReference target = to;
    detail::use_traditional_axis_order(source);
    detail::use_traditional_axis_order(target);
    const TransformPtr transform(OGRCreateCoordinateTransformation(&source, &target));
    if (!transform) return false;
    std::vector<double> x(fixes.size());
    std::vector<double> y(fixes.size());
    for (std::size_t i = 0; i < fixes.size(); ++i) {
        x[i] = fixes[i].x;
        y[i] = fixes[i].y;
    }
    std::vector<int> success(fixes.size(), FALSE);
    if (!fixes.empty() && !transform->Transform(fixes.size(), x.data(), y.data(), nullptr, nullptr, success.data()))
        return false;
    for (std::size_t i = 0; i < fixes.size(); ++i) {
        if (!success[i] || !std::isfinite(x[i]) || !std::isfinite(y[i])) return false;
        fixes[i].x = x[i];
        fixes[i].y = y[i];
    }
    return true;
}

double median_of(std::vector<double> values) {
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
    const double upper = values[middle];
    if (values.size() % 2 != 0) return upper;
    const double lower = *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle));
    return lower + (upper - lower) / 2.0;
}

// The UTM zone (1..60) of a longitude in degrees.
int utm_zone_of(double longitude) {
    const int zone = static_cast<int>(std::floor((longitude + 180.0) / 6.0)) + 1;
    return std::clamp(zone, 1, 60);
}

std::string utm_label(int zone, bool north) { return "UTM " + std::to_string(zone) + (north ? "N" : "S"); }

// The description of a CRS the fixes end up in.
CrsInfo describe(const OGRSpatialReference& srs) {
    CrsInfo crs;
    crs.epsg = detail::epsg_code_of(srs);
    crs.wkt = detail::wkt_of(srs);
    int north = 0;
    const int zone = srs.GetUTMZone(&north);
    if (zone > 0) {
        crs.label = utm_label(zone, north != 0);
    } else if (crs.epsg > 0) {
        crs.label = "EPSG:" + std::to_string(crs.epsg);
    } else {
        std::string_view name = srs.GetName() != nullptr ? srs.GetName() : "";
        std::size_t cut = std::min<std::size_t>(name.size(), 20);
        // Never cut inside a UTF-8 sequence.
        while (cut > 0 && cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        crs.label = name.substr(0, cut);
    }
    return crs;
}

// Projects the fixes into metres and gathers the outcome.
FieldDataResult finish(RawSource source, const std::string& file_name) {
    FieldDataResult result;
    if (source.non_finite) {
        result.error = "Coordinates not finite in " + file_name;
        return result;
    }
    FieldData& data = result.data;
    if (source.srs) {
        OGRSpatialReference srs = *source.srs;
        const bool metres = srs.IsProjected() && std::fabs(srs.GetLinearUnits() - 1.0) < 1e-12;
        if (srs.IsProjected() && !metres) {
            // Feet and other units: through the CRS's own geographic CRS to UTM.
            std::unique_ptr<OGRSpatialReference, void (*)(OGRSpatialReference*)> geographic(
                srs.CloneGeogCS(), [](OGRSpatialReference* s) { s->Release(); });
            if (!geographic || !transform_fixes(srs, *geographic, source.fixes)) {
                result.error = "Cannot project the fixes of " + file_name;
                return result;
            }
            srs = *geographic;
        }
        if (srs.IsGeographic()) {
            std::vector<double> longitudes;
            std::vector<double> latitudes;
            longitudes.reserve(source.fixes.size());
            latitudes.reserve(source.fixes.size());
            for (const RawFix& fix : source.fixes) {
                longitudes.push_back(fix.x);
                latitudes.push_back(fix.y);
            }
            for (double latitude : latitudes) {
                if (!(std::fabs(latitude) <= 90.0)) {
                    result.error = "Latitude outside \u00B190 in " + file_name;
                    return result;
                }
            }
            for (double longitude : longitudes) {
                if (!(std::fabs(longitude) <= 180.0)) {
                    result.error = "Longitude outside \u00B1180 in " + file_name;
                    return result;
                }
            }
            OGRSpatialReference utm;
            if (!source.fixes.empty()) {
                const int zone = utm_zone_of(median_of(longitudes));
                const bool north = median_of(latitudes) >= 0.0;
                if (srs.GetEPSGGeogCS() == 4326) {
                    utm.importFromEPSG((north ? 32600 : 32700) + zone);
                } else {
                    // Named as EPSG names UTM zones, so that GDAL finds the EPSG code where there is one.
                    const std::string name = std::string(srs.GetName() != nullptr ? srs.GetName() : "unnamed") +
                                             " / UTM zone " + std::to_string(zone) + (north ? "N" : "S");
                    utm.SetProjCS(name.c_str());
                    utm.CopyGeogCSFrom(&srs);
                    utm.SetUTM(zone, north ? TRUE : FALSE);
                }
                const auto [west, east] = std::minmax_element(longitudes.begin(), longitudes.end());
                const int west_zone = utm_zone_of(*west);
                const int east_zone = utm_zone_of(*east);
                if (west_zone != east_zone) {
                    data.notes.push_back("Fixes span UTM zones " + std::to_string(west_zone) + " to " +
                                         std::to_string(east_zone) + ", projected into zone " + std::to_string(zone));
                }
                if (!transform_fixes(srs, utm, source.fixes)) {
                    result.error = "Cannot project the fixes of " + file_name;
                    return result;
                }
                data.crs = describe(utm);
            }
        } else if (metres) {
            data.crs = describe(srs);
        } else {
            result.error = "Coordinate system of " + file_name + " is neither geographic nor projected";
            return result;
        }
    } else if (source.layer_without_crs) {
        data.notes.push_back("No coordinate system in " + file_name + ": coordinates taken as metres");
    }
    for (const RawFix& fix : source.fixes) {
        if (!std::isfinite(fix.x) || !std::isfinite(fix.y)) {
            result.error = "Coordinates not finite in " + file_name;
            return result;
        }
    }
    if (source.damaged) data.notes.push_back("Reading stopped at damage in " + file_name);
    if (source.times_not_understood > 0) {
        data.notes.push_back("Times not understood in " + std::to_string(source.times_not_understood) +
                             (source.times_not_understood == 1 ? " row" : " rows"));
    }
    data.skipped_rows = source.skipped;
    if (source.damaged) {
        data.damage = source.damage;
        if (source.lost > 0)
            data.damage += "; " + std::to_string(source.lost) + (source.lost == 1 ? " feature" : " features") +
                           " after it unreadable";
    }
    data.fixes.reserve(source.fixes.size());
    for (RawFix& fix : source.fixes) data.fixes.push_back({fix.x, fix.y, std::move(fix.animal), fix.time, std::move(fix.burst), fix.flagged});
    if (requested_columns != nullptr) {
        data.extra_values.assign(requested_columns->size(), {});
        for (std::size_t c = 0; c < requested_columns->size(); ++c) {
            data.extra_values[c].reserve(source.extra.size());
            for (const std::vector<double>& values : source.extra) data.extra_values[c].push_back(values[c]);
        }
    }
    data.missing_columns = std::move(source.missing_columns);
    return result;
}

}  // namespace

bool detail::gdal_table_names_coordinates(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    const GdalSession session;
    GDALDatasetUniquePtr dataset = open_vector(table_name_of(path), "CSV");
    OGRLayer* layer = dataset ? dataset->GetLayer(0) : nullptr;
    return layer != nullptr && choose_coordinate_columns(*layer->GetLayerDefn()).has_value();
}

CrsLookup detail::gdal_crs_from_code(const std::string& code) {
    const GdalSession session;
    CrsLookup result;
    OGRSpatialReference srs;
    if (code.empty() || srs.SetFromUserInput(code.c_str()) != OGRERR_NONE) {
        result.error = code + " is not a coordinate system PROJ knows";
        return result;
    }
    if (!srs.IsProjected() || std::fabs(srs.GetLinearUnits() - 1.0) > 1e-12) {
        result.error = code + " is not a projected coordinate system in metres";
        return result;
    }
    result.crs = describe(srs);
    return result;
}

FieldDataResult detail::gdal_read_field_data(const std::filesystem::path& path, const std::vector<std::string>& extra) {
    const GdalSession session;
    struct Request {
        explicit Request(const std::vector<std::string>& names) { requested_columns = &names; }
        ~Request() { requested_columns = nullptr; }
        Request(const Request&) = delete;
        Request& operator=(const Request&) = delete;
    } const request(extra);
    const Source source = source_of(path);
    const std::string file_name = detail::display_name(path);
    FieldDataResult result;
    const auto cannot_open = [&] {
        FieldDataResult failed;
        failed.error = "Cannot open " + file_name + " as " + format_name_of(source);
        return failed;
    };
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return cannot_open();

    std::optional<RawSource> raw;
    if (source == Source::Table) {
        std::string message;
        raw = read_table(path, session, message);
        if (!raw) {
            if (message.empty()) return cannot_open();
            result.error = message;
            return result;
        }
    } else {
        GDALDatasetUniquePtr dataset = open_vector(open_name_of(path), driver_of(source));
        if (!dataset) return cannot_open();
        raw = source == Source::Gpx ? read_gpx(*dataset, session) : read_first_point_layer(*dataset, session);
        if (!raw) {
            result.error = "No point geometries in " + file_name;
            return result;
        }
    }
    return finish(std::move(*raw), file_name);
}

}  // namespace zavel::gis
