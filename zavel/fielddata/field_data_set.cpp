// Field data into data sets: coordinates in units about a false origin, runs, dates, day numbers, times, bursts,
// and the splits and time order of zavel analyse.
#include "zavel/fielddata/field_data_set.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <unordered_map>

#include "zavel/data/points_file.h"
#include "zavel/data/reals.h"
#include "zavel/platform/cp437.h"

namespace zavel::fielddata {
namespace {

// Largest coordinate magnitude in units that the data set takes, as for a points file: the estimates
// hold squared spreads and extents as singles.
constexpr long double largest_coordinate = 1.0e15L;

// Names numbered in the order they first come.
struct FirstSeen {
    std::vector<std::string> names;
    std::unordered_map<std::string, std::size_t> number_of;
    // The number of name; a name that comes for the first time takes the next number.
    std::size_t number(const std::string& name) {
        const auto [found, added] = number_of.try_emplace(name, names.size());
        if (added) names.push_back(name);
        return found->second;
    }
};

// Coordinate units of the false origin's grid: its coordinates are whole multiples of this many units.
constexpr long double origin_step_units = 1000.0L;

// The date of a fix when it has one that the day numbers can count (years 1 to 9999).
struct FixDate {
    std::int16_t month = 0;
    std::int16_t day = 0;
    std::int16_t year = 0;
};

std::optional<FixDate> date_of(const gis::Fix& fix) {
    if (!fix.time) return std::nullopt;
    const gis::FixTime& t = *fix.time;
    if (t.year < 1 || t.year > 9999 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31) return std::nullopt;
    return FixDate{static_cast<std::int16_t>(t.month), static_cast<std::int16_t>(t.day),
                   static_cast<std::int16_t>(t.year)};
}

// Whether the data set can hold the fix: both coordinates finite and at most 1e15 units in magnitude.
bool fits(const gis::Fix& fix, float unit_size) {
    const long double x = static_cast<long double>(fix.x) / unit_size;
    const long double y = static_cast<long double>(fix.y) / unit_size;
    return std::fabs(x) <= largest_coordinate && std::fabs(y) <= largest_coordinate;
}

// A coordinate as the data set stores it: the single nearest (metres - origin) / unit size.
float stored(double metres, double origin_m, float unit_size) {
    return data::to_single((static_cast<long double>(metres) - static_cast<long double>(origin_m)) / unit_size);
}

// The date as the table writes it, YYYY-MM-DD; empty without a time.
std::string iso_date(const gis::Fix& fix) {
    if (!fix.time) return {};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(fix.time->year),
                  static_cast<unsigned>(fix.time->month), static_cast<unsigned>(fix.time->day));
    return text;
}

// Empties the data set of fixes and runs, as before every load.
void clear_fixes(data::DataSet& data) {
    data.point_count = 0;
    data.bird_index.clear();
    data.bird_index.bird_count = 0;
    data.point_day_numbers.cells.clear();
    data.point_times_s.cells.clear();
    data.point_bursts.cells.clear();
    data.burst_names.clear();
    data.origin_x_m = 0.0;
    data.origin_y_m = 0.0;
    data.crs = data::SourceCrs{};
}

// A false origin in metres.
struct FalseOrigin {
    double x_m = 0.0;
    double y_m = 0.0;
};

// The false origin of fixes in metres: the south-west corner of their extent, each coordinate rounded down to
// a whole multiple of 1000 coordinate units (1 km at a unit size of 1 m, 10 km at 10 m), so that the origin in
// units is a whole number. xs and ys are metres; both empty gives (0, 0).
FalseOrigin false_origin(const std::vector<double>& xs_m, const std::vector<double>& ys_m, float unit_size) {
    FalseOrigin origin;
    if (xs_m.empty() || ys_m.empty()) return origin;
    const long double step = origin_step_units * unit_size;
    const long double low_x = *std::min_element(xs_m.begin(), xs_m.end());
    const long double low_y = *std::min_element(ys_m.begin(), ys_m.end());
    origin.x_m = static_cast<double>(std::floor(low_x / step) * step);
    origin.y_m = static_cast<double>(std::floor(low_y / step) * step);
    return origin;
}

// Stores the fixes, in the order given, into data: coordinates about their false origin, date texts, day
// numbers, times, bursts, the coordinate system and the count. Runs and names are the caller's.
void store_fixes(const gis::FieldData& field, const std::vector<const gis::Fix*>& fixes, float unit_size,
                 data::DataSet& data) {
    const auto n = static_cast<std::uint32_t>(fixes.size());
    std::vector<double> xs;
    std::vector<double> ys;
    xs.reserve(n);
    ys.reserve(n);
    bool timed = false;
    bool dated = false;
    bool has_bursts = false;
    bool several_animals = false;
    for (const gis::Fix* fix : fixes) {
        xs.push_back(fix->x);
        ys.push_back(fix->y);
        timed = timed || fix->time.has_value();
        dated = dated || date_of(*fix).has_value();
        has_bursts = has_bursts || !fix->burst.empty();
        several_animals = several_animals || fix->animal != fixes.front()->animal;
    }
    // A data set of several animals has each animal's fixes in bursts of their own, so that nothing joins
    // the fixes of two animals; a burst name then says whose it is ("Toni/b1", "Gina").
    const bool bursts = has_bursts || several_animals;
    const auto burst_name = [several_animals](const gis::Fix& fix) {
        if (!several_animals) return fix.burst;
        return fix.burst.empty() ? fix.animal : fix.animal + "/" + fix.burst;
    };
    const FalseOrigin origin = false_origin(xs, ys, unit_size);
    data.origin_x_m = origin.x_m;
    data.origin_y_m = origin.y_m;
    data.reserve_fixes(n);
    FirstSeen burst_numbers;
    if (dated) data.point_day_numbers.cells.resize(n);
    if (timed) data.point_times_s.cells.resize(n);
    if (bursts) data.point_bursts.cells.resize(n);
    for (std::uint32_t i = 1; i <= n; ++i) {
        const gis::Fix& fix = *fixes[i - 1];
        data.points_x[i] = stored(fix.x, origin.x_m, unit_size);
        data.points_y[i] = stored(fix.y, origin.y_m, unit_size);
        const std::optional<FixDate> date = date_of(fix);
        if (date) {
            data.point_dates[i] =
                data::make_date_text(date->month, date->day, static_cast<std::int16_t>(date->year % 100));
        } else {
            data.point_dates[i].assign("00/00/00");
        }
        // A fix without a time counts the day its text "00/00/00" stands for, as the time path would.
        if (dated)
            data.point_day_numbers[i] =
                date ? data::day_number(date->month, date->day, date->year) : data::day_number(0, 0, 1900);
        if (timed)
            data.point_times_s[i] = fix.time ? utc_seconds(*fix.time) : std::numeric_limits<double>::quiet_NaN();
        if (bursts) data.point_bursts[i] = static_cast<std::uint32_t>(burst_numbers.number(burst_name(fix)));
    }
    data.burst_names = std::move(burst_numbers.names);
    data.point_count = n;
    data.crs.label = field.crs.label;
    data.crs.wkt = field.crs.wkt;
}

// The time of a fix for ordering: its seconds, or +infinity without one, so that untimed fixes go last.
double order_time(const gis::Fix& fix) {
    return fix.time ? utc_seconds(*fix.time) : std::numeric_limits<double>::infinity();
}

// Orders each animal's fixes of one data set by time, stably, in the places its fixes hold (a data set of
// several animals keeps where each animal's fixes are); the notes say what the user should know: fixes out of
// order, times given twice, fixes without a time.
std::vector<std::string> order_by_time(std::vector<const gis::Fix*>& fixes) {
    std::vector<std::string> notes;
    FirstSeen animals;
    std::vector<std::vector<std::size_t>> places;
    for (std::size_t k = 0; k < fixes.size(); ++k) {
        const std::size_t a = animals.number(fixes[k]->animal);
        if (a == places.size()) places.emplace_back();
        places[a].push_back(k);
    }
    std::size_t out_of_order = 0;
    std::size_t repeated = 0;
    std::size_t untimed = 0;
    for (const std::vector<std::size_t>& slots : places) {
        std::vector<const gis::Fix*> own;
        own.reserve(slots.size());
        for (const std::size_t k : slots) own.push_back(fixes[k]);
        bool any_timed = false;
        double latest = -std::numeric_limits<double>::infinity();
        std::size_t own_untimed = 0;
        for (const gis::Fix* fix : own) {
            if (!fix->time) {
                ++own_untimed;
                continue;
            }
            any_timed = true;
            const double t = order_time(*fix);
            if (t < latest) ++out_of_order;
            latest = std::max(latest, t);
        }
        if (!any_timed) continue;
        untimed += own_untimed;
        std::stable_sort(own.begin(), own.end(),
                         [](const gis::Fix* a, const gis::Fix* b) { return order_time(*a) < order_time(*b); });
        for (std::size_t j = 1; j < own.size(); ++j)
            if (own[j]->time && own[j - 1]->time && order_time(*own[j]) == order_time(*own[j - 1])) ++repeated;
        for (std::size_t j = 0; j < slots.size(); ++j) fixes[slots[j]] = own[j];
    }
    if (out_of_order > 0)
        notes.push_back("fixes put in time order (the file lists " + std::to_string(out_of_order) +
                        (out_of_order == 1 ? " fix" : " fixes") + " after a later one of its animal)");
    if (repeated > 0)
        notes.push_back(std::to_string(repeated) + (repeated == 1 ? " fix repeats" : " fixes repeat") +
                        " the time of the fix before; kept in file order");
    if (untimed > 0)
        notes.push_back(std::to_string(untimed) + (untimed == 1 ? " fix" : " fixes") +
                        " without a time put after the timed ones");
    return notes;
}

}  // namespace

