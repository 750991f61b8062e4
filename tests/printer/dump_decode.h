// Test helpers for the printer dumps: the pages they print, readers that turn a dump back into
// its dots from the printer commands alone, and the golden file check.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "zavel/platform/graphics_page.h"

namespace zavel::testing {

// Dots on paper, row by row, as the printer would lay them down.
struct Dots {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> set;  // 1 where a dot prints
    bool at(int x, int y) const { return set[static_cast<std::size_t>(y * width + x)] != 0; }
};

// A page of the mode where every pixel takes a colour from a fixed pseudo-random sequence, about
// half of them 0: every bit position of every band and row is exercised.
inline platform::GraphicsPage noise_page(const platform::GraphicsMode& mode) {
    platform::GraphicsPage page(mode);
    std::uint32_t state = 12345u;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            state = state * 1103515245u + 12345u;
            const int r = static_cast<int>((state >> 16) & 31u);
            page.put_pixel(x, y, r < 16 ? 0 : r - 16);
        }
    }
    return page;
}

// Where the shapes page has dots for sure (drawn with known coordinates), and where it has none.
struct KnownDot {
    int x, y;
    bool dot;
};
inline const std::vector<KnownDot>& shapes_known_dots() {
    static const std::vector<KnownDot> dots = {
        {0, 0, true},      {639, 0, true},    {0, 479, true},   {639, 479, true},  // corner pixels
        {1, 0, false},     {638, 479, false},                                      // next to them
        {100, 40, true},   {179, 40, true},   {100, 79, true},  {179, 79, true},   // bar, colour 8
        {99, 40, false},   {180, 79, false},  {140, 39, false}, {140, 80, false},
        {320, 240, true},  {321, 240, false},  // single pixel, colour 1
        {10, 470, true},   {300, 470, true},   // line on row 470
        {200, 300, false},                     // inside the outline only
    };
    return dots;
}

// A VGA page with a few shapes whose pixels are known: corner pixels, a bar in dark grey (8), a
// single pixel in colour 1, a rectangle outline, a line, a filled triangle, text, on a blue
// background, which is colour number 0 all the same.
inline platform::GraphicsPage shapes_page() {
    platform::GraphicsPage page(platform::adapter_mode(platform::Adapter::vga));
    page.set_bk_colour(1);
    page.put_pixel(0, 0, 15);
    page.put_pixel(639, 0, 14);
    page.put_pixel(0, 479, 13);
    page.put_pixel(639, 479, 12);
    page.set_fill_style(platform::FillPattern::solid, 8);
    page.bar(100, 40, 179, 79);
    page.put_pixel(320, 240, 1);
    page.set_colour(10);
    page.rectangle(150, 250, 250, 350);
    page.set_colour(3);
    page.line(10, 470, 300, 470);
    const platform::PagePoint triangle[] = {{400, 100}, {600, 130}, {450, 300}};
    page.set_fill_style(platform::FillPattern::hatch, 4);
    page.set_colour(14);
    page.fill_poly(triangle);
    page.set_colour(15);
    page.out_text_xy(20, 200, "HOME RANGE 1990");
    return page;
}

// The page's dots by the rule of the dumps: colour number not 0.
inline Dots page_dots(const platform::GraphicsPage& page, int width, int height) {
    Dots dots{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height), 0)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool inside = x < page.width() && y < page.height();
            dots.set[static_cast<std::size_t>(y * width + x)] =
                inside && page.pixels()[static_cast<std::size_t>(y * page.width() + x)] != 0 ? 1 : 0;
        }
    }
    return dots;
}

// An Epson dump read back: the line spacing, every band's density and byte count and data, the
// line feeds after the last band, the reset.
struct EpsonStream {
    std::string error;  // empty when the stream is well formed
    int line_spacing = -1;
    std::vector<int> densities;
    std::vector<int> counts;
    std::vector<std::vector<std::uint8_t>> bands;
    int closing_lines = 0;
};

