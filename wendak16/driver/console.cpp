// The console of a batch run.
#include "wendak16/driver/console.h"

#include <istream>
#include <ostream>

namespace wendak16::driver {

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
    out_.flush();
    err_ << text << "\r\n";
    err_.flush();
}

std::optional<std::string> Console::read_answer() {
    std::string text;
    if (!std::getline(in_, text)) {
        return std::nullopt;
    }
    if (!text.empty() && text.back() == '\r') {
        text.pop_back();
    }
    if (text.size() > max_answer_length) {
        text.resize(max_answer_length);
    }
    return text;
}

}  // namespace wendak16::driver
