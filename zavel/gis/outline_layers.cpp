// Outline layers through GDAL's GeoPackage, Shapefile, GeoJSON and KML drivers, written beside the target and
// renamed over it only when complete.
#include "zavel/gis/outline_layers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogr_feature.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

#include "zavel/gis/gdal_module.h"
#include "zavel/gis/gdal_support.h"
#include "zavel/gis/names.h"

namespace zavel::gis {
namespace {

namespace fs = std::filesystem;
using detail::equal_ignoring_case;
using detail::GdalSession;

struct FormatTraits {
    const char* driver;
    const char* extension;  // of the temporary file
    const char* name;       // in messages
    bool geographic;        // written in WGS 84 longitude/latitude
};

FormatTraits traits_of(LayerFormat format) {
    switch (format) {
        case LayerFormat::GeoPackage:
            return {"GPKG", "gpkg", "GeoPackage", false};
        case LayerFormat::Shapefile:
            return {"ESRI Shapefile", "shp", "Shapefile", false};
        case LayerFormat::GeoJson:
            return {"GeoJSON", "geojson", "GeoJSON", true};
        case LayerFormat::Kml:
            return {"KML", "kml", "KML", true};
        case LayerFormat::None:
            break;
    }
    return {nullptr, "", "", false};
}

using detail::geopackage_sidecars;
using detail::shapefile_sidecars;

WriteResult failed(std::string detail) { return {WriteStatus::Failed, std::move(detail)}; }

// Text as valid UTF-8: bytes that are not become "?".
std::string as_utf8(const std::string& text) {
    if (CPLIsUTF8(text.c_str(), static_cast<int>(text.size()))) return text;
    char* ascii = CPLForceToASCII(text.c_str(), static_cast<int>(text.size()), '?');
    std::string forced = ascii != nullptr ? ascii : "";
    CPLFree(ascii);
    return forced;
}

// The shortest text that reads back as the number.
std::string number_text(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

// A field of the layer: its name, type and (Shapefile only) width.
struct FieldPlan {
    std::string name;
    OGRFieldType type = OFTString;
    int width = 0;
};

constexpr int fixed_field_count = 6;

// The fields: the fixed ones, then every extra name in order of first use; nullopt (with the reason) when a
// name is used twice.
std::optional<std::vector<FieldPlan>> plan_fields(const std::vector<OutlineFeature>& features, bool shapefile,
                                                  std::string& problem) {
    std::vector<FieldPlan> fields = {{"file", OFTString, 0},  {"estimator", OFTString, 0}, {"level", OFTReal, 0},
                                     {"area_ha", OFTReal, 0}, {"polygons", OFTInteger, 0}, {"fixes", OFTInteger, 0}};
    const auto find = [&](std::string_view name) -> FieldPlan* {
        for (FieldPlan& field : fields)
            if (equal_ignoring_case(field.name, name)) return &field;
        return nullptr;
    };
    for (const OutlineFeature& feature : features) {
        for (std::size_t i = 0; i < feature.extra.size(); ++i) {
            const OutlineAttribute& attribute = feature.extra[i];
            const std::string name = as_utf8(attribute.name);
            const bool text = std::holds_alternative<std::string>(attribute.value);
            for (std::size_t j = 0; j < i; ++j) {
                if (equal_ignoring_case(as_utf8(feature.extra[j].name), name)) {
                    problem = "Attribute " + name + " given twice";
                    return std::nullopt;
                }
            }
            FieldPlan* field = find(name);
            if (field == nullptr) {
                if (name.empty()) {
                    problem = "Attribute without a name";
                    return std::nullopt;
                }
                fields.push_back({name, text ? OFTString : OFTReal, 0});
            } else if (field - fields.data() < fixed_field_count) {
                problem = "Attribute " + name + " given twice";
                return std::nullopt;
            } else if (text) {
                field->type = OFTString;
            }
        }
    }
    if (shapefile) {
        // A .dbf text field has a fixed width: as wide as the longest value, at most 254 bytes.
        const auto widen = [&](const std::string& name, std::size_t length) {
            FieldPlan* field = find(name);
            if (field != nullptr && field->type == OFTString)
                field->width =
                    std::clamp(std::max(field->width, static_cast<int>(std::min<std::size_t>(length, 254))), 1, 254);
        };
        for (const OutlineFeature& feature : features) {
            widen("file", as_utf8(feature.file).size());
            widen("estimator", as_utf8(feature.estimator).size());
            for (const OutlineAttribute& attribute : feature.extra) {
                const std::size_t length = std::holds_alternative<std::string>(attribute.value)
                                               ? as_utf8(std::get<std::string>(attribute.value)).size()
                                               : number_text(std::get<double>(attribute.value)).size();
                widen(as_utf8(attribute.name), length);
            }
        }
        for (FieldPlan& field : fields)
            if (field.type == OFTString && field.width == 0) field.width = 1;
    }
    return fields;
}

// A closed OGR ring of the vertices.
std::unique_ptr<OGRLinearRing> make_ring(const Ring& ring) {
    auto result = std::make_unique<OGRLinearRing>();
    for (const Vertex& v : ring) result->addPoint(v.x, v.y);
    result->closeRings();
    return result;
}

std::unique_ptr<OGRMultiPolygon> make_geometry(const std::vector<OutlinePolygon>& polygons) {
    auto multi = std::make_unique<OGRMultiPolygon>();
    for (const OutlinePolygon& polygon : polygons) {
        auto part = std::make_unique<OGRPolygon>();
        part->addRingDirectly(make_ring(polygon.outer).release());
        for (const Ring& hole : polygon.holes) part->addRingDirectly(make_ring(hole).release());
        multi->addGeometryDirectly(part.release());
    }
    return multi;
}

// RFC 7946's winding: outer rings counterclockwise, holes clockwise.
void use_right_hand_winding(OGRMultiPolygon& multi) {
    for (OGRPolygon* polygon : multi) {
        for (int k = -1; k < polygon->getNumInteriorRings(); ++k) {
            OGRLinearRing* ring = k < 0 ? polygon->getExteriorRing() : polygon->getInteriorRing(k);
            if (ring != nullptr && ring->isClockwise() == (k < 0)) ring->reversePoints();
        }
    }
}

// Longitudes of a ring made continuous: each within 180 degrees of the one before it (a ring that crosses the
// antimeridian then runs beyond 180 or below -180 instead of jumping round the globe), starting near reference.
void unwrap_ring(OGRLinearRing& ring, double reference) {
    double previous = reference;
    for (int i = 0; i < ring.getNumPoints(); ++i) {
        double x = ring.getX(i);
        while (x - previous > 180.0) x -= 360.0;
        while (x - previous < -180.0) x += 360.0;
        ring.setPoint(i, x, ring.getY(i));
        previous = x;
    }
}

// The box from west to east longitude over every latitude.
std::unique_ptr<OGRPolygon> longitude_band(double west, double east) {
    auto ring = std::make_unique<OGRLinearRing>();
    ring->addPoint(west, -90.0);
    ring->addPoint(east, -90.0);
    ring->addPoint(east, 90.0);
    ring->addPoint(west, 90.0);
    ring->closeRings();
    auto band = std::make_unique<OGRPolygon>();
    band->addRingDirectly(ring.release());
    return band;
}

// Adds the polygons of a geometry (a polygon, a multipolygon or a collection of them) to multi, moved east by
// shift degrees.
void add_polygons(const OGRGeometry& geometry, double shift, OGRMultiPolygon& multi) {
    const OGRwkbGeometryType type = wkbFlatten(geometry.getGeometryType());
    if (type == wkbPolygon) {
        if (geometry.IsEmpty()) return;
        std::unique_ptr<OGRPolygon> polygon(geometry.toPolygon()->clone());
        if (shift != 0.0) {
            for (OGRLinearRing* ring : *polygon)
                for (int i = 0; i < ring->getNumPoints(); ++i) ring->setPoint(i, ring->getX(i) + shift, ring->getY(i));
        }
        multi.addGeometryDirectly(polygon.release());
    } else if (type == wkbMultiPolygon || type == wkbGeometryCollection) {
        for (const OGRGeometry* part : *geometry.toGeometryCollection()) add_polygons(*part, shift, multi);
    }
}

// The geometry in WGS 84 longitude/latitude, each polygon that crosses the antimeridian cut there into its parts
// east and west of it (RFC 7946, section 3.1.9), so that no ring runs round the globe from -180 to 180; nullptr when
// the transformation or the cut failed. Each polygon's rings are unwrapped to continuous longitudes first and then
// intersected with the bands on either side of 180 (or -180), the far part moved back by 360 degrees. (GDAL's own
// WRAPDATELINE leaves rings of kernel contours that cross the line several times joined across it.)
std::unique_ptr<OGRMultiPolygon> to_longitude_latitude(const OGRMultiPolygon& geometry,
                                                       OGRCoordinateTransformation& to_wgs84) {
    std::unique_ptr<OGRMultiPolygon> moved(geometry.clone());
    if (moved->transform(&to_wgs84) != OGRERR_NONE) return nullptr;
    auto result = std::make_unique<OGRMultiPolygon>();
    for (const OGRPolygon* polygon : *moved) {
        std::unique_ptr<OGRPolygon> unwrapped(polygon->clone());
        const OGRLinearRing* outer = unwrapped->getExteriorRing();
        if (outer == nullptr || outer->getNumPoints() == 0) continue;
        const double reference = outer->getX(0);
        for (OGRLinearRing* ring : *unwrapped) unwrap_ring(*ring, reference);
        OGREnvelope box;
        unwrapped->getEnvelope(&box);
        if (box.MinX >= -180.0 && box.MaxX <= 180.0) {
            result->addGeometryDirectly(unwrapped.release());
            continue;
        }
        // Past 180 the far part lies in (180, 540), moved back by -360; below -180 in (-540, -180), moved by +360.
        const bool east = box.MaxX > 180.0;
        const std::unique_ptr<OGRPolygon> near_band = longitude_band(-180.0, 180.0);
        const std::unique_ptr<OGRPolygon> far_band =
            east ? longitude_band(180.0, 540.0) : longitude_band(-540.0, -180.0);
        const std::unique_ptr<OGRGeometry> near_part(unwrapped->Intersection(near_band.get()));
        const std::unique_ptr<OGRGeometry> far_part(unwrapped->Intersection(far_band.get()));
        if (!near_part || !far_part) return nullptr;
        add_polygons(*near_part, 0.0, *result);
        add_polygons(*far_part, east ? -360.0 : 360.0, *result);
    }
    return result;
}

void set_number(OGRFeature& feature, int index, double value) {
    if (std::isfinite(value))
        feature.SetField(index, value);
    else
        feature.SetFieldNull(index);
}

// Writes the layer into a new dataset at file; an empty string when done, else what failed.
std::string write_dataset(const std::string& file, const FormatTraits& traits, const std::string& layer_name,
                          const std::vector<OutlineFeature>& features, const std::vector<FieldPlan>& fields,
                          const OGRSpatialReference* data_crs, const GdalSession& session) {
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(traits.driver);
    if (driver == nullptr) return std::string("No ") + traits.name + " driver";

    OGRSpatialReference wgs84;
    detail::TransformPtr to_wgs84;
    const OGRSpatialReference* layer_crs = data_crs;
    if (traits.geographic) {
        wgs84.importFromEPSG(4326);
        detail::use_traditional_axis_order(wgs84);
        to_wgs84.reset(OGRCreateCoordinateTransformation(data_crs, &wgs84));
        if (!to_wgs84) return "Cannot reproject to WGS 84";
        layer_crs = &wgs84;
    }

    // A GeoPackage records when its contents last changed: a fixed time, so that the same layer gives the same bytes
    // in every run (the time the file was written is its own).
    struct FixedChangeTime {
        FixedChangeTime() { CPLSetThreadLocalConfigOption("OGR_CURRENT_DATE", "1970-01-01T00:00:00.000Z"); }
        ~FixedChangeTime() { CPLSetThreadLocalConfigOption("OGR_CURRENT_DATE", nullptr); }
        FixedChangeTime(const FixedChangeTime&) = delete;
        FixedChangeTime& operator=(const FixedChangeTime&) = delete;
    } fixed_change_time;
    GDALDatasetUniquePtr dataset(driver->Create(file.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    if (!dataset) return "Cannot create the file";
    CPLStringList layer_options;
    if (traits.extension == std::string_view("shp")) layer_options.SetNameValue("ENCODING", "UTF-8");
    // GeoJSON: no CRS member (RFC 7946 has none; the coordinates are WGS 84 longitude/latitude already). GDAL's own
    // RFC7946 option would write a one-part MultiPolygon as a Polygon, so the winding is made right here instead.
    const bool geojson = traits.extension == std::string_view("geojson");
    // A GeoPackage layer without a CRS would otherwise be marked "Undefined geographic SRS", as if in degrees.
    OGRSpatialReference undefined_cartesian;
    if (layer_crs == nullptr && traits.extension == std::string_view("gpkg")) {
        undefined_cartesian.SetLocalCS("Undefined Cartesian SRS");
        layer_crs = &undefined_cartesian;
    }
    // A layer with the planned fields, and where each of them is in it: some drivers add fields of their own
    // (KML's Name and Description).
    struct LayerFields {
        OGRLayer* layer = nullptr;
        std::vector<int> index_of;
    };
    const auto create_layer = [&](const std::string& name, LayerFields& made) -> std::string {
        made.layer = dataset->CreateLayer(name.c_str(), geojson ? nullptr : const_cast<OGRSpatialReference*>(layer_crs),
                                          wkbMultiPolygon, layer_options.List());
        if (made.layer == nullptr) return "Cannot create the layer";
        const OGRFeatureDefn* defn = made.layer->GetLayerDefn();
        for (const FieldPlan& plan : fields) {
            OGRFieldDefn field(plan.name.c_str(), plan.type);
            if (plan.width > 0) field.SetWidth(plan.width);
            if (made.layer->CreateField(&field) != OGRERR_NONE) return "Cannot create field " + plan.name;
            made.index_of.push_back(defn->GetFieldCount() - 1);
        }
        return {};
    };
    // KML: a folder (a layer of its own) for each group, in order of first use; the other formats one layer.
    const bool kml = traits.extension == std::string_view("kml");
    std::vector<std::pair<std::string, LayerFields>> layers;
    const auto layer_for = [&](const OutlineFeature& outline, std::string& problem) -> LayerFields* {
        const std::string name = kml && !outline.group.empty() ? as_utf8(outline.group) : layer_name;
        for (auto& [made_name, made] : layers)
            if (made_name == name) return &made;
        layers.emplace_back(name, LayerFields{});
        problem = create_layer(name, layers.back().second);
        return problem.empty() ? &layers.back().second : nullptr;
    };
    if (features.empty()) {
        std::string problem;
        if (layer_for(OutlineFeature{}, problem) == nullptr) return problem;
    }

    for (const OutlineFeature& outline : features) {
        std::string problem;
        LayerFields* made = layer_for(outline, problem);
        if (made == nullptr) return problem;
        OGRLayer* layer = made->layer;
        const std::vector<int>& index_of = made->index_of;
        const OGRFeatureDefn* defn = layer->GetLayerDefn();
        OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(const_cast<OGRFeatureDefn*>(defn)));
        feature->SetField(index_of[0], as_utf8(outline.file).c_str());
        feature->SetField(index_of[1], as_utf8(outline.estimator).c_str());
        set_number(*feature, index_of[2], outline.level);
        set_number(*feature, index_of[3], outline.area_ha);
        // Counts beyond the 32-bit fields of every format cannot occur in practice; they are held at the top.
        feature->SetField(index_of[4], static_cast<int>(std::min<std::uint32_t>(outline.polygons, INT_MAX)));
        feature->SetField(index_of[5], static_cast<int>(std::min<std::uint32_t>(outline.fixes, INT_MAX)));
        for (const OutlineAttribute& attribute : outline.extra) {
            // By the planned name: a Shapefile keeps only the first 10 characters of it.
            const std::string name = as_utf8(attribute.name);
            std::size_t plan = fixed_field_count;
            while (plan < fields.size() && !equal_ignoring_case(fields[plan].name, name)) ++plan;
            if (plan == fields.size()) return "Cannot set attribute " + name;
            const int index = index_of[plan];
            if (const double* number = std::get_if<double>(&attribute.value)) {
                if (fields[plan].type == OFTReal)
                    set_number(*feature, index, *number);
                else
                    feature->SetField(index, number_text(*number).c_str());
            } else {
                feature->SetField(index, as_utf8(std::get<std::string>(attribute.value)).c_str());
            }
        }
        if (kml) {
            if (const int name_index = defn->GetFieldIndex("Name"); name_index >= 0 && !outline.name.empty())
                feature->SetField(name_index, as_utf8(outline.name).c_str());
            feature->SetStyleString(kml_style(outline.estimator, outline.level).c_str());
        }
        std::unique_ptr<OGRMultiPolygon> geometry = make_geometry(outline.geometry);
        if (to_wgs84) {
            geometry = to_longitude_latitude(*geometry, *to_wgs84);
            if (!geometry) return "Cannot reproject to WGS 84";
        }
        if (geojson) use_right_hand_winding(*geometry);
        feature->SetGeometryDirectly(geometry.release());
        if (layer->CreateFeature(feature.get()) != OGRERR_NONE) return "Cannot write a feature";
    }
    dataset->FlushCache();
    dataset.reset();
    if (session.failure_count() > 0) return session.last_failure().empty() ? "Write failed" : session.last_failure();
    return {};
}

// Reads the written file back: it must open and hold every feature with a geometry, in the layers written.
bool reads_back(const std::string& file, const FormatTraits& traits, std::size_t layer_count,
                std::size_t feature_count) {
    GDALDatasetUniquePtr dataset = detail::open_vector(file, traits.driver);
    if (!dataset || static_cast<std::size_t>(dataset->GetLayerCount()) != layer_count) return false;
    std::size_t count = 0;
    for (OGRLayer* layer : dataset->GetLayers()) {
        for (auto&& feature : *layer) {
            if (feature->GetGeometryRef() == nullptr) return false;
            ++count;
        }
    }
    return count == feature_count;
}

// Flushes a file's data to the disk; false when the system reports an error.
bool sync_file(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

void sync_directory(const fs::path& directory) {
    const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The files in directory whose names start with prefix.
std::vector<fs::path> files_starting_with(const fs::path& directory, const std::string& prefix) {
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::directory_iterator it(directory.empty() ? fs::path(".") : directory, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0) found.push_back(it->path());
    }
    return found;
}

// Removes every file of a temporary stem; used on every way out that does not rename them.
struct TemporaryFiles {
    fs::path directory;
    std::string prefix;
    ~TemporaryFiles() {
        std::error_code error;
        for (const fs::path& file : files_starting_with(directory, prefix)) fs::remove(file, error);
    }
};

// The layers a write makes: one, or for KML one per group.
std::size_t layer_count(LayerFormat format, const std::vector<OutlineFeature>& features) {
    if (format != LayerFormat::Kml || features.empty()) return 1;
    std::vector<std::string> names;
    for (const OutlineFeature& feature : features) {
        const std::string name = feature.group.empty() ? std::string() : as_utf8(feature.group);
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names.size();
}

bool all_upper(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// An existing entry at path that is not a file (a directory, say) cannot be replaced by one.
bool blocks_rename(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    return fs::exists(status) && !fs::is_regular_file(status) && !fs::is_symlink(status);
}

}  // namespace

WriteResult detail::gdal_write_outline_layer(const std::filesystem::path& path,
                                             const std::vector<OutlineFeature>& features, const std::string& crs_wkt,
                                             const std::string& temporary_prefix) {
    const LayerFormat format = layer_format_of(path);
    if (format == LayerFormat::None) return failed("Not a GIS layer name: " + detail::display_name(path));
    const FormatTraits traits = traits_of(format);
    const GdalSession session;

    std::optional<OGRSpatialReference> data_crs;
    if (!crs_wkt.empty()) {
        data_crs.emplace();
        if (data_crs->importFromWkt(crs_wkt.c_str()) != OGRERR_NONE) return failed("Coordinate system not understood");
        detail::use_traditional_axis_order(*data_crs);
    }
    if (traits.geographic && !data_crs)
        return {WriteStatus::NeedsCrs, std::string(traits.name) + " needs a coordinate system; the data has none"};

    std::string problem;
    const auto fields = plan_fields(features, format == LayerFormat::Shapefile, problem);
    if (!fields) return failed(problem);

    const fs::path directory = path.parent_path();
    const std::string stem = path.stem().string();
    std::error_code error;
    if (!fs::is_directory(directory.empty() ? fs::path(".") : directory, error))
        return failed("Directory does not exist");

    TemporaryFiles temporary{directory, temporary_prefix};
    const fs::path temporary_file = directory / (temporary.prefix + "." + traits.extension);
    problem = write_dataset(temporary_file.string(), traits, stem, features, *fields, data_crs ? &*data_crs : nullptr,
                            session);
    if (!problem.empty()) return failed(problem);
    if (!reads_back(temporary_file.string(), traits, layer_count(format, features), features.size()))
        return failed("The written file reads back wrong");

    // Each temporary file, and the name it takes.
    struct Move {
        fs::path from;
        fs::path to;
    };
    std::vector<Move> moves;
    const std::string target_extension = path.extension().string();
    const bool upper_case = format == LayerFormat::Shapefile && all_upper(target_extension);
    if (format == LayerFormat::Shapefile) {
        for (const fs::path& file : files_starting_with(directory, temporary.prefix)) {
            std::string extension = file.filename().string().substr(temporary.prefix.size());  // ".dbf", ...
            if (extension == ".shp")
                extension = target_extension;
            else if (upper_case)
                extension = detail::upper_ascii(extension);
            moves.push_back({file, directory / (stem + extension)});
        }
    } else {
        moves.push_back({temporary_file, path});
    }
    for (const Move& move : moves) {
        if (!sync_file(move.from)) return failed("Cannot flush the written file");
        if (blocks_rename(move.to)) return failed(detail::display_name(move.to) + " is not a file");
    }
    // The main file goes last, so that a Shapefile is complete once its .shp appears.
    std::stable_partition(moves.begin(), moves.end(),
                          [&](const Move& move) { return move.to.extension() != target_extension; });
    for (const Move& move : moves) {
        fs::rename(move.from, move.to, error);
        if (error) return failed("Cannot rename the written file");
    }

    // Sidecars of the old file that the new one does not have would describe the old one.
    const auto written = [&](const fs::path& file) {
        return std::any_of(moves.begin(), moves.end(), [&](const Move& move) { return move.to == file; });
    };
    if (format == LayerFormat::Shapefile) {
        for (std::string_view sidecar : shapefile_sidecars) {
            for (const std::string& extension : {std::string(sidecar), detail::upper_ascii(sidecar)}) {
                const fs::path old = directory / (stem + "." + extension);
                if (!written(old) && fs::is_regular_file(old, error)) fs::remove(old, error);
            }
        }
    } else if (format == LayerFormat::GeoPackage) {
        for (std::string_view sidecar : geopackage_sidecars)
            fs::remove(directory / (path.filename().string() + std::string(sidecar)), error);
    }
    sync_directory(directory);
    return {WriteStatus::Written, {}};
}

}  // namespace zavel::gis