data::BirdName run_name(const std::string& utf8_name) {
    const std::string pc = platform::utf8_name_to_pc(utf8_name);
    constexpr std::size_t width = sizeof(data::BirdName::chars);
    data::BirdName name;
    if (pc.size() <= width) {
        name.assign(pc);
    } else {
        name.assign(pc.substr(0, width - 1) + "~");
    }
    return name;
}

double utc_seconds(const gis::FixTime& time) {
    namespace chrono = std::chrono;
    const chrono::sys_days day{chrono::year{time.year} / chrono::month{time.month} / chrono::day{time.day}};
    const auto days = static_cast<double>(day.time_since_epoch().count());
    const double offset_s = 60.0 * static_cast<double>(time.utc_offset_minutes.value_or(0));
    return days * 86400.0 + 3600.0 * time.hour + 60.0 * time.minute + time.second - offset_s;
}

FieldLoadResult fill_data_set(const gis::FieldData& field, float unit_size, data::DataSet& data) {
    FieldLoadResult result;
    result.skipped_rows = field.skipped_rows;
    result.notes = field.notes;
    clear_fixes(data);

    // The fixes the data set can hold, in file order.
    std::vector<const gis::Fix*> kept;
    kept.reserve(field.fixes.size());
    for (const gis::Fix& fix : field.fixes) {
        if (fits(fix, unit_size))
            kept.push_back(&fix);
        else
            ++result.skipped_large;
    }
    if (kept.size() > data::fix_limit()) {
        result.status = FieldLoadStatus::TooManyPoints;
        result.fixes_in_file = static_cast<std::uint32_t>(std::min<std::size_t>(kept.size(), UINT32_MAX));
        return result;
    }
    store_fixes(field, kept, unit_size, data);
    const std::uint32_t n = data.point_count;

    bool named = false;
    for (const gis::Fix* fix : kept) named = named || !fix->animal.empty();
    data::BirdIndex& index = data.bird_index;
    const std::string* previous_name = nullptr;
    for (std::uint32_t i = 1; i <= n; ++i) {
        const gis::Fix& fix = *kept[i - 1];
        if (!named) {
            if (i == 1) {
                index.bird_count = 1;
                index.first_point[1] = 1;
                data.bird_names[1].assign("001");
                result.run_names.emplace_back("001");
            }
        } else if (previous_name == nullptr || fix.animal != *previous_name) {
            if (index.bird_count < data::max_birds) {
                ++index.bird_count;
                index.first_point[index.bird_count] = i;
                data.bird_names[index.bird_count] = run_name(fix.animal);
                result.run_names.push_back(fix.animal);
            } else {
                // No room for another run: its fixes stay with the last one.
                result.runs_merged = true;
            }
            previous_name = &fix.animal;
        }
    }
    result.status = n < data::min_points ? FieldLoadStatus::TooFewPoints : FieldLoadStatus::Loaded;
    return result;
}