inline EpsonStream read_epson(const std::vector<std::uint8_t>& s) {
    EpsonStream out;
    std::size_t i = 0;
    const auto has = [&](std::size_t n) { return i + n <= s.size(); };
    if (!has(3) || s[0] != 0x1B || s[1] != 'A') {
        out.error = "no ESC A at the start";
        return out;
    }
    out.line_spacing = s[2];
    i = 3;
    while (has(2) && s[i] == 0x1B && s[i + 1] == '*') {
        if (!has(5)) {
            out.error = "band header cut short";
            return out;
        }
        const int m = s[i + 2];
        const int n = s[i + 3] + 256 * s[i + 4];
        i += 5;
        if (!has(static_cast<std::size_t>(n) + 2)) {
            out.error = "band data cut short";
            return out;
        }
        out.densities.push_back(m);
        out.counts.push_back(n);
        out.bands.emplace_back(s.begin() + static_cast<std::ptrdiff_t>(i),
                               s.begin() + static_cast<std::ptrdiff_t>(i) + n);
        i += static_cast<std::size_t>(n);
        if (s[i] != 0x0D || s[i + 1] != 0x0A) {
            out.error = "band " + std::to_string(out.bands.size()) + " does not end in CR LF";
            return out;
        }
        i += 2;
    }
    while (has(2) && s[i] == 0x0D && s[i + 1] == 0x0A) {
        ++out.closing_lines;
        i += 2;
    }
    if (i + 2 != s.size() || s[i] != 0x1B || s[i + 1] != '@')
        out.error = "the stream does not end in ESC @ after the bands";
    return out;
}

// The dots of an upright Epson dump: band b, byte x, bit 7 - r is the dot at (x, 8b + r).
inline Dots epson_upright_dots(const EpsonStream& stream) {
    const int width = stream.counts.empty() ? 0 : stream.counts.front();
    const int height = 8 * static_cast<int>(stream.bands.size());
    Dots dots{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height), 0)};
    for (std::size_t b = 0; b < stream.bands.size(); ++b) {
        for (int x = 0; x < width; ++x) {
            for (int r = 0; r < 8; ++r) {
                const int y = 8 * static_cast<int>(b) + r;
                dots.set[static_cast<std::size_t>(y * width + x)] =
                    (stream.bands[b][static_cast<std::size_t>(x)] >> (7 - r)) & 1;
            }
        }
    }
    return dots;
}

// The screen dots of a sideways Epson dump of a page width wide: band b, byte pair y (both bytes
// alike, else pairs_differ is set), bit 7 - j is the screen dot at column width - 1 - 8b - j, row y.
inline Dots epson_sideways_dots(const EpsonStream& stream, int width, bool& pairs_differ) {
    pairs_differ = false;
    const int height = stream.counts.empty() ? 0 : stream.counts.front() / 2;
    Dots dots{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height), 0)};
    for (std::size_t b = 0; b < stream.bands.size(); ++b) {
        const std::vector<std::uint8_t>& band = stream.bands[b];
        for (int y = 0; y < height; ++y) {
            const std::uint8_t first = band[static_cast<std::size_t>(2 * y)];
            if (band[static_cast<std::size_t>(2 * y + 1)] != first) pairs_differ = true;
            for (int j = 0; j < 8; ++j) {
                const int x = width - 1 - 8 * static_cast<int>(b) - j;
                if (x >= 0) dots.set[static_cast<std::size_t>(y * width + x)] = (first >> (7 - j)) & 1;
            }
        }
    }
    return dots;
}

// An HP dump read back: the raster resolution, every raster row's bytes, whether it ends raster
// graphics and ejects the page.
struct HpStream {
    std::string error;
    int resolution = -1;
    std::vector<std::vector<std::uint8_t>> rows;
};

inline HpStream read_hp(const std::vector<std::uint8_t>& s) {
    HpStream out;
    const std::string text(s.begin(), s.end());
    std::size_t i = 0;
    // Reads ESC, the expected letters, a decimal number and the final letter.
    const auto number_command = [&](const std::string& start, char final, int& value) {
        if (text.compare(i, 1 + start.size(), "\x1B" + start) != 0) return false;
        std::size_t j = i + 1 + start.size();
        const std::size_t digits = j;
        value = 0;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') value = value * 10 + (text[j++] - '0');
        if (j == digits || j >= text.size() || text[j] != final) return false;
        if (text[digits] == '0' && j - digits > 1) return false;  // no padding
        i = j + 1;
        return true;
    };
    int zero = -1;
    if (!number_command("*t", 'R', out.resolution)) {
        out.error = "no ESC *t...R at the start";
        return out;
    }
    if (!number_command("*r", 'A', zero) || zero != 0) {
        out.error = "no ESC *r0A after the resolution";
        return out;
    }
    int count = 0;
    while (number_command("*b", 'W', count)) {
        if (i + static_cast<std::size_t>(count) > s.size()) {
            out.error = "raster row cut short";
            return out;
        }
        out.rows.emplace_back(s.begin() + static_cast<std::ptrdiff_t>(i),
                              s.begin() + static_cast<std::ptrdiff_t>(i) + count);
        i += static_cast<std::size_t>(count);
    }
    if (text.substr(i) != "\x1B*rB\x0C") out.error = "the stream does not end in ESC *rB FF after the rows";
    return out;
}

