// The terminal presenter over ncursesw: the only file that sees curses.
#include "zavel/platform/presenters/terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string_view>
#include <vector>

#include "zavel/platform/cell_screen.h"
#include "zavel/platform/cp437.h"
#include "zavel/platform/files.h"
#include "zavel/platform/graphics_page.h"
#include "zavel/platform/presenters/page_cells.h"
#include "zavel/platform/presenters/sixel_encoder.h"
#include "zavel/platform/presenters/terminal_graphics.h"
#include "zavel/platform/temporaries.h"

namespace zavel::platform::presenters {
namespace {

// How long a character may follow Esc to make an Alt key, and curses' own wait inside
// escape sequences: short, so that a lone Esc answers at once.
constexpr int alt_follow_ms = 30;
constexpr int escape_delay_ms = 25;
// Blocking reads that fail this many times in a row mean the input has gone.
constexpr int dead_input_reads = 50;

// How attributes become curses colours.
enum class ColourMode {
    mono,       // normal, bright, underline, reverse, invisible and blink only
    eight,      // 8 colours, bright foregrounds in bold; pairs bg * 8 + fg, pair 0 as the default
    sixteen,    // 16 foreground colours; pairs 1 + bg * 16 + fg
};

// All of the module's state. At namespace scope, so that the signal handler reads a plain flag.
struct TerminalState {
    SCREEN* screen = nullptr;
    volatile std::sig_atomic_t active = 0;
    bool handlers_installed = false;
    ColourMode colours = ColourMode::mono;
    bool shown_valid = false;     // shown and the cursor fields mirror the terminal
    bool too_small = false;
    VideoBuffer shown{};
    int shown_cursor_col = 0;
    int shown_cursor_row = 0;
    bool shown_cursor_visible = false;
    std::deque<Key> pending;      // keys read ahead by key_waiting or an Esc that was not Alt
    bool shown_graphics = false;  // the terminal shows the graphics page
    bool graphics_pairs = false;  // pairs 129 to 384 are free for the page's 256 colour pairs
    std::array<short, 16> page_colours{};  // terminal colours of the page's colour numbers
    // Images: the protocol in use (blocks, sixel or kitty), the terminal's answer at start-up
    // with its size then, and what the image on the screen shows.
    TerminalGraphics graphics = TerminalGraphics::blocks;
    TerminalReply reply;
    int reply_columns = 0;
    int reply_rows = 0;
    bool image_shown = false;
    PicturePlacement image_placement;
    std::vector<std::uint8_t> image_pixels;
    std::array<Rgb8, 16> image_colours{};
};

TerminalState terminal;

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) in curses numbers.
constexpr std::array<short, 8> curses_of_pc = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                               COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

short terminal_colour(int pc) { return static_cast<short>(curses_of_pc[pc & 7] + ((pc & 8) != 0 ? 8 : 0)); }

void restore_terminal() {
    if (terminal.active == 0) return;
    terminal.active = 0;
    curs_set(1);
    endwin();
}

extern "C" void on_fatal_signal(int sig) {
    restore_terminal();
    remove_remembered_temporaries();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

extern "C" void on_exit_restore() { restore_terminal(); }

void install_handlers() {
    if (terminal.handlers_installed) return;
    terminal.handlers_installed = true;
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT}) {
        struct sigaction action {};
        action.sa_handler = on_fatal_signal;
        sigemptyset(&action.sa_mask);
        sigaction(sig, &action, nullptr);
    }
    std::atexit(on_exit_restore);
}

// Characters go out as UTF-8 whatever the user's locale says; the numeric locale stays "C".
void use_utf8_characters() {
    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
        if (std::setlocale(LC_CTYPE, name) != nullptr) return;
}

// The first colour pair of the graphics page: 256 pairs (top colour * 16 + bottom colour) follow.
constexpr int graphics_pair_base = 129;

void set_up_colours(bool monochrome) {
    terminal.colours = ColourMode::mono;
    terminal.graphics_pairs = false;
    if (monochrome || !has_colors() || start_color() == ERR) return;
    if (COLORS >= 16 && COLOR_PAIRS > 128) {
        terminal.colours = ColourMode::sixteen;
        for (int bg = 0; bg < 8; ++bg)
            for (int fg = 0; fg < 16; ++fg)
                init_pair(static_cast<short>(1 + bg * 16 + fg), terminal_colour(fg), terminal_colour(bg));
        terminal.graphics_pairs = COLORS >= 256 && COLOR_PAIRS >= graphics_pair_base + 256;
        terminal.page_colours.fill(-1);
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
        terminal.colours = ColourMode::eight;
        assume_default_colors(COLOR_BLACK, COLOR_BLACK);
        for (int bg = 0; bg < 8; ++bg)
            for (int fg = 0; fg < 8; ++fg)
                if (bg * 8 + fg != 0)
                    init_pair(static_cast<short>(bg * 8 + fg), terminal_colour(fg), terminal_colour(bg));
    }
}

