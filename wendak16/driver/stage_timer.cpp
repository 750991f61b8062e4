// The stage timer on the monotonic clock.
#include "wendak16/driver/stage_timer.h"

#include <chrono>

#include "wendak16/contour/number_forms.h"

namespace wendak16::driver {

// Measures a stage as the difference of two clock readings and formats it as a report line; a
// single reading means nothing by itself, since the clock's starting point is arbitrary.
std::int64_t monotonic_hundredths() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count() / 10;
}

float elapsed_seconds(std::int64_t start, std::int64_t now) {
    const std::int64_t hundredths = now - start;
    if (hundredths < 1) {
        return 0.0f;
    }
    return static_cast<float>(static_cast<long double>(hundredths) / 100.0L);
}

std::string stage_timer_line(std::string_view label, float seconds) {
    std::string text(21, ' ');
    const std::size_t shown = label.size() > 20 ? 20 : label.size();
    // Overwrites the last columns: a label of 5 starts at index 16, and one cut to 20 leaves index
    // 0 blank.
    text.replace(21 - shown, shown, label.substr(0, shown));
    return text + " " + contour::batch_fixed(seconds, 10, 2);
}

}  // namespace wendak16::driver
