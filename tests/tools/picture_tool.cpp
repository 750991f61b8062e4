// Pictures for the user's guide and checks of screenshots, for scripts and tests:
//   picture_tool cells NNN.txt NNN.attr OUT.png [--mono]   a text snap drawn in the program's font
//   picture_tool png SHOT.xwd OUT.png                      an X screenshot as PNG
//   picture_tool find PAGE.png SHOT.xwd                    the page, pixel for pixel, in the screenshot
//   picture_tool same SHOT1.xwd SHOT2.xwd                  two screenshots alike in every pixel
// Exit status 0 when the picture was made or the check holds, 1 when a check fails, 2 on bad
// input.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/platform/png_read.h"
#include "zavel/platform/cell_screen.h"
#include "zavel/platform/cp437.h"
#include "zavel/platform/font.h"
#include "zavel/platform/png_writer.h"

namespace {

namespace platform = zavel::platform;
using platform::testing::RgbImage;

// Turns text snaps and X screenshots into RGB pictures and compares pictures pixel by pixel, one
// job per run. The first argument picks the job in main: draw_cells paints its picture from
// characters and attributes, while the other jobs get their screenshots through read_xwd, which
// hands on plain RGB rows. The two comparing jobs share Box and pixel, and find_page first narrows
// both pictures to their lit parts. Unusable input ends in bad_input, which leaves the process
// with status 2 and never returns, so its callers carry no error path of their own.
[[noreturn]] void bad_input(const std::string& what) {
    std::fprintf(stderr, "picture_tool: %s\n", what.c_str());
    std::exit(2);
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) bad_input("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The lines of a file without their line ends.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final line end adds no empty line: "a\nb\n" and "a\nb" both give two lines. Only "\n" is
    // taken off, so a "\r" would stay and count as a character.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Decodes to code points so that cells can be counted in characters, not bytes. The lead byte
// tells how many bytes follow and gives the top bits; each further byte adds six: C3 A9 gives
// 0x03, then (0x03 << 6) | 0x29 = 0xE9.
std::vector<char32_t> utf8_characters(std::string_view s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        char32_t c = extra == 0 ? b : extra == 1 ? b & 0x1F : extra == 2 ? b & 0x0F : b & 0x07;
        // The last byte of the sequence lies at i + extra and must exist before the loop below
        // reads it; a lone C3 at the end of a line stops here.
        if (i + static_cast<std::size_t>(extra) >= s.size()) bad_input("bad UTF-8");
        for (int k = 1; k <= extra; ++k)
            c = (c << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
        out.push_back(c);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// The 16 text colours in PC order.
constexpr std::uint32_t text_colours[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// A text snap as the window shows it: 8 x 16 cells (font rows doubled), 640 x 400 pixels; on a
// monochrome display attributes are read as the monochrome adapter does.
int draw_cells(const std::filesystem::path& txt, const std::filesystem::path& attr, const std::filesystem::path& out,
               bool mono) {
    const std::vector<std::string> text = lines_of(read_file(txt));
    const std::vector<std::string> attrs = lines_of(read_file(attr));
    constexpr int cols = platform::screen_columns;
    constexpr int rows = platform::screen_rows;
    if (text.size() != rows || attrs.size() != rows) bad_input("a snap has 25 lines");
    constexpr int cw = 8;
    constexpr int ch = 16;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(cols * cw * rows * ch * 3));
    for (int r = 0; r < rows; ++r) {
        const std::vector<char32_t> chars = utf8_characters(text[static_cast<std::size_t>(r)]);
        const std::string& hex = attrs[static_cast<std::size_t>(r)];
        // A cell is one character in the text file but two hex digits in the attribute file, hence
        // 80 against 160.
        if (chars.size() != cols || hex.size() != 2 * cols) bad_input("a snap line has 80 cells");
        for (int c = 0; c < cols; ++c) {
            const auto code = platform::unicode_to_cp437(chars[static_cast<std::size_t>(c)]);
            if (!code) bad_input("a character outside the PC set in " + txt.string());
            const auto a =
                static_cast<std::uint8_t>(std::stoi(hex.substr(static_cast<std::size_t>(2 * c), 2), nullptr, 16));
            std::uint32_t fg = text_colours[a & 0x0F];
            // Three bits keep the background to the first eight colours, and bit 7 has no effect
            // on the picture. 0x1F gives foreground 15, white, on background 1, 0x0000AA.
            std::uint32_t bg = text_colours[(a >> 4) & 0x07];
            bool underline = false;
            if (mono) {
                fg = (a & 0x08) != 0 ? 0xFFFFFF : 0xAAAAAA;
                bg = 0;
                // The mask 0x77 leaves out bits 3 and 7, so 0x08 and 0x80 are as invisible as
                // 0x00, and 0x78 is black on grey just like 0x70.
                if ((a & 0x77) == 0x00) {
                    fg = 0;
                } else if ((a & 0x77) == 0x70) {
                    fg = 0;
                    bg = 0xAAAAAA;
                } else {
                    // Foreground 1 means underlined here, not blue: 0x01 and 0x09 get the line,
                    // while 0x17 is plain grey on black.
                    underline = (a & 0x07) == 0x01;
                }
            }
            const platform::FontGlyph& glyph = platform::font_glyph(*code);
            for (int y = 0; y < ch; ++y) {
                // Each glyph row serves two pixel rows: y 6 and 7 both use row 3. The underline
                // replaces the cell's last pixel row in full, whatever the glyph has there.
                const std::uint8_t bits = underline && y == ch - 1 ? 0xFF : glyph[static_cast<std::size_t>(y / 2)];
                for (int x = 0; x < cw; ++x) {
                    const std::uint32_t colour = (bits & (0x80 >> x)) != 0 ? fg : bg;
                    // Rows run from the top without padding, three bytes a pixel: r 1, y 3, c 2, x
                    // 4 is pixel (20, 19), at (19 * 640 + 20) * 3 = 36540.
                    const auto at = static_cast<std::size_t>(((r * ch + y) * cols * cw + c * cw + x) * 3);
                    rgb[at] = static_cast<std::uint8_t>(colour >> 16);
                    rgb[at + 1] = static_cast<std::uint8_t>(colour >> 8);
                    rgb[at + 2] = static_cast<std::uint8_t>(colour);
                }
            }
        }
    }
    if (!platform::write_png_file(out, cols * cw, rows * ch, rgb)) bad_input("cannot write " + out.string());
    return 0;
}

// An X window dump (xwd) of a true-colour screen as RGB.
RgbImage read_xwd(const std::filesystem::path& path) {
    const std::string bytes = read_file(path);
    // Header and pixels both go through this reader, so its one length check covers the whole
    // file. Bytes 01 02 03 04 give 0x01020304 with msb_first and 0x04030201 without.
    const auto card32 = [&](std::size_t at, bool msb_first) {
        if (at + 4 > bytes.size()) bad_input(path.string() + " is cut short");
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            const auto b = static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(msb_first ? k : 3 - k)]);
            v = (v << 8) | b;
        }
        return v;
    };
    // The header's 25 numbers are most significant byte first.
    const auto field = [&](int i) { return card32(static_cast<std::size_t>(i) * 4, true); };
    // The size stored in the header also counts the window name after the fixed numbers, so what
    // follows must be located from it and not from 25 * 4 = 100.
    const std::uint32_t header_size = field(0);
    if (field(1) != 7 || field(2) != 2) bad_input(path.string() + " is no version 7 ZPixmap dump");
    const auto width = static_cast<int>(field(4));
    const auto height = static_cast<int>(field(5));
    const bool msb_pixels = field(7) != 0;
    const std::uint32_t bits_per_pixel = field(11);
    const std::uint32_t bytes_per_line = field(12);
    const std::uint32_t masks[3] = {field(14), field(15), field(16)};
    const std::uint32_t colours = field(19);
    // A zero mask must be refused here, because the shifting loop below would never end on it.
    if (bits_per_pixel != 32 || masks[0] == 0 || masks[1] == 0 || masks[2] == 0)
        bad_input(path.string() + " is not a 32-bit true-colour dump");
    // Colour map entries of 12 bytes each lie between header and pixels: a header of 107 bytes and
    // 256 entries put the first pixel at 107 + 3072 = 3179.
    const std::size_t data = header_size + static_cast<std::size_t>(colours) * 12;
    RgbImage image;
    image.width = width;
    image.height = height;
    image.rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = card32(
                data + static_cast<std::size_t>(y) * bytes_per_line + static_cast<std::size_t>(x) * 4, msb_pixels);
            for (int k = 0; k < 3; ++k) {
                std::uint32_t v = p & masks[k];
                std::uint32_t m = masks[k];
                // Moves the channel down to bit 0 together with its mask, so that the mask becomes
                // the channel's greatest value. With mask 0x00FF00, pixel 0x123456 gives v 0x34
                // and m 0xFF.
                while ((m & 1) == 0) {
                    m >>= 1;
                    v >>= 1;
                }
                // Scales the channel to 0..255 whatever its width: in a 5-bit channel 31 becomes
                // 255 and 16 becomes 16 * 255 / 31 = 131.
                image
                    .rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) *
                             3 +
                         static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v * 255 / m);
            }
        }
    return image;
}

