// wendak16: the batch adaptive-kernel program on the process's console.
#include <iostream>
#include <optional>
#include <string>

#include "wendak16/driver/batch_run.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    wendak16::driver::Console console(std::cin, std::cout, std::cerr);
    std::optional<std::string> first_argument;
    if (argc > 1) {
        first_argument = argv[1];
    }
    return wendak16::driver::run_batch(console, first_argument);
}
