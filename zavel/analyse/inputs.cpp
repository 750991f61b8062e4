// Input files into data sets: the three readers, the split by animal and the size checks.
#include "zavel/analyse/inputs.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

#include "zavel/analyse/gis_bridge.h"
#include "zavel/data/free_format.h"
#include "zavel/data/points_file.h"
#include "zavel/fielddata/field_data_set.h"
#include "zavel/platform/cp437.h"

namespace zavel::analyse {
namespace {

// Reads one input file into a list of items, each either a data set or a failure with its reason,
// so that one refused animal does not cost the file its others. read_input chooses the reader by
// input_kind. Points files and free-format files are loaded whole and then go through
// split_data_set, while field data is grouped and converted by field_data_inputs. Both routes
// build their data sets in data_set_item, which applies the limits on the number of fixes.
bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
    // For a shorter text the unsigned subtraction below would wrap to a huge position, and substr
    // would throw.
    if (text.size() < suffix.size()) return false;
    const std::string_view tail = text.substr(text.size() - suffix.size());
    return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
        // The casts matter where char is signed: tolower is undefined for the negative values that
        // bytes above 127 would give.
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

// The result is a view into text, so the caller's bytes must outlive it. A text of blanks and tabs
// alone comes back empty.
std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// A points file's animal name as UTF-8, decoded once here so that every output spells it alike: the bytes as they are
// when they are UTF-8, else as PC characters, the characters of the points file that the interactive screen shows.
std::string points_file_name(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t length = 1;
        // One bad sequence decides for the whole name, which is then converted again from its
        // first byte, so two encodings are never mixed. A lone byte 0x82, for instance, cannot
        // start a UTF-8 character and is read as the PC character é.
        if (!platform::decode_utf8(bytes, at, length)) return platform::pc_name_to_utf8(bytes);
        at += length;
    }
    return std::string(bytes);
}

// An item holds a set or a failure; the missing set is what marks it as failed, as
// field_data_inputs tests.
InputItem failure(const std::string& file, std::string animal, std::string reason) {
    return InputItem{std::nullopt, InputFailure{file, std::move(animal), std::move(reason)}};
}

// The size checks every data set passes: at least min_points fixes, at most the run's limit.
std::optional<std::string> size_problem(std::uint32_t n, const InputRules& rules) {
    // Both limits are inclusive: with max_fixes at 500, 500 fixes pass and 501 are refused.
    // Without max_fixes there is no upper limit here.
    if (n < data::min_points)
        return "too few points (" + std::to_string(n) + "; at least " + std::to_string(data::min_points) + ")";
    if (rules.max_fixes && n > *rules.max_fixes)
        return "too many points (" + std::to_string(n) + "; at most " + std::to_string(*rules.max_fixes) + ")";
    return std::nullopt;
}

// A data set of the fixes first..last (1-based, inclusive) of each run, in order, under one name.
data::DataSet gather_fixes(const data::DataSet& loaded,
                           const std::vector<std::pair<std::uint32_t, std::uint32_t>>& runs, std::string_view name) {
    std::uint32_t count = 0;
    // Both ends belong to the run, hence the + 1: the runs 1..4 and 8..9 count 4 + 2 = 6 fixes.
    for (const auto& [first, last] : runs) count += last - first + 1;
    data::DataSet set;
    set.reserve_fixes(count);
    std::uint32_t n = 0;
    for (const auto& [first, last] : runs) {
        for (std::uint32_t i = first; i <= last; ++i) {
            // n goes up before the writes because the tables are 1-based; after the loops it
            // equals the number of fixes stored.
            ++n;
            set.points_x[n] = loaded.points_x[i];
            set.points_y[n] = loaded.points_y[i];
            set.point_dates[n] = loaded.point_dates[i];
        }
    }
    set.point_count = n;
    // All the runs become a single animal that starts at fix 1, so the joins between them leave no
    // trace in the index.
    set.bird_index.bird_count = 1;
    set.bird_index.first_point[1] = 1;
    set.bird_names[1].assign(name);
    set.crs = loaded.crs;
    return set;
}

// The item of a points-file data set, its dates those of its first and last fix when the layout has dates.
InputItem points_item(const std::string& file, std::string animal, data::DataSet&& set, bool has_dates,
                      const InputRules& rules) {
    std::string first_date;
    std::string last_date;
    // An empty set has no fix 1 to take a date from; it goes on without dates and is refused by
    // data_set_item.
    if (has_dates && set.point_count >= 1) {
        // The dates are copied into strings here because the set that owns them is moved away
        // below. They follow the order of the fixes, not the calendar: for joined runs they are
        // the start of the first run and the end of the last.
        first_date = std::string(set.point_dates[1].view());
        last_date = std::string(set.point_dates[set.point_count].view());
    }
    return data_set_item(file, std::move(animal), std::move(set), std::move(first_date), std::move(last_date),
                         rules.unit_size, rules);
}

std::string points_file_reason(const data::LoadResult& result, std::uint32_t n) {
    switch (result.status) {
        case data::LoadStatus::Loaded:
            break;
        case data::LoadStatus::FileNotFound:
            return "cannot be read";
        case data::LoadStatus::TooManyPoints:
            return "too many points";
        case data::LoadStatus::TooFewPoints:
            // No fixes at all gets its own message, since it points to the column layout and not
            // to a small data set.
            if (n == 0)
                return "no fixes read: its first line does not fit the column layout of the settings (a free-format "
                       "file needs --free-format)";
            return "too few points (" + std::to_string(n) + "; at least " + std::to_string(data::min_points) + ")";
    }
    // Reached only for Loaded, a status read_input does not ask a reason for.
    return {};
}

std::string free_format_reason(const data::FreeFormatResult& result, std::uint32_t n) {
    switch (result.status) {
        case data::FreeFormatStatus::Loaded:
            break;
        case data::FreeFormatStatus::FileNotFound:
            return "cannot be read";
        case data::FreeFormatStatus::ReadFailed:
            return "could not be read to its end";
        case data::FreeFormatStatus::BadNumber:
            return "line " + std::to_string(result.line) + ": \"" + result.token +
                   "\" is not a coordinate (free format: an easting and a northing per line)";
        case data::FreeFormatStatus::UnpairedNumber:
            return "line " + std::to_string(result.line) + ": an easting without its northing at the end of the file";
        case data::FreeFormatStatus::TooManyPoints:
            return "too many points";
        case data::FreeFormatStatus::TooFewPoints:
            return "too few points (" + std::to_string(n) + "; at least " + std::to_string(data::min_points) + ")";
    }
    return {};
}

// The data sets of a field-data file through the adapter the interactive program uses.
FileInputs field_data_inputs(const std::string& file, const InputRules& rules) {
    FileInputs inputs;
    // At most one extra column is requested, which is why its values are later looked up at
    // extra_values[0].
    const std::vector<std::string> extra =
        rules.activity_column ? std::vector<std::string>{*rules.activity_column} : std::vector<std::string>{};
    gis::FieldDataResult read = gis::read_field_data(file, extra);
    if (!read.ok()) {
        inputs.items.push_back(failure(file, {}, read.error));
        return inputs;
    }
    // A file read only in part is not the data the user has: a failure, unless asked for.
    if (!read.data.damage.empty() && !rules.partial) {
        inputs.items.push_back(failure(
            file, {},
            "read only in part: reading stopped at " + read.data.damage + " (--partial analyses the fixes read)"));
        return inputs;
    }
    fielddata::FieldLoadResult load;
    // Flagged fixes must go before the grouping, so that the counts checked below leave them out.
    // The fix pointers used further down also need read.data.fixes to stay unchanged from then on.
    if (!rules.keep_flagged) load.skipped_flagged = fielddata::drop_flagged_fixes(read.data);
    // Eastings and northings of a table that names no system are in the one --crs gives.
    if (read.data.crs.wkt.empty() && !rules.crs.wkt.empty()) {
        read.data.crs.label = rules.crs.label;
        read.data.crs.wkt = rules.crs.wkt;
    }
    load.skipped_rows = read.data.skipped_rows;
    load.notes = read.data.notes;
    if (!read.data.damage.empty()) load.notes.push_back("read only in part: reading stopped at " + read.data.damage);
    std::vector<fielddata::FieldDataGroup> groups =
        fielddata::field_data_groups(read.data, rules.unit_size, {rules.by_animal, rules.by_burst}, load.skipped_large);
    // The notes are made only after the grouping, which is given load.skipped_large; made earlier,
    // they could not take that into account.
    inputs.notes = fielddata::load_notes(load);
    for (fielddata::FieldDataGroup& group : groups) {
        // A data set refused by its count alone is never stored: a file may hold many animals of a fix or two.
        const std::size_t count = std::min<std::size_t>(group.fixes.size(), std::numeric_limits<std::uint32_t>::max());
        // The count was capped at 4294967295 beforehand, so the cast cannot wrap: a group of
        // 4294967298 fixes would otherwise be judged as 2.
        if (const std::optional<std::string> problem = size_problem(static_cast<std::uint32_t>(count), rules)) {
            inputs.items.push_back(failure(file, std::move(group.animal), *problem));
            continue;
        }
        fielddata::FieldDataSet set = fielddata::field_data_set(read.data, std::move(group), rules.unit_size);
        std::vector<double> x_m;
        std::vector<double> y_m;
        x_m.reserve(set.data.point_count);
        y_m.reserve(set.data.point_count);
        // The metres are taken from the fixes as read, not scaled back from the data set, and
        // follow the order of set.fixes.
        for (const gis::Fix* fix : set.fixes) {
            x_m.push_back(fix->x);
            y_m.push_back(fix->y);
        }
        // Only the data and the two dates are moved out of set; its fixes and notes are still
        // needed below.
        InputItem item = data_set_item(file, set.animal, std::move(set.data), std::move(set.first_date),
                                       std::move(set.last_date), rules.unit_size, rules);
        // data_set_item may still refuse the set by its stored count, and then there is nothing to
        // attach the metres and notes to.
        if (item.set) {
            item.set->x_m = std::move(x_m);
            item.set->y_m = std::move(y_m);
            item.set->notes = std::move(set.notes);
            if (rules.activity_column) {
                // The activity column's value at each fix, found by the fix's place in what was read.
                item.set->activity_missing = !read.data.missing_columns.empty();
                // The distance of a fix from the start of read.data.fixes is its row in the
                // column: the fix at index 7 takes value 7. When the column is missing, activity
                // stays empty and activity_missing tells why.
                if (!item.set->activity_missing)
                    for (const gis::Fix* fix : set.fixes)
                        item.set->activity.push_back(
                            read.data.extra_values[0][static_cast<std::size_t>(fix - read.data.fixes.data())]);
            }
        }
        inputs.items.push_back(std::move(item));
    }
    return inputs;
}

}  // namespace

