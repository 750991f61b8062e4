// Points file reading: DOS text lines, fixed-column fields, runs of animal names; the day number of a date.
#include "zavel/data/points_file.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <system_error>

#include "zavel/data/decimal_text.h"
#include "zavel/data/reals.h"

namespace zavel::data {
namespace {

// The file is read through one buffer of this size, allocated for the duration of the load.
constexpr std::size_t read_buffer_size = 30000;
// Ctrl-Z: DOS editors end text files with it; nothing after it is read.
constexpr int end_of_file_mark = 26;
// Longest field texts kept, after the blanks are dropped.
constexpr std::size_t max_integer_text = 7;
constexpr std::size_t max_real_text = 30;
// Largest coordinate magnitude kept. The estimates hold squared spreads (the kernel bandwidth) and
// extents as singles; coordinates beyond this would overflow them, so such a field counts as bad.
constexpr float largest_coordinate = 1.0e15f;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// One line of the file, cut to max_line_length characters.
struct Line {
    std::array<char, max_line_length> chars{};
    std::size_t length = 0;

    std::string_view view() const { return {chars.data(), length}; }
};

// Lines of a text file read through the caller's buffer. A line ends at LF, CR LF, a lone CR, a Ctrl-Z
// or the end of the file; a Ctrl-Z is left unread, so the file counts as ended from there on.
class TextReader {
public:
    TextReader(std::FILE* file, char* buffer) : file_(file), buffer_(buffer) {}

    // No more lines: the end of the file, a Ctrl-Z, or a failed read.
    bool at_end() {
        const int c = peek();
        return c < 0 || c == end_of_file_mark;
    }

    // Reads the next line into line; false when the read failed.
    bool read_line(Line& line) {
        line.length = 0;
        for (;;) {
            const int c = peek();
            if (c < 0) return !failed_;
            if (c == end_of_file_mark) return true;
            ++position_;
            if (c == '\n') return true;
            if (c == '\r') {
                if (peek() == '\n') ++position_;
                return !failed_;
            }
            // The rest of a longer line is skipped.
            if (line.length < max_line_length) line.chars[line.length++] = static_cast<char>(c);
        }
    }

private:
    // The next byte without taking it; -1 at the end of the file or after a failed read.
    int peek() {
        if (position_ == filled_) {
            if (failed_) return -1;
            filled_ = std::fread(buffer_, 1, read_buffer_size, file_);
            position_ = 0;
            if (filled_ == 0) {
                failed_ = std::ferror(file_) != 0;
                return -1;
            }
        }
        return static_cast<unsigned char>(buffer_[position_]);
    }

    std::FILE* file_;
    char* buffer_;
    std::size_t filled_ = 0;
    std::size_t position_ = 0;
    bool failed_ = false;
};

// The text of an integer or real field: the columns of range, the stop lowered to the line's length,
// every blank dropped, cut to limit characters.
template <std::size_t limit>
struct FieldText {
    std::array<char, limit> chars{};
    std::size_t length = 0;

    FieldText(std::string_view line, ColumnRange range) {
        const std::size_t start = range.start < 1 ? 1 : range.start;
        const std::size_t stop = range.stop < line.size() ? range.stop : line.size();
        for (std::size_t column = start; column <= stop; ++column) {
            const char c = line[column - 1];
            if (c != ' ' && length < limit) chars[length++] = c;
        }
    }
    std::string_view view() const { return {chars.data(), length}; }
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The value of c as a digit of base 10 or 16, or -1.
int digit_value(char c, int base) {
    if (is_digit(c)) return c - '0';
    if (base == 16) {
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    }
    return -1;
}

// Does text have the form sign? digits ("." digits?)? (("E" | "e") sign? digits)?
bool is_decimal_real(std::string_view text) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t first = i;
        while (i < text.size() && is_digit(text[i])) ++i;
        return i > first;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digits()) return false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        digits();
    }
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (!digits()) return false;
    }
    return i == text.size();
}

// The converted date and coordinates of one line.
struct Fix {
    DateText date;
    float x = 0.0f;
    float y = 0.0f;
};

