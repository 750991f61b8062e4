// The PNG encoder module's table: libpng is loaded with the first picture a run writes. For png_writer.cpp
// and the module only.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zavel::platform::detail {

// Raised when the table's layout changes, so that a module of another build is refused.
inline constexpr int png_module_version = 1;

struct PngFunctions {
    int version = png_module_version;
    // encode_png of png_writer.h.
    std::vector<std::uint8_t> (*encode)(int width, int height, std::span<const std::uint8_t> rgb);
};

}  // namespace zavel::platform::detail

// The module's one exported symbol.
inline constexpr const char* png_module_entry = "zavel_png_functions";
extern "C" const zavel::platform::detail::PngFunctions* zavel_png_functions();
