// Free-format numbers as typed or held in the points and contour values files.
#include "wendak16/driver/free_form.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <streambuf>
#include <string>

namespace wendak16::driver {

namespace {

// Turns typed or stored text into numbers. FreeFormReader::read pulls lines through next_line,
// cuts them into tokens at blanks, commas, tabs and CRs, and hands each token to parse_real. The
// reader keeps the line number, the bad token and the count read for its caller, and once ended_
// is set no further line is read. parse_count_answer works apart from the reader, on one whole
// answer.
bool is_separator(char c) { return c == ' ' || c == ',' || c == '\t' || c == '\r'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Ctrl-Z: DOS editors end text files with it.
constexpr int end_of_text_mark = 0x1A;

}  // namespace

// Rebuilds the token in the form std::from_chars takes, which knows no leading plus and no D
// exponent: "+1.5D2" becomes "1.5e2" and gives 150. On failure value is left as it was.
bool parse_real(std::string_view token, float& value) {
    std::string normal;
    std::size_t k = 0;
    if (k < token.size() && (token[k] == '+' || token[k] == '-')) {
        if (token[k] == '-') {
            normal += '-';
        }
        ++k;
    }
    // Counts digits on both sides of the point, so "5." and ".5" are numbers but "." is not.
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
    if (digits == 0) {
        return false;
    }
    if (k < token.size() && (token[k] == 'E' || token[k] == 'e' || token[k] == 'D' || token[k] == 'd')) {
        normal += 'e';
        ++k;
        if (k < token.size() && (token[k] == '+' || token[k] == '-')) {
            normal += token[k++];
        }
        std::size_t exponent_digits = 0;
        while (k < token.size() && is_digit(token[k])) {
            normal += token[k++];
            ++exponent_digits;
        }
        if (exponent_digits == 0) {
            return false;
        }
    }
    // Text left over, as in "12abc", makes the whole token invalid.
    if (k != token.size()) {
        return false;
    }
    float parsed = 0.0f;
    const char* first = normal.data();
    const char* last = normal.data() + normal.size();
    const auto [end, error] = std::from_chars(first, last, parsed, std::chars_format::general);
    if (error != std::errc() || end != last || !std::isfinite(parsed)) {
        return false;
    }
    value = parsed;
    return true;
}

// A lone sign also reads as 0, since no digit is required.
std::optional<int> parse_count_answer(std::string_view answer) {
    bool negative = false;
    bool seen_sign = false;
    bool seen_digit = false;
    long long magnitude = 0;
    for (const char c : answer) {
        if (c == ' ') {
            continue;
        }
        if ((c == '+' || c == '-') && !seen_sign && !seen_digit) {
            seen_sign = true;
            negative = c == '-';
            continue;
        }
        if (!is_digit(c)) {
            return std::nullopt;
        }
        seen_digit = true;
        // Growth stops once the value passes 32768, so it never exceeds 327689 and no run of
        // digits can overflow it. "99999" is cut to 32768 below.
        if (magnitude <= 32768) {
            magnitude = magnitude * 10 + (c - '0');
        }
    }
    if (magnitude > 32768) {
        magnitude = 32768;
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}

ReadStatus FreeFormReader::next_line() {
    line_.clear();
    if (ended_) {
        return ReadStatus::end_of_file;
    }
    std::streambuf& text = *in_.rdbuf();
    constexpr int end = std::char_traits<char>::eof();
    bool any = false;
    for (;;) {
        // Looks at the byte without taking it, so that an end mark can stay in the stream.
        const int c = text.sgetc();
        if (c == end || c == end_of_text_mark) {
            // The mark stays unread: every later read finds the text ended.
            ended_ = true;
            // A last line without a line end is still delivered; the next call reports the end.
            return any ? ReadStatus::ok : ReadStatus::end_of_file;
        }
        text.sbumpc();
        any = true;
        if (c == '\n') {
            return ReadStatus::ok;
        }
        if (c == '\r') {
            if (text.sgetc() == '\n') {
                text.sbumpc();
            }
            return ReadStatus::ok;
        }
        // Tested only for a character that would be stored, so a line of exactly 65536 characters
        // still passes.
        if (line_.size() == max_line_length) {
            return ReadStatus::line_too_long;
        }
        line_ += static_cast<char>(c);
    }
}

ReadStatus FreeFormReader::read(float* values, int count) {
    read_count_ = 0;
    while (read_count_ < count) {
        const ReadStatus line = next_line();
        if (line != ReadStatus::ok) {
            // The overlong line is counted too, so line_number() names it.
            if (line == ReadStatus::line_too_long) {
                ++line_number_;
            }
            return line;
        }
        ++line_number_;
        const std::string& text = line_;
        std::size_t k = 0;
        // Leaving this loop with enough numbers drops the rest of the line, because the next read
        // starts with a fresh one. For a count of 2, the lines "1" and "2 3" give 1 and 2, and the
        // 3 is lost.
        while (read_count_ < count) {
            while (k < text.size() && is_separator(text[k])) {
                ++k;
            }
            if (k == text.size()) {
                break;  // go on with the next line
            }
            std::size_t end = k;
            while (end < text.size() && !is_separator(text[end])) {
                ++end;
            }
            const std::string_view token(text.data() + k, end - k);
            float value = 0.0f;
            if (token.size() > max_token_length || !parse_real(token, value)) {
                // One character beyond the limit is kept, so a cut token can be told from one of
                // exactly the longest length.
                bad_token_ = std::string(token.substr(0, max_token_length + 1));
                return ReadStatus::bad_number;
            }
            values[read_count_++] = value;
            k = end;
        }
    }
    return ReadStatus::ok;
}

}  // namespace wendak16::driver
