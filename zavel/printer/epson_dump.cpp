// The Epson 8-pin bit-image dump of the graphics page.
#include "zavel/printer/epson_dump.h"

#include <array>
#include <cassert>

namespace zavel::printer {

namespace {

constexpr std::uint8_t esc = 0x1B;
constexpr std::uint8_t cr = 0x0D;
constexpr std::uint8_t lf = 0x0A;

// One band of the upright dump: rows 8 * band to 8 * band + 7, a byte per column, the top row
// in bit 7.
void upright_band(const platform::GraphicsPage& page, const EpsonPageSize& size, int band,
                  std::vector<std::uint8_t>& data) {
    const int top = 8 * band;
    for (int x = 0; x < size.width; ++x) {
        std::uint8_t pins = 0;
        for (int r = 0; r < 8; ++r) {
            if (page.get_pixel(x, top + r) != 0) pins = static_cast<std::uint8_t>(pins | (0x80 >> r));
        }
        data.push_back(pins);
    }
}

// One band of the sideways dump: columns c down to c - 7 with c = width - 1 - 8 * band, a byte
// per row, column c in bit 7; every byte twice when the format says so.
void sideways_band(const platform::GraphicsPage& page, const EpsonPageSize& size, int band, bool doubled,
                   std::vector<std::uint8_t>& data) {
    const int c = size.width - 1 - 8 * band;
    for (int y = 0; y < size.height; ++y) {
        std::uint8_t pins = 0;
        for (int j = 0; j < 8; ++j) {
            if (page.get_pixel(c - j, y) != 0) pins = static_cast<std::uint8_t>(pins | (0x80 >> j));
        }
        data.push_back(pins);
        if (doubled) data.push_back(pins);
    }
}

}  // namespace

EpsonPageSize epson_page_size(int graphics_driver) {
    switch (graphics_driver) {
        case platform::driver_vga:
            return {640, 480};
        case platform::driver_hercules:
            return {720, 348};
        default:
            return {640, 350};
    }
}

EpsonBandFormat epson_band_format(int band_bytes) {
    switch (band_bytes) {
        case 720:
            return {6, false};
        case 640:
            return {4, false};
        case 480:
            return {1, true};
        case 350:
        case 348:
            return {6, true};
        default:
            assert(false && "no Epson band format for this page size");
            return {6, false};
    }
}

DumpResult epson_dump(const platform::GraphicsPage& page, bool sideways, const DumpSink& sink) {
    const EpsonPageSize size = epson_page_size(page.mode().driver);

    // Line spacing 8/72 inch: each band follows the one before without a gap.
    constexpr std::array<std::uint8_t, 3> opening = {esc, 'A', 8};
    if (!sink.write(opening)) return DumpResult::write_failed;

    const int band_count = sideways ? size.width / 8 : size.height / 8;
    const int band_bytes = sideways ? size.height : size.width;
    const EpsonBandFormat format = epson_band_format(band_bytes);
    const int sent_bytes = format.doubled ? 2 * band_bytes : band_bytes;

    DumpResult result = DumpResult::completed;
    int bands_sent = 0;
    std::vector<std::uint8_t> band;
    for (int b = 0; b < band_count; ++b) {
        band.clear();
        band.insert(band.end(), {esc, '*', format.density, static_cast<std::uint8_t>(sent_bytes & 0xFF),
                                 static_cast<std::uint8_t>(sent_bytes >> 8)});
        if (sideways) {
            sideways_band(page, size, b, format.doubled, band);
        } else {
            upright_band(page, size, b, band);
        }
        band.push_back(cr);
        band.push_back(lf);
        if (!sink.write(band)) return DumpResult::write_failed;
        ++bands_sent;
        if (sink.escape_pressed && sink.escape_pressed()) {
            result = DumpResult::cancelled;
            break;
        }
    }

    // The paper always moves 90 lines from the start; then the printer is reset.
    std::vector<std::uint8_t> closing;
    for (int line = bands_sent; line < epson_page_lines; ++line) {
        closing.push_back(cr);
        closing.push_back(lf);
    }
    closing.push_back(esc);
    closing.push_back('@');
    if (!sink.write(closing)) return DumpResult::write_failed;
    return result;
}

std::vector<std::uint8_t> epson_dump(const platform::GraphicsPage& page, bool sideways) {
    std::vector<std::uint8_t> out;
    epson_dump(page, sideways, collecting_sink(out));
    return out;
}

}  // namespace zavel::printer
