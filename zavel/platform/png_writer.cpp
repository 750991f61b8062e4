// PNG pictures: the encoder is a module of its own (png/png_encoder.cpp, the only user of libpng).
#include "zavel/platform/png_writer.h"

#include "zavel/platform/files.h"
#include "zavel/platform/module_loader.h"
#include "zavel/platform/png/png_encoder.h"

namespace zavel::platform {

std::vector<std::uint8_t> encode_png(int width, int height, std::span<const std::uint8_t> rgb) {
    // libpng and zlib cost a tenth of a millisecond at every start: loaded with the first picture.
    static const detail::PngFunctions* const functions = [] {
        const LoadedModule loaded = load_program_module("libzavel_png.so", ZAVEL_PNG_MODULE_PATH, png_module_entry);
        return entry_table<detail::PngFunctions>(loaded.entry, detail::png_module_version);
    }();
    if (functions == nullptr) return {};
    return functions->encode(width, height, rgb);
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
