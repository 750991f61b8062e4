// One whole batch run: the dialogue, the engine, the contours and the file list.
#pragma once

#include <optional>
#include <string>

#include "wendak16/driver/console.h"
#include "wendak16/driver/stage_timer.h"

namespace wendak16::driver {

// Name of the file list, in the current directory.
inline constexpr const char* file_list_name = "akfiles.lst";

// Runs the program once on console; first_argument is the command line's first argument, used
// when the first answer is blank. Returns the exit status: 0 for a completed run, 1 for input or
// output that cannot be used and for a limit reached. Only a completed run replaces the
// previous run's contour files and file list.
int run_batch(Console& console, const std::optional<std::string>& first_argument,
              StageClock clock = monotonic_hundredths);

}  // namespace wendak16::driver
