// The shared tracks of ../shared/data read into estimator tracks for the movement estimators' tests: a small
// CSV reader (comma, header, no quoting) and ISO times to seconds since 1970.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "zavel/estimators/brb.h"
#include "zavel/estimators/track.h"

namespace zavel::testing {

inline std::string shared_data(const std::string& name) {
    return std::string(HOMERANGE_SOURCE_DIR) + "/../shared/data/" + name;
}

// Rows of a CSV file as maps from the header's names; empty when the file cannot be read.
inline std::vector<std::map<std::string, std::string>> read_plain_csv(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::map<std::string, std::string>> rows;
    std::string line;
    std::vector<std::string> names;
    auto split = [](const std::string& text) {
        std::vector<std::string> fields;
        std::stringstream stream(text);
        std::string field;
        while (std::getline(stream, field, ',')) fields.push_back(field);
        if (!text.empty() && text.back() == ',') fields.emplace_back();
        return fields;
    };
    if (!std::getline(in, line)) return rows;
    names = split(line);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::vector<std::string> fields = split(line);
        std::map<std::string, std::string> row;
        for (std::size_t k = 0; k < names.size(); ++k) row[names[k]] = k < fields.size() ? fields[k] : "";
        rows.push_back(std::move(row));
    }
    return rows;
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
inline std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// "YYYY-MM-DDTHH:MM:SS" with "Z" or "+HHMM" / "-HHMM" after it, as seconds since 1970 UTC.
inline double iso_seconds(const std::string& text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d", &y, &mo, &d, &h, &mi, &s);
    double seconds = static_cast<double>(days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d))) *
                         86400.0 +
                     h * 3600.0 + mi * 60.0 + s;
    const std::size_t zone = text.find_first_of("+-", 19);
    if (zone != std::string::npos) {
        const int sign = text[zone] == '-' ? -1 : 1;
        const int hh = std::atoi(text.substr(zone + 1, 2).c_str());
        const int mm = std::atoi(text.substr(zone + 3, 2).c_str());
        seconds -= sign * (hh * 3600.0 + mm * 60.0);
    }
    return seconds;
}

// The fixes of the rows whose column equals value (all rows when column is empty), in file order.
inline estimators::Track track_of(const std::vector<std::map<std::string, std::string>>& rows,
                                  const std::string& time_column, const std::string& column = {},
                                  const std::string& value = {}, const std::string& activity = {}) {
    estimators::Track track;
    for (const auto& row : rows) {
        if (!column.empty() && row.at(column) != value) continue;
        track.x.push_back(std::strtod(row.at("X").c_str(), nullptr));
        track.y.push_back(std::strtod(row.at("Y").c_str(), nullptr));
        track.t.push_back(iso_seconds(row.at(time_column)));
        if (!activity.empty()) {
            const std::string& a = row.at(activity);
            track.activity.push_back(a.empty() ? std::nan("") : std::strtod(a.c_str(), nullptr));
        }
    }
    return track;
}

// An ESRI ASCII grid read by hand (the estimators' tests stay off GDAL): rows from the top in the file, row 0
// at the bottom in the map.
inline estimators::HabitatMap read_ascii_grid(const std::string& path) {
    std::ifstream in(path);
    estimators::HabitatMap map;
    std::string key;
    double xll = 0.0, yll = 0.0, nodata = -9999.0;
    for (int k = 0; k < 6; ++k) {
        in >> key;
        if (key == "ncols") in >> map.cols;
        else if (key == "nrows") in >> map.rows;
        else if (key == "xllcorner") in >> xll;
        else if (key == "yllcorner") in >> yll;
        else if (key == "cellsize") in >> map.cell_m;
        else if (key == "NODATA_value") in >> nodata;
    }
    map.corner_x = xll;
    map.corner_y = yll;
    map.values.assign(std::size_t{map.cols} * map.rows, std::nan(""));
    for (std::uint32_t r = 0; r < map.rows; ++r) {
        for (std::uint32_t c = 0; c < map.cols; ++c) {
            double v = 0.0;
            in >> v;
            map.values[c + std::size_t{map.rows - 1 - r} * map.cols] = v == nodata ? std::nan("") : v;
        }
    }
    return map;
}

}  // namespace zavel::testing
