// The statistics page against the rows of `zavel analyse`.
#include "tests/analyse/page_rows.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "zavel/format/number_format.h"

namespace zavel::testing {

using format::format_fixed;
using format::format_integer;

std::string interior_line(const Snap& snap, int left, int top, int row) {
    return utf8(snap.text(left + 1, top + row, 62));
}

long double number(const Row& row, const std::string& column) { return std::strtold(row.at(column).c_str(), nullptr); }

// A repeated key replaces the earlier row, so rows of several animals must not be mixed here. Keys
// look like "mcp 1".
std::map<std::string, Row> rows_by_estimate(const std::vector<Row>& rows) {
    std::map<std::string, Row> by;
    for (const Row& row : rows) by[row.at("estimator") + " " + row.at("level")] = row;
    return by;
}

std::string page_date(const std::string& table_date) {
    if (table_date.empty()) return "00/00/00";
    // For example 2005-07-14 becomes 07/14/05. Text of another shape is returned unchanged.
    if (table_date.size() == 10 && table_date[4] == '-')
        return table_date.substr(5, 2) + "/" + table_date.substr(8, 2) + "/" + table_date.substr(2, 2);
    return table_date;
}

void expect_page_shows_rows(const Snap& page, const std::vector<Row>& rows) {
    const auto line = [&](int row) { return interior_line(page, 5, 4, row); };
    // Three ellipses, five kernel levels, one hull.
    ASSERT_EQ(rows.size(), 9u);
    const Row& first = rows[0];
    EXPECT_EQ(line(1).substr(0, 11 + first.at("file").size()), "The File : " + first.at("file"));
    // The label takes 20 characters and the date 8, hence 28.
    EXPECT_EQ(line(2).substr(29, 28), "The Starting Date : " + page_date(first.at("first_date")));
    EXPECT_EQ(line(3).substr(0, 24), "Number of points : " + format_integer(std::stoll(first.at("fixes")), 5));
    EXPECT_EQ(line(3).substr(29, 28), "The Ending   Date : " + page_date(first.at("last_date")));
    EXPECT_EQ(line(4).substr(0, 24), "Schoener's Ratio : " + format_fixed(number(first, "schoener_ratio"), 5, 2));

    const std::map<std::string, Row> by = rows_by_estimate(rows);
    const char* jt_labels[] = {"0.95", "0.9", "0.75"};
    for (int k = 0; k < 3; ++k) {
        const Row& jt = by.at(std::string("jennrich_turner ") + jt_labels[k]);
        // The widths of 7 and 15 make the 22 characters compared. The label 0.9 shows as 0.90 on
        // the page.
        EXPECT_EQ(line(8 + k).substr(0, 22),
                  format_fixed(std::strtold(jt_labels[k], nullptr), 7, 2) + format_fixed(number(jt, "area_ha"), 15, 2));
    }
    const char* kernel_labels[] = {"0.95", "0.9", "0.75", "0.5", "0.2"};
    for (int k = 0; k < 5; ++k) {
        const Row& kernel = by.at(std::string("adaptive_kernel ") + kernel_labels[k]);
        // The polygon count adds 9 characters, so 31.
        EXPECT_EQ(line(14 + k).substr(0, 31), format_fixed(std::strtold(kernel_labels[k], nullptr), 7, 2) +
                                                  format_fixed(number(kernel, "area_ha"), 15, 2) +
                                                  format_integer(std::stoll(kernel.at("polygons")), 9));
    }
    // The hull stands to the right of the second ellipse, on the same line.
    EXPECT_EQ(line(9).substr(30, 22), "   1.00" + format_fixed(number(by.at("mcp 1"), "area_ha"), 15, 2));
}

}  // namespace zavel::testing
