// The settings record, its file and the area divisor derived from the unit size.
#include "zavel/data/settings.h"

#include <bit>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "zavel/data/reals.h"
#include "zavel/platform/files.h"

namespace zavel::data {

namespace {

// The area divisor of the default unit size of 10 m; one per thread, so that data sets of different units
// can be estimated side by side.
thread_local float current_area_divisor = 100.0f;

// Both load_settings and save_settings get their path here, so they agree on the file. An empty
// directory gives the bare file name, which resolves against the current working directory.
std::filesystem::path settings_path(const std::filesystem::path& directory) {
    return directory.empty() ? std::filesystem::path(settings_file_name) : directory / settings_file_name;
}

}  // namespace

// The byte order here is the file layout, and decode_settings reads by fixed index: printer type
// at 0, start and stop pairs at 1 to 12, unit size at 13 to 16. A change to one function needs the
// same change in the other.
SettingsRecord encode_settings(const InputSettings& settings) {
    // The single is stored as its bit pattern, low byte first whatever the machine's byte order:
    // 10.0 is 0x41200000 and is written as 00 00 20 41.
    const std::uint32_t unit_bits = std::bit_cast<std::uint32_t>(settings.unit_size);
    return SettingsRecord{
        settings.printer_type,
        settings.name_cols.start,  settings.name_cols.stop,
        settings.month_cols.start, settings.month_cols.stop,
        settings.day_cols.start,   settings.day_cols.stop,
        settings.year_cols.start,  settings.year_cols.stop,
        settings.x_cols.start,     settings.x_cols.stop,
        settings.y_cols.start,     settings.y_cols.stop,
        static_cast<std::uint8_t>(unit_bits & 0xFFu),
        static_cast<std::uint8_t>((unit_bits >> 8) & 0xFFu),
        static_cast<std::uint8_t>((unit_bits >> 16) & 0xFFu),
        static_cast<std::uint8_t>((unit_bits >> 24) & 0xFFu),
    };
}

std::optional<InputSettings> decode_settings(std::span<const std::uint8_t> bytes) {
    // Bytes beyond the record are ignored, so only a shorter input is refused for its length.
    if (bytes.size() < settings_record_size) return std::nullopt;
    InputSettings s;
    s.printer_type = bytes[0];
    s.name_cols = {bytes[1], bytes[2]};
    s.month_cols = {bytes[3], bytes[4]};
    s.day_cols = {bytes[5], bytes[6]};
    s.year_cols = {bytes[7], bytes[8]};
    s.x_cols = {bytes[9], bytes[10]};
    s.y_cols = {bytes[11], bytes[12]};
    // Each byte is widened before its shift; as a promoted signed int, a top byte of 0x80 or more
    // would be shifted into the sign bit.
    const std::uint32_t unit_bits = static_cast<std::uint32_t>(bytes[13]) | (static_cast<std::uint32_t>(bytes[14]) << 8) |
                                    (static_cast<std::uint32_t>(bytes[15]) << 16) | (static_cast<std::uint32_t>(bytes[16]) << 24);
    s.unit_size = std::bit_cast<float>(unit_bits);
    // Column ranges are taken as they stand; the unit size is the one field whose value can refuse
    // the record.
    if (!unit_size_usable(s.unit_size)) return std::nullopt;
    return s;
}

bool unit_size_usable(float unit_size) {
    // The negated form also refuses NaN, and zero is out before the division below.
    if (!(std::isfinite(unit_size) && unit_size > 0.0f)) return false;
    // The divisor is held as a single: sizes that make it overflow to infinity or vanish to 0
    // (only a damaged file holds them) would turn every area into 0 or infinity.
    const long double units_per_100m = 100.0L / static_cast<long double>(unit_size);
    const long double divisor = units_per_100m * units_per_100m;
    // The square is tested in extended precision, where it cannot overflow: a unit size of 1e-18
    // gives 1e40, above FLT_MAX, and 1e25 gives 1e-46, below the smallest subnormal single.
    return divisor <= static_cast<long double>(FLT_MAX) && divisor >= static_cast<long double>(FLT_TRUE_MIN);
}

// The divisor is the square of how many units fit in 100 m: 10 gives 10 * 10 = 100, and 1 gives
// 10000. The caller must have checked the unit size, since the assert is gone in builds with
// NDEBUG.
float compute_area_divisor(float unit_size) {
    assert(unit_size_usable(unit_size));
    const long double units_per_100m = 100.0L / static_cast<long double>(unit_size);
    return to_single(units_per_100m * units_per_100m);
}

float area_divisor() { return current_area_divisor; }

// Changes the divisor of the calling thread only; another thread keeps 100 until it makes its own
// call.
void set_area_divisor(float unit_size) { current_area_divisor = compute_area_divisor(unit_size); }

SettingsFile read_settings_file(const std::filesystem::path& path) {
    SettingsFile file;
    const platform::BoundedRead read = platform::read_bounded_file(path.string(), settings_file_max_bytes, false);
    switch (read.status) {
        case platform::BoundedReadStatus::Read:
            file.settings = decode_settings(read.bytes);
            // A file that was read but did not decode is told apart from one that could not be
            // read, because settings_file_note stays silent about the former.
            file.status = file.settings ? SettingsFileStatus::Read : SettingsFileStatus::NotARecord;
            break;
        case platform::BoundedReadStatus::Missing:
            file.status = SettingsFileStatus::Missing;
            break;
        case platform::BoundedReadStatus::NotAFile:
            file.status = SettingsFileStatus::NotARegularFile;
            break;
        case platform::BoundedReadStatus::TooLarge:
            file.status = SettingsFileStatus::TooLarge;
            break;
        case platform::BoundedReadStatus::CannotRead:
            file.status = SettingsFileStatus::CannotRead;
            break;
    }
    return file;
}

// Returns an empty string for the statuses that break out of the switch.
std::string settings_file_note(const std::filesystem::path& path, SettingsFileStatus status) {
    switch (status) {
        case SettingsFileStatus::Read:
        case SettingsFileStatus::Missing:
        case SettingsFileStatus::NotARecord:
            break;
        case SettingsFileStatus::NotARegularFile:
            return path.string() + " is not a regular file: the default settings are used";
        case SettingsFileStatus::TooLarge:
            return path.string() + " is larger than a settings file (" + std::to_string(settings_file_max_bytes) +
                   " bytes at most): the default settings are used";
        case SettingsFileStatus::CannotRead:
            return path.string() + " cannot be read: the default settings are used";
    }
    return {};
}

// Falls back to a default InputSettings whenever no record was decoded, whatever the cause. It
// also sets the calling thread's area divisor, so a thread that estimates areas needs its own
// set_area_divisor call.
InputSettings load_settings(const std::filesystem::path& directory, std::string* note) {
    const std::filesystem::path path = settings_path(directory);
    const SettingsFile file = read_settings_file(path);
    const InputSettings settings = file.settings ? *file.settings : InputSettings{};
    // The note is overwritten even when there is nothing to report, so no earlier text survives in
    // it.
    if (note != nullptr) *note = settings_file_note(path, file.status);
    set_area_divisor(settings.unit_size);
    return settings;
}

// Leaves the area divisor alone: after a change of unit size, set_area_divisor must be called
// separately.
bool save_settings(const InputSettings& settings, const std::filesystem::path& directory) {
    const SettingsRecord record = encode_settings(settings);
    return platform::replace_file(settings_path(directory).string(), record);
}

}  // namespace zavel::data
