// Which files hold field data, and GIS layers through zavel/gis.
#include "zavel/analyse/gis_bridge.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <set>
#include <utility>

#include "zavel/gis/field_data.h"
#include "zavel/gis/outline_layers.h"

namespace zavel::analyse {
namespace {

// A ring in metres (the data's coordinates times the unit, plus the false origin) without a repeated closing
// vertex; fewer than three vertices make no ring.
std::optional<gis::Ring> metres_ring(const Ring& ring, const AnalysedSet& set) {
    if (ring.size() < 3) return std::nullopt;
    return geometry::to_metres(ring, Frame{set.unit_m, set.origin_x_m, set.origin_y_m});
}

}  // namespace

bool is_field_data(const std::filesystem::path& path) { return gis::is_field_data_file(path); }

bool is_layer_name(const std::filesystem::path& path) { return gis::layer_format_of(path) != gis::LayerFormat::None; }

std::optional<std::string> write_outline_layer(const std::filesystem::path& path, std::span<const AnalysedSet> sets) {
    std::set<std::string> systems;
    for (const AnalysedSet& set : sets) systems.insert(set.crs_wkt);
    if (systems.size() > 1) {
        std::string labels;
        std::set<std::string> seen;
        for (const AnalysedSet& set : sets) {
            const std::string label = set.crs_wkt.empty() ? "none" : set.crs_label.empty() ? "unnamed" : set.crs_label;
            if (seen.insert(label).second) labels += (labels.empty() ? "" : ", ") + label;
        }
        return "the data sets are in different coordinate systems (" + labels + "); write one layer for each";
    }
    const std::string crs = systems.empty() ? std::string() : *systems.begin();

    std::vector<gis::OutlineFeature> features;
    for (const AnalysedSet& set : sets) {
        const Analysis& a = set.analysis;
        for (const EstimateRow& row : a.rows) {
            gis::OutlineFeature feature;
            feature.file = set.file;
            feature.estimator = row.estimator;
            feature.level = row.level;
            // The numbers as the table writes them.
            // A row without an area has a null area (NaN) and no polygons.
            feature.area_ha = row.area_ha ? std::strtod(real_text(*row.area_ha, false, 2).c_str(), nullptr)
                                          : std::numeric_limits<double>::quiet_NaN();
            feature.polygons = row.polygons.value_or(0);
            feature.fixes = a.fixes;
            // KML: a folder per data set, each outline named by its animal (the file when several are pooled),
            // estimator and level, "Cilla mcp 1".
            const std::string who =
                set.animal.empty() ? std::filesystem::path(set.file).stem().string() : set.animal;
            feature.name = who + " " + row.estimator + " " + number_text(row.level);
            feature.group = set.animal.empty() ? set.file : set.file + " " + set.animal;
            feature.extra = {
                {"animal", set.animal},
                {"first_date", set.first_date},
                {"last_date", set.last_date},
                {"schoener_ratio",
                 std::strtod(real_text(static_cast<long double>(a.schoener_ratio), true, 2).c_str(), nullptr)},
                {"centre_x", std::strtod(real_text(shown_centre_x(set), false, 4).c_str(), nullptr)},
                {"centre_y", std::strtod(real_text(shown_centre_y(set), false, 4).c_str(), nullptr)},
                {"bandwidth_m", row.bandwidth_m.value_or(std::numeric_limits<double>::quiet_NaN())},
                {"note", row.note},
            };
            // The interval only where a row has one, so that layers of the other estimators keep their fields.
            if (row.area_low_ha && row.area_high_ha) {
                feature.extra.push_back(
                    {"area_low_ha", std::strtod(real_text(*row.area_low_ha, false, 2).c_str(), nullptr)});
                feature.extra.push_back(
                    {"area_high_ha", std::strtod(real_text(*row.area_high_ha, false, 2).c_str(), nullptr)});
            }
            for (const geometry::Polygon& polygon : row.outline) {
                std::optional<gis::Ring> outer = metres_ring(polygon.outer, set);
                if (!outer) continue;
                gis::OutlinePolygon part{std::move(*outer), {}};
                for (const Ring& hole : polygon.holes)
                    if (std::optional<gis::Ring> h = metres_ring(hole, set)) part.holes.push_back(std::move(*h));
                feature.geometry.push_back(std::move(part));
            }
            features.push_back(std::move(feature));
        }
    }
    const gis::WriteResult written = gis::write_outline_layer(path, features, crs);
    if (written.ok()) return std::nullopt;
    return written.detail.empty() ? std::string("cannot be written") : written.detail;
}

}  // namespace zavel::analyse
