// PNG encoding through libpng's simplified writing interface (no long jumps cross our frames).
#include "zavel/platform/png_writer.h"

#include <png.h>

#include <cassert>
#include <fstream>

namespace zavel::platform {

std::vector<std::uint8_t> encode_png(int width, int height, std::span<const std::uint8_t> rgb) {
    if (width <= 0 || height <= 0) return {};
    assert(rgb.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    const png_int_32 stride = width * 3;
    png_alloc_size_t size = 0;
    // The first call measures, the second writes.
    if (png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), stride, nullptr) == 0) {
        png_image_free(&image);
        return {};
    }
    std::vector<std::uint8_t> bytes(size);
    if (png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb.data(), stride, nullptr) == 0) {
        png_image_free(&image);
        return {};
    }
    bytes.resize(size);
    return bytes;
}

bool write_png_file(const std::filesystem::path& file, int width, int height, std::span<const std::uint8_t> rgb) {
    const std::vector<std::uint8_t> bytes = encode_png(width, height, rgb);
    if (bytes.empty()) return false;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

}  // namespace zavel::platform
