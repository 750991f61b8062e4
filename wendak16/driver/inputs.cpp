// The points file and the contour values.
#include "wendak16/driver/inputs.h"

#include <filesystem>
#include <fstream>

namespace wendak16::driver {

namespace {

// Opens path for reading; false when it cannot be opened or is not a regular file. A directory
// would read as an empty file, a device such as /dev/zero never ends and a pipe may never be
// written: none of them can be a points or values file.
bool open_input(const std::string& path, std::ifstream& in) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return false;
    }
    in.open(path, std::ios::binary);
    return in.is_open();
}

// The result of a read that stopped on a bad number or a line too long.
InputResult stopped_read(ReadStatus status, const FreeFormReader& reader) {
    InputResult result;
    result.status =
        status == ReadStatus::line_too_long ? InputStatus::line_too_long : InputStatus::bad_number;
    result.line = reader.line_number();
    result.token = reader.bad_token();
    return result;
}

}  // namespace

InputResult read_fixes(const std::string& path, kernel::FixStore& fixes, int max_fixes) {
    InputResult result;
    std::ifstream in;
    if (!open_input(path, in)) {
        result.status = InputStatus::cannot_open;
        return result;
    }
    FreeFormReader reader(in);
    fixes.fix_count = 0;
    for (;;) {
        float pair[2] = {0.0f, 0.0f};
        const ReadStatus status = reader.read(pair, 2);
        if (status == ReadStatus::end_of_file) {
            return result;  // a number left alone at the end makes no fix
        }
        if (status != ReadStatus::ok) {
            return stopped_read(status, reader);
        }
        if (fixes.fix_count == max_fixes) {
            // The rest is only counted, so that the user can be told what limit would take the file.
            result.status = InputStatus::too_many;
            result.fixes_in_file = static_cast<long long>(max_fixes) + 1;
            while (reader.read(pair, 2) == ReadStatus::ok) ++result.fixes_in_file;
            return result;
        }
        fixes.append(pair[0], pair[1]);
    }
}

InputResult read_typed_values(std::istream& in, int count, ContourValues& values) {
    InputResult result;
    values.count = 0;
    if (count <= 0) {
        return result;
    }
    if (count > max_contour_values) {
        result.status = InputStatus::too_many;
        return result;
    }
    FreeFormReader reader(in);
    const ReadStatus status = reader.read(values.values.data(), count);
    if (status == ReadStatus::end_of_file) {
        result.status = InputStatus::end_of_input;
        return result;
    }
    if (status != ReadStatus::ok) {
        return stopped_read(status, reader);
    }
    for (int k = 0; k < count; ++k) {
        const float v = values.values[static_cast<std::size_t>(k)];
        if (!(v > 0.0f && v <= 1.0f)) {
            result.status = InputStatus::value_out_of_range;
            result.value = v;
            return result;
        }
    }
    values.count = count;
    return result;
}

InputResult read_values_file(const std::string& path, ContourValues& values) {
    InputResult result;
    values.count = 0;
    std::ifstream in;
    if (!open_input(path, in)) {
        result.status = InputStatus::cannot_open;
        return result;
    }
    FreeFormReader reader(in);
    for (;;) {
        float v = 0.0f;
        const ReadStatus status = reader.read(&v, 1);
        if (status == ReadStatus::end_of_file) {
            return result;
        }
        if (status != ReadStatus::ok) {
            return stopped_read(status, reader);
        }
        if (!(v > 0.0f && v <= 1.0f)) {
            continue;  // skipped without a message
        }
        if (values.count == max_contour_values) {
            result.status = InputStatus::too_many;
            return result;
        }
        values.values[static_cast<std::size_t>(values.count++)] = v;
    }
}

}  // namespace wendak16::driver
