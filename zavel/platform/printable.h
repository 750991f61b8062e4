// Text from files made safe to print on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace zavel::platform {

// The text with every byte a terminal could take as a command written as "\xNN" (two lower-case hex digits): the
// control characters U+0000..U+001F, U+007F and U+0080..U+009F, and every byte that is not part of valid UTF-8.
// Other characters are kept as they are.
std::string printable(std::string_view text);

}  // namespace zavel::platform
