// The probability levels of the kernel contours shown on the statistics page, the plots and the files.
#pragma once

#include <array>

namespace zavel::estimators {

// Level of the i-th kernel contour (row i of every kernel table), highest first.
inline constexpr std::array<float, 5> kernel_contour_levels{0.95f, 0.90f, 0.75f, 0.50f, 0.20f};

}  // namespace zavel::estimators
