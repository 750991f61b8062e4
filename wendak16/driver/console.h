// The console of a batch run: CR LF lines, prompts that wait on their line, answers as whole lines.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace wendak16::driver {

// Longest answer; a longer one is refused (blanks after it do not count).
inline constexpr std::size_t max_answer_length = 80;

// How reading an answer ended.
enum class AnswerStatus { ok, end_of_input, too_long };

// One answer line.
struct Answer {
    AnswerStatus status = AnswerStatus::ok;
    std::string text;  // the answer, when ok
};

// Console lines to out (and error lines to err), answers from in.
class Console {
public:
    Console(std::istream& in, std::ostream& out, std::ostream& err);

    // Writes text and CR LF.
    void line(std::string_view text);
    // Writes text without a line end and flushes, so the answer follows on the same line.
    void prompt(std::string_view text);
    // Writes a one-line error message and CR LF to the error stream.
    void error(std::string_view text);
    // Reads one answer line, its line end and a CR before it removed. too_long when it holds
    // more than max_answer_length characters before its trailing blanks (reading stops there,
    // so an endless line ends the read too); end_of_input when the input has ended.
    Answer read_answer();
    // The answer stream, for values read in free format over several lines.
    std::istream& input() { return in_; }

private:
    std::istream& in_;
    std::ostream& out_;
    std::ostream& err_;
};

}  // namespace wendak16::driver
