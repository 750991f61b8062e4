// The animals of field data and the fixes of one of them.
#include "zavel/fielddata/animals.h"

#include <algorithm>
#include <unordered_map>

namespace zavel::fielddata {

std::vector<AnimalSummary> animals_of(const gis::FieldData& field) {
    std::vector<AnimalSummary> animals;
    std::unordered_map<std::string, std::size_t> index_of;
    for (const gis::Fix& fix : field.fixes) {
        const auto [at, added] = index_of.try_emplace(fix.animal, animals.size());
        if (added) {
            animals.push_back({fix.animal, 0, fix.time, fix.time});
        }
        AnimalSummary& animal = animals[at->second];
        ++animal.fixes;
        animal.last_time = fix.time;
    }
    return animals;
}

void keep_animal(gis::FieldData& field, const std::string& name) {
    std::erase_if(field.fixes, [&](const gis::Fix& fix) { return fix.animal != name; });
}

}  // namespace zavel::fielddata
