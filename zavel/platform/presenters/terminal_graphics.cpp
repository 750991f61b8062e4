// Terminal image protocols: the start-up question, the picture's place and scale, kitty images.
#include "zavel/platform/presenters/terminal_graphics.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>

#include "zavel/platform/files.h"
#include "zavel/platform/png_writer.h"

namespace zavel::platform::presenters {
namespace {

// The kitty query uses image number 31; its answer names it.
constexpr std::string_view kitty_query = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
constexpr std::string_view text_area_query = "\x1b[14t";
constexpr std::string_view sixel_size_query = "\x1b[?2;1S";
// Stands last in terminal_query because nearly every terminal answers it: its answer ends the wait
// even when the questions before it were ignored.
constexpr std::string_view device_attributes_query = "\x1b[c";
// Replies of more than this are no terminal's answer; reading stops.
constexpr std::size_t reply_limit = 4096;
// Cells assumed when the terminal does not give its pixels.
constexpr int assumed_cell_width = 8;
// With 80 x 25 cells these sizes give an assumed screen of 640 x 400 pixels.
constexpr int assumed_cell_height = 16;
// Base64 characters in one kitty escape sequence, as the protocol asks.
constexpr std::size_t kitty_chunk = 4096;

// The numbers of a parameter string such as "63;1;4", empty ones as 0; nullopt on other characters.
std::optional<std::vector<int>> parameters(std::string_view text) {
    std::vector<int> values;
    std::size_t at = 0;
    while (true) {
        // Without a further semicolon find gives npos, which min turns into the end of the text.
        // "63;;4" becomes 63, 0, 4 and an empty text becomes a single 0, so the result is never
        // empty; parse_terminal_reply relies on that when it skips the first value.
        const std::size_t end = std::min(text.find(';', at), text.size());
        int value = 0;
        if (end > at) {
            const auto [ptr, ec] = std::from_chars(text.data() + at, text.data() + end, value);
            // A number too large for int sets ec, and a stray character such as a second question
            // mark stops the conversion before end; either rejects the whole string.
            if (ec != std::errc() || ptr != text.data() + end) return std::nullopt;
        }
        values.push_back(value);
        if (end == text.size()) return values;
        at = end + 1;
    }
}

std::string base64(const std::vector<std::uint8_t>& bytes) {
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        // Up to three bytes form one 24-bit group, cut into four 6-bit digits; missing bytes count
        // as 0 and their digits become padding. A last single byte 255 gives the digits 63 and 48,
        // so "/w==".
        const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) |
                                    (left > 1 ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                    (left > 2 ? std::uint32_t{bytes[i + 2]} : 0);
        out += digits[(group >> 18) & 63];
        out += digits[(group >> 12) & 63];
        out += left > 1 ? digits[(group >> 6) & 63] : '=';
        out += left > 2 ? digits[group & 63] : '=';
    }
    return out;
}

}  // namespace

// Names match exactly and in lower case; anything else gives nullopt, "automatic" included.
std::optional<TerminalGraphics> terminal_graphics_named(std::string_view name) {
    if (name == "sixel") return TerminalGraphics::sixel;
    if (name == "kitty") return TerminalGraphics::kitty;
    if (name == "blocks") return TerminalGraphics::blocks;
    return std::nullopt;
}

std::string_view terminal_query() {
    // Static, so that the returned view stays valid after the call.
    static const std::string query = std::string(kitty_query) + std::string(text_area_query) +
                                     std::string(sixel_size_query) + std::string(device_attributes_query);
    return query;
}

