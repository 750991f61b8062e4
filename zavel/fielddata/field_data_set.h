// Field data into data sets: the fixes read by zavel/gis in the settings' coordinate units about a false origin,
// with their animal runs, date texts, day numbers, times, bursts and coordinate system, for the interactive
// program (one data set in file order) and zavel analyse (whole, by animal or by burst, in time order).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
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
    std::uint32_t skipped_flagged = 0;   // fixes flagged as outliers that the caller took out (drop_flagged_fixes)
};

// Fills data from field data, overwriting it: the fixes in file order, each coordinate stored as the single
// nearest (metres - origin) / unit_size about the false origin of the fixes kept (data.origin_x_m, origin_y_m:
// the south-west corner of their extent, each coordinate rounded down to a whole 1000 units, 1 km at 1 m);
// a new run wherever the animal's name changes from the fix before (one run "001" when no fix has a name),
// each run's name in PC characters cut to the name width with "~" as its last character when longer
// ("Buffalo" gives "Bu~"); the date text MM/DD/YY of each fix (the year's last two digits; "00/00/00" without a
// time) and its full day number in point_day_numbers (left empty when no fix has a time); each fix's time in
// seconds UTC in point_times_s (NaN without one; empty when no fix has a time); the bursts in point_bursts and
// burst_names (the burst column's; in a data set of several animals each animal's fixes in bursts of their
// own, named "animal/burst" or "animal"; empty for one animal without a burst column); the coordinate system. A fix whose coordinate in units is beyond 1e15 in magnitude (the
// points file's limit) or not finite is skipped and counted in skipped_large. Counts outside data::min_points ..
// data::fix_limit() fail as for a points file; data then holds no fixes. unit_size must be usable.
FieldLoadResult fill_data_set(const gis::FieldData& field, float unit_size, data::DataSet& data);

// Reads the file with gis::read_field_data and fills data as fill_data_set does; a reader error gives
// Unreadable with its message, and data then holds no fixes. Draws nothing.
FieldLoadResult load_field_data(const std::filesystem::path& path, float unit_size, data::DataSet& data);

// Keeps the fixes of field for which keep is true, in their order, with their values of the extra columns;
// returns how many went.
std::size_t keep_fixes_if(gis::FieldData& field, const std::function<bool(const gis::Fix&)>& keep);

// Takes the fixes flagged as outliers (gis::Fix::flagged) out of field, keeping the others in their order;
// returns how many went.
std::uint32_t drop_flagged_fixes(gis::FieldData& field);

// What the user should be told after a load, one short sentence each (UTF-8, no "Note - " in front): the
// skipped rows ("12 rows without coordinates skipped"), the fixes too large ("2 fixes with too large
// coordinates skipped"), the fixes flagged as outliers ("3 fixes flagged as outliers skipped"), then the
// reader's notes.
std::vector<std::string> load_notes(const FieldLoadResult& result);

// A name as the data set holds it: PC characters, cut to the name width with "~" last when longer.
data::BirdName run_name(const std::string& utf8_name);

// How field data are split into the data sets of zavel analyse.
struct SplitRules {
    bool by_animal = false;  // one data set per animal (whole animals, however often the name changes)
    bool by_burst = false;   // one data set per animal and burst; implies by_animal
};

// One data set of a field-data file: the fixes of the whole file, an animal or one burst of an animal.
struct FieldDataSet {
    std::string animal;              // empty for a whole file of several animals (their name for one); "animal/burst"
                                     // by burst ("burst" without a name)
    data::DataSet data;              // as fill_data_set stores fixes, in time order; one run, no size checks
    std::string first_date;          // of the first and last fix, YYYY-MM-DD as the file writes the date;
    std::string last_date;           // empty when that fix has no time
    std::vector<std::string> notes;  // "fixes put in time order (...)", repeated times, fixes without a time
    // The fixes of data, in its order, pointing into the field data given (metres in full precision for the
    // estimators that compute in double).
    std::vector<const gis::Fix*> fixes;
};

// The data sets of field data, in the order their first fix appears in the file. The fixes of each animal are
// ordered by time in the places that animal's fixes hold in the data set (a stable sort: equal times keep the
// file's order; fixes without a time after its timed ones), so a whole file of several animals keeps each
// animal's block. Coordinates follow fill_data_set's rule with the data set's own false origin. skipped_large
// counts the fixes too large for a data set, as fill_data_set's.
std::vector<FieldDataSet> field_data_sets(const gis::FieldData& field, float unit_size, const SplitRules& rules,
                                          std::uint32_t& skipped_large);

// The fixes of one data set of field_data_sets before they are stored: its name and its fixes in file order.
struct FieldDataGroup {
    std::string animal;                  // as FieldDataSet::animal
    std::vector<const gis::Fix*> fixes;  // pointing into the field data given
};

// The data sets of field_data_sets as groups of fixes, nothing stored yet (cheap for hundreds of thousands of
// animals, most of which a caller may refuse by their count alone); skipped_large as there.
std::vector<FieldDataGroup> field_data_groups(const gis::FieldData& field, float unit_size, const SplitRules& rules,
                                              std::uint32_t& skipped_large);

// The data set of one group, as field_data_sets makes it (its fixes in time order, stored about its own false
// origin); takes the group's fixes.
FieldDataSet field_data_set(const gis::FieldData& field, FieldDataGroup&& group, float unit_size);

// Seconds since 1970-01-01 UTC of a time as the file gives it: its offset subtracted when stated, else taken
// as UTC.
double utc_seconds(const gis::FixTime& time);

}  // namespace zavel::fielddata
