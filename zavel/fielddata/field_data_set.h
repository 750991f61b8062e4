// Field data into the data set: the fixes read by zavel/gis in the settings' coordinate units, with their
// animal runs, date texts, day numbers and coordinate system, for the interactive program and zavel analyse.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "zavel/data/data_set.h"
#include "zavel/gis/field_data.h"

namespace zavel::fielddata {

// How a load of field data ended; only Loaded leaves a usable data set.
enum class FieldLoadStatus : std::uint8_t {
    Loaded,
    Unreadable,     // the reader gave an error: nothing read
    TooManyPoints,  // more fixes than data::fix_limit()
    TooFewPoints,   // fewer than data::min_points
};

// The outcome of fill_data_set and load_field_data.
struct FieldLoadResult {
    FieldLoadStatus status = FieldLoadStatus::Unreadable;
    std::string error;                   // Unreadable: the reader's one-line message (UTF-8)
    bool runs_merged = false;            // more than data::max_birds runs: those beyond joined the last one
    std::uint32_t skipped_rows = 0;      // rows the reader skipped for want of usable coordinates
    std::uint32_t skipped_large = 0;     // fixes whose coordinates in units are too large for the data set
    std::vector<std::string> notes;      // the reader's notes (UTF-8), in its order
    std::vector<std::string> run_names;  // each run's animal name in full (UTF-8); bird_names holds them cut
    std::uint32_t fixes_in_file = 0;     // TooManyPoints: the fixes the data set would have held
};

// Fills data from field data, overwriting it: the fixes in file order divided by unit_size (metres per
// coordinate unit) and held as singles; a new run wherever the animal's name changes from the fix before
// (one run "001" when no fix has a name), each run's name in PC characters cut to the name width with "~"
// as its last character when longer ("Buffalo" gives "Bu~"); the date text MM/DD/YY of each fix (the
// year's last two digits; "00/00/00" without a time) and its full day number in point_day_numbers (left
// empty when no fix has a time); the coordinate system. A fix whose coordinate in units is beyond 1e15 in
// magnitude (the points file's limit) or not finite is skipped and counted in skipped_large. Counts outside
// data::min_points .. data::fix_limit() fail as for a points file; data then holds no fixes. unit_size must be usable.
FieldLoadResult fill_data_set(const gis::FieldData& field, float unit_size, data::DataSet& data);

// Reads the file with gis::read_field_data and fills data as fill_data_set does; a reader error gives
// Unreadable with its message, and data then holds no fixes. Draws nothing.
FieldLoadResult load_field_data(const std::filesystem::path& path, float unit_size, data::DataSet& data);

// What the user should be told after a load, one short sentence each (UTF-8, no "Note - " in front): the
// skipped rows ("12 rows without coordinates skipped"), the fixes too large ("2 fixes with too large
// coordinates skipped"), then the reader's notes.
std::vector<std::string> load_notes(const FieldLoadResult& result);

// A name as the data set holds it: PC characters, cut to the name width with "~" last when longer.
data::BirdName run_name(const std::string& utf8_name);

}  // namespace zavel::fielddata