// Reads date and coordinates of a line; nullopt when a field is bad.
std::optional<Fix> read_fields(std::string_view line, const InputSettings& settings) {
    Fix fix;
    if (settings.month_cols.start != 0) {
        const auto month = convert_integer_field(FieldText<max_integer_text>(line, settings.month_cols).view());
        if (!month) return std::nullopt;
        const auto day = convert_integer_field(FieldText<max_integer_text>(line, settings.day_cols).view());
        if (!day) return std::nullopt;
        const auto year = convert_integer_field(FieldText<max_integer_text>(line, settings.year_cols).view());
        if (!year) return std::nullopt;
        fix.date = make_date_text(*month, *day, *year);
    } else {
        fix.date.assign("00/00/00");
    }
    const auto x = convert_real_field(FieldText<max_real_text>(line, settings.x_cols).view());
    if (!x) return std::nullopt;
    const auto y = convert_real_field(FieldText<max_real_text>(line, settings.y_cols).view());
    if (!y) return std::nullopt;
    if (!(std::fabs(*x) <= largest_coordinate && std::fabs(*y) <= largest_coordinate)) return std::nullopt;
    fix.x = *x;
    fix.y = *y;
    return fix;
}

// Appends value in decimal, with a leading "0" when it is below 10.
void append_date_part(std::int16_t value, std::array<char, 32>& text, std::size_t& length) {
    if (value < 10) text[length++] = '0';
    const auto [end, error] = std::to_chars(text.data() + length, text.data() + text.size(), value);
    assert(error == std::errc());
    length = static_cast<std::size_t>(end - text.data());
}

// Whether the line holds a fix under the layout of settings: its name columns exist and its fields convert.
bool holds_fix(std::string_view line, const InputSettings& settings) {
    const ColumnRange name_cols = settings.name_cols;
    if (name_cols.start != 0 && name_cols.stop > line.size()) return false;
    return read_fields(line, settings).has_value();
}

// Stores line as fix point_count of data, starting a new run where the name changes; false when the line
// is bad, and then nothing of it is kept, not even the run it would start.
bool add_fix(std::string_view line, const InputSettings& settings, DataSet& data, BirdName& previous_name,
             bool& runs_merged) {
    const ColumnRange name_cols = settings.name_cols;
    std::string_view name;
    if (name_cols.start != 0) {
        if (name_cols.stop > line.size()) return false;
        if (name_cols.stop >= name_cols.start)
            name = line.substr(name_cols.start - 1u, name_cols.stop - name_cols.start + 1u);
    }
    const std::optional<Fix> fix = read_fields(line, settings);
    if (!fix) return false;

    const std::uint32_t n = data.point_count;
    // Room grows by doubling, so a long file costs few copies.
    if (n + 1 > data.points_x.size()) data.reserve_fixes(2 * data.points_x.size());
    BirdIndex& index = data.bird_index;
    if (name_cols.start == 0) {
        index.bird_count = 1;
        index.first_point[1] = 1;
        data.bird_names[1].assign("001");
    } else if (index.bird_count == 0 || name != previous_name.view()) {
        // The first fix always opens run 1, also when its name is empty like the one before it
        // (a name stop before its start, from a damaged settings file).
        if (index.bird_count < max_birds) {
            ++index.bird_count;
            index.first_point[index.bird_count] = n;
            data.bird_names[index.bird_count].assign(name);
        } else {
            // The index has no room for another run: its fixes stay with the last run.
            runs_merged = true;
        }
        previous_name.assign(name);
    }
    data.point_dates[n] = fix->date;
    data.points_x[n] = fix->x;
    data.points_y[n] = fix->y;
    return true;
}

}  // namespace

DateText make_date_text(std::int16_t month, std::int16_t day, std::int16_t year) {
    std::array<char, 32> text{};
    std::size_t length = 0;
    append_date_part(month, text, length);
    text[length++] = '/';
    append_date_part(day, text, length);
    text[length++] = '/';
    append_date_part(year, text, length);
    DateText date;
    date.assign({text.data(), length});
    return date;
}

std::optional<std::int16_t> convert_integer_field(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const bool hexadecimal = i < text.size() && text[i] == '$';
    if (hexadecimal) ++i;
    if (i == text.size()) return std::nullopt;
    const int base = hexadecimal ? 16 : 10;
    // Hexadecimal texts give the 16-bit pattern; decimal ones must lie in the signed range.
    const std::int32_t limit = hexadecimal ? 0xFFFF : 32768;
    std::int32_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit = digit_value(text[i], base);
        if (digit < 0) return std::nullopt;
        magnitude = magnitude * base + digit;
        if (magnitude > limit) return std::nullopt;
    }
    const std::int32_t value = negative ? -magnitude : magnitude;
    if (hexadecimal) return std::bit_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
    if (value > 32767) return std::nullopt;
    return static_cast<std::int16_t>(value);
}

