// The paged file list: reading and paging the names, drawing a page, moving the highlight.
#include "zavel/ui/file_list.h"

#include <algorithm>
#include <cassert>
#include <functional>
#include <new>
#include <vector>

#include "zavel/platform/cell_screen.h"
#include "zavel/platform/cp437.h"
#include "zavel/platform/files.h"
#include "zavel/platform/keyboard.h"
#include "zavel/ui/entry_fields.h"
#include "zavel/ui/messages.h"
#include "zavel/ui/screen.h"
#include "zavel/ui/windows.h"

namespace zavel::ui {

namespace {

constexpr std::uint8_t not_enough_memory = 1;
constexpr std::uint8_t incomplete_file_list = 2;

// The three list colours, chosen each time a page is drawn.
struct ListColours {
    std::uint8_t frame = 0x70;
    std::uint8_t name = 0x0F;
    std::uint8_t highlight = 0x70;
};

ListColours list_colours() {
    ListColours colours;
    if (colour_display()) {
        colours.name = 0x3F;
        colours.highlight = 0x1C;
    }
    return colours;
}

// The screen offset of entry i (1-based) of a page.
std::uint16_t entry_offset(int i) {
    return cell_offset(((i - 1) / names_per_column) * 15 + 3, (i - 1) % names_per_column + 2);
}

// Moves the highlight over a page's entries from current with the keys until Enter, escape, PgUp or PgDn, and returns
// that key (PgUp and PgDn as 0 with ext); current is left on the highlighted entry. step(current, ext) is the entry
// an extended key moves to (0 for a key that moves nothing); mark(i, on) draws entry i highlighted or plain.
platform::Key move_highlight(int& current, const std::function<int(int current, std::uint8_t ext)>& step,
                             const std::function<void(int i, bool on)>& mark) {
    mark(current, true);
    platform::Key key;
    for (;;) {
        read_key_pair(key.ch, key.ext);
        if (key.ch == platform::keys::enter || key.ch == platform::keys::escape) break;
        if (key.ch != 0) continue;
        if (key.ext == platform::keys::page_up || key.ext == platform::keys::page_down) break;
        const int next = step(current, key.ext);
        if (next == 0) continue;
        mark(current, false);
        current = next;
        mark(current, true);
    }
    return key;
}

// Draws a page of the names from first on and lets the user move the highlight; returns the key
// that ended the selection (Enter, escape, or 0 with ext PgUp or PgDn), index left on the
// highlighted entry.
platform::Key show_page(const std::vector<std::string>& names, std::size_t first, std::uint16_t& index, bool shadow) {
    const int n = static_cast<int>(std::min<std::size_t>(names_per_page, names.size() - first));
    hide_cursor();
    const ListColours colours = list_colours();
    const int w = list_frame_width(n);
    draw_frame(1, 1, w, 13, colours.frame, colours.name, double_line);
    if (shadow) draw_shadow(1, 1, w, 13);
    std::vector<std::string> shown(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) {
        const std::string& name = names[first + static_cast<std::size_t>(i - 1)];
        shown[static_cast<std::size_t>(i - 1)] = shorten_for_display(platform::utf8_name_to_pc(name), list_slot_width);
        write_cells(entry_offset(i), colours.name, shown[static_cast<std::size_t>(i - 1)]);
    }
    int current = index;
    const platform::Key key = move_highlight(
        current,
        [n](int at, std::uint8_t ext) {
            switch (ext) {
                case platform::keys::up:
                    return at == 1 ? n : at - 1;
                case platform::keys::down:
                    return at == n ? 1 : at + 1;
                case platform::keys::left:
                    return list_index_left(at, n);
                case platform::keys::right:
                    return list_index_right(at, n);
                default:
                    return 0;
            }
        },
        [&](int i, bool on) {
            // The highlight covers the name shown; taking it off clears the whole slot.
            if (on)
                set_cell_attr(entry_offset(i), static_cast<int>(shown[static_cast<std::size_t>(i - 1)].size()),
                              colours.highlight);
            else
                set_cell_attr(entry_offset(i), static_cast<int>(list_slot_width), colours.name);
        });
    index = static_cast<std::uint16_t>(current);
    show_cursor();
    return key;
}

// Draws page `page` (0-based) of the lines, moves its highlight and returns the key that ended it (Enter,
// escape, or 0 with ext PgUp or PgDn); index keeps the highlighted line.
platform::Key show_line_page(const std::vector<std::string>& lines, std::size_t page, std::size_t& index,
                             bool shadow) {
    const std::size_t first = page * lines_per_page;
    const int n = static_cast<int>(std::min<std::size_t>(lines_per_page, lines.size() - first));
    std::size_t widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, line.size());
    const int w = std::min(static_cast<int>(widest) + 4, static_cast<int>(platform::screen_columns) - 1);
    const std::size_t room = static_cast<std::size_t>(w - 4);
    hide_cursor();
    const ListColours colours = list_colours();
    draw_frame(1, 1, w, 13, colours.frame, colours.name, double_line);
    if (shadow) draw_shadow(1, 1, w, 13);
    const auto offset = [](int i) { return cell_offset(3, i + 1); };
    for (int i = 1; i <= n; ++i)
        write_cells(offset(i), colours.name, shorten_for_display(lines[first + static_cast<std::size_t>(i - 1)], room));
    int current = static_cast<int>(index - first) + 1;
    if (current < 1 || current > n) current = 1;
    const int width = static_cast<int>(room);
    const platform::Key key = move_highlight(
        current,
        [n](int at, std::uint8_t ext) {
            if (ext == platform::keys::up) return at == 1 ? n : at - 1;
            if (ext == platform::keys::down) return at == n ? 1 : at + 1;
            return 0;
        },
        [&](int i, bool on) { set_cell_attr(offset(i), width, on ? colours.highlight : colours.name); });
    index = first + static_cast<std::size_t>(current - 1);
    show_cursor();
    return key;
}

}  // namespace

