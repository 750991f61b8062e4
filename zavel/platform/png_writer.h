// PNG encoding of an RGB image, for snaps of the graphics page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace zavel::platform {

// Encodes width * height pixels of three bytes each (red, green, blue), row by row from the top,
// as an 8-bit RGB PNG; empty when the image cannot be encoded.
std::vector<std::uint8_t> encode_png(int width, int height, std::span<const std::uint8_t> rgb);
// Encodes the image and writes it to the file; false when either fails.
bool write_png_file(const std::filesystem::path& file, int width, int height, std::span<const std::uint8_t> rgb);

}  // namespace zavel::platform
