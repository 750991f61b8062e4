// Reading a points file (one fix per line, fields at fixed columns) into the data set; dates as day numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "zavel/data/data_set.h"
#include "zavel/data/settings.h"

namespace zavel::data {

// Longest line kept; the rest of a longer line is skipped.
inline constexpr std::size_t max_line_length = 255;
// Fewest fixes a usable data set holds.
inline constexpr std::uint16_t min_points = 5;

// How a load ended; only Loaded leaves a usable data set.
enum class LoadStatus : std::uint8_t { Loaded, FileNotFound, TooManyPoints, TooFewPoints };

// The outcome of load_points_file.
struct LoadResult {
    LoadStatus status = LoadStatus::FileNotFound;
    // More than max_birds runs were found; those beyond the last one were merged into it.
    bool runs_merged = false;
    // The line (from 1) whose bad field ended the reading; 0 when the reading was not stopped by one.
    std::uint32_t stopped_at_line = 0;
    // Some line after that one holds a fix as the layout reads it: the stop left fixes unread.
    bool fixes_follow_stop = false;
    // TooManyPoints: the fixes the file holds, up to its first line without one (for the advice to raise
    // the fix limit); 0 otherwise.
    std::uint32_t fixes_in_file = 0;
};

// Reads the points file at path with the column layout of settings into data, overwriting it.
// Reading stops at the first bad line (a bad field, or a coordinate beyond 1e15 in magnitude); data keeps whatever was
// read, also when the load fails. The result tells where it stopped and whether fixes follow, for the caller's note.
// Draws nothing: the caller shows the busy box and the messages.
LoadResult load_points_file(const std::filesystem::path& path, const InputSettings& settings, DataSet& data);

// The date text of a fix: month, day and year, each with a leading "0" below 10, joined by "/", cut to 8.
DateText make_date_text(std::int16_t month, std::int16_t day, std::int16_t year);

// An integer field's text as a signed 16-bit integer ("$" for hexadecimal); nullopt when it is bad.
std::optional<std::int16_t> convert_integer_field(std::string_view text);
// A real field's text (blanks already dropped) as the single it is stored as; nullopt when it is bad.
std::optional<float> convert_real_field(std::string_view text);

// The Julian day number of a date (Julian calendar before 15 October 1582); y >= 1.
std::int32_t day_number(std::int16_t month, std::int16_t day, std::int16_t year);

}  // namespace zavel::data
