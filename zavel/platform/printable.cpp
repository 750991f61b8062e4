// Control characters and stray bytes written out as hexadecimal escapes.
#include "zavel/platform/printable.h"

#include <optional>

#include "zavel/platform/cp437.h"

namespace zavel::platform {
namespace {

void append_escape(std::string& out, unsigned char byte) {
    static constexpr char hex[] = "0123456789abcdef";
    out += "\\x";
    // The byte is unsigned, so the shift gives 0 to 15 and stays inside the digits: 0x1B becomes
    // \x1b.
    out += hex[byte >> 4];
    out += hex[byte & 0x0F];
}

}  // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t length = 1;
        const std::optional<char32_t> c = decode_utf8(text, at, length);
        if (!c || *c < 0x20 || (*c >= 0x7F && *c <= 0x9F)) {
            // Escapes go byte by byte, not by code point: U+009B, stored as C2 9B, comes out as
            // \xc2\x9b.
            for (std::size_t k = 0; k < length; ++k) append_escape(out, static_cast<unsigned char>(text[at + k]));
        } else {
            out.append(text.substr(at, length));
        }
        // Moves past the whole character just handled; a length of 0 here would keep the loop from
        // ending.
        at += length;
    }
    return out;
}

}  // namespace zavel::platform
