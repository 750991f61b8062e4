// The 80 x 25 text screen: a buffer of (character, attribute) cells, the cursor, the text window
// that confines console-style output, and the current text attribute. Every module writes cells
// through this layer; a presenter shows the buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zavel::platform {

inline constexpr int screen_columns = 80;
inline constexpr int screen_rows = 25;
inline constexpr std::size_t screen_bytes = 4000;

// Cursor shapes: high byte start scan line, low byte end scan line.
inline constexpr std::uint16_t cursor_hidden = 0x2000;

// The video buffer: cell (col, row), both from 1, at byte (col - 1) * 2 + (row - 1) * 160;
// the character byte (PC character set) first, then the attribute (low nibble foreground,
// high nibble background, bit 7 blink).
using VideoBuffer = std::array<std::uint8_t, screen_bytes>;
VideoBuffer& video_buffer();

// Whether the display is a colour one (set at start-up by the presenter choice or --mono).
bool colour_display();
void set_colour_display(bool colour);

// The hardware cursor shape; cursor_hidden hides it.
void set_cursor_shape(std::uint16_t shape);
std::uint16_t cursor_shape();

// The text window, in screen columns and rows from 1, inclusive. Output of write_text and
// clear_window stays inside it; cursor positions are relative to its top-left cell.
struct TextWindow {
    int x1 = 1, y1 = 1, x2 = screen_columns, y2 = screen_rows;
};
void set_text_window(int x1, int y1, int x2, int y2);
TextWindow text_window();

// Cursor position relative to the text window (1-based). Positions outside the window are ignored.
void goto_xy(int x, int y);
int where_x();
int where_y();

// The attribute that write_text and clear_window use.
void set_text_attr(std::uint8_t attr);
std::uint8_t text_attr();

// Writes bytes at the cursor in the text attribute, wrapping at the window's right edge and
// scrolling the window up at its bottom. 13 returns to the window's first column, 10 moves down
// a row (scrolling at the bottom), 8 moves one column left within the row, 7 is ignored.
void write_text(std::string_view bytes);
// A line end: CR LF.
void write_line_end();
// Fills the window with spaces in the text attribute and puts the cursor at (1, 1).
void clear_window();
// Fills from the cursor to the window's right edge with spaces in the text attribute.
void clear_to_line_end();

// Cursor position in screen coordinates (1-based), for presenters.
int cursor_screen_column();
int cursor_screen_row();

// Resets all screen state (buffer zeroed, colour display, window full, attribute 0x07, cursor
// shape 0x0607 at (1, 1)).
// For start-up and tests.
void reset_screen();

}  // namespace zavel::platform