struct Box {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive; empty when x1 < x0
    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
};

// Points at the red byte, with green and blue after it. The coordinates must lie inside the image,
// and the pointer holds only while the image's rgb is neither resized nor destroyed.
const std::uint8_t* pixel(const RgbImage& image, int x, int y) {
    return &image.rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                       static_cast<std::size_t>(x)) *
                      3];
}

// The smallest box around every pixel that is not black.
Box lit_box(const RgbImage& image) {
    // Starts inside out, so that the first lit pixel sets all four edges. If none is lit, x1 stays
    // -1, below x0, which callers must test before they use width or height.
    Box b{image.width, image.height, -1, -1};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = pixel(image, x, y);
            if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
            b.x0 = std::min(b.x0, x);
            b.y0 = std::min(b.y0, y);
            b.x1 = std::max(b.x1, x);
            b.y1 = std::max(b.y1, y);
        }
    return b;
}

// Sixel colours travel in whole percent: a channel may come back a few steps off.
constexpr int channel_tolerance = 4;

// Lines up the two lit boxes by their top left corners, so the page may stand anywhere on a black
// screen. Anything else lit in the screenshot widens its box and makes the check fail.
int find_page(const std::filesystem::path& page_png, const std::filesystem::path& shot_xwd) {
    const std::optional<RgbImage> page = platform::testing::read_png_file(page_png);
    if (!page) bad_input("cannot read " + page_png.string());
    const RgbImage shot = read_xwd(shot_xwd);
    const Box pb = lit_box(*page);
    const Box sb = lit_box(shot);
    if (pb.x1 < pb.x0) bad_input(page_png.string() + " is all black");
    if (sb.x1 < sb.x0) {
        std::puts("the screenshot is all black");
        return 1;
    }
    std::printf("page %dx%d lit %dx%d at %d,%d; screenshot %dx%d lit %dx%d at %d,%d\n", page->width, page->height,
                pb.width(), pb.height(), pb.x0, pb.y0, shot.width, shot.height, sb.width(), sb.height(), sb.x0, sb.y0);
    // Equal sizes also keep the loop below inside both pictures, as it walks them with the same
    // offsets.
    if (pb.width() != sb.width() || pb.height() != sb.height()) {
        std::puts("the lit parts differ in size: the page is not shown pixel for pixel");
        return 1;
    }
    long mismatched = 0;
    for (int y = 0; y < pb.height(); ++y)
        for (int x = 0; x < pb.width(); ++x) {
            const std::uint8_t* a = pixel(*page, pb.x0 + x, pb.y0 + y);
            const std::uint8_t* b = pixel(shot, sb.x0 + x, sb.y0 + y);
            for (int k = 0; k < 3; ++k)
                if (std::abs(a[k] - b[k]) > channel_tolerance) {
                    if (mismatched < 5)
                        std::printf("pixel %d,%d of the page: %d %d %d, shown %d %d %d\n", pb.x0 + x, pb.y0 + y, a[0],
                                    a[1], a[2], b[0], b[1], b[2]);
                    ++mismatched;
                    break;
                }
        }
    std::printf("%ld of %ld pixels differ\n", mismatched, static_cast<long>(pb.width()) * pb.height());
    return mismatched == 0 ? 0 : 1;
}

