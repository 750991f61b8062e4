// The notes of the rows and parameters: several things to know about one estimate, in one field.
#pragma once

#include <string>
#include <string_view>

namespace zavel::estimators {

// note, then more after "; " (either alone when the other is empty).
inline std::string join_notes(std::string note, std::string_view more) {
    if (more.empty()) return note;
    if (note.empty()) return std::string(more);
    note += "; ";
    note += more;
    return note;
}

}  // namespace zavel::estimators
