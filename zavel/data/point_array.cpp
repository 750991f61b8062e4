// The fix limit of loads.
#include "zavel/data/point_array.h"

namespace zavel::data {
namespace {

std::uint32_t limit = max_points;

}  // namespace

std::uint32_t fix_limit() { return limit; }

void set_fix_limit(std::uint32_t new_limit) {
    assert(new_limit >= 1);
    limit = new_limit;
}

}  // namespace zavel::data
