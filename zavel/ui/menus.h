// Bar and pop-up menus, their colour records and the program's constant menu records.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "zavel/ui/windows.h"

namespace zavel::ui {

// Five attributes of a menu: bar menus (bar, help line, hot letter, highlighted item, hot letter
// of the highlighted item), pop-up menus (frame, item text and fill, hot letter, highlighted
// item, hot letter of the highlighted item).
using MenuColours = std::array<std::uint8_t, 5>;

// A one-line menu on row 1 with a help line on row 2.
struct BarMenu {
    std::array<std::string, 8> items;       // labels, up to 10 characters
    std::array<std::string, 8> help_lines;  // up to 50 characters
    std::string hot_keys;                   // the key of item i is character i
    std::array<std::uint8_t, 8> item_columns{};  // set each time the bar is drawn
    std::uint8_t item_count = 0;
    std::uint8_t selected = 1;  // 1-based, remembered between runs
    MenuColours colours{0x07, 0x0F, 0x0F, 0x70, 0x01};
};

// A framed vertical menu.
struct PopupMenu {
    SavedRect window;  // the screen under the open menu
    std::uint8_t item_count = 0;
    std::array<std::string, 5> items;  // labels, up to 40 characters
    std::string hot_keys;              // the key of item i is character i
    std::array<std::uint8_t, 5> hot_positions{1, 1, 1, 1, 1};  // 1-based, within each item
    MenuColours colours{0x70, 0x07, 0x0F, 0x70, 0x01};
    std::uint8_t selected = 1;  // 1-based, remembered between runs
};

// The colour record of the bar menus.
inline constexpr MenuColours bar_menu_colours{0x3F, 0x70, 0x3C, 0x1F, 0x1C};
// The colour record of the pop-up menus.
inline constexpr MenuColours popup_menu_colours{0x6F, 0x3E, 0x3F, 0x1C, 0x1F};

// The menus of the program; their selection, positions and colours change at run time.
struct MenuRecords {
    BarMenu main_menu;
    BarMenu file_output_bar_menu;
    PopupMenu time_path_colour_menu;
    PopupMenu range_menu;
    PopupMenu kernel_view_menu;
};
extern MenuRecords menu_records;
// The records by their own names.
inline BarMenu& main_menu = menu_records.main_menu;
inline BarMenu& file_output_bar_menu = menu_records.file_output_bar_menu;
inline PopupMenu& time_path_colour_menu = menu_records.time_path_colour_menu;
inline PopupMenu& range_menu = menu_records.range_menu;
inline PopupMenu& kernel_view_menu = menu_records.kernel_view_menu;

// Puts every menu record back to its start state (item 1 selected, monochrome colours).
void reset_menu_records();

// Draws the bar and runs it: returns a hot-key letter (Enter gives the selected item's) or 27.
std::uint8_t run_bar_menu(BarMenu& menu, const MenuColours& colours);
// Opens the menu's window with its top-left corner at (x, y) and draws the items; nothing is
// drawn when the window does not fit (the record's window stays none).
void draw_popup_menu(int x, int y, PopupMenu& menu, const MenuColours& colours, bool shadow);
// Runs a drawn pop-up menu: a hot-key letter or 27; the window stays open. A menu whose window
// could not be opened answers 27 at once.
std::uint8_t run_popup_menu(PopupMenu& menu);

}  // namespace zavel::ui