std::vector<FieldDataGroup> field_data_groups(const gis::FieldData& field, float unit_size, const SplitRules& rules,
                                              std::uint32_t& skipped_large) {
    skipped_large = 0;
    // The fixes of each data set, data sets in the order of their first fix.
    FirstSeen sets_seen;
    std::vector<FieldDataGroup> groups;
    const bool by_animal = rules.by_animal || rules.by_burst;
    for (const gis::Fix& fix : field.fixes) {
        if (!fits(fix, unit_size)) {
            ++skipped_large;
            continue;
        }
        std::string name = by_animal ? fix.animal : std::string();
        if (rules.by_burst && !fix.burst.empty()) name = name.empty() ? fix.burst : name + "/" + fix.burst;
        const std::size_t set = sets_seen.number(name);
        if (set == groups.size()) {
            groups.emplace_back();
            groups.back().animal = sets_seen.names[set];
        }
        groups[set].fixes.push_back(&fix);
    }
    if (groups.empty()) groups.emplace_back();
    // A whole file of one animal names it, as the split by animal would.
    std::vector<const gis::Fix*>& first = groups[0].fixes;
    if (!by_animal && !first.empty() && std::all_of(first.begin(), first.end(), [&](const gis::Fix* fix) {
            return fix->animal == first.front()->animal;
        }))
        groups[0].animal = first.front()->animal;
    return groups;
}

