// PNG encoding through libpng's simplified writing interface (no long jumps cross our frames).
#include "zavel/platform/png_writer.h"

#include <png.h>

#include <cassert>

#include "zavel/platform/files.h"

namespace zavel::platform {

// Turns RGB pixels into PNG bytes in memory and only then hands them to replace_file, so an image
// that cannot be encoded never reaches the target file. write_page_png flattens the page's colours
// to three bytes a pixel and goes through write_png_file to encode_png, whose empty result travels
// back up as false.
std::vector<std::uint8_t> encode_png(int width, int height, std::span<const std::uint8_t> rgb) {
    if (width <= 0 || height <= 0) return {};
    // libpng gets a pointer and a stride but no length, so the span must cover the whole image: 2
    // by 2 pixels need 12 bytes.
    assert(rgb.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // A positive stride means the top row comes first; width * 3 leaves no padding between rows.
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
    // The second call stores the number of bytes really written in size.
    bytes.resize(size);
    return bytes;
}

bool write_png_file(const std::filesystem::path& file, int width, int height, std::span<const std::uint8_t> rgb) {
    const std::vector<std::uint8_t> bytes = encode_png(width, height, rgb);
    if (bytes.empty()) return false;
    return replace_file(file.string(), bytes);
}

bool write_page_png(const std::filesystem::path& file, const GraphicsPage& page) {
    const std::vector<Rgb8> image = page.shown_image();
    std::vector<std::uint8_t> rgb;
    rgb.reserve(image.size() * 3);
    for (const Rgb8& p : image) {
        rgb.push_back(p.r);
        rgb.push_back(p.g);
        rgb.push_back(p.b);
    }
    return write_png_file(file, page.width(), page.height(), rgb);
}

}  // namespace zavel::platform
