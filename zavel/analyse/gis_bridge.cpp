// Field data and GIS layers through zavel/gis, and the nesting of contour rings.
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

// Whether point (x, y) lies inside the ring (crossings of a ray towards +x).
bool inside(const Ring& ring, double x, double y) {
    bool in = false;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const Vertex& a = ring[i];
        const Vertex& b = ring[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

// A point of the ring that lies on no other ring: the middle of its first side of some length. Rings may meet
// at a vertex (the cells of a fixed kernel level touching at a corner) but never share a side.
Vertex probe_point(const Ring& ring) {
    for (std::size_t k = 0; k + 1 < ring.size(); ++k)
        if (!(ring[k] == ring[k + 1])) return {(ring[k].x + ring[k + 1].x) / 2.0, (ring[k].y + ring[k + 1].y) / 2.0};
    return ring[0];
}

// A ring in metres (the data's coordinates times the unit, plus the false origin) without a repeated closing
// vertex; fewer than three vertices make no ring.
std::optional<gis::Ring> metres_ring(const Ring& ring, const AnalysedSet& set) {
    if (ring.size() < 3) return std::nullopt;
    gis::Ring out;
    out.reserve(ring.size());
    for (const Vertex& v : ring) out.push_back({v.x * set.unit_m + set.origin_x_m, v.y * set.unit_m + set.origin_y_m});
    return out;
}

}  // namespace

bool is_field_data(const std::filesystem::path& path) { return gis::is_field_data_file(path); }

bool is_layer_name(const std::filesystem::path& path) { return gis::layer_format_of(path) != gis::LayerFormat::None; }

std::vector<NestedPolygon> nest_rings(const std::vector<Ring>& rings) {
    const std::size_t count = rings.size();
    // depth[i]: how many rings hold ring i; parent[i]: the innermost of them.
    std::vector<std::size_t> depth(count, 0);
    std::vector<std::size_t> parent(count, count);
    std::vector<Vertex> probe(count);
    for (std::size_t i = 0; i < count; ++i)
        if (!rings[i].empty()) probe[i] = probe_point(rings[i]);
    for (std::size_t i = 0; i < count; ++i) {
        if (rings[i].empty()) continue;
        for (std::size_t j = 0; j < count; ++j) {
            if (j == i || rings[j].size() < 3 || !inside(rings[j], probe[i].x, probe[i].y)) continue;
            ++depth[i];
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (rings[i].empty()) continue;
        for (std::size_t j = 0; j < count; ++j) {
            if (j == i || rings[j].size() < 3 || depth[j] + 1 != depth[i]) continue;
            if (inside(rings[j], probe[i].x, probe[i].y)) parent[i] = j;
        }
    }
    std::vector<NestedPolygon> polygons;
    std::vector<std::size_t> polygon_of(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        if (depth[i] % 2 != 0 || rings[i].empty()) continue;
        polygon_of[i] = polygons.size();
        polygons.push_back({rings[i], {}});
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (depth[i] % 2 == 0 || parent[i] == count) continue;
        polygons[polygon_of[parent[i]]].holes.push_back(rings[i]);
    }
    return polygons;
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
                {"centre_x", std::strtod(real_text(shown_centre_x(set), false, 4).c_str(), nullptr)},
                {"centre_y", std::strtod(real_text(shown_centre_y(set), false, 4).c_str(), nullptr)},
                {"bandwidth_m", row.bandwidth_m.value_or(std::numeric_limits<double>::quiet_NaN())},
                {"note", row.note},
            };
            for (const NestedPolygon& polygon : nest_rings(row.outline)) {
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