struct CellLook {
    attr_t attrs = A_NORMAL;
    short pair = 0;
    bool invisible = false;
};

CellLook look_of(std::uint8_t attr) {
    CellLook look;
    const int fg = attr & 0x0F;
    const int bg = (attr >> 4) & 0x07;
    if ((attr & 0x80) != 0) look.attrs |= A_BLINK;
    switch (terminal.colours) {
    case ColourMode::sixteen:
        look.pair = static_cast<short>(1 + bg * 16 + fg);
        break;
    case ColourMode::eight:
        look.pair = static_cast<short>(bg * 8 + (fg & 7));
        if ((fg & 8) != 0) look.attrs |= A_BOLD;
        break;
    case ColourMode::mono:
        // The monochrome adapter's reading of an attribute.
        if ((attr & 0x77) == 0x00) {
            look.invisible = true;
        } else if ((attr & 0x77) == 0x70) {
            look.attrs |= A_REVERSE;
        } else if ((attr & 0x07) == 0x01) {
            look.attrs |= A_UNDERLINE;
        }
        if ((fg & 8) != 0) look.attrs |= A_BOLD;
        break;
    }
    return look;
}

void draw_cell(int col, int row, std::uint8_t ch, std::uint8_t attr) {
    const CellLook look = look_of(attr);
    wchar_t text[2] = {static_cast<wchar_t>(look.invisible ? U' ' : cp437_to_unicode(ch)), L'\0'};
    cchar_t cell;
    setcchar(&cell, text, look.attrs, look.pair, nullptr);
    // The bottom right cell reports an error (the cursor cannot move past it) but is drawn.
    mvadd_wch(row, col, &cell);
}

bool terminal_fits() {
    int rows = 0;
    int cols = 0;
    getmaxyx(stdscr, rows, cols);
    return rows >= screen_rows && cols >= screen_columns;
}

void show_too_small() {
    int rows = 0;
    int cols = 0;
    getmaxyx(stdscr, rows, cols);
    attr_t attrs = A_NORMAL;
    short pair = 0;
    if (terminal.colours == ColourMode::sixteen) pair = 1 + 7;
    if (terminal.colours == ColourMode::eight) pair = 7;
    wattr_set(stdscr, attrs, pair, nullptr);
    erase();
    const std::string lines[] = {
        "zavel needs a terminal of at least 80 x 25 characters.",
        "This one has " + std::to_string(cols) + " x " + std::to_string(rows) + ".",
        "Enlarge it to go on.",
    };
    int row = 0;
    for (const std::string& line : lines) {
        if (row >= rows) break;
        mvaddnstr(row++, 0, line.c_str(), cols);
    }
    curs_set(0);
    refresh();
}

// One terminal cell of the page: its upper and lower half in colour numbers.
void draw_half_blocks(int col, int row, int top, int bottom, const std::array<Rgb8, 16>& shown) {
    wchar_t text[2] = {L'\u2580', L'\0'};
    attr_t attrs = A_NORMAL;
    short pair = 0;
    switch (terminal.colours) {
    case ColourMode::sixteen:
        if (terminal.graphics_pairs) {
            pair = static_cast<short>(graphics_pair_base + top * 16 + bottom);
        } else {
            // Sixteen foregrounds but eight backgrounds: the lower half takes the nearest of eight.
            pair = static_cast<short>(1 + nearest_pc_colour(shown[static_cast<std::size_t>(bottom)], 8) * 16 +
                                      nearest_pc_colour(shown[static_cast<std::size_t>(top)], 16));
        }
        break;
    case ColourMode::eight: {
        const int fg = nearest_pc_colour(shown[static_cast<std::size_t>(top)], 16);
        pair = static_cast<short>(nearest_pc_colour(shown[static_cast<std::size_t>(bottom)], 8) * 8 + (fg & 7));
        if ((fg & 8) != 0) attrs |= A_BOLD;
        break;
    }
    case ColourMode::mono:
        // Lit or dark halves, in the terminal's own two colours.
        text[0] = top != 0 ? (bottom != 0 ? L'\u2588' : L'\u2580') : (bottom != 0 ? L'\u2584' : L' ');
        break;
    }
    cchar_t cell;
    setcchar(&cell, text, attrs, pair, nullptr);
    mvadd_wch(row, col, &cell);
}

