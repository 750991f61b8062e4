// The progress bar of a run on standard error: files done of the total, time elapsed and left.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

namespace zavel::analyse {

// The bar's line: "[#####...............]  25/100 files  0:12 elapsed  0:36 left", the bar bar_width cells
// wide; "left" is estimated from the files done so far ("--:--" before the first).
std::string progress_line(std::size_t done, std::size_t total, double elapsed_seconds, std::size_t bar_width);

// A bar redrawn in place on standard error, only when standard error is a terminal; its clock starts when
// it is made.
class ProgressBar {
public:
    ProgressBar();
    // Whether the bar is drawn (standard error is a terminal).
    bool enabled() const { return enabled_; }
    // Shows done of the total; redraws at most ten times a second, and always for the last file. Only on the
    // thread that made the bar.
    void show(std::size_t done, std::size_t total);
    // Sets a text shown after the bar (empty: none), such as a long estimate's own progress, from any thread;
    // on the thread that made the bar it redraws the bar as the last show did.
    void set_detail(std::string detail);
    // Takes the bar's line away again.
    void clear();
    // Takes the bar's line away so that a line of text can be written in its place; it comes back at the next
    // redraw. Any thread.
    void make_room();

private:
    bool enabled_;
    bool shown_ = false;
    std::size_t done_ = 0;
    std::size_t total_ = 0;
    std::thread::id owner_;
    std::mutex detail_mutex_;
    std::string detail_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_draw_;
};

}  // namespace zavel::analyse