// The dots of an upright HP dump of a page width wide: row y, bit 7 - (x mod 8) of byte x div 8.
// padding_set tells whether any bit past the row's end was set.
inline Dots hp_upright_dots(const HpStream& stream, int width, bool& padding_set) {
    padding_set = false;
    const int height = static_cast<int>(stream.rows.size());
    Dots dots{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height), 0)};
    for (int y = 0; y < height; ++y) {
        const std::vector<std::uint8_t>& row = stream.rows[static_cast<std::size_t>(y)];
        for (int bit = 0; bit < 8 * static_cast<int>(row.size()); ++bit) {
            const bool set = (row[static_cast<std::size_t>(bit / 8)] >> (7 - bit % 8)) & 1;
            if (bit < width) {
                dots.set[static_cast<std::size_t>(y * width + bit)] = set ? 1 : 0;
            } else if (set) {
                padding_set = true;
            }
        }
    }
    return dots;
}

// The screen dots of a sideways HP dump of a page width x height: raster rows come in equal
// pairs, pair k is screen column width - 1 - k; its bits come in equal pairs, pair y is row y.
// A broken doubling (rows or bits) sets doubling_broken; set bits past the column's end set it too.
inline Dots hp_sideways_dots(const HpStream& stream, int width, int height, bool& doubling_broken) {
    doubling_broken = stream.rows.size() % 2 != 0;
    Dots dots{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height), 0)};
    for (std::size_t k = 0; 2 * k + 1 < stream.rows.size(); ++k) {
        const std::vector<std::uint8_t>& row = stream.rows[2 * k];
        if (stream.rows[2 * k + 1] != row) doubling_broken = true;
        const int x = width - 1 - static_cast<int>(k);
        for (int pair = 0; pair < 4 * static_cast<int>(row.size()); ++pair) {
            const int bit = 2 * pair;  // counted from the first byte's bit 7
            const bool a = (row[static_cast<std::size_t>(bit / 8)] >> (7 - bit % 8)) & 1;
            const bool b = (row[static_cast<std::size_t>((bit + 1) / 8)] >> (7 - (bit + 1) % 8)) & 1;
            if (a != b) doubling_broken = true;
            if (pair < height && x >= 0) {
                dots.set[static_cast<std::size_t>(pair * width + x)] = a ? 1 : 0;
            } else if (a) {
                doubling_broken = true;
            }
        }
    }
    return dots;
}

// Counts the places where two dot images of the same size differ and names the first.
inline ::testing::AssertionResult same_dots(const Dots& expected, const Dots& actual) {
    if (expected.width != actual.width || expected.height != actual.height) {
        return ::testing::AssertionFailure() << "size " << actual.width << " x " << actual.height << ", expected "
                                             << expected.width << " x " << expected.height;
    }
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            if (expected.at(x, y) != actual.at(x, y)) {
                return ::testing::AssertionFailure() << "first difference at column " << x << ", row " << y;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Compares bytes with golden/<name>, naming the first differing offset; HOMERANGE_UPDATE_GOLDEN=1
// writes the file for review instead.
inline void check_golden_bytes(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::filesystem::path dir = std::filesystem::path(HOMERANGE_TEST_DIR) / "golden";
    const std::filesystem::path golden = dir / name;
    if (std::getenv("HOMERANGE_UPDATE_GOLDEN") != nullptr) {
        std::filesystem::create_directories(dir);
        std::ofstream(golden, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(golden)) << golden << " is missing: run with HOMERANGE_UPDATE_GOLDEN=1";
    std::ifstream in(golden, std::ios::binary);
    const std::vector<std::uint8_t> expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto diff = std::mismatch(expected.begin(), expected.end(), bytes.begin(), bytes.end());
    EXPECT_TRUE(diff.first == expected.end() && diff.second == bytes.end())
        << name << " differs from " << golden << " at offset " << (diff.first - expected.begin()) << " (golden "
        << expected.size() << " bytes, dump " << bytes.size() << ")";
}

}  // namespace zavel::testing