// Shows the graphics page downsampled to the terminal (page_cells): each cell a half-block
// character whose upper half is the foreground and lower half the background.
void present_blocks() {
    const GraphicsPage& g = graphics_page();
    const std::array<Rgb8, 16> shown = g.shown_colours();
    if (terminal.colours == ColourMode::sixteen && terminal.graphics_pairs) {
        std::array<short, 16> wanted{};
        for (std::size_t c = 0; c < 16; ++c) wanted[c] = static_cast<short>(nearest_xterm_colour(shown[c]));
        if (wanted != terminal.page_colours) {
            terminal.page_colours = wanted;
            for (int top = 0; top < 16; ++top)
                for (int bottom = 0; bottom < 16; ++bottom)
                    init_pair(static_cast<short>(graphics_pair_base + top * 16 + bottom),
                              wanted[static_cast<std::size_t>(top)], wanted[static_cast<std::size_t>(bottom)]);
        }
    }
    int rows = 0;
    int cols = 0;
    getmaxyx(stdscr, rows, cols);
    const PageCells cells = page_cells(g, cols, rows);
    if (!terminal.shown_graphics || !terminal.shown_valid || terminal.image_shown) {
        wattr_set(stdscr, A_NORMAL, 0, nullptr);
        erase();
        if (terminal.image_shown) clearok(stdscr, TRUE);
        terminal.image_shown = false;
    }
    for (int r = 0; r < cells.rows; ++r)
        for (int i = 0; i < cells.columns; ++i) {
            const auto at = static_cast<std::size_t>(r * cells.columns + i);
            draw_half_blocks(cells.left + i, r, cells.top[at], cells.bottom[at], shown);
        }
    curs_set(0);
    terminal.shown_graphics = true;
    terminal.shown_valid = true;
    terminal.too_small = false;
    refresh();
}

// Writes bytes to the terminal behind curses' back, after what curses has sent.
void write_raw(std::string_view bytes) {
    std::fflush(stdout);
    write_all(STDOUT_FILENO, bytes);
}

// Takes an image off the screen: kitty keeps images apart from the text; a sixel image goes
// with the text under it when curses clears the screen at its next refresh.
void remove_image() {
    if (!terminal.image_shown) return;
    if (terminal.graphics == TerminalGraphics::kitty) write_raw(kitty_delete_images());
    clearok(stdscr, TRUE);
    terminal.image_shown = false;
}

// The terminal's text area in pixels: as the terminal driver reports it, else as the terminal
// answered at start-up (for the size it had then); 0 x 0 when neither knows.
std::pair<int, int> text_area_pixels(int cols, int rows) {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_xpixel > 0 && size.ws_ypixel > 0)
        return {size.ws_xpixel, size.ws_ypixel};
    if (terminal.reply.text_width_px > 0 && terminal.reply_columns > 0 && terminal.reply_rows > 0)
        return {terminal.reply.text_width_px * cols / terminal.reply_columns,
                terminal.reply.text_height_px * rows / terminal.reply_rows};
    return {0, 0};
}

// Shows the graphics page as one sixel or kitty image at full resolution (place_picture), sent
// again only when the page, its colours or the terminal's size changed. False when no image can
// be made (the terminal is too small, the encoding failed): the caller shows half blocks then.
bool present_image() {
    const GraphicsPage& g = graphics_page();
    const std::array<Rgb8, 16> shown = g.shown_colours();
    int rows = 0;
    int cols = 0;
    getmaxyx(stdscr, rows, cols);
    const auto [width_px, height_px] = text_area_pixels(cols, rows);
    const bool sixel = terminal.graphics == TerminalGraphics::sixel;
    PictureRoom room{cols, rows, width_px, height_px, 0, 0, sixel};
    if (sixel) {
        // A picture larger than the terminal takes would be cut.
        const bool told = terminal.reply.sixel_max_width > 0;
        room.max_width = told ? terminal.reply.sixel_max_width : assumed_sixel_max;
        room.max_height = told ? terminal.reply.sixel_max_height : assumed_sixel_max;
    }
    const PicturePlacement placement = place_picture(g, room);
    if (placement.width < 1 || placement.height < 1) return false;
    const bool fresh = !terminal.shown_graphics || !terminal.shown_valid || !terminal.image_shown ||
                       placement != terminal.image_placement;
    if (!fresh && terminal.image_pixels == g.pixels() && terminal.image_colours == shown) return true;

    std::string image;
    if (sixel) {
        image =
            encode_sixel(scaled_page(g, placement.width, placement.height), placement.width, placement.height, shown);
    } else {
        image = kitty_image(g, placement, width_px == 0);
    }
    if (image.empty()) return false;
    if (fresh) {
        // A blank screen under the new picture.
        remove_image();
        wattr_set(stdscr, A_NORMAL, 0, nullptr);
        erase();
        clearok(stdscr, TRUE);
        curs_set(0);
        refresh();
    }
    write_raw("\x1b[" + std::to_string(placement.row + 1) + ";" + std::to_string(placement.column + 1) + "H" + image);
    terminal.image_shown = true;
    terminal.image_placement = placement;
    terminal.image_pixels = g.pixels();
    terminal.image_colours = shown;
    terminal.shown_graphics = true;
    terminal.shown_valid = true;
    terminal.too_small = false;
    return true;
}

