// The loaded data set: the fixes of one points file, their dates and the runs of fixes of each animal.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zavel/data/one_based_array.h"
#include "zavel/data/point_array.h"

namespace zavel::data {

inline constexpr std::uint16_t max_birds = 100;

// Marks an entry of the bird index that no run uses; readers walking the index stop at the first one.
inline constexpr std::uint32_t unused_index_entry = 0xFFFFFFFF;

// A text of at most N characters, held in place (any byte may occur, NUL included).
template <std::size_t N>
struct ShortText {
    std::array<char, N> chars{};
    std::uint8_t length = 0;

    // The characters as a view.
    std::string_view view() const { return {chars.data(), length}; }
    // Replaces the text with the first N characters of text.
    void assign(std::string_view text) {
        length = static_cast<std::uint8_t>(text.size() < N ? text.size() : N);
        for (std::size_t i = 0; i < length; ++i) chars[i] = text[i];
    }
    friend bool operator==(const ShortText& a, const ShortText& b) { return a.view() == b.view(); }
};

// A fix's date: month, day and year as "MM/DD/YY", at most 8 characters.
using DateText = ShortText<8>;
// An animal's name, at most 3 characters.
using BirdName = ShortText<3>;

// Where each animal's run of fixes starts: a new run begins wherever the name changes from the line before.
struct BirdIndex {
    std::uint32_t bird_count = 0;
    // first_point[k]: the number of the first fix of run k; unused entries hold unused_index_entry.
    OneBasedArray<std::uint32_t, max_birds> first_point{};

    // An index of no runs.
    BirdIndex() { first_point.cells.fill(unused_index_entry); }
    // Sets the count and every entry to unused_index_entry, as before every load.
    void clear() {
        bird_count = unused_index_entry;
        first_point.cells.fill(unused_index_entry);
    }
};

// The date texts of the fixes, 1-based; room for max_points unless grown.
using DateList = OneBasedVector<DateText, max_points>;

// The planar coordinate system of the fixes: empty for points files, which do not say; field data
// name the system they were read or projected into.
struct SourceCrs {
    std::string label;  // short, for the status row: "UTM 36S", "EPSG:2056"
    std::string wkt;    // the full definition, for GIS layers
};

// The data set every analysis takes as input; filled by a load and otherwise never changed.
// After a failed load it holds what was read so far, and point_count may be fix_limit() + 1.
struct DataSet {
    PointArray points_x;                              // eastings, fix i from the i-th data line
    PointArray points_y;                              // northings, same order
    std::uint32_t point_count = 0;                    // number of fixes read
    DateList point_dates;                             // date of each fix
    // The Julian day number of each fix when the source gave full dates (field data); empty for points
    // files, whose two-digit years are read from the date texts.
    OneBasedVector<std::int32_t, 0> point_day_numbers;
    BirdIndex bird_index;                             // start of each animal's run
    OneBasedArray<BirdName, max_birds> bird_names{};  // name of each run
    SourceCrs crs;                                    // empty for points files
    // The false origin of field data, in metres of crs: a stored coordinate is (metres - origin) / unit size,
    // so that UTM magnitudes keep their precision as singles. Both 0 for points files and free-format files,
    // whose stored values are the file's own numbers; add the origin back wherever coordinates are shown or
    // written.
    double origin_x_m = 0.0;
    double origin_y_m = 0.0;
    // Each fix's time in seconds since 1970-01-01 UTC, with its fraction; NaN for a fix without a time.
    // Empty when the source gives no times (points files, free-format files).
    OneBasedVector<double, 0> point_times_s;
    // Each fix's burst (one uninterrupted tracking session), as an index into burst_names; empty when the
    // source has no burst column. A movement estimator never bridges two fixes of different bursts.
    OneBasedVector<std::uint32_t, 0> point_bursts;
    std::vector<std::string> burst_names;

    // Grows the per-fix storage to hold n fixes.
    void reserve_fixes(std::size_t n) {
        points_x.reserve_fixes(n);
        points_y.reserve_fixes(n);
        point_dates.reserve_entries(n);
    }
};

// A coordinate computed from stored values, in the data's coordinate units as shown and written: the false
// origin (metres) over the unit size added back. Adds nothing for points and free-format files (origin 0).
inline long double shown_coordinate(long double stored, double origin_m, long double unit_size) {
    return stored + static_cast<long double>(origin_m) / unit_size;
}

}  // namespace zavel::data
