// Fuzz target: a whole batch run in-process on an arbitrary points file, with fixed answers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "wendak16/driver/batch_run.h"

namespace {

std::int64_t still_clock() { return 0; }

// The run writes its contour files and file list into the current directory: a scratch one, entered for each run
// and left again afterwards, so that libFuzzer reads and writes the corpus and artifacts given by relative paths
// where the user meant them.
const std::filesystem::path& scratch_directory() {
    static const std::filesystem::path dir = [] {
        std::filesystem::path made =
            std::filesystem::temp_directory_path() / ("wendak16_fuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(made);
        return made;
    }();
    return dir;
}

// The current directory for the life of the object, then the one before it again.
class InScratch {
public:
    InScratch() : home_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (home_ < 0 || ::chdir(scratch_directory().c_str()) != 0) std::abort();
    }
    ~InScratch() {
        if (::fchdir(home_) != 0) std::abort();
        ::close(home_);
    }
    InScratch(const InScratch&) = delete;
    InScratch& operator=(const InScratch&) = delete;

private:
    int home_;
};

}  // namespace

// A crash is saved while the scratch directory is current: without a prefix of the user's own, the artifacts go
// to the directory the fuzzer was started in, as for the other targets.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    for (int i = 1; i < *argc; ++i)
        if (std::string_view((*argv)[i]).starts_with("-artifact_prefix=")) return 0;
    static std::string prefix = "-artifact_prefix=" + std::filesystem::current_path().string() + "/";
    static std::vector<char*> args(*argv, *argv + *argc);
    args.push_back(prefix.data());
    args.push_back(nullptr);
    *argc += 1;
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Big files only make the run slow; what goes wrong shows in a few lines.
    if (size == 0 || size > 1500) return 0;
    // The first byte picks the answers: three typed levels, one level, or none.
    static const char* const answers[] = {"FUZZ.DAT\n3\n0.5, 0.95 0.75\n", "FUZZ.DAT\n1\n0.95\n", "FUZZ.DAT\n0\n"};
    const char* const answer = answers[data[0] % 3];
    ++data;
    --size;
    const InScratch scratch;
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
