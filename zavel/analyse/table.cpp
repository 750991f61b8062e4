// The table's columns, number texts, CSV and JSON.
#include "zavel/analyse/table.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <variant>

#include "zavel/data/data_set.h"
#include "zavel/format/number_format.h"

namespace zavel::analyse {
namespace {

// A cell: a text, a whole number or a real; the real's text is the table's, its value the JSON number.
struct Cell {
    std::variant<std::string, std::int64_t, double> value;
    std::string text;
};

Cell text_cell(const std::string& text) { return {text, text}; }
Cell count_cell(std::int64_t count) { return {count, std::to_string(count)}; }
// A real: the table's text, and as JSON number the double that text reads as.
Cell real_cell(long double value, bool single, int page_decimals) {
    std::string text = real_text(value, single, page_decimals);
    const double number = std::strtod(text.c_str(), nullptr);
    return {number, std::move(text)};
}

// The columns of a row, in order, with the areas in hectares. Further columns go at the end, here and in
// row_cells.
constexpr const char* column_names[] = {"file",          "animal",        "fixes",          "first_date",
                                        "last_date",     "schoener_ratio", "centre_x",      "centre_y",
                                        "estimator",     "level",          "area_ha",       "area_low_ha",
                                        "area_high_ha",  "polygons",       "bandwidth_m",   "note"};
// The same in square kilometres.
constexpr const char* column_names_km2[] = {"file",           "animal",         "fixes",          "first_date",
                                            "last_date",      "schoener_ratio", "centre_x",       "centre_y",
                                            "estimator",      "level",          "area_km2",       "area_low_km2",
                                            "area_high_km2",  "polygons",       "bandwidth_m",    "note"};
static_assert(std::size(column_names) == std::size(column_names_km2));

std::span<const char* const> names_of(AreaUnit unit) {
    return unit == AreaUnit::km2 ? std::span<const char* const>(column_names_km2)
                                 : std::span<const char* const>(column_names);
}

// An area cell in the unit: hectares keep the statistics page's 2 decimals, square kilometres the same 0.01 ha.
Cell area_cell(const std::optional<long double>& area_ha, AreaUnit unit) {
    if (!area_ha) return text_cell({});
    return unit == AreaUnit::km2 ? real_cell(area_in_unit(*area_ha, unit), false, 4) : real_cell(*area_ha, false, 2);
}

std::vector<Cell> row_cells(const AnalysedSet& set, const EstimateRow& row, AreaUnit unit) {
    const Analysis& a = set.analysis;
    return {text_cell(set.file),
            text_cell(set.animal),
            count_cell(a.fixes),
            text_cell(set.first_date),
            text_cell(set.last_date),
            real_cell(static_cast<long double>(a.schoener_ratio), true, 2),
            real_cell(shown_centre_x(set), false, 4),
            real_cell(shown_centre_y(set), false, 4),
            text_cell(row.estimator),
            Cell{row.level, number_text(row.level)},
            area_cell(row.area_ha, unit),
            area_cell(row.area_low_ha, unit),
            area_cell(row.area_high_ha, unit),
            row.polygons ? count_cell(*row.polygons) : text_cell({}),
            row.bandwidth_m ? Cell{*row.bandwidth_m, number_text(*row.bandwidth_m)} : text_cell({}),
            text_cell(row.note)};
}

// A CSV field: quoted when it holds a comma, a quote or a line break, quotes doubled.
std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

template <typename T>
std::string shortest_text(T value) {
    char text[64];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

}  // namespace

long double shown_centre_x(const AnalysedSet& set) {
    return data::shown_coordinate(set.analysis.centre_x, set.origin_x_m, set.unit_m);
}
long double shown_centre_y(const AnalysedSet& set) {
    return data::shown_coordinate(set.analysis.centre_y, set.origin_y_m, set.unit_m);
}

std::vector<std::string> table_columns(AreaUnit unit) {
    const std::span<const char* const> names = names_of(unit);
    return {names.begin(), names.end()};
}

long double area_in_unit(long double area_ha, AreaUnit unit) {
    return unit == AreaUnit::km2 ? area_ha / 100.0L : area_ha;
}

const char* area_unit_text(AreaUnit unit) { return unit == AreaUnit::km2 ? "km²" : "ha"; }

namespace {

// Whether a reader of text rounds it to the decimals as the page rounds the value: taken as a double, taken
// as an extended value, and as a decimal text (which must then not end exactly on a rounding boundary).
bool rounds_as_page(const std::string& text, const std::string& page, int decimals) {
    char rounded[64];
    std::snprintf(rounded, sizeof rounded, "%.*f", decimals, std::strtod(text.c_str(), nullptr));
    if (page != rounded) return false;
    if (format::format_fixed(std::strtold(text.c_str(), nullptr), 0, decimals) != page) return false;
    const std::size_t point = text.find('.');
    const bool boundary = point != std::string::npos && text.find_first_of("eE") == std::string::npos &&
                          text.size() - point - 1 == static_cast<std::size_t>(decimals) + 1 && text.back() == '5';
    return !boundary;
}

}  // namespace

std::string real_text(long double value, bool single, int page_decimals) {
    const std::string page = format::format_fixed(value, 0, page_decimals);
    if (single) {
        const std::string text = shortest_text(static_cast<float>(value));
        if (rounds_as_page(text, page, page_decimals)) return text;
    }
    // The nearest double, then the one next to it on the side of the page's rounded value, which lies across
    // the boundary when the nearest does not.
    const double nearest = static_cast<double>(value);
    const double page_value = std::strtod(page.c_str(), nullptr);
    for (const double candidate : {nearest, std::nextafter(nearest, page_value)}) {
        const std::string text = shortest_text(candidate);
        if (rounds_as_page(text, page, page_decimals)) return text;
        char digits[64];
        std::snprintf(digits, sizeof digits, "%.17g", candidate);
        if (rounds_as_page(digits, page, page_decimals)) return digits;
    }
    char exact[64];
    std::snprintf(exact, sizeof exact, "%.21Lg", value);
    return exact;
}

std::string number_text(double value) { return shortest_text(value); }

namespace {

// The header line and one line per record, as CSV.
std::string csv_text(std::span<const char* const> names, const std::vector<std::vector<Cell>>& records) {
    std::string out;
    for (std::size_t c = 0; c < names.size(); ++c) {
        if (c > 0) out += ',';
        out += names[c];
    }
    out += '\n';
    for (const std::vector<Cell>& cells : records) {
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (c > 0) out += ',';
            out += csv_field(cells[c].text);
        }
        out += '\n';
    }
    return out;
}

// The records as a JSON array of objects, the names as keys in order; empty texts are null.
std::string json_text(std::span<const char* const> names, const std::vector<std::vector<Cell>>& records) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const std::vector<Cell>& cells : records) {
        nlohmann::ordered_json record = nlohmann::ordered_json::object();
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const Cell& cell = cells[c];
            if (const auto* text = std::get_if<std::string>(&cell.value)) {
                record[names[c]] = text->empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(*text);
            } else if (const auto* count = std::get_if<std::int64_t>(&cell.value)) {
                record[names[c]] = *count;
            } else {
                record[names[c]] = std::get<double>(cell.value);
            }
        }
        array.push_back(std::move(record));
    }
    // Names that are not UTF-8 (a points file's bytes) get the replacement character rather than failing.
    return array.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::vector<std::vector<Cell>> estimate_records(std::span<const AnalysedSet> sets, AreaUnit unit) {
    std::vector<std::vector<Cell>> records;
    for (const AnalysedSet& set : sets)
        for (const EstimateRow& row : set.analysis.rows) records.push_back(row_cells(set, row, unit));
    return records;
}

