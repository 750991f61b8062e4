// The 8 x 8 bitmap font of the PC character set, for graphics text and for the window presenter.
#pragma once

#include <array>
#include <cstdint>

namespace zavel::platform {

// One glyph: eight rows from the top, bit 7 the leftmost column.
using FontGlyph = std::array<std::uint8_t, 8>;

// The glyph of a character byte. Characters without a drawn glyph show a small hollow box;
// 0, 32 and 255 are blank.
const FontGlyph& font_glyph(std::uint8_t code);
// Whether the character has a glyph of its own (not the hollow box).
bool font_has_glyph(std::uint8_t code);

}  // namespace zavel::platform
