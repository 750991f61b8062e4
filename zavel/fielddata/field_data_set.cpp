// Field data into the data set: units, runs, dates and day numbers, the coordinate system.
#include "zavel/fielddata/field_data_set.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "zavel/data/points_file.h"
#include "zavel/data/reals.h"
#include "zavel/platform/cp437.h"

namespace zavel::fielddata {
namespace {

// Largest coordinate magnitude in units that the data set takes, as for a points file: the estimates
// hold squared spreads and extents as singles.
constexpr long double largest_coordinate = 1.0e15L;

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

// A coordinate in units held as a single, or none when the data set cannot hold it.
std::optional<float> in_units(double metres, float unit_size) {
    const long double units = static_cast<long double>(metres) / unit_size;
    if (!(std::fabs(units) <= largest_coordinate)) return std::nullopt;
    return data::to_single(units);
}

// Empties the data set of fixes and runs, as before every load.
void clear_fixes(data::DataSet& data) {
    data.point_count = 0;
    data.bird_index.clear();
    data.bird_index.bird_count = 0;
    data.point_day_numbers.cells.clear();
    data.crs = data::SourceCrs{};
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

FieldLoadResult fill_data_set(const gis::FieldData& field, float unit_size, data::DataSet& data) {
    FieldLoadResult result;
    result.skipped_rows = field.skipped_rows;
    result.notes = field.notes;
    clear_fixes(data);

    // The fixes the data set can hold, in file order.
    std::vector<const gis::Fix*> kept;
    std::vector<float> xs;
    std::vector<float> ys;
    kept.reserve(field.fixes.size());
    for (const gis::Fix& fix : field.fixes) {
        const std::optional<float> x = in_units(fix.x, unit_size);
        const std::optional<float> y = in_units(fix.y, unit_size);
        if (!x || !y) {
            ++result.skipped_large;
            continue;
        }
        kept.push_back(&fix);
        xs.push_back(*x);
        ys.push_back(*y);
    }
    if (kept.size() > data::fix_limit()) {
        result.status = FieldLoadStatus::TooManyPoints;
        result.fixes_in_file = static_cast<std::uint32_t>(std::min<std::size_t>(kept.size(), UINT32_MAX));
        return result;
    }
    const auto n = static_cast<std::uint32_t>(kept.size());
    data.reserve_fixes(n);

    bool named = false;
    bool timed = false;
    for (const gis::Fix* fix : kept) {
        named = named || !fix->animal.empty();
        timed = timed || date_of(*fix).has_value();
    }
    if (timed) data.point_day_numbers.cells.resize(n);

    data::BirdIndex& index = data.bird_index;
    const std::string* previous_name = nullptr;
    for (std::uint32_t i = 1; i <= n; ++i) {
        const gis::Fix& fix = *kept[i - 1];
        data.points_x[i] = xs[i - 1];
        data.points_y[i] = ys[i - 1];
        const std::optional<FixDate> date = date_of(fix);
        if (date) {
            data.point_dates[i] =
                data::make_date_text(date->month, date->day, static_cast<std::int16_t>(date->year % 100));
        } else {
            data.point_dates[i].assign("00/00/00");
        }
        // A fix without a time counts the day its text "00/00/00" stands for, as the time path would.
        if (timed)
            data.point_day_numbers[i] =
                date ? data::day_number(date->month, date->day, date->year) : data::day_number(0, 0, 1900);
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
    data.point_count = n;
    data.crs.label = field.crs.label;
    data.crs.wkt = field.crs.wkt;
    result.status = n < data::min_points ? FieldLoadStatus::TooFewPoints : FieldLoadStatus::Loaded;
    return result;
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
    notes.insert(notes.end(), result.notes.begin(), result.notes.end());
    return notes;
}

}  // namespace zavel::fielddata
