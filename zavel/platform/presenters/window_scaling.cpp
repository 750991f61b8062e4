// The fit of a picture into the window: a centred 4:3 target and whole-pixel prescale factors.
#include "zavel/platform/presenters/window_scaling.h"

#include <algorithm>

namespace zavel::platform::presenters {

WindowScaling window_scaling(int width, int height, int output_width, int output_height) {
    WindowScaling s;
    ViewRect& t = s.target;
    // The largest 4:3 rectangle: full height when the output is wider than 4:3, else full width.
    if (static_cast<long long>(output_width) * 3 >= static_cast<long long>(output_height) * 4) {
        t.height = output_height;
        t.width = std::max(1, static_cast<int>(static_cast<long long>(output_height) * 4 / 3));
    } else {
        t.width = output_width;
        t.height = std::max(1, static_cast<int>(static_cast<long long>(output_width) * 3 / 4));
    }
    t.x = (output_width - t.width) / 2;
    t.y = (output_height - t.height) / 2;
    s.prescale_x = std::max(1, (t.width + width - 1) / width);
    s.prescale_y = std::max(1, (t.height + height - 1) / height);
    s.exact_fit = width * s.prescale_x == t.width && height * s.prescale_y == t.height;
    return s;
}

}  // namespace zavel::platform::presenters