// Picks the known answers out of the bytes and skips everything between them, such as keys typed
// meanwhile. ask_terminal calls it again from the start of all bytes so far, so it keeps no state
// between calls. An answer cut off at the end stops the scan, leaving complete false but keeping
// what was found before it.
TerminalReply parse_terminal_reply(std::string_view bytes) {
    TerminalReply reply;
    std::size_t at = 0;
    while ((at = bytes.find('\x1b', at)) != std::string_view::npos) {
        const std::string_view rest = bytes.substr(at);
        if (rest.starts_with("\x1b_G")) {
            // Kitty: ESC _ G keys ; message ESC backslash.
            const std::size_t end = rest.find("\x1b\\");
            if (end == std::string_view::npos) break;
            const std::string_view body = rest.substr(3, end - 3);
            const std::size_t semicolon = body.find(';');
            if (semicolon != std::string_view::npos) {
                const std::string_view keys = body.substr(0, semicolon);
                // The comma keeps another image number such as 310 from passing as 31.
                const bool ours = keys == "i=31" || keys.starts_with("i=31,");
                if (ours && body.substr(semicolon + 1) == "OK") reply.kitty = true;
            }
            at += end + 2;
            continue;
        }
        if (rest.starts_with("\x1b[")) {
            // A control sequence: parameters, then one final character.
            std::size_t end = 2;
            while (end < rest.size() &&
                   ((rest[end] >= '0' && rest[end] <= '9') || rest[end] == ';' || rest[end] == '?'))
                ++end;
            if (end >= rest.size()) break;
            const char final_char = rest[end];
            const std::string_view params = rest.substr(2, end - 2);
            if (final_char == 'c' && params.starts_with('?')) {
                if (const auto values = parameters(params.substr(1))) {
                    reply.complete = true;
                    // The first value names the terminal's class and is not a feature, so the
                    // search for 4 (sixel) starts at the second: "?62;4;6c" has sixel, "?62;6c"
                    // has not.
                    reply.sixel = std::find(values->begin() + 1, values->end(), 4) != values->end();
                    return reply;
                }
            } else if (final_char == 'S' && params.starts_with('?')) {
                // XTSMGRAPHICS: item 2 (sixel geometry), status 0 (success), width, height.
                const auto values = parameters(params.substr(1));
                if (values && values->size() == 4 && (*values)[0] == 2 && (*values)[1] == 0 && (*values)[2] > 0 &&
                    (*values)[3] > 0) {
                    reply.sixel_max_width = (*values)[2];
                    reply.sixel_max_height = (*values)[3];
                }
            } else if (final_char == 't' && !params.starts_with('?')) {
                const auto values = parameters(params);
                if (values && values->size() == 3 && (*values)[0] == 4 && (*values)[1] > 0 && (*values)[2] > 0) {
                    // The answer gives the height before the width: "4;500;800" is a text area 800
                    // wide and 500 high.
                    reply.text_height_px = (*values)[1];
                    reply.text_width_px = (*values)[2];
                }
            }
            at += end + 1;
            continue;
        }
        // An Esc that opens neither kind of sequence; stepping past it lets the search go on to
        // the next one.
        ++at;
    }
    return reply;
}

TerminalGraphics graphics_of_reply(const TerminalReply& reply) {
    // Kitty wins when the terminal offers both. The flags count even in a reply that never became
    // complete, so a kitty answer that came before the timeout is still used.
    if (reply.kitty) return TerminalGraphics::kitty;
    if (reply.sixel) return TerminalGraphics::sixel;
    return TerminalGraphics::blocks;
}

