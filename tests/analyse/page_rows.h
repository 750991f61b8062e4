// The statistics page against the rows of `zavel analyse`: the checks the page tests of points files and of
// field data share.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/shell/zavel_run.h"

namespace zavel::testing {

using Row = std::map<std::string, std::string>;

// Line `row` of a text window's interior whose frame has its top left corner at (left, top).
std::string interior_line(const Snap& snap, int left, int top, int row);

// A table number read back as the extended value it stands for.
long double number(const Row& row, const std::string& column);

// The rows of the one data set of the table, by estimator and level text.
std::map<std::string, Row> rows_by_estimate(const std::vector<Row>& rows);

// The page's date of a table date: the table writes field data's dates as YYYY-MM-DD, the page as MM/DD/YY.
std::string page_date(const std::string& table_date);

// The statistics page's lines against the rows of one data set, rounded as the page rounds.
void expect_page_shows_rows(const Snap& page, const std::vector<Row>& rows);

}  // namespace zavel::testing
