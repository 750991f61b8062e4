// Direct video: cells of the 80 x 25 text screen addressed by byte offset, the display kind,
// the cursor shapes and the seven interface colours.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zavel::ui {

// The seven interface attributes; the start values are the monochrome ones.
struct UiColours {
    std::uint8_t col_normal = 0x07;
    std::uint8_t col_desk = 0x07;
    std::uint8_t col_output = 0x07;
    std::uint8_t col_window = 0x70;
    std::uint8_t col_frame = 0x70;
    std::uint8_t col_dialog = 0x70;
    std::uint8_t col_message = 0x70;
};

// The values apply_colour_scheme puts in on a colour display.
inline constexpr UiColours colour_ui_colours{0x1E, 0x1F, 0x6F, 0x70, 0x3F, 0x3E, 0x4F};
// The monochrome (start) values.
inline constexpr UiColours mono_ui_colours{};

// Screen module state: the display kind, the normal cursor shape and the interface colours.
struct ScreenState {
    bool colour_display = false;
    std::uint16_t cursor_normal = 0x0B0C;
    UiColours ui_colours{};
};
extern ScreenState screen_state;

// The interface colours in use (part of screen_state).
inline UiColours& ui_colours = screen_state.ui_colours;

// The hidden cursor shape.
inline constexpr std::uint16_t cursor_hidden = 0x2000;
// The byte offset of the last cell, (80, 25).
inline constexpr std::uint16_t last_cell_offset = 3998;

// Start-up: takes the display kind from the platform, sets the normal cursor shape (0x0607 on
// colour, 0x0B0C on monochrome) and puts the monochrome start values into ui_colours.
void detect_display();
// True on a colour display (as found by detect_display).
bool colour_display();
// The normal cursor shape of this display.
std::uint16_t cursor_normal();
// Sets the hardware cursor shape.
void set_cursor_shape(std::uint16_t shape);
// Shows the normal cursor.
void show_cursor();
// Hides the cursor.
void hide_cursor();

// (col - 1) * 2 + (row - 1) * 160, or 0 when that value as an unsigned 16-bit number exceeds 3998.
std::uint16_t cell_offset(int col, int row);
// Writes count cells of one character and attribute from offset on; stops at the screen's end.
void fill_cells(std::uint16_t offset, int count, std::uint8_t ch, std::uint8_t attr);
// Writes one cell.
void put_cell(std::uint16_t offset, std::uint8_t ch, std::uint8_t attr);
// Writes the text's bytes with one attribute, running on across row ends; stops at the screen's end.
void write_cells(std::uint16_t offset, std::uint8_t attr, std::string_view text);
// Changes the attribute of count cells, keeping their characters.
void set_cell_attr(std::uint16_t offset, int count, std::uint8_t attr);
// The attribute byte of a cell.
std::uint8_t get_cell_attr(std::uint16_t offset);
// The character byte of a cell.
std::uint8_t get_cell_char(std::uint16_t offset);
// Copies count cells (2 bytes each) from the screen into the buffer.
void save_cells(std::span<std::uint8_t> buffer, std::uint16_t offset, int count);
// Copies count cells from the buffer back to the screen.
void restore_cells(std::span<const std::uint8_t> buffer, std::uint16_t offset, int count);
// On a colour display: the colour values into ui_colours, and the text attribute becomes col_desk.
void apply_colour_scheme();

// The 1-based position of the first ch in text, 0 when absent.
int char_pos(char ch, std::string_view text);
// The text with a to z turned into A to Z, every other byte kept.
std::string upper_case_text(std::string_view text);
// One byte upper-cased (ASCII letters only).
constexpr std::uint8_t upper_case(std::uint8_t ch) {
    return (ch >= 'a' && ch <= 'z') ? static_cast<std::uint8_t>(ch - 'a' + 'A') : ch;
}

}  // namespace zavel::ui