// Switches the input to raw reading, sends the questions and collects answers until the device
// attributes arrive, the time is up, the input fails or reply_limit is reached. Once the raw mode
// is set, each way out passes the tcsetattr at the end, which puts the saved settings back.
TerminalReply ask_terminal(int in_fd, int out_fd, int timeout_ms) {
    termios saved{};
    if (tcgetattr(in_fd, &saved) != 0) return {};
    termios raw = saved;
    // No echo of the answers, no line editing; a Ctrl+C meanwhile is only a byte.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
    // With both at 0 a read returns at once with what is there; the waiting is left to poll, which
    // knows the time left.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(in_fd, TCSANOW, &raw) != 0) return {};

    TerminalReply reply;
    std::string answers;
    if (write_all(out_fd, terminal_query())) {
        using clock = std::chrono::steady_clock;
        // One fixed deadline for the whole exchange: answers that trickle in, or signals that
        // interrupt poll, do not extend it.
        const clock::time_point deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
        while (answers.size() < reply_limit) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
            if (left <= 0) break;
            pollfd p{in_fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(left));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;
            std::array<char, 256> chunk{};
            const ssize_t n = ::read(in_fd, chunk.data(), chunk.size());
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) break;
            answers.append(chunk.data(), static_cast<std::size_t>(n));
            // An answer may be split between two reads, so the whole text is parsed again each
            // time, not just the new chunk.
            reply = parse_terminal_reply(answers);
            if (reply.complete) break;
        }
    }
    // A part of an answer still on its way must not reach the program as keys.
    if (!reply.complete) tcflush(in_fd, TCIFLUSH);
    tcsetattr(in_fd, TCSANOW, &saved);
    return reply;
}

// Finds size and position of the picture in pixels and cells. With 80 x 25 cells on 800 x 500
// pixels a cell is 10 x 20; with the last row kept free, 800 x 480 remain. A page 320 wide has a
// 4:3 base of 320 x 240, which fits twice: 640 x 480 at column 8, covering 64 x 24 cells. A
// placement of width 0 means that there is no room.
PicturePlacement place_picture(const GraphicsPage& page, const PictureRoom& room) {
    PicturePlacement p;
    if (room.columns < 1 || room.rows < 1) return p;
    // At least one pixel per cell is required, so that the cell sizes below, which are divisors
    // later, cannot become 0.
    const bool known = room.text_width_px >= room.columns && room.text_height_px >= room.rows;
    const int cell_width = known ? room.text_width_px / room.columns : assumed_cell_width;
    const int cell_height = known ? room.text_height_px / room.rows : assumed_cell_height;
    const int screen_width = room.columns * cell_width;
    int area_width = screen_width;
    int area_height = (room.rows - (room.keep_last_row ? 1 : 0)) * cell_height;
    if (room.max_width > 0) area_width = std::min(area_width, room.max_width);
    if (room.max_height > 0) area_height = std::min(area_height, room.max_height);
    const int base_width = page.width();
    // The height follows from the width and not from the page's own row count, so that the picture
    // is 4:3 whatever the shape of the page's pixels.
    const int base_height = page.width() * 3 / 4;
    if (area_height < 1 || base_width < 1 || base_height < 1) return p;
    const int factor = std::min(area_width / base_width, area_height / base_height);
    if (factor >= 1) {
        p.width = factor * base_width;
        p.height = factor * base_height;
    } else {
        // Not even the base size fits, so the picture shrinks to the area, still at 4:3. In 600 x
        // 400 the full width would need 450 rows, so the height becomes 400 and the width 533.
        p.width = area_width;
        p.height = area_width * 3 / 4;
        if (p.height > area_height) {
            p.height = area_height;
            p.width = area_height * 4 / 3;
        }
        p.width = std::max(p.width, 1);
        p.height = std::max(p.height, 1);
    }
    // Centred across the whole terminal, even where max_width narrowed the area, and rounded down
    // to a full cell because the cursor can only be placed on cells.
    p.column = (screen_width - p.width) / 2 / cell_width;
    p.row = 0;
    // Rounded up, so that a partly covered cell counts as covered.
    p.columns = (p.width + cell_width - 1) / cell_width;
    p.rows = (p.height + cell_height - 1) / cell_height;
    return p;
}

