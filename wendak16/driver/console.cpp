// The console of a batch run.
#include "wendak16/driver/console.h"

#include <istream>
#include <ostream>
#include <streambuf>

#include "wendak16/driver/free_form.h"

namespace wendak16::driver {

// Carries a question-and-answer dialogue over three streams it only refers to, so they must
// outlive it. Each write is flushed at once, which shows a question before the wait for its
// answer. Answers come byte by byte from the stream buffer.
Console::Console(std::istream& in, std::ostream& out, std::ostream& err)
    : in_(in), out_(out), err_(err) {}

void Console::line(std::string_view text) {
    out_ << text << "\r\n";
    out_.flush();
}

void Console::prompt(std::string_view text) {
    out_ << text;
    out_.flush();
}

void Console::error(std::string_view text) {
    // Earlier normal output goes out first, so the two streams keep their order on a shared
    // screen.
    out_.flush();
    err_ << text << "\r\n";
    err_.flush();
}

Answer Console::read_answer() {
    Answer answer;
    std::streambuf& text = *in_.rdbuf();
    constexpr int end = std::char_traits<char>::eof();
    std::size_t length = 0;
    for (;;) {
        const int c = text.sbumpc();
        if (c == end) {
            // A last line without a line end still counts as an answer.
            if (length == 0) {
                answer.status = AnswerStatus::end_of_input;
                return answer;
            }
            break;
        }
        if (c == '\n') {
            break;
        }
        ++length;
        // With 80 characters and CR LF, the CR is character 81: counted, not stored, and accepted.
        if (length <= max_answer_length) {
            answer.text += static_cast<char>(c);
        } else if ((c != ' ' && c != '\r') || length > max_line_length) {
            answer.status = AnswerStatus::too_long;
            answer.text.clear();
            return answer;
        }
    }
    if (!answer.text.empty() && answer.text.back() == '\r') {
        answer.text.pop_back();
    }
    return answer;
}

}  // namespace wendak16::driver
