// Sixel encoding through libsixel: a paletted picture, no quantising and no dithering.
#include "zavel/platform/presenters/sixel_encoder.h"

#include <sixel.h>

#include <algorithm>
#include <vector>

namespace zavel::platform::presenters {
namespace {

// libsixel calls this for each piece of output it has ready; priv is the out string that
// encode_sixel passes along with the callback, so the pieces join up in order.
extern "C" int append_to_string(char* data, int size, void* priv) {
    static_cast<std::string*>(priv)->append(data, static_cast<std::size_t>(size));
    return 0;
}

}  // namespace

std::string encode_sixel(std::span<const std::uint8_t> indices, int width, int height, std::span<const Rgb8> palette) {
    if (width < 1 || height < 1 || palette.empty() || palette.size() > SIXEL_PALETTE_MAX) return {};
    if (indices.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) return {};
    // An index must be below the palette size: with 16 colours, 15 passes and 16 makes the whole
    // call return an empty string.
    if (std::any_of(indices.begin(), indices.end(), [&](std::uint8_t i) { return i >= palette.size(); })) return {};

    std::string out;
    sixel_output_t* output = nullptr;
    if (SIXEL_FAILED(sixel_output_new(&output, append_to_string, &out, nullptr))) return {};
    sixel_dither_t* dither = nullptr;
    if (SIXEL_FAILED(sixel_dither_new(&dither, static_cast<int>(palette.size()), nullptr))) {
        sixel_output_unref(output);
        return {};
    }
    std::vector<unsigned char> colours;
    colours.reserve(palette.size() * 3);
    // Three bytes per colour in palette order, so that index n in the picture still means palette
    // entry n.
    for (const Rgb8& c : palette) colours.insert(colours.end(), {c.r, c.g, c.b});
    sixel_dither_set_palette(dither, colours.data());
    sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
    sixel_dither_set_diffusion_type(dither, SIXEL_DIFFUSE_NONE);
    // libsixel takes the pixels as writable; the encoder works on a copy.
    std::vector<unsigned char> pixels(indices.begin(), indices.end());
    const SIXELSTATUS status = sixel_encode(pixels.data(), width, height, 8, dither, output);
    // Both objects are released before the status is looked at, so a failed encoding frees them
    // too and drops whatever out already holds.
    sixel_dither_unref(dither);
    sixel_output_unref(output);
    if (SIXEL_FAILED(status)) return {};
    return out;
}

}  // namespace zavel::platform::presenters