std::vector<std::uint8_t> scaled_page(const GraphicsPage& page, int width, int height) {
    std::vector<std::uint8_t> out;
    if (width < 1 || height < 1 || page.width() < 1 || page.height() < 1) return out;
    out.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // The block of page pixels behind each picture column and row: [first, last).
    const auto edges = [](int size, int page_size) {
        std::vector<std::pair<int, int>> spans(static_cast<std::size_t>(size));
        for (int i = 0; i < size; ++i) {
            const int first = static_cast<int>(static_cast<long>(i) * page_size / size);
            const int last = static_cast<int>(static_cast<long>(i + 1) * page_size / size);
            // When enlarging, first and last can be equal; the block still gets one pixel.
            // Shrinking 640 columns to 533, picture column 4 covers page columns 4 and 5, and
            // column 5 only page column 6.
            spans[static_cast<std::size_t>(i)] = {first, std::max(last, first + 1)};
        }
        return spans;
    };
    const auto columns = edges(width, page.width());
    const auto rows = edges(height, page.height());
    const std::vector<std::uint8_t>& pixels = page.pixels();
    const auto page_width = static_cast<std::size_t>(page.width());
    for (int y = 0; y < height; ++y) {
        const auto [y0, y1] = rows[static_cast<std::size_t>(y)];
        for (int x = 0; x < width; ++x) {
            const auto [x0, x1] = columns[static_cast<std::size_t>(x)];
            std::uint8_t colour = 0;
            if (x1 - x0 == 1 && y1 - y0 == 1) {
                colour = pixels[static_cast<std::size_t>(y0) * page_width + static_cast<std::size_t>(x0)] & 15;
            } else {
                std::array<int, 16> counts{};
                for (int py = y0; py < y1; ++py)
                    for (int px = x0; px < x1; ++px)
                        ++counts[pixels[static_cast<std::size_t>(py) * page_width + static_cast<std::size_t>(px)] & 15];
                // Counting starts at 1, so colour 0 remains only when the block holds nothing
                // else: three pixels of 0 and one of 7 give 7. On a tie the lower number stays, as
                // a later one must be strictly more frequent.
                for (std::size_t c = 1; c < 16; ++c)
                    if (counts[c] > 0 && (colour == 0 || counts[c] > counts[colour]))
                        colour = static_cast<std::uint8_t>(c);
            }
            out[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = colour;
        }
    }
    return out;
}

std::string kitty_image(const GraphicsPage& page, const PicturePlacement& placement, bool cells) {
    const std::vector<std::uint8_t> picture = scaled_page(page, placement.width, placement.height);
    if (picture.empty()) return {};
    const std::array<Rgb8, 16> shown = page.shown_colours();
    std::vector<std::uint8_t> rgb;
    rgb.reserve(picture.size() * 3);
    for (const std::uint8_t c : picture) {
        // In range without a check, since scaled_page returns only numbers from 0 to 15.
        const Rgb8& colour = shown[c];
        rgb.insert(rgb.end(), {colour.r, colour.g, colour.b});
    }
    const std::vector<std::uint8_t> png = encode_png(placement.width, placement.height, rgb);
    if (png.empty()) return {};
    const std::string data = base64(png);
    // The fixed image and placement numbers make a new picture replace the one before it. q=2
    // keeps the terminal from answering, as an answer would arrive among the keys, and C=1 leaves
    // the cursor where it is.
    std::string keys = "a=T,f=100,i=1,p=1,q=2,C=1";
    // Asks the terminal to scale the picture to this many cells, for when its pixel size is not
    // known and the placement rests on assumed cell sizes.
    if (cells) keys += ",c=" + std::to_string(placement.columns) + ",r=" + std::to_string(placement.rows);
    std::string out;
    for (std::size_t at = 0; at < data.size(); at += kitty_chunk) {
        const bool last = at + kitty_chunk >= data.size();
        out += "\x1b_G";
        // Only the first sequence carries the full keys; the later ones just continue its data.
        // 5000 characters go out as 4096 with m=1 and 904 with m=0.
        out += at == 0 ? keys + "," : std::string("q=2,");
        out += last ? "m=0;" : "m=1;";
        out.append(data, at, kitty_chunk);
        out += "\x1b\\";
    }
    return out;
}

std::string_view kitty_delete_images() { return "\x1b_Ga=d,d=A,q=2\x1b\\"; }

}  // namespace zavel::platform::presenters
