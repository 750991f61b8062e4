// Free-format numbers: blanks or commas between them, continued over lines, the rest ignored.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace wendak16::driver {

// Longest number text read; a longer one is not a number.
inline constexpr std::size_t max_token_length = 1000;
// Longest line read, so that no input can make the reader hold more than this.
inline constexpr std::size_t max_line_length = 65536;

// A real number in free format: sign, digits with an optional point, optional exponent
// (E or D); false for anything else or a value outside the single range.
bool parse_real(std::string_view token, float& value);

// The count answer: blanks ignored, then an optional sign and digits ("1 2" reads 12, all
// blanks read 0); nothing when any other character appears (the answer is a file name).
// Magnitudes beyond 32767 come back as +-32768.
std::optional<int> parse_count_answer(std::string_view answer);

// How a free-format read ended.
enum class ReadStatus { ok, end_of_file, bad_number, line_too_long };

// Reads numbers from text lines the way one free-format read statement does. A line ends at LF,
// CR LF or a lone CR; a Ctrl-Z (byte 1A) ends the text, and nothing after it is read.
class FreeFormReader {
public:
    explicit FreeFormReader(std::istream& in) : in_(in) {}

    // Reads `count` numbers into values, the first on a new line, continuing on the next lines
    // as needed; whatever follows the last one on its line is ignored. Lines without numbers are
    // passed over. On end_of_file, read_count() tells how many were read. A token longer than
    // max_token_length is a bad number; a line longer than max_line_length stops the read.
    ReadStatus read(float* values, int count);

    // Numbers stored by the last read.
    int read_count() const { return read_count_; }
    // Number of the line last read, from 1.
    int line_number() const { return line_number_; }
    // The text that was not a number, after bad_number (cut after max_token_length + 1
    // characters).
    const std::string& bad_token() const { return bad_token_; }

private:
    // Reads the next line into line_ (its line end removed): end_of_file at the end of the text,
    // line_too_long when it runs past max_line_length.
    ReadStatus next_line();

    std::istream& in_;
    std::string line_;
    bool ended_ = false;
    int read_count_ = 0;
    int line_number_ = 0;
    std::string bad_token_;
};

}  // namespace wendak16::driver
