// The table's texts: reals that round as the pages round whoever reads them, the columns and CSV quoting.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "zavel/analyse/table.h"
#include "zavel/format/number_format.h"

namespace zavel::analyse {
namespace {

// The page's rounding of the value, and the roundings a reader of the text may make.
void expect_rounds_as_page(long double value, bool single, int decimals) {
    const std::string text = real_text(value, single, decimals);
    SCOPED_TRACE(text);
    const std::string page = format::format_fixed(value, 0, decimals);
    char as_double[64];
    std::snprintf(as_double, sizeof as_double, "%.*f", decimals, std::strtod(text.c_str(), nullptr));
    EXPECT_EQ(as_double, page);
    EXPECT_EQ(format::format_fixed(std::strtold(text.c_str(), nullptr), 0, decimals), page);
    // Not on a boundary as a decimal text either.
    const std::size_t point = text.find('.');
    if (point != std::string::npos) {
        EXPECT_FALSE(text.size() - point - 1 == std::size_t(decimals) + 1 && text.back() == '5');
    }
    // And still the value: the same single for a single, else to a double's precision.
    if (single) {
        EXPECT_EQ(std::strtof(text.c_str(), nullptr), static_cast<float>(value));
    } else {
        EXPECT_NEAR(static_cast<double>(std::strtold(text.c_str(), nullptr)), static_cast<double>(value),
                    std::fabs(static_cast<double>(value)) * 1e-15);
    }
}

TEST(RealText, ShortestTextUnlessAReaderWouldRoundOtherwise) {
    struct TextCase {
        long double value;
        bool single;
        const char* text;
    };
    // Areas as the statistics page forms them: a single area over the area divisor of 10 m units.
    const TextCase cases[] = {
        {4.0L, false, "4"},
        {static_cast<long double>(0.18418093f), true, "0.18418093"},
        {static_cast<long double>(17730.123f) / 100.0L, false, "177.30123046875"},
        // 97.515 lies a hair below the boundary: the page shows 97.51, and so must every reader.
        {static_cast<long double>(9751.5f) / 100.0L, false, "97.51499999999999"},
        // 147.315 a hair above: 147.32; the nearest double is below, so the one above it is written.
        {static_cast<long double>(14731.5f) / 100.0L, false, "147.31500000000003"},
        // 0.125 is a boundary exactly; the page rounds it to even, 0.12.
        {0.125L, false, "0.12499999999999999"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(real_text(c.value, c.single, 2), c.text);
        expect_rounds_as_page(c.value, c.single, 2);
    }
}

TEST(RealText, EveryNearBoundaryValueRoundsAsThePage) {
    // Values one step of extended precision either side of boundaries, singles near them, and the centre's 4 decimals.
    for (const long double boundary : {97.515L, 147.315L, 40.385L, 0.005L, 1234567.895L, 2.845L}) {
        for (const long double value : {std::nextafter(boundary, 0.0L), boundary, std::nextafter(boundary, 1e30L)}) {
            expect_rounds_as_page(value, false, 2);
            expect_rounds_as_page(static_cast<long double>(static_cast<float>(value)), true, 2);
        }
    }
    for (const long double centre : {42878.125L, 451224.92505L, std::nextafter(451224.92505L, 0.0L)}) {
        expect_rounds_as_page(centre, false, 4);
    }
    // Exact with 4 decimals: a mean of eight whole numbers stays as it is.
    EXPECT_EQ(real_text(42878.125L, false, 4), "42878.125");
}

TEST(TableFormats, CsvHeaderAndQuotedFields) {
    AnalysedSet set;
    set.file = "two, \"quoted\".DAT";
    set.animal = "A1";
    set.first_date = "04/01/89";
    set.last_date = "11/09/89";
    set.analysis.fixes = 7;
    set.analysis.schoener_ratio = 1.5f;
    set.analysis.centre_x = 10.0L;
    set.analysis.centre_y = 20.25L;
    set.analysis.rows.push_back(EstimateRow{adaptive_kernel_estimator, 0.5, 12.5L, 3, 7, {}, {}, {}});
    // A fixed kernel row without an area: empty area and polygons, the bandwidth and the note given.
    set.analysis.rows.push_back(
        EstimateRow{fixed_kernel_estimator, 0.95, std::nullopt, std::nullopt, 7, {}, 123.25, "grid too small"});
    const AnalysedSet sets[] = {set};
    EXPECT_EQ(
        format_csv(sets),
        "file,animal,fixes,first_date,last_date,schoener_ratio,centre_x,centre_y,estimator,level,area_ha,area_low_ha,"
        "area_high_ha,polygons,bandwidth_m,note\n"
        "\"two, \"\"quoted\"\".DAT\",A1,7,04/01/89,11/09/89,1.5,10,20.25,adaptive_kernel,0.5,12.5,,,3,,\n"
        "\"two, \"\"quoted\"\".DAT\",A1,7,04/01/89,11/09/89,1.5,10,20.25,fixed_kernel,0.95,,,,,123.25,grid too "
        "small\n");
    EXPECT_EQ(table_columns().size(), 16u);
    EXPECT_EQ(table_columns().back(), "note");
    // In JSON the empty cells are null, the bandwidth a number.
    const std::string json = format_json(sets);
    EXPECT_NE(json.find("\"area_ha\": null,\n    \"area_low_ha\": null,\n    \"area_high_ha\": null,\n    \"polygons\": null,\n    \"bandwidth_m\": 123.25,\n    \"note\": "
                        "\"grid too small\""),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"bandwidth_m\": null,\n    \"note\": null"), std::string::npos) << json;
}

}  // namespace
}  // namespace zavel::analyse
