// The input settings: printer type, the column layout of points files and the coordinate unit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace zavel::data {

enum class PrinterType : std::uint8_t { None = 0, Epson = 1, HpLaserJet = 2 };

// A field's columns in a points file line, 1-based and inclusive.
struct ColumnRange {
    std::uint8_t start = 0;
    std::uint8_t stop = 0;
};

// The 17-byte settings record, field for field (the file layout is written and read byte by byte).
struct InputSettings {
    std::uint8_t printer_type = 2;      // 0 none, 1 Epson, 2 HP LaserJet
    ColumnRange name_cols{1, 3};        // start 0: no name column
    ColumnRange month_cols{15, 16};     // start 0: no date columns
    ColumnRange day_cols{11, 12};
    ColumnRange year_cols{20, 21};
    ColumnRange x_cols{48, 53};
    ColumnRange y_cols{55, 61};
    float unit_size = 10.0f;            // metres per coordinate unit
};

// The settings file, in the current directory.
inline constexpr std::string_view settings_file_name = "Sch10_28.SET";
// Size of the settings record, in memory order and in the file alike.
inline constexpr std::size_t settings_record_size = 17;
using SettingsRecord = std::array<std::uint8_t, settings_record_size>;

// The record's bytes: the thirteen column and printer bytes in field order, then the unit size
// as a little-endian IEEE single.
SettingsRecord encode_settings(const InputSettings& settings);
// The settings held by the first 17 bytes; nullopt when there are fewer or the unit size is
// damaged (see unit_size_usable).
std::optional<InputSettings> decode_settings(std::span<const std::uint8_t> bytes);

// True when a unit size gives an area divisor: above 0 and finite, and so is the divisor as a single.
bool unit_size_usable(float unit_size);
// The squared coordinate units per hectare for a unit size, (100 / unit_size)^2, computed in
// extended precision and held as a single.
float compute_area_divisor(float unit_size);

// The area divisor of the settings in use (100 until settings are loaded or edited); it belongs to the
// calling thread.
float area_divisor();
// Sets the calling thread's area divisor for a unit size, which must be usable.
void set_area_divisor(float unit_size);

// The most bytes a settings file may have: a record and room for what other programs may add to it.
inline constexpr std::size_t settings_file_max_bytes = 512;

// How reading a settings file went.
enum class SettingsFileStatus : std::uint8_t {
    Read,             // the record was read
    Missing,          // no such file
    NotARecord,       // shorter than a record, or damaged
    NotARegularFile,  // a directory, a device, a pipe: never opened
    TooLarge,         // more than settings_file_max_bytes
    CannotRead,       // there, but unreadable
};

// The settings of a settings file, and how reading it went (settings set only with Read).
struct SettingsFile {
    std::optional<InputSettings> settings;
    SettingsFileStatus status = SettingsFileStatus::Missing;
};

// Reads the settings record of the file at path: a regular file of at most settings_file_max_bytes bytes.
SettingsFile read_settings_file(const std::filesystem::path& path);

// Why a settings file could not be used, as a note for the user ("Sch10_28.SET is not a regular file: the default
// settings are used"); empty for Read, Missing and NotARecord (a missing or damaged file gives the defaults
// without a word).
std::string settings_file_note(const std::filesystem::path& path, SettingsFileStatus status);

// Reads the settings file from directory (the current one when empty); the defaults when it is
// missing, shorter than a record or damaged, without a word, and when it is not a regular file of at most
// settings_file_max_bytes bytes, with the note of settings_file_note in note (when given). Sets the area divisor.
InputSettings load_settings(const std::filesystem::path& directory = {}, std::string* note = nullptr);
// Writes the settings file into directory (the current one when empty), replacing it as a
// whole; false when that failed, in which case any old file is left as it was.
bool save_settings(const InputSettings& settings, const std::filesystem::path& directory = {});

}  // namespace zavel::data
