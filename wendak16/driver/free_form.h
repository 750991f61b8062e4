// Free-format numbers: blanks or commas between them, continued over lines, the rest ignored.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace wendak16::driver {

// A real number in free format: sign, digits with an optional point, optional exponent
// (E or D); false for anything else or a value outside the single range.
bool parse_real(std::string_view token, float& value);

// The count answer: blanks ignored, then an optional sign and digits ("1 2" reads 12, all
// blanks read 0); nothing when any other character appears (the answer is a file name).
// Magnitudes beyond 32767 come back as +-32768.
std::optional<int> parse_count_answer(std::string_view answer);

// How a free-format read ended.
enum class ReadStatus { ok, end_of_file, bad_number };

// Reads numbers from text lines the way one free-format read statement does.
class FreeFormReader {
public:
    explicit FreeFormReader(std::istream& in) : in_(in) {}

    // Reads `count` numbers into values, the first on a new line, continuing on the next lines
    // as needed; whatever follows the last one on its line is ignored. Lines without numbers are
    // passed over. On end_of_file, read_count() tells how many were read.
    ReadStatus read(float* values, int count);

    // Numbers stored by the last read.
    int read_count() const { return read_count_; }
    // Number of the line last read, from 1.
    int line_number() const { return line_number_; }
    // The text that was not a number, after bad_number.
    const std::string& bad_token() const { return bad_token_; }

private:
    std::istream& in_;
    int read_count_ = 0;
    int line_number_ = 0;
    std::string bad_token_;
};

}  // namespace wendak16::driver
