// Reading a free-format points file (an easting and a northing per fix, blanks or commas between them) into the data
// set.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "zavel/data/data_set.h"

namespace zavel::data {

// How a free-format load ended; only Loaded leaves a usable data set.
enum class FreeFormatStatus : std::uint8_t {
    Loaded,
    FileNotFound,    // missing, or not a plain file
    ReadFailed,      // the file could not be read to its end
    BadNumber,       // a text that is not a number where a coordinate was due
    UnpairedNumber,  // the file ends after an easting without its northing
    TooManyPoints,   // more than fix_limit() fixes
    TooFewPoints,    // fewer than min_points fixes
};

// The outcome of load_free_format_file.
struct FreeFormatResult {
    FreeFormatStatus status = FreeFormatStatus::FileNotFound;
    std::uint32_t line = 0;  // BadNumber, UnpairedNumber: the line, from 1
    std::string token;       // BadNumber: the text that is not a number (cut to 40 bytes)
};

// Reads the fixes of a free-format file into data, overwriting it. Each fix starts on a new line with its
// easting; its northing may follow on the same line or on later ones; whatever follows the northing on its
// line is ignored, lines without numbers are passed over, and a Ctrl-Z ends the file. Numbers are separated
// by blanks, tabs or commas: a sign, digits with an optional point, an optional exponent (E or D); each is
// rounded to extended precision and held as a single, and one beyond 1e15 in magnitude is a bad number.
// The fixes get the date text "00/00/00" and one run named "001".
FreeFormatResult load_free_format_file(const std::filesystem::path& path, DataSet& data);

}  // namespace zavel::data
