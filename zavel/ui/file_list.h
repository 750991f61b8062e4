// The paged, sorted list of the files that match a template, and the choice of one of them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zavel::ui {

// Most names the list holds.
inline constexpr std::size_t max_list_names = 500;
// Names on one page: 5 columns of 11.
inline constexpr int names_per_page = 55;
inline constexpr int names_per_column = 11;
// Width of a name's slot in the list; longer names are shown shortened.
inline constexpr std::size_t list_slot_width = 12;

// How a run of the list ended.
enum class FileListResult : std::uint8_t { Chosen = 1, Escaped = 2, NothingListed = 3 };

// Lists the ordinary files that match template_text and lets the user pick one. Starts on page
// and index (1-based; brought into range when the directory holds fewer names now) and leaves
// there the position of the last highlight; name gets the chosen file's name (no directory) as it
// is on disk, while the list shows it in PC characters ("?" for what the set lacks).
// Shows messages 1, 2, 3 and 18 (or another search code) itself; NothingListed after those.
FileListResult file_list(std::string_view template_text, std::string& name, std::uint16_t& page,
                         std::uint16_t& index, bool shadow);

// Lines on one page of a line list.
inline constexpr int lines_per_page = names_per_column;

// Shows lines (PC characters, one choice each) one to a row in the file list's frame and colours, 11 a page,
// and lets the user pick one: Up and Down move the highlight (wrapping on the page), PgDn and PgUp turn the
// pages (with the file list's hint), Enter chooses, Esc goes back. index (0-based over all lines) places the
// first highlight and gets the last one. Chosen or Escaped; lines must not be empty. Restores the screen.
FileListResult line_list(const std::vector<std::string>& lines, std::size_t& index, bool shadow);

// The highlight after Left on a page of n names: the same row in the column to the left, from
// the first column to the rightmost column that has that row.
int list_index_left(int index, int n);
// The highlight after Right: the same row in the column to the right, from the last column
// back to the first.
int list_index_right(int index, int n);
// Width of the frame around a page of n names: (n div 11 + 1) * 15 + 3, at most 79.
int list_frame_width(int n);

// The text shortened to width characters for display: a longer text keeps its start and its end
// with a "~" between them where the middle was cut, the end getting the larger share, so that
// names differing only in their last characters (ANIMAL_WITH_LONG_NAME_01.PTS and ..._02.PTS)
// stay apart: "ANIM~_01.PTS" in 12.
std::string shorten_for_display(std::string_view text, std::size_t width);

}  // namespace zavel::ui
