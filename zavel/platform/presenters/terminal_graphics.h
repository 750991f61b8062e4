// Images in the terminal: asking the terminal which image protocols it speaks, where the graphics
// page goes in its pixels, the page scaled to them, and the kitty graphics protocol's sequences.
// The terminal presenter uses it to show the page as a sixel or kitty image instead of half blocks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zavel/platform/graphics_page.h"

namespace zavel::platform::presenters {

// How the terminal shows the graphics page: half-block characters, a sixel image or a kitty
// graphics protocol image; automatic asks the terminal at start-up.
enum class TerminalGraphics { automatic, blocks, sixel, kitty };

// The choice of --terminal-graphics: "sixel", "kitty" or "blocks"; nullopt for anything else.
std::optional<TerminalGraphics> terminal_graphics_named(std::string_view name);

// What the terminal is asked: the kitty graphics query (image 31, one pixel, a query only), the
// size of its text area in pixels, the largest sixel image it shows (XTSMGRAPHICS), and its
// primary device attributes, which every terminal answers, and answers last, so that their reply
// ends the wait.
std::string_view terminal_query();

// What the terminal answered to terminal_query.
struct TerminalReply {
    bool complete = false;  // the device attributes arrived, so every other answer is in
    bool sixel = false;     // attribute 4 (sixel graphics) is among them
    bool kitty = false;     // the kitty graphics query was answered OK
    int text_width_px = 0;  // the text area in pixels, 0 when the terminal did not say
    int text_height_px = 0;
    int sixel_max_width = 0;  // the largest sixel image, 0 when the terminal did not say
    int sixel_max_height = 0;
};

// The largest sixel image assumed when the terminal does not say (xterm's default limit).
inline constexpr int assumed_sixel_max = 1000;

// Reads the answers out of the bytes that came back; other bytes (keys typed meanwhile) are passed
// over.
TerminalReply parse_terminal_reply(std::string_view bytes);

// The protocol the answers call for: kitty, else sixel, else half blocks.
TerminalGraphics graphics_of_reply(const TerminalReply& reply);

// Sends terminal_query to out_fd and reads the answers from in_fd, the terminal in raw mode for the
// time, until the device attributes arrive or timeout_ms have passed; then discards what is left
// unread and gives the terminal its modes back. A terminal that never answers gives an incomplete
// reply after timeout_ms.
TerminalReply ask_terminal(int in_fd, int out_fd, int timeout_ms);

// Where the picture of the page goes: at cell (column, row), 0-based, width x height pixels over
// columns x rows cells.
struct PicturePlacement {
    int column = 0;
    int row = 0;
    int columns = 0;
    int rows = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PicturePlacement&) const = default;
};

// Where a picture may go: the terminal's cells and text area pixels (0 when unknown: cells of
// 8 x 16 pixels are assumed), the largest picture it shows (0: no limit), and whether the bottom
// row stays free (a sixel image that touches it would scroll the screen).
struct PictureRoom {
    int columns = 0;
    int rows = 0;
    int text_width_px = 0;
    int text_height_px = 0;
    int max_width = 0;
    int max_height = 0;
    bool keep_last_row = false;
};

// Places the page as a 4:3 picture: the page's width by three quarters of it, times the largest
// whole factor that fits the room, or reduced to fit when even the page's own size does not;
// centred across, at the top.
PicturePlacement place_picture(const GraphicsPage& page, const PictureRoom& room);

// The page scaled to width x height pixels, in colour numbers row by row from the top. An enlarged
// pixel repeats its page pixel; a reduced one takes the most frequent colour other than 0 in its
// block of page pixels, 0 when the block is all 0 (so thin lines stay).
std::vector<std::uint8_t> scaled_page(const GraphicsPage& page, int width, int height);

// The page scaled to the placement and shown through its palette, as a kitty graphics protocol
// image (PNG, image 1, placement 1, the cursor left where it is, no replies) at the cursor; with
// cells, the terminal fits it to the placement's columns x rows cells instead of showing it at its
// pixel size. Empty when the picture cannot be encoded.
std::string kitty_image(const GraphicsPage& page, const PicturePlacement& placement, bool cells);
// Deletes every kitty image on the screen and frees its data.
std::string_view kitty_delete_images();

}  // namespace zavel::platform::presenters
