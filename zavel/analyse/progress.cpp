// The progress bar: one line on standard error, redrawn with a carriage return.
#include "zavel/analyse/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace zavel::analyse {
namespace {

constexpr std::size_t bar_cells = 30;

// Seconds as m:ss, or h:mm:ss from an hour on.
std::string clock_text(double seconds) {
    // Negative input counts as zero, and rounding comes before the split, so 59.6 gives 1:00 and
    // never 0:60.
    const auto total = static_cast<long long>(std::llround(std::max(0.0, seconds)));
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    return text;
}

}  // namespace

std::string progress_line(std::size_t done, std::size_t total, double elapsed_seconds, std::size_t bar_width) {
    // An empty total gives a full bar and avoids dividing by zero. Otherwise the division rounds
    // down: 1 of 4 over 30 cells fills 7. done must not exceed total, as the unsigned subtractions
    // below would wrap.
    const std::size_t filled = total == 0 ? bar_width : done * bar_width / total;
    std::string line = "[" + std::string(filled, '#') + std::string(bar_width - filled, '.') + "] ";
    const std::string total_text = std::to_string(total);
    const std::string done_text = std::to_string(done);
    // Pads done to the width of total, so 7 of 120 takes as much room as 100 of 120.
    line += std::string(total_text.size() - std::min(total_text.size(), done_text.size()), ' ') + done_text + "/" +
            total_text + (total == 1 ? " file  " : " files  ");
    line += clock_text(elapsed_seconds) + " elapsed  ";
    if (done == 0)
        line += "--:--";
    else
        line += clock_text(elapsed_seconds / static_cast<double>(done) * static_cast<double>(total - done));
    return line + " left";
}

ProgressBar::ProgressBar()
    : enabled_(isatty(STDERR_FILENO) != 0),
      owner_(std::this_thread::get_id()),
      start_(std::chrono::steady_clock::now()) {}

void ProgressBar::show(std::size_t done, std::size_t total) {
    if (!enabled_) return;
    done_ = done;
    total_ = total;
    const auto now = std::chrono::steady_clock::now();
    // Limits redraws to one per 100 ms, but lets the first draw and the final count through.
    if (shown_ && done < total && now - last_draw_ < std::chrono::milliseconds(100)) return;
    last_draw_ = now;
    shown_ = true;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    std::string line = progress_line(done, total, elapsed, bar_cells);
    {
        const std::lock_guard<std::mutex> lock(detail_mutex_);
        if (!detail_.empty()) line += "  " + detail_;
    }
    // Erasing to the end of the line removes the tail of a longer earlier text.
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
}

void ProgressBar::set_detail(std::string detail) {
    if (!enabled_) return;
    {
        const std::lock_guard<std::mutex> lock(detail_mutex_);
        detail_ = std::move(detail);
    }
    // Only the constructing thread redraws, since the counts and draw times have no lock; text
    // from other threads waits for the next show(). The lock above must be released first because
    // show() takes it again.
    if (std::this_thread::get_id() == owner_ && total_ > 0) show(done_, total_);
}

void ProgressBar::make_room() {
    if (!enabled_) return;
    std::fputs("\r\033[K", stderr);
}

void ProgressBar::clear() {
    if (!enabled_ || !shown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    // Lets the next show() draw at once and makes a repeated clear() do nothing.
    shown_ = false;
}

}  // namespace zavel::analyse
