// PNG encoding through libpng's simplified writing interface (no long jumps cross our frames): the PNG module.
#include "zavel/platform/png/png_encoder.h"

#include <png.h>

#include <cassert>

namespace zavel::platform::detail {
namespace {

std::vector<std::uint8_t> encode(int width, int height, std::span<const std::uint8_t> rgb) {
    if (width <= 0 || height <= 0) return {};
    // The pixels must be packed without row padding: a 2 x 2 image takes 12 bytes.
    assert(rgb.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // Counted in components, here one byte each: 640 pixels give 1920. A positive stride means the
    // top row comes first.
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
    // The second call sets size to the bytes written, so anything beyond the image's end is cut
    // off.
    bytes.resize(size);
    return bytes;
}

// The version is compiled into the module, and entry_table compares it with the caller's before
// encode is used.
constexpr PngFunctions functions{png_module_version, encode};

}  // namespace
}  // namespace zavel::platform::detail

// C linkage keeps the name unmangled, so dlsym can find it by the string in png_module_entry.
extern "C" __attribute__((visibility("default"))) const zavel::platform::detail::PngFunctions* zavel_png_functions() {
    return &zavel::platform::detail::functions;
}
