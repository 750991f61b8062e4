// The table of a run: one record per data set, estimator and level, as CSV or as a JSON array (the only place
// that includes nlohmann-json).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "zavel/analyse/estimates.h"

namespace zavel::analyse {

// A data set with its estimates, as the table and the layers see it.
struct AnalysedSet {
    std::string file;
    std::string animal;
    std::string first_date;
    std::string last_date;
    Analysis analysis;
    double unit_m = 1.0;    // metres per coordinate unit of the outlines
    double origin_x_m = 0.0;  // the data set's false origin in metres: outlines and the centre are about it
    double origin_y_m = 0.0;
    std::string crs_label;  // the coordinate system of the fixes; empty for points files
    std::string crs_wkt;
};

// The centre as the table and the Schoener page show it: in coordinate units, the false origin added back.
long double shown_centre_x(const AnalysedSet& set);
long double shown_centre_y(const AnalysedSet& set);

// The column names, in order; the area columns are named after the unit (area_ha or area_km2, ...).
std::vector<std::string> table_columns(AreaUnit unit = AreaUnit::ha);

// An area in hectares in the unit.
long double area_in_unit(long double area_ha, AreaUnit unit);
// The unit's name in legends: "ha", "km²".
const char* area_unit_text(AreaUnit unit);

// The table as CSV: the header line, then one line per row of each set in order; LF line ends, fields with a
// comma, quote or line break quoted.
std::string format_csv(std::span<const AnalysedSet> sets, AreaUnit unit = AreaUnit::ha);

// The table as a JSON array of objects with the columns as keys, in column order; empty texts are null.
std::string format_json(std::span<const AnalysedSet> sets, AreaUnit unit = AreaUnit::ha);

// The variogram table, file,animal,lag_s,semivariance_m2,pairs: one record per data set and lag, as CSV or JSON.
std::string format_variogram_csv(std::span<const AnalysedSet> sets);
std::string format_variogram_json(std::span<const AnalysedSet> sets);

// The column names of the parameter table, in order.
std::vector<std::string> parameter_columns();

// The parameter table as CSV (as format_csv: header, LF, quoting) or as a JSON array: one record per
// parameter row of each set in order, with the set's file and animal in front.
std::string format_parameters_csv(std::span<const AnalysedSet> sets);
std::string format_parameters_json(std::span<const AnalysedSet> sets);

// The text of a real of the table: the shortest text that gives back the value (as a single for a single,
// else as the nearest double), unless a reader taking it as a double or as an extended value, or rounding the
// text itself, would round it to the decimals its page shows (2 on the statistics page, 4 for the centre on
// the Schoener page) otherwise than the page rounds the value; then the nearest double on the page's side of
// the rounding boundary. So "97.515" is never written for a value the page shows as 97.51.
std::string real_text(long double value, bool single, int page_decimals);
// A level, a bandwidth or a length in metres: its shortest text as a double.
std::string number_text(double value);

}  // namespace zavel::analyse
