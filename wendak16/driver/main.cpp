// wendak16: the batch adaptive-kernel program on the process's console.
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "wendak16/driver/batch_run.h"

namespace {

constexpr const char* usage =
    "Usage: wendak16 [POINTS-FILE]\n"
    "       wendak16 --help\n"
    "\n"
    "Adaptive kernel home range contours of the fixes in a points file, asked for on the\n"
    "console:\n"
    "  Name of input file?  the points file: an easting and a northing per line (blanks or a\n"
    "                       comma between them, the rest of the line ignored); an empty answer\n"
    "                       takes POINTS-FILE. At most 2500 fixes.\n"
    "  Contour file name or number of contour values?\n"
    "                       a count, then that many probabilities (0 < p <= 1), or the name of\n"
    "                       a file with one probability per line.\n"
    "\n"
    "Writes one contour file per level beside the points file (STEM.095, STEM.050, ...) and\n"
    "their names to akfiles.lst in the current directory; a run that fails leaves the previous\n"
    "run's files as they were.\n"
    "\n"
    "Exit status: 0 when the run completed, 1 when an input or output could not be used or a\n"
    "limit was reached.\n";

}  // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    if (argc > 1 && std::string_view(argv[1]) == "--help") {
        std::cout << usage;
        return std::cout.flush() ? 0 : 1;
    }
    wendak16::driver::Console console(std::cin, std::cout, std::cerr);
    std::optional<std::string> first_argument;
    if (argc > 1) {
        first_argument = argv[1];
    }
    return wendak16::driver::run_batch(console, first_argument);
}
