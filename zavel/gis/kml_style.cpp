// The style of outlines in KML: a colour per estimator, darker lines at higher levels.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "zavel/gis/outline_layers.h"

namespace zavel::gis {

std::string kml_style(std::string_view estimator, double level) {
    struct Colour {
        std::string_view estimator;
        int r, g, b;
    };
    // Distinct hues that stay readable over imagery; estimators not named here share the last ones by name.
    constexpr Colour colours[] = {
        {"mcp", 0, 200, 220},
        {"jennrich_turner", 230, 60, 220},
        {"adaptive_kernel", 60, 120, 255},
        {"fixed_kernel", 255, 140, 0},
        {"fixed_kernel_cells", 200, 160, 60},
        {"", 80, 220, 80},
        {"", 255, 80, 80},
        {"", 255, 230, 40},
    };
    constexpr std::size_t named = 5;
    constexpr std::size_t count = sizeof colours / sizeof colours[0];
    std::size_t pick = count;
    for (std::size_t k = 0; k < named; ++k)
        if (colours[k].estimator == estimator) pick = k;
    if (pick == count) {
        std::size_t hash = 0;
        for (const char c : estimator) hash = hash * 31 + static_cast<unsigned char>(c);
        pick = named + hash % (count - named);
    }
    const Colour& colour = colours[pick];
    const double shade = 1.0 - 0.5 * std::clamp(std::isfinite(level) ? level : 1.0, 0.0, 1.0);
    const auto dark = [&](int channel) { return static_cast<int>(std::lround(channel * shade)); };
    char style[48];
    std::snprintf(style, sizeof style, "PEN(c:#%02X%02X%02X,w:2px)", dark(colour.r), dark(colour.g), dark(colour.b));
    return style;
}

}  // namespace zavel::gis