// On a refusal the set has not been moved from and the failure carries the file and animal; on
// success the set, name and dates are moved into the item. The metres, notes and activity start
// empty, for field_data_inputs to fill afterwards.
InputItem data_set_item(const std::string& file, std::string animal, data::DataSet&& set, std::string first_date,
                        std::string last_date, float unit_size, const InputRules& rules) {
    if (const std::optional<std::string> problem = size_problem(set.point_count, rules))
        return failure(file, std::move(animal), *problem);
    // Made with the data set in place: a default one first would zero its tables only to free them.
    return InputItem{DataSetInput{.file = file,
                                  .animal = std::move(animal),
                                  .data = std::move(set),
                                  .first_date = std::move(first_date),
                                  .last_date = std::move(last_date),
                                  .unit_size = unit_size,
                                  .x_m = {},
                                  .y_m = {},
                                  .notes = {},
                                  .activity = {},
                                  .activity_missing = false},
                     {}};
}

// The order of the tests decides: a file recognised as field data stays field data even with
// free_format set. Otherwise "SITE.XY" is free format by its name alone, and what remains is read
// as a points file.
InputKind input_kind(const std::filesystem::path& path, bool free_format) {
    if (is_field_data(path)) return InputKind::FieldData;
    if (free_format || ends_with_ignoring_case(path.filename().string(), ".xy")) return InputKind::FreeFormat;
    return InputKind::PointsFile;
}

