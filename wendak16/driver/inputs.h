// The points file and the contour values, from their files or typed at the console.
#pragma once

#include <array>
#include <string>

#include "wendak16/driver/free_form.h"
#include "wendak16/kernel/stores.h"

namespace wendak16::driver {

// Most contour values of one run.
inline constexpr int max_contour_values = 100;

// How reading an input ended.
enum class InputStatus {
    ok,
    cannot_open,  // missing, unreadable, or not a regular file
    bad_number,
    line_too_long,      // a line longer than max_line_length
    too_many,           // more fixes than the fix limit, or more contour values than 100
    end_of_input,       // the console ended before all values were typed
    value_out_of_range  // a typed value outside 0 < v <= 1
};

// The outcome of a read, with what a message about it needs.
struct InputResult {
    InputStatus status = InputStatus::ok;
    int line = 0;       // line of an unreadable number or of a line too long
    std::string token;  // the unreadable text
    float value = 0.0f; // the value out of range
    long long fixes_in_file = 0;  // too_many for fixes: the pairs the file holds up to its end or first bad number
};

// The requested contour probabilities.
struct ContourValues {
    std::array<float, max_contour_values> values{};
    int count = 0;
};

// Reads fixes (easting, northing per line; a pair may be split over two lines) into
// fixes.fix_x/fix_y[1..] and fix_count, in file order, growing the store as needed; stops at the
// end of the file or at a Ctrl-Z, or with too_many at fix max_fixes + 1 (the rest of the file then only counted
// into fixes_in_file). Only a regular file is
// read: a device, pipe or directory cannot be opened.
InputResult read_fixes(const std::string& path, kernel::FixStore& fixes, int max_fixes = kernel::default_max_fixes);

// Reads `count` typed values in free format from the console stream; each must satisfy
// 0 < v <= 1, since any other value ranks no fix as its threshold. count <= 0 stores nothing.
InputResult read_typed_values(std::istream& in, int count, ContourValues& values);

// Reads one value per line from the file, keeping those with 0 < v <= 1 in file order; a regular
// file only, as read_fixes.
InputResult read_values_file(const std::string& path, ContourValues& values);

}  // namespace wendak16::driver
