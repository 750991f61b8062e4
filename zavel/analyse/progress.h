// The progress bar of a run on standard error: files done of the total, time elapsed and left.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace zavel::analyse {

// The bar's line: "[#####...............]  25/100 files  0:12 elapsed  0:36 left", the bar bar_width cells
// wide; "left" is estimated from the files done so far ("--:--" before the first).
std::string progress_line(std::size_t done, std::size_t total, double elapsed_seconds, std::size_t bar_width);

// A bar redrawn in place on standard error, only when standard error is a terminal; its clock starts when
// it is made.
class ProgressBar {
public:
    ProgressBar();
    // Shows done of the total; redraws at most ten times a second, and always for the last file.
    void show(std::size_t done, std::size_t total);
    // Takes the bar's line away again.
    void clear();

private:
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_draw_;
};

}  // namespace zavel::analyse
