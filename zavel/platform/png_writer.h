// PNG encoding of an RGB image, for snaps and saved pictures of the graphics page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "zavel/platform/graphics_page.h"

namespace zavel::platform {

// Encodes width * height pixels of three bytes each (red, green, blue), row by row from the top,
// as an 8-bit RGB PNG; empty when the image cannot be encoded.
std::vector<std::uint8_t> encode_png(int width, int height, std::span<const std::uint8_t> rgb);
// Encodes the image and writes it to the file with replace_file (whole or not at all); false
// when either fails.
bool write_png_file(const std::filesystem::path& file, int width, int height, std::span<const std::uint8_t> rgb);
// Writes the page as shown through its palette, one pixel a pixel, as write_png_file does.
bool write_page_png(const std::filesystem::path& file, const GraphicsPage& page);

}  // namespace zavel::platform
