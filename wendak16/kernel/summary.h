// Summary of the fixes: ranges, population standard deviations and the Schoener ratio.
#pragma once

#include "wendak16/kernel/stores.h"

namespace wendak16::kernel {

// If low > v, low := v; otherwise, if high < v, high := v.
void update_range(float v, float& low, float& high);

// Fills the summary from fixes 1..fix_count in their present (file) order; needs at least two
// fixes that do not all lie at one place.
Summary compute_summary(const FixStore& fixes);

}  // namespace wendak16::kernel