void present_graphics() {
    if (terminal.graphics != TerminalGraphics::blocks && present_image()) return;
    present_blocks();
}

void present_screen() {
    if (graphics_active()) {
        present_graphics();
        return;
    }
    if (terminal.shown_graphics) {
        // Back from the page: the whole text screen is drawn again, over a cleared screen when
        // an image covered it.
        terminal.shown_graphics = false;
        terminal.shown_valid = false;
        remove_image();
    }
    if (!terminal_fits()) {
        if (!terminal.too_small) {
            terminal.too_small = true;
            terminal.shown_valid = false;
        }
        show_too_small();
        return;
    }
    if (terminal.too_small) {
        terminal.too_small = false;
        terminal.shown_valid = false;
    }
    const VideoBuffer& cells = video_buffer();
    if (!terminal.shown_valid) erase();
    for (std::size_t at = 0; at < screen_bytes; at += 2) {
        if (terminal.shown_valid && terminal.shown[at] == cells[at] && terminal.shown[at + 1] == cells[at + 1])
            continue;
        const int cell = static_cast<int>(at / 2);
        draw_cell(cell % screen_columns, cell / screen_columns, cells[at], cells[at + 1]);
        terminal.shown[at] = cells[at];
        terminal.shown[at + 1] = cells[at + 1];
    }
    const bool visible = (cursor_shape() & cursor_hidden) == 0;
    if (!terminal.shown_valid || visible != terminal.shown_cursor_visible) curs_set(visible ? 1 : 0);
    terminal.shown_cursor_visible = visible;
    terminal.shown_cursor_col = cursor_screen_column();
    terminal.shown_cursor_row = cursor_screen_row();
    move(terminal.shown_cursor_row - 1, terminal.shown_cursor_col - 1);
    terminal.shown_valid = true;
    refresh();
}

std::optional<Key> function_key(wint_t code) {
    switch (code) {
    case KEY_UP: return Key{0, keys::up};
    case KEY_DOWN: return Key{0, keys::down};
    case KEY_LEFT: return Key{0, keys::left};
    case KEY_RIGHT: return Key{0, keys::right};
    case KEY_PPAGE:
    case KEY_A3: return Key{0, keys::page_up};
    case KEY_NPAGE:
    case KEY_C3: return Key{0, keys::page_down};
    case KEY_HOME:
    case KEY_A1:
    case KEY_FIND: return Key{0, keys::home};
    case KEY_END:
    case KEY_C1:
    case KEY_SELECT: return Key{0, keys::end};
    case KEY_IC: return Key{0, keys::insert};
    case KEY_DC: return Key{0, keys::del};
    case KEY_BTAB: return Key{0, keys::shift_tab};
    case KEY_BACKSPACE: return Key{keys::backspace, 0};
    case KEY_ENTER: return Key{keys::enter, 0};
    default: break;
    }
    for (int n = 1; n <= 10; ++n)
        if (code == static_cast<wint_t>(KEY_F(n))) return Key{0, static_cast<std::uint8_t>(keys::f1 + n - 1)};
    return std::nullopt;
}

std::optional<Key> character_key(wint_t c) {
    switch (c) {
    case 127:
    case 8: return Key{keys::backspace, 0};
    case 10:
    case 13: return Key{keys::enter, 0};
    default: break;
    }
    if (c < 32) return Key{static_cast<std::uint8_t>(c), 0};
    if (const auto code = unicode_to_cp437(static_cast<char32_t>(c))) return Key{*code, 0};
    return std::nullopt;
}

