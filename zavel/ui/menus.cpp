// Bar and pop-up menus.
#include "zavel/ui/menus.h"

#include <algorithm>
#include <cassert>

#include "zavel/platform/keyboard.h"
#include "zavel/ui/screen.h"

namespace zavel::ui {

namespace {

// Label, help line and hot_keys character at the same index belong to one item, so the three lists
// must keep the same order. run_bar_menu returns the letter, not the index, so changing a letter
// changes the value its callers have to test. Each letter is also the first character of its
// label, the one write_bar_item colours as hot.
BarMenu make_main_menu() {
    BarMenu m;
    m.items = {"File", "Schoener", "Input", "3D hist.", "Time path", "Mode/mean", "Range", "Quit"};
    m.help_lines = {"Input a UTM points file",
                    "Calculate Schoener index for chosen file",
                    "Set file input parameters",
                    "3D histogram to screen",
                    "Plot path over time",
                    "Toggle from mean to mode",
                    "Compute home range estimates",
                    "Exit the program"};
    m.hot_keys = "FSI3TMRQ";
    m.item_count = 8;
    return m;
}

BarMenu make_file_output_bar_menu() {
    BarMenu m;
    m.items = {"J/T", "MCP", "AK", "UNIX/DOS", "Quit"};
    m.help_lines = {"Output Jennrich-Turner contour",
                    "Output Minimum Convex Polygon coordinates",
                    "Output Adaptive Kernel contour",
                    "Toggle output between UNIX and DOS format",
                    "Exit menu"};
    m.hot_keys = "JMAUQ";
    m.item_count = 5;
    return m;
}

// Takes at most 5 items, since the copy into the fixed array has no check. hot_positions counts
// from 1 within the label: in "color by Bird" the B is character 10. Slots without an item hold 1.
PopupMenu make_popup(std::initializer_list<std::string> items, std::string hot_keys,
                     std::array<std::uint8_t, 5> hot_positions) {
    PopupMenu m;
    std::copy(items.begin(), items.end(), m.items.begin());
    m.item_count = static_cast<std::uint8_t>(items.size());
    m.hot_keys = std::move(hot_keys);
    m.hot_positions = hot_positions;
    return m;
}

MenuRecords start_menu_records() {
    MenuRecords r;
    r.main_menu = make_main_menu();
    r.file_output_bar_menu = make_file_output_bar_menu();
    r.time_path_colour_menu =
        make_popup({"color by Bird", "color by Season", "breeding/Non-breeding"}, "BSN", {10, 10, 10, 1, 1});
    r.range_menu = make_popup({"Jennrich/Turner", "Adaptive kernel", "MCP", "Statistics", "File output"}, "JAMSF",
                              {1, 1, 1, 1, 1});
    r.kernel_view_menu = make_popup({"Contours", "3d Plot"}, "CP", {1, 4, 1, 1, 1});
    return r;
}

struct Key {
    std::uint8_t ch;
    std::uint8_t ext;
};

// Reads keys (characters upper-cased) until one a menu acts on: a hot key, Enter, escape or
// one of the two arrow keys of the menu's direction.
Key read_menu_key(const std::string& hot_keys, std::uint8_t back, std::uint8_t forward) {
    for (;;) {
        const platform::Key key = platform::read_key();
        const std::uint8_t ch = upper_case(key.ch);
        const std::uint8_t ext = ch == 0 ? key.ext : 0;
        // Hot keys are tested first; a character outside the list, or an arrow of the other
        // direction, falls through and the loop reads on. Keys come straight from the platform
        // here, so page hot keys are skipped like other unlisted keys.
        if (ch != 0 && char_pos(static_cast<char>(ch), hot_keys) > 0) return {ch, 0};
        if (ch == platform::keys::enter || ch == platform::keys::escape) return {ch, 0};
        if (ch == 0 && (ext == back || ext == forward)) return {0, ext};
    }
}

// Moves the selection one step, wrapping from the last item to the first and back.
std::uint8_t step_selection(std::uint8_t selected, std::uint8_t count, bool forward) {
    // With 8 items, forward from 8 gives 1 and back from 1 gives 8; a lone item stays selected.
    if (forward) return selected >= count ? 1 : static_cast<std::uint8_t>(selected + 1);
    return selected <= 1 ? count : static_cast<std::uint8_t>(selected - 1);
}

// Acts on a menu key: 0 to go on (the selection moved), else the menu's result.
std::uint8_t menu_result(const Key& key, std::uint8_t& selected, std::uint8_t count,
                         const std::string& hot_keys, std::uint8_t forward) {
    if (key.ch == 0) {
        selected = step_selection(selected, count, key.ext == forward);
        return 0;
    }
    // Enter returns the letter of the selected item, so callers handle it like the hot key: in the
    // main menu item 3 gives I. selected must be within 1 to count here, which both run functions
    // ensure before their loop.
    if (key.ch == platform::keys::enter) return static_cast<std::uint8_t>(hot_keys[selected - 1u]);
    if (key.ch == platform::keys::escape) return platform::keys::escape;
    // Typing a hot key also moves the selection, so T in the main menu leaves item 5 selected for
    // the next run. Escape leaves it alone.
    selected = static_cast<std::uint8_t>(char_pos(static_cast<char>(key.ch), hot_keys));
    return key.ch;
}

void write_bar_item(const BarMenu& m, int i, std::uint8_t label_attr, std::uint8_t hot_attr) {
    const std::uint16_t at = cell_offset(m.item_columns[static_cast<std::size_t>(i - 1)], 1);
    const std::string& label = m.items[static_cast<std::size_t>(i - 1)];
    write_cells(at, label_attr, label);
    if (!label.empty()) set_cell_attr(at, 1, hot_attr);
}

// The screen position of a drawn pop-up menu's top-left corner.
void popup_corner(const PopupMenu& m, int& x, int& y) {
    // Undoes cell_offset, with 160 bytes to a row and 2 to a cell: offset 328 gives column 328 %
    // 160 / 2 + 1 = 5 and row 328 / 160 + 1 = 3. The window must be open, as the handle is
    // dereferenced.
    x = m.window->offset % 160 / 2 + 1;
    y = m.window->offset / 160 + 1;
}

void write_popup_item(const PopupMenu& m, int i, std::uint8_t item_attr, std::uint8_t hot_attr) {
    int x = 0;
    int y = 0;
    popup_corner(m, x, y);
    const auto index = static_cast<std::size_t>(i - 1);
    // Column x holds the frame and x + 1 a blank, so the text starts at x + 2; item 1 sits on the
    // row below the top frame.
    const std::uint16_t at = cell_offset(x + 2, y + i);
    write_cells(at, item_attr, m.items[index]);
    if (m.hot_positions[index] >= 1 && m.hot_positions[index] <= m.items[index].size()) {
        set_cell_attr(static_cast<std::uint16_t>(at + (m.hot_positions[index] - 1) * 2), 1, hot_attr);
    }
}

}  // namespace

MenuRecords menu_records = start_menu_records();

// Assigns into the same object, so the header's references such as main_menu stay bound. It closes
// no window: a pop-up still open loses its saved screen, so close it first.
void reset_menu_records() { menu_records = start_menu_records(); }

std::uint8_t run_bar_menu(BarMenu& menu, const MenuColours& colours) {
    // With no items the division for step would fail, and with fewer hot_keys characters than
    // items Enter would index past the letters.
    assert(menu.item_count >= 1 && menu.item_count <= 8);
    assert(menu.hot_keys.size() >= menu.item_count);
    if (colour_display()) menu.colours = colours;
    const auto [bar, help, hot, lit, lit_hot] = menu.colours;

    fill_cells(cell_offset(1, 1), 80, ' ', bar);
    // Items share the row evenly: 8 items start at columns 1, 11, 21 and so on up to 71, 5 items
    // at 1, 17, 33, 49 and 65.
    const int step = 80 / menu.item_count;
    for (int i = 1; i <= menu.item_count; ++i) {
        menu.item_columns[static_cast<std::size_t>(i - 1)] = static_cast<std::uint8_t>(1 + (i - 1) * step);
        write_bar_item(menu, i, bar, hot);
    }
    if (menu.selected < 1 || menu.selected > menu.item_count) menu.selected = 1;

    for (;;) {
        write_bar_item(menu, menu.selected, lit, lit_hot);
        fill_cells(cell_offset(1, 2), 80, ' ', help);
        write_cells(cell_offset(1, 2), help, menu.help_lines[menu.selected - 1u]);

        const Key key = read_menu_key(menu.hot_keys.substr(0, menu.item_count), platform::keys::left,
                                      platform::keys::right);
        // Must come before menu_result, which changes selected; afterwards the old item would stay
        // lit.
        write_bar_item(menu, menu.selected, bar, hot);
        const std::uint8_t result =
            menu_result(key, menu.selected, menu.item_count, menu.hot_keys, platform::keys::right);
        if (result != 0) return result;
    }
}

void draw_popup_menu(int x, int y, PopupMenu& menu, const MenuColours& colours, bool shadow) {
    assert(menu.item_count >= 1 && menu.item_count <= 5);
    if (colour_display()) menu.colours = colours;
    std::size_t w = 0;
    for (int i = 0; i < menu.item_count; ++i) w = std::max(w, menu.items[static_cast<std::size_t>(i)].size());
    // The width is the longest label plus two frame columns and two blanks: at x = 10 a
    // 15-character label fills columns 12 to 26 and the right frame stands at 28.
    const int x2 = x + static_cast<int>(w) + 3;
    const int y2 = y + menu.item_count + 1;
    if (open_framed_window(menu.window, x, y, x2, y2, menu.colours[0], menu.colours[1], shadow)) return;
    for (int i = 1; i <= menu.item_count; ++i) write_popup_item(menu, i, menu.colours[1], menu.colours[2]);
}

std::uint8_t run_popup_menu(PopupMenu& menu) {
    if (!menu.window) return platform::keys::escape;
    const auto [frame, item, hot, lit, lit_hot] = menu.colours;
    (void)frame;
    if (menu.selected < 1 || menu.selected > menu.item_count) menu.selected = 1;
    for (;;) {
        write_popup_item(menu, menu.selected, lit, lit_hot);
        const Key key =
            read_menu_key(menu.hot_keys.substr(0, menu.item_count), platform::keys::up, platform::keys::down);
        write_popup_item(menu, menu.selected, item, hot);
        const std::uint8_t result =
            menu_result(key, menu.selected, menu.item_count, menu.hot_keys, platform::keys::down);
        if (result != 0) return result;
    }
}

}  // namespace zavel::ui
