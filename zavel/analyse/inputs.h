// The data sets of one input file: read as a points file, a free-format file or field data, whole or split
// by animal, or the reason why the file or an animal cannot be analysed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "zavel/data/data_set.h"
#include "zavel/data/settings.h"
#include "zavel/geometry/polygons.h"

namespace zavel::analyse {

// How an input file is read.
enum class InputKind : std::uint8_t { PointsFile, FreeFormat, FieldData };

// The kind of a file: field data by its name (see zavel/gis), else free format for a name ending in .XY (any
// case) or for every file with free_format, else a points file.
InputKind input_kind(const std::filesystem::path& path, bool free_format);

// How every input of a run is read and split.
struct InputRules {
    data::InputSettings settings;  // the column layout of points files
    float unit_size = 10.0f;       // metres per coordinate unit of every input, field data included
    bool free_format = false;
    bool by_animal = false;
    bool by_burst = false;                   // field data: one data set per animal and burst
    bool partial = false;                    // field data read only in part are analysed (else they fail)
    std::optional<std::uint32_t> max_fixes;  // none: no limit
    std::optional<std::string> activity_column;  // read this column of field data into DataSetInput::activity
    data::SourceCrs crs;  // --crs: the system of points and free-format files, and of field data that name none
    bool keep_flagged = false;               // --keep-flagged: field data's fixes flagged as outliers stay
};

// One data set: the fixes of a file, or of one animal in it.
struct DataSetInput {
    std::string file;         // the file as named on the command line
    std::string animal;       // empty for a whole file, or when the file names no animals
    data::DataSet data;       // fixes 1..data.point_count
    std::string first_date;   // of the first and last fix (field data: in time order), as the file gives
    std::string last_date;    // them; empty when the file has no dates
    float unit_size = 10.0f;  // metres per coordinate unit
    // Field data's coordinates in metres as read, in the data set's order, for the estimators that compute in
    // double (data holds them as singles about its false origin); empty for points and free-format files.
    std::vector<double> x_m;
    std::vector<double> y_m;
    std::vector<std::string> notes;  // what the user should know of this data set (fixes put in time order)
    // With InputRules::activity_column, that column's value at each fix of data (NaN where empty or not a
    // number); empty otherwise, and when the file has no such column (activity_missing).
    std::vector<double> activity;
    bool activity_missing = false;
};

// Where a data set's coordinates are: metres per unit (its unit size) and its false origin in metres.
geometry::UnitFrame frame_of(const DataSetInput& input);

// A data set, or a file, that cannot be analysed.
struct InputFailure {
    std::string file;
    std::string animal;  // empty for the whole file
    std::string reason;  // one short line: "too few points (3; at least 5)"
};

// One data set of a file in the order of the file, or its failure.
struct InputItem {
    std::optional<DataSetInput> set;  // none: failure holds why
    InputFailure failure;
};

// The data sets of one file, and what its reader says the user should know (field data: rows skipped, zones).
struct FileInputs {
    std::vector<InputItem> items;
    std::vector<std::string> notes;
};

// Reads the file and returns its data sets in order: the whole file, or each animal (field data with
// by_burst: each animal's burst) in the order it first appears. Field data come through zavel/fielddata, as in
// the interactive program, each data set in time order. Every data set holds at least 5 fixes and at most
// rules.max_fixes. Never throws for bad input.
FileInputs read_input(const std::string& file, const InputRules& rules);

// A data set's item: the set, or its failure when it holds fewer than 5 fixes or more than rules.max_fixes.
InputItem data_set_item(const std::string& file, std::string animal, data::DataSet&& set, std::string first_date,
                        std::string last_date, float unit_size, const InputRules& rules);

// The data sets of an already loaded points-file data set: the whole set, or with by_animal one per animal
// name (runs of the same name, blanks around it dropped, joined in file order). has_names: the layout has a
// name column; has_dates: it has date columns.
std::vector<InputItem> split_data_set(const std::string& file, data::DataSet loaded, const InputRules& rules,
                                      bool has_names, bool has_dates);

}  // namespace zavel::analyse
