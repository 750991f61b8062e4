// wendak16: the batch adaptive-kernel program on the process's console.
#include <charconv>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "wendak16/driver/batch_run.h"

namespace {

// Turns the command line into a fix limit and an optional points file name, then hands both to
// run_batch with the standard streams wrapped in a Console. A help request or an unusable limit
// ends the program before any dialogue starts. Otherwise the exit status is whatever run_batch
// returns.
constexpr const char* usage =
    "Usage: wendak16 [--max-fixes N] [POINTS-FILE]\n"
    "       wendak16 --help\n"
    "\n"
    "Adaptive kernel home range contours of the fixes in a points file, asked for on the\n"
    "console:\n"
    "  Name of input file?  the points file: an easting and a northing per line (blanks or a\n"
    "                       comma between them, the rest of the line ignored); an empty answer\n"
    "                       takes POINTS-FILE. At most 2500 fixes, or N with --max-fixes N.\n"
    "  Contour file name or number of contour values?\n"
    "                       a count, then that many probabilities (0 < p <= 1), or the name of\n"
    "                       a file with one probability per line.\n"
    "\n"
    "Writes one contour file per level beside the points file (STEM.095, STEM.050, ...) and\n"
    "their names to akfiles.lst in the current directory; a run that fails leaves the previous\n"
    "run's files as they were.\n"
    "\n"
    "  --max-fixes N  the most fixes a points file may hold (default 2500). With N above\n"
    "                 2500 the contour stores hold whatever the grid gives, and a file of more\n"
    "                 than 2500 fixes is estimated in double precision. OMP_NUM_THREADS sets\n"
    "                 the threads used; the results do not depend on it.\n"
    "\n"
    "Exit status: 0 when the run completed, 1 when an input or output could not be used or a\n"
    "limit was reached, 2 when the command line was not understood.\n";

// Kept apart from the 0 and 1 that run_batch returns.
constexpr int exit_usage = 2;

// The value of --max-fixes: a whole number from 1 to 2147483647.
std::optional<int> fix_limit(std::string_view text) {
    int limit = 0;
    // std::from_chars stops at the first character that does not fit, so the end check is what
    // refuses "12x". Empty text, a leading plus and values too large for an int are refused as
    // well.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), limit);
    if (error != std::errc() || end != text.data() + text.size() || limit < 1) {
        return std::nullopt;
    }
    return limit;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before the first use of the standard streams.
    std::ios::sync_with_stdio(false);
    // Recognized only as the first argument; in a later place it is taken like a file name.
    if (argc > 1 && std::string_view(argv[1]) == "--help") {
        std::cout << usage;
        // The flush brings out a failed write, which then gives status 1.
        return std::cout.flush() ? 0 : 1;
    }
    wendak16::driver::RunOptions options;
    std::optional<std::string> first_argument;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        std::optional<std::string_view> limit_text;
        // After "--" even an argument that begins with dashes can be the points file name.
        if (!options_ended && arg == "--") {
            options_ended = true;
            continue;
        }
        if (!options_ended && arg == "--max-fixes") {
            // Takes the next argument as the value and steps over it. When there is none, the
            // empty text is refused by fix_limit.
            limit_text = i + 1 < argc ? std::string_view(argv[++i]) : std::string_view();
        } else if (!options_ended && arg.starts_with("--max-fixes=")) {
            // 12 is the length of "--max-fixes=", so "--max-fixes=5000" leaves "5000".
            limit_text = arg.substr(12);
        }
        if (limit_text) {
            const std::optional<int> limit = fix_limit(*limit_text);
            if (!limit) {
                std::cerr << "wendak16: --max-fixes needs a whole number from 1 to 2147483647\r\n";
                return exit_usage;
            }
            // When the option is repeated, the last value wins.
            options.max_fixes = *limit;
        } else if (!first_argument) {
            first_argument = std::string(arg);
        }
    }
    wendak16::driver::Console console(std::cin, std::cout, std::cerr);
    return wendak16::driver::run_batch(console, first_argument, wendak16::driver::monotonic_hundredths, options);
}
