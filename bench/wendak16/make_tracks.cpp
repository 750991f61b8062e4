// Writes a points file of synthetic collar tracks to standard output:
// wendak16_tracks ANIMALS FIXES SEED.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/wendak16/support/collar_tracks.h"

// Validates the command line, then builds all the tracks and their text in memory before writing
// once; it exits with 2 for bad arguments and 1 for a short write.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: wendak16_tracks ANIMALS FIXES SEED\n", stderr);
        return 2;
    }
    const int animals = std::atoi(argv[1]);
    const int fixes = std::atoi(argv[2]);
    const auto seed = std::strtoull(argv[3], nullptr, 10);
    // Text that isn't a number converts to 0, so it's refused here too.
    if (animals < 1 || fixes < animals) {
        std::fputs("wendak16_tracks: at least one animal and one fix per animal\n", stderr);
        return 2;
    }
    const std::string text = wendak16::synthetic::points_text(wendak16::synthetic::collar_tracks(animals, fixes, seed));
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}