FieldDataSet field_data_set(const gis::FieldData& field, FieldDataGroup&& group, float unit_size) {
    FieldDataSet out;
    std::vector<const gis::Fix*>& fixes = group.fixes;
    out.notes = order_by_time(fixes);
    out.animal = std::move(group.animal);
    store_fixes(field, fixes, unit_size, out.data);
    out.data.bird_index.bird_count = 1;
    out.data.bird_index.first_point[1] = 1;
    out.data.bird_names[1] = run_name(out.animal.empty() ? std::string("001") : out.animal);
    if (!fixes.empty()) {
        out.first_date = iso_date(*fixes.front());
        out.last_date = iso_date(*fixes.back());
    }
    out.fixes = std::move(fixes);
    return out;
}

std::vector<FieldDataSet> field_data_sets(const gis::FieldData& field, float unit_size, const SplitRules& rules,
                                          std::uint32_t& skipped_large) {
    std::vector<FieldDataGroup> groups = field_data_groups(field, unit_size, rules, skipped_large);
    std::vector<FieldDataSet> sets;
    sets.reserve(groups.size());
    for (FieldDataGroup& group : groups) sets.push_back(field_data_set(field, std::move(group), unit_size));
    return sets;
}

FieldLoadResult load_field_data(const std::filesystem::path& path, float unit_size, data::DataSet& data) {
    const gis::FieldDataResult read = gis::read_field_data(path);
    if (!read.ok()) {
        clear_fixes(data);
        FieldLoadResult result;
        result.error = read.error;
        return result;
    }
    return fill_data_set(read.data, unit_size, data);
}

std::size_t keep_fixes_if(gis::FieldData& field, const std::function<bool(const gis::Fix&)>& keep) {
    // The extra columns' values go with their fixes.
    std::size_t kept = 0;
    for (std::size_t k = 0; k < field.fixes.size(); ++k) {
        if (!keep(field.fixes[k])) continue;
        if (kept != k) {
            field.fixes[kept] = std::move(field.fixes[k]);
            for (std::vector<double>& column : field.extra_values)
                if (k < column.size()) column[kept] = column[k];
        }
        ++kept;
    }
    const std::size_t dropped = field.fixes.size() - kept;
    field.fixes.resize(kept);
    for (std::vector<double>& column : field.extra_values)
        if (column.size() > kept) column.resize(kept);
    return dropped;
}

std::uint32_t drop_flagged_fixes(gis::FieldData& field) {
    const std::size_t dropped = keep_fixes_if(field, [](const gis::Fix& fix) { return !fix.flagged; });
    return static_cast<std::uint32_t>(std::min<std::size_t>(dropped, UINT32_MAX));
}

std::vector<std::string> load_notes(const FieldLoadResult& result) {
    std::vector<std::string> notes;
    if (result.skipped_rows > 0) {
        notes.push_back(std::to_string(result.skipped_rows) + (result.skipped_rows == 1
                                                                   ? " row without coordinates skipped"
                                                                   : " rows without coordinates skipped"));
    }
    if (result.skipped_large > 0) {
        notes.push_back(std::to_string(result.skipped_large) + (result.skipped_large == 1
                                                                    ? " fix with too large coordinates skipped"
                                                                    : " fixes with too large coordinates skipped"));
    }
    if (result.skipped_flagged > 0) {
        notes.push_back(std::to_string(result.skipped_flagged) + (result.skipped_flagged == 1
                                                                      ? " fix flagged as an outlier skipped"
                                                                      : " fixes flagged as outliers skipped"));
    }
    notes.insert(notes.end(), result.notes.begin(), result.notes.end());
    return notes;
}

}  // namespace zavel::fielddata
