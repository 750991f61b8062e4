// One whole batch run: the dialogue, the engine, the contours and the file list.
#pragma once

#include <optional>
#include <string>

#include "wendak16/driver/console.h"
#include "wendak16/driver/stage_timer.h"
#include "wendak16/kernel/engine.h"
#include "wendak16/kernel/stores.h"

namespace wendak16::driver {

// Name of the file list, in the current directory.
inline constexpr const char* file_list_name = "akfiles.lst";

// The fix limit and the arithmetic of a run.
struct RunOptions {
    // Most fixes a points file may hold (--max-fixes). Above the default, the segment and
    // polygon stores are sized so that no grid can overflow them.
    int max_fixes = kernel::default_max_fixes;
    // Threads of the engine (0: the OpenMP runtime's choice); the outputs do not depend on it.
    int threads = 0;
    // Unset: extended precision up to the default limit, the fast arithmetic above it.
    std::optional<kernel::Arithmetic> arithmetic;
};

// Runs the program once on console; first_argument is the command line's first argument, used
// when the first answer is blank. Returns the exit status: 0 for a completed run, 1 for input or
// output that cannot be used and for a limit reached. Only a completed run replaces the
// previous run's contour files and file list.
int run_batch(Console& console, const std::optional<std::string>& first_argument,
              StageClock clock = monotonic_hundredths, const RunOptions& options = {});

}  // namespace wendak16::driver