// The columns of the parameter table.
constexpr const char* parameter_column_names[] = {"file", "animal", "estimator", "parameter", "low",
                                                  "estimate", "high", "unit", "n", "note"};

Cell optional_number(const std::optional<double>& value) {
    return value ? Cell{*value, number_text(*value)} : text_cell({});
}

std::vector<std::vector<Cell>> parameter_records(std::span<const AnalysedSet> sets) {
    std::vector<std::vector<Cell>> records;
    for (const AnalysedSet& set : sets) {
        for (const ParameterRow& row : set.analysis.parameters) {
            records.push_back({text_cell(set.file), text_cell(set.animal), text_cell(row.estimator),
                               text_cell(row.parameter), optional_number(row.low), optional_number(row.estimate),
                               optional_number(row.high), text_cell(row.unit),
                               row.n ? count_cell(static_cast<std::int64_t>(*row.n)) : text_cell({}),
                               text_cell(row.note)});
        }
    }
    return records;
}

// The columns of the variogram table.
constexpr const char* variogram_column_names[] = {"file", "animal", "lag_s", "semivariance_m2", "pairs"};

std::vector<std::vector<Cell>> variogram_records(std::span<const AnalysedSet> sets) {
    std::vector<std::vector<Cell>> records;
    for (const AnalysedSet& set : sets)
        for (const VariogramRow& row : set.analysis.variogram)
            records.push_back({text_cell(set.file), text_cell(set.animal), Cell{row.lag_s, number_text(row.lag_s)},
                               Cell{row.semivariance_m2, number_text(row.semivariance_m2)},
                               Cell{row.pairs, number_text(row.pairs)}});
    return records;
}

}  // namespace

std::string format_variogram_csv(std::span<const AnalysedSet> sets) {
    return csv_text(variogram_column_names, variogram_records(sets));
}

std::string format_variogram_json(std::span<const AnalysedSet> sets) {
    return json_text(variogram_column_names, variogram_records(sets));
}

std::string format_csv(std::span<const AnalysedSet> sets, AreaUnit unit) {
    return csv_text(names_of(unit), estimate_records(sets, unit));
}

std::string format_json(std::span<const AnalysedSet> sets, AreaUnit unit) {
    return json_text(names_of(unit), estimate_records(sets, unit));
}

std::vector<std::string> parameter_columns() {
    return {std::begin(parameter_column_names), std::end(parameter_column_names)};
}

std::string format_parameters_csv(std::span<const AnalysedSet> sets) {
    return csv_text(parameter_column_names, parameter_records(sets));
}

std::string format_parameters_json(std::span<const AnalysedSet> sets) {
    return json_text(parameter_column_names, parameter_records(sets));
}

}  // namespace zavel::analyse
