// The number formats under the names the pages use: they live in zavel/format, below ui.
#pragma once

#include "zavel/format/number_format.h"

namespace zavel::report {

using format::format_fixed;
using format::format_integer;

}  // namespace zavel::report
