// Free-format points files: numbers separated by blanks or commas, an easting and a northing per fix.
#include "zavel/data/free_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <system_error>

#include "zavel/data/decimal_text.h"
#include "zavel/data/point_array.h"
#include "zavel/data/points_file.h"
#include "zavel/data/reals.h"

namespace zavel::data {
namespace {

// Ctrl-Z: DOS editors end text files with it; nothing after it is read.
constexpr char end_of_file_mark = 26;
// Largest coordinate magnitude kept, as for points files: larger ones would overflow the estimates' singles.
constexpr long double largest_coordinate = 1.0e15L;
// Longest bad text quoted back.
constexpr std::size_t max_quoted_token = 40;

bool is_separator(char c) { return c == ' ' || c == ',' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A number of the free format as a single; nullopt for any other text or a magnitude beyond largest_coordinate.
std::optional<float> parse_number(std::string_view token) {
    std::string normal;
    std::size_t k = 0;
    if (k < token.size() && (token[k] == '+' || token[k] == '-')) {
        if (token[k] == '-') normal += '-';
        ++k;
    }
    std::size_t digits = 0;
    while (k < token.size() && is_digit(token[k])) {
        normal += token[k++];
        ++digits;
    }
    if (k < token.size() && token[k] == '.') {
        normal += token[k++];
        while (k < token.size() && is_digit(token[k])) {
            normal += token[k++];
            ++digits;
        }
    }
    if (digits == 0) return std::nullopt;
    if (k < token.size() && (token[k] == 'E' || token[k] == 'e' || token[k] == 'D' || token[k] == 'd')) {
        normal += 'e';
        ++k;
        if (k < token.size() && (token[k] == '+' || token[k] == '-')) normal += token[k++];
        std::size_t exponent_digits = 0;
        while (k < token.size() && is_digit(token[k])) {
            normal += token[k++];
            ++exponent_digits;
        }
        if (exponent_digits == 0) return std::nullopt;
    }
    if (k != token.size()) return std::nullopt;
    // As a points file's fields: rounded to extended precision first, then held as a single.
    const std::optional<long double> value = read_extended(normal);
    if (!value || !(std::fabs(*value) <= largest_coordinate)) return std::nullopt;
    return to_single(*value);
}

// Stores fix n (1-based) of data, growing the blocks by doubling.
void store_fix(DataSet& data, std::uint32_t n, float x, float y) {
    if (n + 1 > data.points_x.size()) data.reserve_fixes(2 * data.points_x.size());
    data.points_x[n] = x;
    data.points_y[n] = y;
    data.point_dates[n].assign("00/00/00");
}

}  // namespace

FreeFormatResult load_free_format_file(const std::filesystem::path& path, DataSet& data) {
    data.point_count = 0;
    data.bird_index.clear();
    data.point_day_numbers.cells.clear();
    data.crs = SourceCrs{};

    // Only plain files are read: a directory, device or pipe counts as not found, so nothing can hang.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return {FreeFormatStatus::FileNotFound, 0, {}};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {FreeFormatStatus::FileNotFound, 0, {}};
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return {FreeFormatStatus::ReadFailed, 0, {}};
    if (const std::size_t mark = text.find(end_of_file_mark); mark != std::string::npos) text.resize(mark);

    data.bird_index.bird_count = 1;
    data.bird_index.first_point[1] = 1;
    data.bird_names[1].assign("001");

    std::uint32_t n = 0;
    bool easting_read = false;  // an easting waits for its northing
    float easting = 0.0f;
    std::uint32_t easting_line = 0;
    std::uint32_t line_number = 0;
    std::size_t position = 0;
    while (position < text.size()) {
        // One line: up to LF, CR LF or a lone CR.
        std::size_t end = position;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
        const std::string_view line(text.data() + position, end - position);
        position = end;
        if (position < text.size()) {
            const bool carriage_return = text[position] == '\r';
            ++position;
            if (carriage_return && position < text.size() && text[position] == '\n') ++position;
        }
        ++line_number;

        std::size_t k = 0;
        for (;;) {
            while (k < line.size() && is_separator(line[k])) ++k;
            if (k == line.size()) break;
            std::size_t token_end = k;
            while (token_end < line.size() && !is_separator(line[token_end])) ++token_end;
            const std::string_view token = line.substr(k, token_end - k);
            k = token_end;
            const std::optional<float> value = parse_number(token);
            if (!value) {
                data.point_count = n;
                return {FreeFormatStatus::BadNumber, line_number,
                        std::string(token.substr(0, std::min(token.size(), max_quoted_token)))};
            }
            if (!easting_read) {
                easting_read = true;
                easting = *value;
                easting_line = line_number;
                continue;
            }
            if (n == fix_limit()) {
                data.point_count = n + 1;
                return {FreeFormatStatus::TooManyPoints, line_number, {}};
            }
            ++n;
            store_fix(data, n, easting, *value);
            easting_read = false;
            // The rest of the northing's line is ignored.
            break;
        }
    }
    data.point_count = n;
    if (easting_read) return {FreeFormatStatus::UnpairedNumber, easting_line, {}};
    if (n < min_points) return {FreeFormatStatus::TooFewPoints, 0, {}};
    return {FreeFormatStatus::Loaded, 0, {}};
}

}  // namespace zavel::data
