// The animals of field data: each animal's fixes and dates for a choice among them, and one animal's fixes alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zavel/data/data_set.h"
#include "zavel/fielddata/field_data_set.h"
#include "zavel/gis/field_data.h"

namespace zavel::fielddata {

// One animal of a file: its name as written, its fixes and the times of its first and last fix in file order.
struct AnimalSummary {
    std::string name;                        // UTF-8, as the animal column gives it; empty for fixes without a name
    std::uint32_t fixes = 0;                 // fixes with usable coordinates, those flagged as outliers not counted
    std::uint32_t flagged = 0;               // fixes flagged as outliers (gis::Fix::flagged)
    std::optional<gis::FixTime> first_time;  // none when that fix has no time
    std::optional<gis::FixTime> last_time;
};

// The animals of the fixes by name, in the order they first appear (all fixes of a name together, wherever
// they lie in the file, as zavel analyse --by-animal takes them); the dates are those of fixes not flagged.
std::vector<AnimalSummary> animals_of(const gis::FieldData& field);

// Overwrites field with the fixes of the named animal alone, in file order; the coordinate system, skipped rows
// and notes stay.
void keep_animal(gis::FieldData& field, const std::string& name);

// Fills data with the named animal's data set exactly as the split by animal of zavel analyse makes it (its fixes
// in time order, about its own false origin, one run), overwriting it; the result as fill_data_set gives it, with
// the data set's notes (time order, repeated times) after the reader's. Counts outside data::min_points ..
// data::fix_limit() fail; data then holds no fixes.
FieldLoadResult fill_animal_data_set(const gis::FieldData& field, const std::string& name, float unit_size,
                                     data::DataSet& data);

}  // namespace zavel::fielddata