std::optional<float> convert_real_field(std::string_view text) {
    // A text beginning with "." gets a "0" in front; "-.5" stays bad.
    std::array<char, max_real_text + 1> padded{};
    std::size_t length = 0;
    if (!text.empty() && text.front() == '.') padded[length++] = '0';
    for (const char c : text) {
        if (length == padded.size()) return std::nullopt;
        padded[length++] = c;
    }
    const std::string_view number(padded.data(), length);
    if (!is_decimal_real(number)) return std::nullopt;

    // The value is rounded to extended precision first, then held as a single.
    const char* first = number.data();
    if (*first == '+') ++first;
    const std::optional<long double> value =
        read_extended(std::string_view(first, static_cast<std::size_t>(number.data() + number.size() - first)));
    // Beyond the single range the value cannot be stored: the field is bad.
    if (!value || !(std::fabs(*value) <= static_cast<long double>(FLT_MAX))) return std::nullopt;
    return to_single(*value);
}

std::int32_t day_number(std::int16_t month, std::int16_t day, std::int16_t year) {
    const std::int32_t m = month;
    const std::int32_t d = day;
    const std::int32_t y = year;
    std::int32_t jy = y;
    std::int32_t jm = m + 1;
    if (m <= 2) {
        jy = y - 1;
        jm = m + 13;
    }
    std::int32_t jul = static_cast<std::int32_t>(365.25L * jy) + static_cast<std::int32_t>(30.6001L * jm) + d +
                       1720995;
    // The Gregorian calendar begins on 15 October 1582.
    if (d + 31 * (m + 12 * y) >= 588829) {
        const std::int32_t ja = static_cast<std::int32_t>(0.01L * jy);
        jul = jul + 2 - ja + static_cast<std::int32_t>(0.25L * ja);
    }
    return jul;
}

LoadResult load_points_file(const std::filesystem::path& path, const InputSettings& settings, DataSet& data) {
    data.bird_index.clear();
    data.point_day_numbers.cells.clear();
    data.crs = SourceCrs{};

    // Only plain files are read: a directory, device or pipe counts as not found, so nothing can hang.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return {LoadStatus::FileNotFound, false};
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return {LoadStatus::FileNotFound, false};
    const auto buffer = std::make_unique<char[]>(read_buffer_size);
    TextReader reader(file.get(), buffer.get());

    LoadResult result{LoadStatus::Loaded, false};
    data.point_count = 0;
    data.bird_index.bird_count = 0;
    BirdName previous_name;
    Line line;
    while (!reader.at_end()) {
        if (!reader.read_line(line)) break;
        ++data.point_count;
        if (data.point_count > fix_limit()) {
            // point_count stays at the limit + 1; the status makes the set unusable. The rest of the file is
            // only counted, so that the user can be told what limit would take it.
            result.status = LoadStatus::TooManyPoints;
            std::uint64_t held = data.point_count;
            while (!reader.at_end() && reader.read_line(line) && holds_fix(line.view(), settings)) ++held;
            result.fixes_in_file = static_cast<std::uint32_t>(std::min<std::uint64_t>(held, UINT32_MAX));
            break;
        }
        if (!add_fix(line.view(), settings, data, previous_name, result.runs_merged)) {
            // A bad line ends the reading and is not part of the set (a trailer line may end the data on
            // purpose). Whether fixes follow it is looked up so that the caller can say they were left.
            --data.point_count;
            result.stopped_at_line = static_cast<std::uint32_t>(data.point_count) + 1;
            while (!reader.at_end() && reader.read_line(line)) {
                if (holds_fix(line.view(), settings)) {
                    result.fixes_follow_stop = true;
                    break;
                }
            }
            break;
        }
    }
    if (result.status == LoadStatus::Loaded && data.point_count < min_points) result.status = LoadStatus::TooFewPoints;
    return result;
}

}  // namespace zavel::data