// Without a split the whole set is moved into one item. With one, each distinct name gets an item
// of its own, in the order in which the names first appear.
std::vector<InputItem> split_data_set(const std::string& file, data::DataSet loaded, const InputRules& rules,
                                      bool has_names, bool has_dates) {
    std::vector<InputItem> items;
    // This refers into loaded, so it must not be read after loaded is moved into an item; that
    // branch returns at once.
    const data::BirdIndex& index = loaded.bird_index;
    if (!rules.by_animal || !has_names || index.bird_count == 0) {
        // A file of one animal names it, as --by-animal would.
        std::string animal;
        // A bird_count equal to unused_index_entry is not taken as a number of names, which keeps
        // the loop below from running up to it.
        if (has_names && index.bird_count >= 1 && index.bird_count != data::unused_index_entry) {
            animal = trim_blanks(loaded.bird_names[1].view());
            // A single differing name leaves the whole set without an animal, since it would be
            // wrong for part of the fixes. Once cleared, the name cannot come back.
            for (std::uint32_t k = 2; k <= index.bird_count; ++k)
                if (trim_blanks(loaded.bird_names[k].view()) != animal) animal.clear();
        }
        items.push_back(points_item(file, std::move(animal), std::move(loaded), has_dates, rules));
        return items;
    }
    // Runs of one name are joined: a name that comes back later is the same animal.
    std::vector<std::string> names;
    // runs[a] belongs to names[a], so the two lists must grow together.
    std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> runs;
    for (std::uint32_t k = 1; k <= index.bird_count; ++k) {
        const std::uint32_t first = index.first_point[k];
        // A run ends just before the next one starts, and the last ends at the last fix. With
        // starts 1, 5 and 8 and 9 fixes, the runs are 1..4, 5..7 and 8..9; if the first and third
        // share a name, that animal gets 6 fixes.
        const std::uint32_t last = k < index.bird_count ? index.first_point[k + 1] - 1 : loaded.point_count;
        const std::string name(trim_blanks(loaded.bird_names[k].view()));
        const auto found = std::find(names.begin(), names.end(), name);
        if (found == names.end()) {
            names.push_back(name);
            runs.push_back({{first, last}});
        } else {
            runs[static_cast<std::size_t>(found - names.begin())].push_back({first, last});
        }
    }
    // gather_fixes copies out of loaded, which therefore stays whole for the names still to come.
    // Names were compared as trimmed bytes, and the item's name is decoded only here.
    for (std::size_t a = 0; a < names.size(); ++a)
        items.push_back(
            points_item(file, points_file_name(names[a]), gather_fixes(loaded, runs[a], names[a]), has_dates, rules));
    return items;
}

