// The animals of field data and the fixes of one of them.
#include "zavel/fielddata/animals.h"

#include <algorithm>
#include <unordered_map>

#include "zavel/data/points_file.h"

namespace zavel::fielddata {

// Lists the animals in one pass over the fixes, or narrows a field to one of them and builds its
// data set. Names are compared exactly as read, so a listed name finds the same fixes again,
// flagged ones included. The building goes through field_data_sets, which then has a single group
// to order and store.
std::vector<AnimalSummary> animals_of(const gis::FieldData& field) {
    std::vector<AnimalSummary> animals;
    std::unordered_map<std::string, std::size_t> index_of;
    for (const gis::Fix& fix : field.fixes) {
        const auto [at, added] = index_of.try_emplace(fix.animal, animals.size());
        if (added) animals.push_back({fix.animal, 0, 0, std::nullopt, std::nullopt});
        AnimalSummary& animal = animals[at->second];
        if (fix.flagged) {
            ++animal.flagged;
            continue;
        }
        // Still zero only at the first unflagged fix: flagged, 10:00, 11:00 gives first 10:00,
        // last 11:00.
        if (animal.fixes == 0) animal.first_time = fix.time;
        ++animal.fixes;
        animal.last_time = fix.time;
    }
    return animals;
}

void keep_animal(gis::FieldData& field, const std::string& name) {
    keep_fixes_if(field, [&](const gis::Fix& fix) { return fix.animal == name; });
}

FieldLoadResult fill_animal_data_set(const gis::FieldData& field, const std::string& name, float unit_size,
                                     data::DataSet& data) {
    // A copy, since keep_animal overwrites its argument; the set's fix pointers lead into it, so
    // only data and notes may outlive this call.
    gis::FieldData animal = field;
    keep_animal(animal, name);
    FieldLoadResult result;
    result.skipped_rows = field.skipped_rows;
    result.notes = field.notes;
    data = data::DataSet{};
    // Counts only this animal's oversized fixes; a name without fixes gives one empty set, so n is
    // 0.
    std::vector<FieldDataSet> sets = field_data_sets(animal, unit_size, {true, false}, result.skipped_large);
    const std::uint32_t n = sets.empty() ? 0 : sets.front().data.point_count;
    if (n > data::fix_limit()) {
        result.status = FieldLoadStatus::TooManyPoints;
        result.fixes_in_file = n;
        return result;
    }
    if (n < data::min_points) {
        result.status = FieldLoadStatus::TooFewPoints;
        return result;
    }
    FieldDataSet& set = sets.front();
    result.notes.insert(result.notes.end(), set.notes.begin(), set.notes.end());
    result.run_names.push_back(name);
    data = std::move(set.data);
    result.status = FieldLoadStatus::Loaded;
    return result;
}

}  // namespace zavel::fielddata
