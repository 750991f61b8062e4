// Fuzz target: a whole batch run in-process on an arbitrary points file, with fixed answers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "wendak16/driver/batch_run.h"

namespace {

std::int64_t still_clock() { return 0; }

// The run writes its contour files and file list into the current directory: a scratch one.
bool enter_scratch_directory() {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("wendak16_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool entered = enter_scratch_directory();
    (void)entered;
    // Big files only make the run slow; what goes wrong shows in a few lines.
    if (size == 0 || size > 1500) return 0;
    // The first byte picks the answers: three typed levels, one level, or none.
    static const char* const answers[] = {"FUZZ.DAT\n3\n0.5, 0.95 0.75\n", "FUZZ.DAT\n1\n0.95\n", "FUZZ.DAT\n0\n"};
    const char* const answer = answers[data[0] % 3];
    ++data;
    --size;
    {
        std::ofstream out("FUZZ.DAT", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::istringstream in(answer);
    std::ostringstream out;
    std::ostringstream err;
    wendak16::driver::Console console(in, out, err);
    const int status = wendak16::driver::run_batch(console, std::nullopt, still_clock);
    if (status != 0 && status != 1) std::abort();
    return 0;
}