FileListResult line_list(const std::vector<std::string>& lines, std::size_t& index, bool shadow) {
    assert(!lines.empty());
    if (index >= lines.size()) index = 0;
    std::size_t page = index / lines_per_page;
    const std::size_t page_count = (lines.size() + lines_per_page - 1) / lines_per_page;
    SavedRect saved;
    save_rect(1, 1, platform::screen_columns, shadow ? 14 : 13, saved);
    platform::Key key;
    for (;;) {
        // Each page starts from the screen as it was, so that a shorter page leaves nothing of the one before.
        restore_rect(saved);
        std::string hint;
        if (page + 1 < page_count) hint += "PgDn for more, ";
        if (page > 0) hint += "PgUp to go back ";
        SavedRect hint_box;
        if (!hint.empty()) message_box(hint_box, 5, 16, ui_colours.col_normal, ui_colours.col_desk, hint, shadow);
        key = show_line_page(lines, page, index, shadow);
        close_window(hint_box);
        if (key.ch == 0 && key.ext == platform::keys::page_up && page > 0) {
            --page;
            index = page * lines_per_page;
        } else if (key.ch == 0 && key.ext == platform::keys::page_down && page + 1 < page_count) {
            ++page;
            index = page * lines_per_page;
        }
        if (key.ch == platform::keys::enter || key.ch == platform::keys::escape) break;
    }
    close_window(saved);
    return key.ch == platform::keys::escape ? FileListResult::Escaped : FileListResult::Chosen;
}

int list_index_left(int index, int n) {
    if (index >= names_per_column + 1) return index - names_per_column;
    index += names_per_page;
    while (index > n) index -= names_per_column;
    return index;
}

int list_index_right(int index, int n) {
    index += names_per_column;
    if (index > n) {
        index %= names_per_column;
        if (index == 0) index = names_per_column;
    }
    return index;
}

int list_frame_width(int n) { return std::min((n / names_per_column + 1) * 15 + 3, 79); }

std::string shorten_for_display(std::string_view text, std::size_t width) {
    if (text.size() <= width) return std::string(text);
    if (width == 0) return {};
    const std::size_t head = (width - 1) * 2 / 5;
    const std::size_t tail = width - 1 - head;
    return std::string(text.substr(0, head)) + "~" + std::string(text.substr(text.size() - tail));
}

FileListResult file_list(std::string_view template_text, std::string& name, std::uint16_t& page,
                         std::uint16_t& index, bool shadow) {
    name.clear();
    // The list's storage must be had before the directory is read.
    std::vector<std::string> names;
    try {
        names.reserve(max_list_names);
    } catch (const std::bad_alloc&) {
        show_error(not_enough_memory);
        return FileListResult::NothingListed;
    }
    platform::DirectorySearch search = platform::search_files(template_text, max_list_names);
    if (search.code != platform::search_found) {
        show_error(search.code);
        return FileListResult::NothingListed;
    }
    // The names come ascending by byte value.
    names = std::move(search.names);
    if (search.more) show_error(incomplete_file_list);

    // A position kept from an earlier run may lie beyond what the directory holds now.
    const std::size_t page_count = (names.size() + names_per_page - 1) / names_per_page;
    if (page < 1 || page > page_count) page = static_cast<std::uint16_t>(page < 1 ? 1 : page_count);

    SavedRect saved;
    save_rect(1, 1, platform::screen_columns, shadow ? 14 : 13, saved);
    bool page_changed = false;
    platform::Key key;
    std::size_t first = 0;
    for (;;) {
        first = static_cast<std::size_t>(page - 1) * names_per_page;
        const std::size_t remaining = names.size() - first;
        // A narrower page must not leave the wider frame of the page before on the screen.
        if (remaining < static_cast<std::size_t>(names_per_page) && page_changed) restore_rect(saved);
        const int n = static_cast<int>(std::min<std::size_t>(names_per_page, remaining));
        if (index < 1 || index > n) index = static_cast<std::uint16_t>(index < 1 ? 1 : n);

        std::string hint;
        if (remaining > static_cast<std::size_t>(names_per_page)) hint += "PgDn for more, ";
        if (first > 0) hint += "PgUp to go back ";
        SavedRect hint_box;
        if (!hint.empty()) message_box(hint_box, 5, 16, ui_colours.col_normal, ui_colours.col_desk, hint, shadow);

        key = show_page(names, first, index, shadow);
        close_window(hint_box);

        if (key.ch == 0 && key.ext == platform::keys::page_up && page > 1) {
            --page;
            index = 1;
            page_changed = true;
        } else if (key.ch == 0 && key.ext == platform::keys::page_down &&
                   remaining > static_cast<std::size_t>(names_per_page)) {
            ++page;
            index = 1;
            page_changed = true;
        }
        if (key.ch == platform::keys::enter || key.ch == platform::keys::escape) break;
    }
    close_window(saved);
    name = names[first + index - 1];
    return key.ch == platform::keys::escape ? FileListResult::Escaped : FileListResult::Chosen;
}

}  // namespace zavel::ui
