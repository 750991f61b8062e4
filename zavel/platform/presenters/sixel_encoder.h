// Sixel encoding of an indexed picture: the only module that sees libsixel.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "zavel/platform/graphics_page.h"

namespace zavel::platform::presenters {

// The picture as one sixel image (DCS ... ST, 7-bit controls): width x height colour indices,
// row by row from the top, each an index into palette (at most 256 colours). Empty when the
// picture or the palette is empty, an index lies outside the palette, or the encoding fails.
std::string encode_sixel(std::span<const std::uint8_t> indices, int width, int height, std::span<const Rgb8> palette);

}  // namespace zavel::platform::presenters
