// The 80 x 25 text screen: cell buffer, cursor, text window and console-style output.
#include "zavel/platform/cell_screen.h"

#include <cassert>
#include <cstring>

namespace zavel::platform {
namespace {

// The normal cursor of a colour display; the ui sets the one of its display at start-up.
constexpr std::uint16_t cursor_normal_at_reset = 0x0607;
constexpr std::uint8_t attr_at_reset = 0x07;

// All of the module's state. The cursor is held in screen coordinates.
struct ScreenState {
    VideoBuffer buffer{};
    bool colour = true;
    std::uint16_t cursor_shape = cursor_normal_at_reset;
    TextWindow window{};
    int cursor_col = 1;
    int cursor_row = 1;
    std::uint8_t attr = attr_at_reset;
};

ScreenState& state() {
    static ScreenState s;
    return s;
}

std::size_t offset_of(int col, int row) {
    assert(col >= 1 && col <= screen_columns && row >= 1 && row <= screen_rows);
    return static_cast<std::size_t>((col - 1) * 2 + (row - 1) * screen_columns * 2);
}

void put(int col, int row, std::uint8_t ch, std::uint8_t attr) {
    const std::size_t at = offset_of(col, row);
    state().buffer[at] = ch;
    state().buffer[at + 1] = attr;
}

void fill_row(int row, int x1, int x2, std::uint8_t attr) {
    for (int col = x1; col <= x2; ++col) put(col, row, ' ', attr);
}

// Moves the window's rows up by one and blanks its bottom row in the text attribute.
void scroll_window_up() {
    ScreenState& s = state();
    const TextWindow& w = s.window;
    const std::size_t width_bytes = static_cast<std::size_t>(w.x2 - w.x1 + 1) * 2;
    for (int row = w.y1; row < w.y2; ++row)
        std::memmove(&s.buffer[offset_of(w.x1, row)], &s.buffer[offset_of(w.x1, row + 1)], width_bytes);
    fill_row(w.y2, w.x1, w.x2, s.attr);
}

void line_feed() {
    ScreenState& s = state();
    if (s.cursor_row < s.window.y2)
        ++s.cursor_row;
    else
        scroll_window_up();
}

}  // namespace

VideoBuffer& video_buffer() { return state().buffer; }

bool colour_display() { return state().colour; }
void set_colour_display(bool colour) { state().colour = colour; }

void set_cursor_shape(std::uint16_t shape) { state().cursor_shape = shape; }
std::uint16_t cursor_shape() { return state().cursor_shape; }

void set_text_window(int x1, int y1, int x2, int y2) {
    // Like the PC console: an impossible window is ignored, a valid one homes the cursor.
    if (x1 < 1 || y1 < 1 || x2 > screen_columns || y2 > screen_rows || x1 > x2 || y1 > y2) return;
    ScreenState& s = state();
    s.window = TextWindow{x1, y1, x2, y2};
    s.cursor_col = x1;
    s.cursor_row = y1;
}

TextWindow text_window() { return state().window; }

void goto_xy(int x, int y) {
    ScreenState& s = state();
    const int col = s.window.x1 + x - 1;
    const int row = s.window.y1 + y - 1;
    if (x < 1 || y < 1 || col > s.window.x2 || row > s.window.y2) return;
    s.cursor_col = col;
    s.cursor_row = row;
}

int where_x() { return state().cursor_col - state().window.x1 + 1; }
int where_y() { return state().cursor_row - state().window.y1 + 1; }

void set_text_attr(std::uint8_t attr) { state().attr = attr; }
std::uint8_t text_attr() { return state().attr; }

void write_text(std::string_view bytes) {
    ScreenState& s = state();
    for (const char c : bytes) {
        const auto ch = static_cast<std::uint8_t>(c);
        switch (ch) {
        case 7:
            break;
        case 8:
            if (s.cursor_col > s.window.x1) --s.cursor_col;
            break;
        case 10:
            line_feed();
            break;
        case 13:
            s.cursor_col = s.window.x1;
            break;
        default:
            put(s.cursor_col, s.cursor_row, ch, s.attr);
            // The cursor never rests beyond the right edge: the line ends at once, so a
            // character in the bottom right cell scrolls the window.
            if (s.cursor_col < s.window.x2) {
                ++s.cursor_col;
            } else {
                s.cursor_col = s.window.x1;
                line_feed();
            }
            break;
        }
    }
}

void write_line_end() { write_text("\r\n"); }

void clear_window() {
    ScreenState& s = state();
    for (int row = s.window.y1; row <= s.window.y2; ++row) fill_row(row, s.window.x1, s.window.x2, s.attr);
    s.cursor_col = s.window.x1;
    s.cursor_row = s.window.y1;
}

void clear_to_line_end() {
    ScreenState& s = state();
    fill_row(s.cursor_row, s.cursor_col, s.window.x2, s.attr);
}

int cursor_screen_column() { return state().cursor_col; }
int cursor_screen_row() { return state().cursor_row; }

void reset_screen() { state() = ScreenState{}; }

}  // namespace zavel::platform
