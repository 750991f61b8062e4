// wendak16: the batch adaptive-kernel program on the process's console.
#include <charconv>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "wendak16/driver/batch_run.h"

namespace {

constexpr int exit_usage = 2;

// The value of --max-fixes: a whole number from 1 to 2147483647.
std::optional<int> fix_limit(std::string_view text) {
    int limit = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), limit);
    if (error != std::errc() || end != text.data() + text.size() || limit < 1) {
        return std::nullopt;
    }
    return limit;
}

}  // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    wendak16::driver::RunOptions options;
    std::optional<std::string> first_argument;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        std::optional<std::string_view> limit_text;
        if (!options_ended && arg == "--") {
            options_ended = true;
            continue;
        }
        if (!options_ended && arg == "--max-fixes") {
            limit_text = i + 1 < argc ? std::string_view(argv[++i]) : std::string_view();
        } else if (!options_ended && arg.starts_with("--max-fixes=")) {
            limit_text = arg.substr(12);
        }
        if (limit_text) {
            const std::optional<int> limit = fix_limit(*limit_text);
            if (!limit) {
                std::cerr << "wendak16: --max-fixes needs a whole number from 1 to 2147483647\r\n";
                return exit_usage;
            }
            options.max_fixes = *limit;
        } else if (!first_argument) {
            first_argument = std::string(arg);
        }
    }
    wendak16::driver::Console console(std::cin, std::cout, std::cerr);
    return wendak16::driver::run_batch(console, first_argument,
                                       wendak16::driver::monotonic_hundredths, options);
}
