// Direct video over the platform's cell buffer.
#include "zavel/ui/screen.h"

#include <algorithm>
#include <cassert>

#include "zavel/platform/cell_screen.h"

namespace zavel::ui {

// The header binds ui_colours to a member of this object, so assigning to that member changes the
// colours for every user of the reference. Until detect_display runs it holds the monochrome
// defaults.
ScreenState screen_state;

namespace {

// Cells from offset to the end of the buffer, at most count.
int cells_available(std::uint16_t offset, int count) {
    // Cells left from offset: 1 at 3998, none past the end. The clamp also turns a negative count
    // into 0, so the functions below that call this need no bounds check of their own.
    const int room = static_cast<int>(platform::screen_bytes - offset) / 2;
    return std::clamp(count, 0, std::max(room, 0));
}

}  // namespace

// Run this before apply_colour_scheme, which tests the flag set here. Even on a colour display the
// colours stay monochrome until that call.
void detect_display() {
    screen_state.colour_display = platform::colour_display();
    screen_state.cursor_normal = screen_state.colour_display ? 0x0607 : 0x0B0C;
    screen_state.ui_colours = mono_ui_colours;
}

bool colour_display() { return screen_state.colour_display; }

std::uint16_t cursor_normal() { return screen_state.cursor_normal; }

void set_cursor_shape(std::uint16_t shape) { platform::set_cursor_shape(shape); }

void show_cursor() { set_cursor_shape(screen_state.cursor_normal); }

void hide_cursor() { set_cursor_shape(cursor_hidden); }

std::uint16_t cell_offset(int col, int row) {
    // The arithmetic is 16-bit: a column or row of 0 wraps to a large value and lands on cell 1.
    const auto offset = static_cast<std::uint16_t>((col - 1) * 2 + (row - 1) * 160);
    // (80, 25) gives 158 + 3840 = 3998, the last cell; (1, 26) gives 4000 and becomes 0. A column
    // past 80 runs on into the next row: (81, 1) gives 160, the start of row 2.
    return offset > last_cell_offset ? 0 : offset;
}

void fill_cells(std::uint16_t offset, int count, std::uint8_t ch, std::uint8_t attr) {
    auto& video = platform::video_buffer();
    const int n = cells_available(offset, count);
    for (int i = 0; i < n; ++i) {
        // Each cell is two bytes, the character first and the attribute second.
        video[offset + 2 * i] = ch;
        video[offset + 2 * i + 1] = attr;
    }
}

void put_cell(std::uint16_t offset, std::uint8_t ch, std::uint8_t attr) { fill_cells(offset, 1, ch, attr); }

void write_cells(std::uint16_t offset, std::uint8_t attr, std::string_view text) {
    auto& video = platform::video_buffer();
    const int n = cells_available(offset, static_cast<int>(text.size()));
    for (int i = 0; i < n; ++i) {
        video[offset + 2 * i] = static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]);
        video[offset + 2 * i + 1] = attr;
    }
}

void set_cell_attr(std::uint16_t offset, int count, std::uint8_t attr) {
    auto& video = platform::video_buffer();
    const int n = cells_available(offset, count);
    for (int i = 0; i < n; ++i) video[offset + 2 * i + 1] = attr;
}

std::uint8_t get_cell_attr(std::uint16_t offset) {
    assert(offset <= last_cell_offset);
    return platform::video_buffer()[offset + 1];
}

std::uint8_t get_cell_char(std::uint16_t offset) {
    assert(offset <= last_cell_offset);
    return platform::video_buffer()[offset];
}

void save_cells(std::span<std::uint8_t> buffer, std::uint16_t offset, int count) {
    const int n = cells_available(offset, count);
    // Only cells before the screen's end are copied, so the buffer needs 2 bytes for each of
    // those. restore_cells clamps alike, so the same offset and count put back the same cells.
    assert(buffer.size() >= static_cast<std::size_t>(2 * n));
    const auto& video = platform::video_buffer();
    std::copy_n(video.begin() + offset, 2 * n, buffer.begin());
}

void restore_cells(std::span<const std::uint8_t> buffer, std::uint16_t offset, int count) {
    const int n = cells_available(offset, count);
    assert(buffer.size() >= static_cast<std::size_t>(2 * n));
    auto& video = platform::video_buffer();
    std::copy_n(buffer.begin(), 2 * n, video.begin() + offset);
}

void apply_colour_scheme() {
    if (!screen_state.colour_display) return;
    screen_state.ui_colours = colour_ui_colours;
    platform::set_text_attr(screen_state.ui_colours.col_desk);
}

int char_pos(char ch, std::string_view text) {
    const auto at = text.find(ch);
    // find counts from 0 and the result from 1, which leaves 0 free for absent: in "FSI3TMRQ" T
    // gives 5 and X gives 0.
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

std::string upper_case_text(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = static_cast<char>(upper_case(static_cast<std::uint8_t>(c)));
    return result;
}

}  // namespace zavel::ui
