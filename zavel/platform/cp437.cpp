// The PC character set (code page 437) mapped to Unicode.
#include "zavel/platform/cp437.h"

#include <array>

namespace zavel::platform {
namespace {

// Glyphs of the control codes 0..31 (0 as a space) and of 127.
constexpr std::array<char32_t, 32> low_glyphs = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};
// Code 127 has its own constant because codes 32..126 are plain ASCII and need no table; both
// lookup directions therefore test for it separately.
constexpr char32_t glyph_127 = U'\u2302';

// The upper half, 128..255.
constexpr std::array<char32_t, 128> high_glyphs = {
    // 128
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    // 144
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    // 160
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    // 176: shades and box drawing
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    // 192
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    // 208
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    // 224: Greek and mathematics
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    // 240
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0'};

}  // namespace

char32_t cp437_to_unicode(std::uint8_t code) {
    if (code < 32) return low_glyphs[code];
    // This must come before the ASCII test below, which would otherwise return the control
    // character U+007F instead of the picture glyph.
    if (code == 127) return glyph_127;
    if (code < 128) return static_cast<char32_t>(code);
    // Only 128..255 get here, so the index stays within 0..127: code 130 reads entry 2, U+00E9.
    return high_glyphs[code - 128u];
}

// Searches the same tables that cp437_to_unicode reads, so a changed glyph changes both
// directions. Control characters such as U+000A or U+007F are in neither table and give nullopt.
std::optional<std::uint8_t> unicode_to_cp437(char32_t c) {
    if (c >= 32 && c < 127) return static_cast<std::uint8_t>(c);
    for (unsigned code = 128; code < 256; ++code)
        if (high_glyphs[code - 128] == c) return static_cast<std::uint8_t>(code);
    if (c == glyph_127) return std::uint8_t{127};
    // Code 0 is left out because its glyph is a space, which the first test has already mapped to
    // 32; 0 is thus the one code that does not come back as itself.
    for (unsigned code = 1; code < 32; ++code)
        if (low_glyphs[code] == c) return static_cast<std::uint8_t>(code);
    return std::nullopt;
}

void append_utf8(std::string& out, char32_t c) {
    const auto u = static_cast<std::uint32_t>(c);
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        // U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

// Every table glyph is below U+10000, so the result is one to three bytes long: 127 gives E2 8C
// 82.
std::string cp437_to_utf8(std::uint8_t code) {
    std::string out;
    append_utf8(out, cp437_to_unicode(code));
    return out;
}

std::optional<char32_t> decode_utf8(std::string_view text, std::size_t at, std::size_t& length) {
    // Set before any check, so that every failure leaves a length of 1 and a caller can step over
    // the bad byte and try again at the next one.
    length = 1;
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return lead;
    std::size_t n = 0;
    char32_t c = 0;
    // The lowest value that needs n bytes. C0 AF would decode to 0x2F, which is below 0x80, and is
    // refused rather than read as a second spelling of "/".
    char32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        n = 2;
        c = lead & 0x1Fu;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        n = 3;
        c = lead & 0x0Fu;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        n = 4;
        c = lead & 0x07u;
        smallest = 0x10000;
    } else {
        // A continuation byte without a lead (80..BF) or a byte from F8 up ends here.
        return std::nullopt;
    }
    // A sequence cut off by the end of the text is refused before the loop reads past it.
    if (at + n > text.size()) return std::nullopt;
    for (std::size_t i = 1; i < n; ++i) {
        const auto b = static_cast<unsigned char>(text[at + i]);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (b & 0x3Fu);
    }
    // One character has one encoding: overlong forms, surrogates and values past Unicode are not UTF-8.
    if (c < smallest || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return std::nullopt;
    length = n;
    return c;
}

// Low bytes are copied rather than passed through cp437_to_unicode, which would turn 1..31 and 127
// into picture glyphs.
std::string pc_name_to_utf8(std::string_view pc_text) {
    std::string out;
    out.reserve(pc_text.size());
    for (const char ch : pc_text) {
        // Where char is signed, the byte 130 would be negative and pass for a low code without
        // this cast.
        const auto code = static_cast<std::uint8_t>(ch);
        if (code < 128) {
            out += ch;
        } else {
            append_utf8(out, high_glyphs[code - 128u]);
        }
    }
    return out;
}

std::string utf8_name_to_pc(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t at = 0;
    while (at < utf8.size()) {
        std::size_t length = 1;
        const std::optional<char32_t> c = decode_utf8(utf8, at, length);
        // The length is at least 1 even after a failure, so the loop always ends. A name ending in
        // the cut-off sequence E2 82 yields two "?", one for each byte.
        at += length;
        std::optional<std::uint8_t> code;
        // Control characters would show as the PC's picture glyphs: "?" says more.
        if (c && *c >= 32 && *c != 127) code = unicode_to_cp437(*c);
        // Still empty for bad UTF-8, control characters and characters outside the set alike, so
        // different names can look the same and the result cannot be turned back into the name on
        // disk.
        out += code ? static_cast<char>(*code) : '?';
    }
    return out;
}

}  // namespace zavel::platform
