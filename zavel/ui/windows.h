// Windows over the direct-video screen: saved rectangles, frames, shadows and framed boxes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace zavel::ui {

// A saved screen rectangle: its size, the byte offset of its top-left cell and its cells
// (character and attribute, row by row).
struct SavedBlock {
    std::uint16_t rows = 0;
    std::uint16_t columns = 0;
    std::uint16_t offset = 0;
    std::vector<std::uint8_t> cells;
};

// The handle of a saved rectangle; empty is "none".
using SavedRect = std::unique_ptr<SavedBlock>;

// Frame characters: top-left, top, top-right, side, bottom-left, bottom, bottom-right.
using FrameChars = std::array<std::uint8_t, 7>;
// The double-line frame of every window opened with open_framed_window.
inline constexpr FrameChars double_line{201, 205, 187, 186, 200, 205, 188};
// The single-line frame of the numeric-entry error box.
inline constexpr FrameChars single_line{218, 196, 191, 179, 192, 196, 217};

// The text written when a window would not fit on the screen.
inline constexpr const char* off_screen_text = "Error - window dimensions off screen";

// Saves columns x1..x2 of rows y1..y2 into a new block held by handle.
void save_rect(int x1, int y1, int x2, int y2, SavedRect& handle);
// Puts the saved cells back and keeps the block; nothing when handle is none.
void restore_rect(const SavedRect& handle);
// Puts the saved cells back and releases the block; nothing when handle is none.
void close_window(SavedRect& handle);
// Draws a box: frame characters in frame_attr, the interior filled with spaces in fill_attr.
void draw_frame(int x1, int y1, int x2, int y2, std::uint8_t frame_attr, std::uint8_t fill_attr,
                const FrameChars& chars);
// Dims the column right of and the row below the box (characters kept, foreground on black,
// bright colours darkened); cells beyond the screen are left out.
void draw_shadow(int x1, int y1, int x2, int y2);
// Saves the screen under the box (and its shadow), draws a double-line box and the shadow.
// Returns true, writing the off-screen text and a line end at the cursor, when the box with
// its shadow would go past column 80 or row 25; then nothing is saved or drawn.
bool open_framed_window(SavedRect& handle, int x1, int y1, int x2, int y2, std::uint8_t frame_attr,
                        std::uint8_t fill_attr, bool shadow);
// Sets handle to none and opens the framed window; when that succeeded, confines the text
// output to the interior. Returns true when the window did not fit.
bool open_text_window(SavedRect& handle, int x1, int y1, int x2, int y2, std::uint8_t frame_attr,
                      std::uint8_t fill_attr, bool shadow);
// Ends a text page: the text attribute back to col_normal, the text window back to the whole
// screen, the window closed.
void close_text_window(SavedRect& handle);

}  // namespace zavel::ui
