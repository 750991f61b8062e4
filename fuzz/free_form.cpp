// Fuzz target: free-format numbers, the count answer and the line reader of the batch program.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "wendak16/driver/free_form.h"

namespace {

// Stops the run with the line of a broken expectation.
void check_at(bool condition, int line) {
    if (condition) return;
    std::fprintf(stderr, "expectation on line %d broken\n", line);
    std::abort();
}
#define check(condition) check_at((condition), __LINE__)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte is the count of each read, up to 127 numbers.
    const int count = data[0] & 0x7F;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    float value = 0.0f;
    if (wendak16::driver::parse_real(text, value)) check(std::isfinite(value));
    if (const std::optional<int> answer = wendak16::driver::parse_count_answer(text))
        check(*answer >= -32768 && *answer <= 32768);

    std::istringstream in(text);
    wendak16::driver::FreeFormReader reader(in);
    float values[128];
    for (int reads = 0; reads < 1000; ++reads) {
        const wendak16::driver::ReadStatus status = reader.read(values, count);
        check(reader.read_count() >= 0 && reader.read_count() <= count);
        for (int k = 0; k < reader.read_count(); ++k) check(std::isfinite(values[k]));
        if (status != wendak16::driver::ReadStatus::ok || count == 0) break;
    }
    return 0;
}
