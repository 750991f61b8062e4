// Saved rectangles, frames, shadows and framed windows.
#include "zavel/ui/windows.h"

#include <cassert>
#include <span>

#include "zavel/platform/cell_screen.h"
#include "zavel/ui/screen.h"

namespace zavel::ui {

// Copies the rectangle into one packed block of columns * 2 bytes a row, while rows on the screen
// lie 160 bytes apart. Columns 20 to 61 and rows 8 to 12 make 42 by 5 cells, 420 bytes, from
// offset 1158.
void save_rect(int x1, int y1, int x2, int y2, SavedRect& handle) {
    assert(x1 >= 1 && y1 >= 1 && x2 >= x1 && y2 >= y1);
    assert(x2 <= platform::screen_columns && y2 <= platform::screen_rows);
    auto block = std::make_unique<SavedBlock>();
    block->rows = static_cast<std::uint16_t>(y2 - y1 + 1);
    block->columns = static_cast<std::uint16_t>(x2 - x1 + 1);
    block->offset = cell_offset(x1, y1);
    block->cells.resize(static_cast<std::size_t>(block->rows) * block->columns * 2);
    const std::size_t row_bytes = static_cast<std::size_t>(block->columns) * 2;
    for (std::uint16_t r = 0; r < block->rows; ++r) {
        save_cells(std::span(block->cells).subspan(r * row_bytes, row_bytes),
                   static_cast<std::uint16_t>(block->offset + r * 160), block->columns);
    }
    // An earlier save in the handle is dropped here without going back to the screen.
    handle = std::move(block);
}

void restore_rect(const SavedRect& handle) {
    if (!handle) return;
    const SavedBlock& block = *handle;
    const std::size_t row_bytes = static_cast<std::size_t>(block.columns) * 2;
    for (std::uint16_t r = 0; r < block.rows; ++r) {
        restore_cells(std::span(block.cells).subspan(r * row_bytes, row_bytes),
                      static_cast<std::uint16_t>(block.offset + r * 160), block.columns);
    }
}

// Close overlapping windows in the reverse order of opening, since each save holds what lay
// beneath at that moment, older windows included. Afterwards the handle is none, and closing it
// again does nothing.
void close_window(SavedRect& handle) {
    restore_rect(handle);
    handle.reset();
}

void draw_frame(int x1, int y1, int x2, int y2, std::uint8_t frame_attr, std::uint8_t fill_attr,
                const FrameChars& chars) {
    const int w = x2 - x1 + 1;
    assert(w >= 2 && y2 - y1 + 1 >= 2);
    // chars holds top left, top, top right, side, bottom left, bottom and bottom right; the one
    // side character serves both edges. At width 2 the fills between the corners have count 0 and
    // write nothing.
    put_cell(cell_offset(x1, y1), chars[0], frame_attr);
    fill_cells(cell_offset(x1 + 1, y1), w - 2, chars[1], frame_attr);
    put_cell(cell_offset(x2, y1), chars[2], frame_attr);
    for (int y = y1 + 1; y < y2; ++y) {
        put_cell(cell_offset(x1, y), chars[3], frame_attr);
        fill_cells(cell_offset(x1 + 1, y), w - 2, ' ', fill_attr);
        put_cell(cell_offset(x2, y), chars[3], frame_attr);
    }
    put_cell(cell_offset(x1, y2), chars[4], frame_attr);
    fill_cells(cell_offset(x1 + 1, y2), w - 2, chars[5], frame_attr);
    put_cell(cell_offset(x2, y2), chars[6], frame_attr);
}

namespace {

void dim_cell(int col, int row) {
    // A cell beyond the screen would map to offset 0 and dim the first cell instead.
    if (col > platform::screen_columns || row > platform::screen_rows) return;
    const std::uint16_t offset = cell_offset(col, row);
    auto fg = static_cast<std::uint8_t>(get_cell_attr(offset) & 0x0F);
    // The mask has already dropped the background to black; here bright colours fall to their dark
    // form, so 0x1E gives 14, then 6. Colour 8 stays, as 0 would vanish on black.
    if (fg > 8) fg = static_cast<std::uint8_t>(fg - 8);
    set_cell_attr(offset, 1, fg);
}

}  // namespace

void draw_shadow(int x1, int y1, int x2, int y2) {
    // The shadow lies one cell right and down: for a box from (26, 9) to (54, 11) it covers column
    // 55 on rows 10 to 12 and row 12 from column 27 to 54.
    for (int y = y1 + 1; y <= y2 + 1; ++y) dim_cell(x2 + 1, y);
    // The corner (x2 + 1, y2 + 1) is dimmed with the column.
    for (int x = x1 + 1; x <= x2; ++x) dim_cell(x, y2 + 1);
}

bool open_framed_window(SavedRect& handle, int x1, int y1, int x2, int y2, std::uint8_t frame_attr,
                        std::uint8_t fill_attr, bool shadow) {
    const int right = shadow ? x2 + 1 : x2;
    const int bottom = shadow ? y2 + 1 : y2;
    // Checked before anything is saved or drawn, so on failure, reported as true, the handle keeps
    // its old value.
    if (right > platform::screen_columns || bottom > platform::screen_rows) {
        platform::write_text(off_screen_text);
        platform::write_line_end();
        return true;
    }
    // Saves before drawing and includes the shadow's column and row, so close_window removes both.
    save_rect(x1, y1, right, bottom, handle);
    draw_frame(x1, y1, x2, y2, frame_attr, fill_attr, double_line);
    if (shadow) draw_shadow(x1, y1, x2, y2);
    return false;
}

bool open_text_window(SavedRect& handle, int x1, int y1, int x2, int y2, std::uint8_t frame_attr,
                      std::uint8_t fill_attr, bool shadow) {
    handle.reset();
    if (open_framed_window(handle, x1, y1, x2, y2, frame_attr, fill_attr, shadow)) return true;
    // Set only once the frame is open; a failed open leaves the text window as it was.
    platform::set_text_window(x1 + 1, y1 + 1, x2 - 1, y2 - 1);
    return false;
}

void close_text_window(SavedRect& handle) {
    platform::set_text_attr(ui_colours.col_normal);
    // Done even when the handle is none, so the text window always covers the full screen
    // afterwards.
    platform::set_text_window(1, 1, platform::screen_columns, platform::screen_rows);
    close_window(handle);
}

}  // namespace zavel::ui
