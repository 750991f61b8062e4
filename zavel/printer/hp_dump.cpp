// The HP LaserJet raster dumps of the graphics page.
#include "zavel/printer/hp_dump.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace zavel::printer {

namespace {

// Turns a graphics page into PCL raster bytes and hands them to a sink piece by piece. Both dumps
// take the same path: the opening, one write for each row or column with its byte count in front,
// then the closing. A failed write returns at once without the closing, while a stop by key still
// sends it, so that the raster ends and the page is ejected. The overloads that return a vector
// run the same code into memory.
constexpr std::uint8_t esc = 0x1B;
constexpr std::uint8_t form_feed = 0x0C;

// ESC followed by the characters of a command.
void append_command(std::vector<std::uint8_t>& out, std::string_view command) {
    out.push_back(esc);
    out.insert(out.end(), command.begin(), command.end());
}

// ESC *b, the byte count in decimal without padding, W.
void append_row_header(std::vector<std::uint8_t>& out, std::size_t count) {
    append_command(out, "*b" + std::to_string(count) + "W");
}

// The opening: raster resolution, then raster graphics from the left graphics margin.
DumpResult send_opening(const DumpSink& sink, std::string_view resolution) {
    std::vector<std::uint8_t> opening;
    append_command(opening, resolution);
    append_command(opening, "*r0A");
    return sink.write(opening) ? DumpResult::completed : DumpResult::write_failed;
}

// The closing: end of raster graphics and the page ejected.
DumpResult send_closing(const DumpSink& sink, DumpResult result) {
    std::vector<std::uint8_t> closing;
    append_command(closing, "*rB");
    closing.push_back(form_feed);
    // The caller's result stands only if the closing goes out: a cancelled dump whose closing
    // fails reports write_failed.
    return sink.write(closing) ? result : DumpResult::write_failed;
}

}  // namespace

std::uint16_t widen_bits(std::uint8_t byte) {
    std::uint16_t wide = 0;
    for (int i = 0; i < 8; ++i) {
        // Bit i sets the pair at 2i, so 0x81 gives 0x0003 and 0xC000, together 0xC003.
        if ((byte >> i) & 1) wide = static_cast<std::uint16_t>(wide | (3u << (2 * i)));
    }
    return wide;
}

DumpResult hp_dump_upright(const platform::GraphicsPage& page, const DumpSink& sink) {
    if (send_opening(sink, "*t100R") == DumpResult::write_failed) return DumpResult::write_failed;

    const int max_x = page.get_max_x();
    const int max_y = page.get_max_y();
    // max_x is the last column, not the width: 639 gives 80 bytes, 640 gives 81.
    const std::size_t count = static_cast<std::size_t>(max_x / 8 + 1);
    std::vector<std::uint8_t> row;
    for (int y = 0; y <= max_y; ++y) {
        row.clear();
        append_row_header(row, count);
        const std::size_t data = row.size();
        // The header's length varies with the digits of count, so the data's start is taken after
        // it. The zeros matter because pixels are only ORed in.
        row.resize(data + count, 0);
        for (int x = 0; x <= max_x; ++x) {
            if (page.get_pixel(x, y) != 0) {
                row[data + static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
        if (!sink.write(row)) return DumpResult::write_failed;
        // Asked only between whole rows, so the closing never falls inside a row's counted data.
        if (sink.escape_pressed && sink.escape_pressed()) return send_closing(sink, DumpResult::cancelled);
    }
    return send_closing(sink, DumpResult::completed);
}

DumpResult hp_dump_sideways(const platform::GraphicsPage& page, const DumpSink& sink) {
    if (send_opening(sink, "*t150R") == DumpResult::write_failed) return DumpResult::write_failed;

    const int max_x = page.get_max_x();
    const int max_y = page.get_max_y();
    const std::size_t count = static_cast<std::size_t>(max_y / 8 + 1);
    std::vector<std::uint8_t> packed(count);
    std::vector<std::uint8_t> row;
    std::vector<std::uint8_t> pair;
    // The right edge becomes the first raster row and the page's top its left end: a quarter turn
    // counterclockwise.
    for (int x = max_x; x >= 0; --x) {
        // The buffer is reused, so the previous column's pixels would otherwise print again.
        std::fill(packed.begin(), packed.end(), std::uint8_t{0});
        for (int y = 0; y <= max_y; ++y) {
            if (page.get_pixel(x, y) != 0) {
                packed[static_cast<std::size_t>(y / 8)] |= static_cast<std::uint8_t>(0x80 >> (y % 8));
            }
        }
        // One raster row of doubled bits, sent twice: each pixel prints as 2 x 2 dots.
        row.clear();
        append_row_header(row, 2 * count);
        for (const std::uint8_t byte : packed) {
            const std::uint16_t wide = widen_bits(byte);
            // The high byte holds the upper four pixels doubled, so it goes first to keep their
            // order.
            row.push_back(static_cast<std::uint8_t>(wide >> 8));
            row.push_back(static_cast<std::uint8_t>(wide & 0xFF));
        }
        // Both copies go in one write, so a stop by key cannot split a pixel's two dot rows.
        pair = row;
        pair.insert(pair.end(), row.begin(), row.end());
        if (!sink.write(pair)) return DumpResult::write_failed;
        if (sink.escape_pressed && sink.escape_pressed()) return send_closing(sink, DumpResult::cancelled);
    }
    return send_closing(sink, DumpResult::completed);
}

std::vector<std::uint8_t> hp_dump_upright(const platform::GraphicsPage& page) {
    std::vector<std::uint8_t> out;
    // The result can be dropped: this sink's write returns true and it has no escape_pressed.
    hp_dump_upright(page, collecting_sink(out));
    return out;
}

std::vector<std::uint8_t> hp_dump_sideways(const platform::GraphicsPage& page) {
    std::vector<std::uint8_t> out;
    hp_dump_sideways(page, collecting_sink(out));
    return out;
}

}  // namespace zavel::printer