FileInputs read_input(const std::string& file, const InputRules& rules) {
    data::DataSet loaded;
    FileInputs inputs;
    switch (input_kind(file, rules.free_format)) {
        case InputKind::PointsFile: {
            const data::LoadResult result = data::load_points_file(file, rules.settings, loaded);
            loaded.crs = rules.crs;
            // A start column of 0 means that the layout has no such column; the month column is
            // tested in the same way for the dates.
            const bool has_names = rules.settings.name_cols.start != 0;
            // A load failure is reported first. Merged runs refuse the file only when it is to be
            // split, because one run may then cover several animals; analysed as a whole, the file
            // is still accepted.
            if (result.status != data::LoadStatus::Loaded)
                inputs.items.push_back(failure(file, {}, points_file_reason(result, loaded.point_count)));
            else if (rules.by_animal && has_names && result.runs_merged)
                inputs.items.push_back(failure(file, {},
                                               "its animal names change more than " + std::to_string(data::max_birds) +
                                                   " times; sort it by animal, or analyse it without --by-animal"));
            else
                inputs.items = split_data_set(file, std::move(loaded), rules, has_names, rules.settings.month_cols.start != 0);
            break;
        }
        case InputKind::FreeFormat: {
            const data::FreeFormatResult result = data::load_free_format_file(file, loaded);
            loaded.crs = rules.crs;
            // Free format brings neither names nor dates, so both flags are false and the file
            // gives one item even with by_animal set.
            if (result.status != data::FreeFormatStatus::Loaded)
                inputs.items.push_back(failure(file, {}, free_format_reason(result, loaded.point_count)));
            else
                inputs.items = split_data_set(file, std::move(loaded), rules, false, false);
            break;
        }
        case InputKind::FieldData:
            // The result replaces inputs as a whole, because this reader brings notes as well as
            // items.
            inputs = field_data_inputs(file, rules);
            break;
    }
    return inputs;
}

// With a unit of 10 and an x origin of 500000, a stored x of 12.5 stands for 500125 m.
geometry::UnitFrame frame_of(const DataSetInput& input) {
    return {static_cast<double>(input.unit_size), input.data.origin_x_m, input.data.origin_y_m};
}

}  // namespace zavel::analyse
