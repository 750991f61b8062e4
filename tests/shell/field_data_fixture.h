// Test fixtures of field data: fixes at whole coordinate units in UTM zone 36 south, written as a collar
// table in longitude/latitude (projected back by PROJ here, independently of the program) and as the
// fixed-column points file of the same fixes in the default layout.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "tests/gis/gis_test_support.h"

namespace zavel::testing {

// A fix in coordinate units of 10 m, with its animal and date.
struct UnitFix {
    int x = 0;  // easting / 10 m
    int y = 0;  // northing / 10 m
    std::string animal;
    int year = 2000;
    int month = 1;
    int day = 1;
};

inline constexpr double fixture_unit_size = 10.0;
inline constexpr const char* fixture_utm = "EPSG:32736";

// 60 fixes of Buffalo then Zebra near 33 E, 1 S, dated from 20 December 1999 to 28 January 2000, one a day.
inline std::vector<UnitFix> collar_fixes() {
    std::vector<UnitFix> fixes;
    for (int i = 0; i < 60; ++i) {
        UnitFix f;
        f.x = 50000 + (i * 37) % 300 + (i % 3 == 0 ? 180 : 0);
        f.y = 988000 + (i * 53) % 250 + (i % 4 == 0 ? 120 : 0);
        f.animal = i < 35 ? "Buffalo" : "Zebra";
        const int d = 20 + i;  // days from 1 December 1999
        if (d <= 31) {
            f.year = 1999, f.month = 12, f.day = d;
        } else if (d <= 62) {
            f.year = 2000, f.month = 1, f.day = d - 31;
        } else {
            f.year = 2000, f.month = 2, f.day = d - 62;
        }
        fixes.push_back(f);
    }
    return fixes;
}

// 200 fixes on a ring of radius about 100 units (1 km) and a small cluster at its centre: kernel contours
// with a hole and an island in it.
inline std::vector<UnitFix> ring_fixes() {
    std::vector<UnitFix> fixes;
    constexpr int n = 200;
    for (int i = 1; i <= n; ++i) {
        const bool centre = i % 10 == 0;
        const double t = 2.0 * std::numbers::pi * ((i * 37) % n) / n + 0.013 * (i % 7);
        const double r = centre ? 1.0 * (i % 7) : 100.0 + 1.5 * ((i * 13) % 9);
        UnitFix f;
        f.x = static_cast<int>(std::lround(50000.0 + r * std::cos(t)));
        f.y = static_cast<int>(std::lround(988000.0 + r * std::sin(t)));
        f.animal = "Ring";
        f.day = 1 + i % 28;
        fixes.push_back(f);
    }
    return fixes;
}

// The fixes as a Movebank-style table in longitude/latitude, comma separated, LF line ends.
inline std::string lonlat_csv(const std::vector<UnitFix>& fixes) {
    std::string text = "event-id,timestamp,location-long,location-lat,individual-local-identifier\n";
    int id = 1;
    for (const UnitFix& f : fixes) {
        const double x = f.x * fixture_unit_size;
        const double y = f.y * fixture_unit_size;
        const gis::testing_support::ProjPoint geo =
            gis::testing_support::proj_transform(fixture_utm, "EPSG:4326", x, y);
        char lon[40];
        char lat[40];
        std::snprintf(lon, sizeof lon, "%.10f", geo.x);
        std::snprintf(lat, sizeof lat, "%.10f", geo.y);
        // Ten decimals of a degree are about 0.01 mm: as written, the fix projects back onto its whole unit.
        const gis::testing_support::ProjPoint back = gis::testing_support::proj_transform(
            "EPSG:4326", fixture_utm, std::strtod(lon, nullptr), std::strtod(lat, nullptr));
        EXPECT_NEAR(back.x, x, 1e-3);
        EXPECT_NEAR(back.y, y, 1e-3);
        char line[200];
        std::snprintf(line, sizeof line, "%d,%04d-%02d-%02d 08:00:00.000,%s,%s,%s\n", id++, f.year, f.month, f.day, lon,
                      lat, f.animal.c_str());
        text += line;
    }
    return text;
}

// The fixes as a points file in the default layout: name in columns 1-3 (cut to "Bu~" as the field data's
// names are), day 11-12, month 15-16, year 20-21, easting 48-53, northing 55-61; CR LF line ends.
inline std::string points_file(const std::vector<UnitFix>& fixes) {
    std::string text;
    for (const UnitFix& f : fixes) {
        std::string name = f.animal.size() > 3 ? f.animal.substr(0, 2) + "~" : f.animal;
        name.resize(3, ' ');
        char line[100];
        std::snprintf(line, sizeof line, "%s FIX   %02d  %02d   %02d%26s%6d %7d\r\n", name.c_str(), f.day, f.month,
                      f.year % 100, "", f.x, f.y);
        text += line;
    }
    return text;
}

// A Movebank download of one buffalo: 30 fixes within about a kilometre near 31.5 E, 24.5 S, one a day, and
// three that Movebank flags: one 20 km away marked an outlier by hand, one not visible, one marked by its filter.
inline std::string flagged_movebank_csv() {
    std::string text = "event-id,visible,timestamp,location-long,location-lat,manually-marked-outlier,"
                       "algorithm-marked-outlier,individual-local-identifier\n";
    for (int i = 0; i < 33; ++i) {
        const bool manual = i == 10;
        const bool hidden = i == 20;
        const bool algorithm = i == 30;
        const double lon = manual ? 31.7 : 31.5 + 0.0011 * ((i * 7) % 9);
        const double lat = -24.5 + 0.0009 * ((i * 5) % 8);
        char row[200];
        std::snprintf(row, sizeof row, "%d,%s,2005-03-%02d 06:00:00.000,%.6f,%.6f,%s,%s,Cilla\n", i + 1,
                      hidden ? "false" : "true", 1 + i % 28, lon, lat, manual ? "true" : "",
                      algorithm ? "true" : "false");
        text += row;
    }
    return text;
}

}  // namespace zavel::testing