// Compares without any tolerance, unlike find_page, and at fixed positions. Alike screenshots
// print nothing; otherwise the box in the message shows where to look.
int same(const std::filesystem::path& a_xwd, const std::filesystem::path& b_xwd) {
    const RgbImage a = read_xwd(a_xwd);
    const RgbImage b = read_xwd(b_xwd);
    if (a.width != b.width || a.height != b.height) {
        std::puts("the screenshots differ in size");
        return 1;
    }
    long differ = 0;
    Box box{a.width, a.height, -1, -1};
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const std::uint8_t* p = pixel(a, x, y);
            const std::uint8_t* q = pixel(b, x, y);
            if (p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) continue;
            ++differ;
            box.x0 = std::min(box.x0, x);
            box.y0 = std::min(box.y0, y);
            box.x1 = std::max(box.x1, x);
            box.y1 = std::max(box.y1, y);
        }
    if (differ == 0) return 0;
    std::printf("%ld pixels differ, within %d,%d to %d,%d\n", differ, box.x0, box.y0, box.x1, box.y1);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 4 && args[0] == "cells" && (args.size() == 4 || (args.size() == 5 && args[4] == "--mono")))
        return draw_cells(args[1], args[2], args[3], args.size() == 5);
    if (args.size() == 3 && args[0] == "png") {
        const RgbImage shot = read_xwd(args[1]);
        // A failed write gives status 2 here, the same as bad_input, but without a message.
        return platform::write_png_file(args[2], shot.width, shot.height, shot.rgb) ? 0 : 2;
    }
    if (args.size() == 3 && args[0] == "find") return find_page(args[1], args[2]);
    if (args.size() == 3 && args[0] == "same") return same(args[1], args[2]);
    bad_input(
        "usage: picture_tool cells TXT ATTR OUT.png [--mono] | png SHOT.xwd OUT.png | find PAGE.png SHOT.xwd | "
        "same SHOT1.xwd SHOT2.xwd");
}
