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

namespace zavel::analyse {

// How an input file is read.
enum class InputKind : std::uint8_t { PointsFile, FreeFormat, FieldData };

// The kind of a file: field data by its name (see zavel/gis), else free format for a name ending in .XY (any
// case) or for every file with free_format, else a points file.
InputKind input_kind(const std::filesystem::path& path, bool free_format);

// How every input of a run is read and split.
struct InputRules {
    data::InputSettings settings;  // the column layout of points files
    float unit_size = 10.0f;       // metres per unit of points and free-format files
    bool free_format = false;
    bool by_animal = false;
    std::optional<std::uint32_t> max_fixes;  // none: no limit
    bool keep_metres = false;                // keep field data's coordinates in full precision (DataSetInput::x_m, y_m)
    data::SourceCrs crs;                     // --crs: the system of points and free-format files (else they name none)
};

// One data set: the fixes of a file, or of one animal in it.
struct DataSetInput {
    std::string file;         // the file as named on the command line
    std::string animal;       // empty for a whole file, or when the file names no animals
    data::DataSet data;       // fixes 1..data.point_count
    std::string first_date;   // of the first and last fix in file order, as the file gives them; empty
    std::string last_date;    // when the file has no dates
    float unit_size = 10.0f;  // metres per coordinate unit (1 for field data)
    // With InputRules::keep_metres, field data's coordinates in metres as read, before they are held as
    // singles in data (the fixed kernel computes in double); else empty.
    std::vector<double> x_m;
    std::vector<double> y_m;
};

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

// Reads the file and returns its data sets in order: the whole file, or each animal in the order it first
// appears. Every data set holds at least 5 fixes and at most rules.max_fixes. Never throws for bad input.
FileInputs read_input(const std::string& file, const InputRules& rules);

// A data set's item: the set, or its failure when it holds fewer than 5 fixes or more than rules.max_fixes.
InputItem data_set_item(const std::string& file, std::string animal, data::DataSet&& set, std::string first_date,
                        std::string last_date, float unit_size, const InputRules& rules);

// The data sets of an already loaded points-file data set: the whole set, or with by_animal one per animal
// name (runs of the same name, blanks around it dropped, joined in file order). has_names: the layout has a
// name column; has_dates: it has date columns.
std::vector<InputItem> split_data_set(const std::string& file, const data::DataSet& loaded, const InputRules& rules,
                                      bool has_names, bool has_dates);

}  // namespace zavel::analyse