// One read from curses with a timeout (-1 waits). Results: a key, nothing (no input, a resize
// or an unknown key), or input_ended.
struct ReadResult {
    std::optional<Key> key;
    bool got_input = false;
    bool input_ended = false;
};

ReadResult read_once(int timeout_ms) {
    ReadResult result;
    timeout(timeout_ms);
    wint_t c = 0;
    const int kind = get_wch(&c);
    if (kind == ERR) return result;
    result.got_input = true;
    if (kind == KEY_CODE_YES) {
        if (c == KEY_RESIZE) {
            terminal.shown_valid = false;
            present_screen();
            return result;
        }
        result.key = function_key(c);
        return result;
    }
    if (c != 27) {
        result.key = character_key(c);
        return result;
    }
    // Esc: a letter right behind it is Alt with that letter; anything else stays for later.
    timeout(alt_follow_ms);
    wint_t next = 0;
    const int next_kind = get_wch(&next);
    result.key = Key{keys::escape, 0};
    if (next_kind == OK && next < 128 && alt_letter_code(static_cast<char>(next)) != 0) {
        result.key = Key{0, alt_letter_code(static_cast<char>(next))};
    } else if (next_kind == OK) {
        if (next == 27) {
            terminal.pending.push_back(Key{keys::escape, 0});
        } else if (const auto k = character_key(next)) {
            terminal.pending.push_back(*k);
        }
    } else if (next_kind == KEY_CODE_YES) {
        if (const auto k = function_key(next)) terminal.pending.push_back(*k);
    }
    return result;
}

}  // namespace

std::unique_ptr<TerminalPresenter> TerminalPresenter::start(bool monochrome, TerminalGraphics graphics,
                                                            std::string& error) {
    if (terminal.active != 0) {
        error = "the terminal is already in use";
        return nullptr;
    }
    if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
        error = "standard input and output must be a terminal";
        return nullptr;
    }
    terminal.reply = TerminalReply{};
    terminal.reply_columns = 0;
    terminal.reply_rows = 0;
    if (graphics == TerminalGraphics::automatic) {
        // Asked before curses starts, so that the answers do not reach it as keys.
        terminal.reply = ask_terminal(STDIN_FILENO, STDOUT_FILENO, terminal_answer_timeout_ms);
        winsize size{};
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
            terminal.reply_columns = size.ws_col;
            terminal.reply_rows = size.ws_row;
        }
        graphics = graphics_of_reply(terminal.reply);
    }
    terminal.graphics = graphics;
    terminal.image_shown = false;
    use_utf8_characters();
    set_escdelay(escape_delay_ms);
    terminal.screen = newterm(nullptr, stdout, stdin);
    if (terminal.screen == nullptr) {
        const char* term = std::getenv("TERM");
        error = std::string("cannot use the terminal (TERM=") + (term != nullptr ? term : "") + ")";
        return nullptr;
    }
    set_term(terminal.screen);
    terminal.active = 1;
    install_handlers();
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    set_up_colours(monochrome);
    terminal.shown_valid = false;
    terminal.too_small = false;
    terminal.pending.clear();
    return std::unique_ptr<TerminalPresenter>(new TerminalPresenter());
}

TerminalPresenter::~TerminalPresenter() { shutdown(); }

void TerminalPresenter::present() {
    if (terminal.active != 0) present_screen();
}

std::optional<Key> TerminalPresenter::next_key() {
    int failed_reads = 0;
    while (terminal.active != 0) {
        if (!terminal.pending.empty()) {
            const Key key = terminal.pending.front();
            terminal.pending.pop_front();
            return key;
        }
        const ReadResult r = read_once(-1);
        if (!r.got_input) {
            if (++failed_reads >= dead_input_reads) return std::nullopt;
            continue;
        }
        failed_reads = 0;
        // Keys typed while the screen cannot be shown are not acted upon blind.
        if (r.key && !terminal.too_small) return r.key;
    }
    return std::nullopt;
}

bool TerminalPresenter::key_waiting() {
    if (terminal.active == 0) return false;
    while (terminal.pending.empty()) {
        const ReadResult r = read_once(0);
        if (!r.got_input) return false;
        if (r.key && !terminal.too_small) terminal.pending.push_back(*r.key);
    }
    return true;
}

void TerminalPresenter::delay(unsigned ms) { napms(static_cast<int>(ms)); }

void TerminalPresenter::shutdown() {
    if (terminal.active == 0) return;
    restore_terminal();
    delscreen(terminal.screen);
    terminal.screen = nullptr;
}

}  // namespace zavel::platform::presenters
