// Field data and GIS layers through zavel/gis.
#include "zavel/analyse/gis_bridge.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <set>
#include <utility>

#include "zavel/data/reals.h"

#include "zavel/gis/field_data.h"
#include "zavel/gis/outline_layers.h"

namespace zavel::analyse {
namespace {

// A ring in metres without a repeated closing vertex; fewer than three vertices make no ring.
std::optional<gis::Ring> metres_ring(const Ring& ring, double unit_m) {
    if (ring.size() < 3) return std::nullopt;
    gis::Ring out;
    out.reserve(ring.size());
    for (const Vertex& v : ring) out.push_back({v.x * unit_m, v.y * unit_m});
    return out;
}

std::string date_text(const gis::FixTime& time) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(time.year), time.month, time.day);
    return text;
}

// The data set of the fixes with the given numbers (0-based, in file order).
data::DataSet field_data_set(const gis::FieldData& field, const std::vector<std::size_t>& fixes) {
    data::DataSet set;
    set.reserve_fixes(fixes.size());
    std::uint32_t n = 0;
    for (const std::size_t k : fixes) {
        ++n;
        // Held as singles, as every coordinate of the program.
        set.points_x[n] = data::to_single(field.fixes[k].x);
        set.points_y[n] = data::to_single(field.fixes[k].y);
        set.point_dates[n].assign("00/00/00");
    }
    set.point_count = n;
    set.bird_index.bird_count = 1;
    set.bird_index.first_point[1] = 1;
    set.crs.label = field.crs.label;
    set.crs.wkt = field.crs.wkt;
    return set;
}

}  // namespace

bool is_field_data(const std::filesystem::path& path) { return gis::is_field_data_file(path); }

bool is_layer_name(const std::filesystem::path& path) { return gis::layer_format_of(path) != gis::LayerFormat::None; }

std::vector<InputItem> read_field_data_sets(const std::string& file, const InputRules& rules,
                                            std::vector<std::string>& notes) {
    const gis::FieldDataResult read = gis::read_field_data(file);
    if (!read.ok()) return {InputItem{std::nullopt, InputFailure{file, {}, read.error}}};
    const gis::FieldData& field = read.data;
    notes = field.notes;
    if (field.skipped_rows > 0)
        notes.push_back(std::to_string(field.skipped_rows) + (field.skipped_rows == 1 ? " row" : " rows") +
                        " without usable coordinates skipped");

    // The fixes of each data set, animals in the order they first appear.
    std::vector<std::string> animals;
    std::vector<std::vector<std::size_t>> members;
    for (std::size_t k = 0; k < field.fixes.size(); ++k) {
        const std::string animal = rules.by_animal ? field.fixes[k].animal : std::string();
        auto found = std::find(animals.begin(), animals.end(), animal);
        if (found == animals.end()) {
            animals.push_back(animal);
            members.emplace_back();
            found = animals.end() - 1;
        }
        members[static_cast<std::size_t>(found - animals.begin())].push_back(k);
    }
    if (animals.empty()) {
        animals.emplace_back();
        members.emplace_back();
    }

    std::vector<InputItem> items;
    for (std::size_t a = 0; a < animals.size(); ++a) {
        const std::vector<std::size_t>& fixes = members[a];
        std::string first_date;
        std::string last_date;
        if (!fixes.empty() && field.fixes[fixes.front()].time) first_date = date_text(*field.fixes[fixes.front()].time);
        if (!fixes.empty() && field.fixes[fixes.back()].time) last_date = date_text(*field.fixes[fixes.back()].time);
        InputItem item = data_set_item(file, animals[a], field_data_set(field, fixes), std::move(first_date),
                                       std::move(last_date), 1.0f, rules);
        if (item.set && rules.keep_metres) {
            for (const std::size_t k : fixes) {
                item.set->x_m.push_back(field.fixes[k].x);
                item.set->y_m.push_back(field.fixes[k].y);
            }
        }
        items.push_back(std::move(item));
    }
    return items;
}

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
            feature.extra = {
                {"animal", set.animal},
                {"first_date", set.first_date},
                {"last_date", set.last_date},
                {"schoener_ratio",
                 std::strtod(real_text(static_cast<long double>(a.schoener_ratio), true, 2).c_str(), nullptr)},
                {"centre_x", std::strtod(real_text(a.centre_x, false, 4).c_str(), nullptr)},
                {"centre_y", std::strtod(real_text(a.centre_y, false, 4).c_str(), nullptr)},
                {"bandwidth_m", row.bandwidth_m.value_or(std::numeric_limits<double>::quiet_NaN())},
                {"note", row.note},
            };
            for (const geometry::Polygon& polygon : row.outline) {
                std::optional<gis::Ring> outer = metres_ring(polygon.outer, set.unit_m);
                if (!outer) continue;
                gis::OutlinePolygon part{std::move(*outer), {}};
                for (const Ring& hole : polygon.holes)
                    if (std::optional<gis::Ring> h = metres_ring(hole, set.unit_m)) part.holes.push_back(std::move(*h));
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
