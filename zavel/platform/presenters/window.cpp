// The window presenter over SDL2: the only file that sees SDL.
#include "zavel/platform/presenters/window.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "zavel/platform/cell_screen.h"
#include "zavel/platform/cp437.h"
#include "zavel/platform/font.h"
#include "zavel/platform/graphics_page.h"
#include "zavel/platform/presenters/window_scaling.h"

namespace zavel::platform::presenters {
namespace {

// The text screen's picture: 80 x 25 cells of 8 x 16 pixels (font rows doubled).
constexpr int cell_width = 8;
constexpr int cell_height = 16;
// At 80 x 25 cells this makes a frame of 640 x 400 pixels, which is not 4:3, so window_scaling
// stretches its height to fit the target.
constexpr int text_width = screen_columns * cell_width;
constexpr int text_height = screen_rows * cell_height;
// The window's first size; everything is shown as a 4:3 picture in it (window_scaling).
constexpr int view_width = 640;
constexpr int view_height = 480;
// How often a waiting read looks at the window again.
constexpr Uint32 wait_slice_ms = 50;

// The 16 text colours in PC order, as 0xRRGGBB.
constexpr std::array<std::uint32_t, 16> text_colours = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// Sets the top byte, the alpha of SDL_PIXELFORMAT_ARGB8888, to fully opaque: 0x0000AA becomes
// 0xFF0000AA.
std::uint32_t argb(std::uint32_t rgb) { return 0xFF000000u | rgb; }

// The defaults, black on black without underline, are what colours_of returns for an attribute
// that hides its text.
struct CellColours {
    std::uint32_t fg = 0, bg = 0;
    bool underline = false;
};

// On a colour display the low four bits pick the foreground and bits 4 to 6 the background; bit 7
// is masked off, so 0x1E and 0x9E both give yellow (14) on blue (1).
CellColours colours_of(std::uint8_t attr) {
    CellColours c;
    if (colour_display()) {
        c.fg = text_colours[attr & 0x0F];
        c.bg = text_colours[(attr >> 4) & 0x07];
        return c;
    }
    // The monochrome adapter's reading of an attribute.
    const std::uint32_t normal = 0xAAAAAA;
    const std::uint32_t bright = 0xFFFFFF;
    // The mask leaves out the bright bit and bit 7, so 0x00, 0x08, 0x80 and 0x88 all show nothing.
    // This test and the next must come before the general case, which would draw such cells in
    // grey or white on black.
    if ((attr & 0x77) == 0x00) return c;
    if ((attr & 0x77) == 0x70) {
        c.fg = 0x000000;
        c.bg = normal;
        return c;
    }
    // The other background bits have no effect here: 0x1E is bright white on black, while 0x01 is
    // normal grey with an underline.
    c.fg = (attr & 0x08) != 0 ? bright : normal;
    c.underline = (attr & 0x07) == 0x01;
    return c;
}

// Fills the first field of Key for keys that have a character and the second, with the first 0,
// for those that have just a code. Alt is tested before Ctrl, so a letter pressed with both counts
// as an Alt letter.
std::optional<Key> key_of(const SDL_Keysym& k) {
    const bool alt = (k.mod & KMOD_ALT) != 0;
    const bool ctrl = (k.mod & KMOD_CTRL) != 0;
    const bool shift = (k.mod & KMOD_SHIFT) != 0;
    if (alt && k.sym >= SDLK_a && k.sym <= SDLK_z)
        return Key{0, alt_letter_code(static_cast<char>('a' + (k.sym - SDLK_a)))};
    // SDL's letter key codes are consecutive, so the subtraction gives the control character:
    // Ctrl+A is 1, Ctrl+C is 3 and Ctrl+Z is 26.
    if (ctrl && k.sym >= SDLK_a && k.sym <= SDLK_z) return Key{static_cast<std::uint8_t>(1 + (k.sym - SDLK_a)), 0};
    switch (k.sym) {
        case SDLK_UP:
            return Key{0, keys::up};
        case SDLK_DOWN:
            return Key{0, keys::down};
        case SDLK_LEFT:
            return Key{0, keys::left};
        case SDLK_RIGHT:
            return Key{0, keys::right};
        case SDLK_PAGEUP:
            return Key{0, keys::page_up};
        case SDLK_PAGEDOWN:
            return Key{0, keys::page_down};
        case SDLK_HOME:
            return Key{0, keys::home};
        case SDLK_END:
            return Key{0, keys::end};
        case SDLK_INSERT:
            return Key{0, keys::insert};
        case SDLK_DELETE:
            return Key{0, keys::del};
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return Key{keys::enter, 0};
        case SDLK_ESCAPE:
            return Key{keys::escape, 0};
        case SDLK_BACKSPACE:
            return Key{keys::backspace, 0};
        case SDLK_TAB:
            return shift ? Key{0, keys::shift_tab} : Key{keys::tab, 0};
        default:
            break;
    }
    // F1 to F10 are consecutive in SDL and are mapped by offset, so F3 becomes keys::f1 + 2. F11
    // and F12 fall through to nullopt.
    if (k.sym >= SDLK_F1 && k.sym <= SDLK_F10) return Key{0, static_cast<std::uint8_t>(keys::f1 + (k.sym - SDLK_F1))};
    // Printable characters come as text input.
    return std::nullopt;
}

// Decodes UTF-8 text input into PC character bytes (characters outside the set are dropped).
void push_text(std::string_view text, std::deque<Key>& out) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t length = 1;
        const std::optional<char32_t> c = decode_utf8(text, at, length);
        at += length;
        // Control characters and DEL are dropped here; Enter, Tab, Escape and Backspace reach the
        // queue through key_of instead.
        if (c && *c >= 32 && *c != 127)
            if (const auto code = unicode_to_cp437(*c)) out.push_back(Key{*code, 0});
    }
}

// True when the environment names a display for SDL: an X display, a Wayland one, or a video
// driver chosen by hand.
bool display_named() {
    // A variable that is set but empty counts as not set.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

// Drivers that open windows nobody sees: SDL falls back to them when it finds no display.
bool shows_nothing(const char* driver) {
    // The null test has to come first, since strcmp must not be given a null pointer.
    return driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

constexpr const char* no_display_error = "cannot open a window: no display";

}  // namespace

// Owns the SDL objects and the state between calls. Events enter through handle, which queues keys
// in pending; pictures are built in frame by one of the two draw functions and reach the window
// through show.
struct WindowPresenter::Sdl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int texture_width = 0;
    int texture_height = 0;
    // The picture enlarged by whole pixels, drawn into the window smoothed; none when the renderer
    // has no render targets (the picture is then smoothed straight into the window).
    SDL_Texture* prescaled = nullptr;
    int prescaled_width = 0;
    int prescaled_height = 0;
    bool targets = false;
    // The picture at its own size, row by row from the top, one ARGB value per pixel; show uploads
    // it with the width and height it is given, so the two must agree.
    std::vector<std::uint32_t> frame;
    std::deque<Key> pending;
    // Set by SDL_QUIT. It ends the key input but destroys nothing; the window stays until close()
    // runs.
    bool closed = false;
    // True from the start of the window's set-up until close(); the presenter's methods test it
    // before they touch SDL.
    bool active = false;

    // Keeps the streaming texture while the picture's size is unchanged and replaces it when the
    // size changes, as between text and graphics. After a failed creation texture is null, so the
    // next call tries again.
    bool use_texture(int width, int height) {
        if (texture != nullptr && texture_width == width && texture_height == height) return true;
        if (texture != nullptr) SDL_DestroyTexture(texture);
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
        texture_width = width;
        texture_height = height;
        return texture != nullptr;
    }

    void draw_text_screen() {
        frame.assign(static_cast<std::size_t>(text_width * text_height), 0);
        const VideoBuffer& cells = video_buffer();
        for (int row = 0; row < screen_rows; ++row)
            for (int col = 0; col < screen_columns; ++col) {
                // A cell is two bytes, character then attribute: row 1, column 2 is at (80 + 2) *
                // 2 = 164, with its attribute at 165.
                const auto at = static_cast<std::size_t>((row * screen_columns + col) * 2);
                const CellColours c = colours_of(cells[at + 1]);
                const FontGlyph& glyph = font_glyph(cells[at]);
                for (int y = 0; y < cell_height; ++y) {
                    // y / 2 shows each of the 8 font rows twice, so y = 6 and y = 7 both use row
                    // 3. An underline replaces the last scan line, y = 15, with a solid one.
                    const std::uint8_t bits =
                        c.underline && y == cell_height - 1 ? 0xFF : glyph[static_cast<std::size_t>(y / 2)];
                    std::uint32_t* line =
                        &frame[static_cast<std::size_t>((row * cell_height + y) * text_width + col * cell_width)];
                    // The highest bit of a font row is its leftmost pixel.
                    for (int x = 0; x < cell_width; ++x) line[x] = argb((bits & (0x80 >> x)) != 0 ? c.fg : c.bg);
                }
            }
        // The hardware cursor: its scan lines of the 8-line cell, doubled, in the cell's colour.
        const std::uint16_t shape = cursor_shape();
        if ((shape & cursor_hidden) == 0) {
            // The cursor position counts from 1, the cell buffer from 0.
            const int col = cursor_screen_column() - 1;
            const int row = cursor_screen_row() - 1;
            // The high byte of the shape holds the first scan line and the low byte the last:
            // 0x0607 gives 6 and 7, which fill pixel rows 12 to 15 of the cell. When first is
            // greater than last, nothing is drawn.
            const int first = (shape >> 8) & 0x07;
            const int last = shape & 0x07;
            const auto at = static_cast<std::size_t>((row * screen_columns + col) * 2);
            const CellColours c = colours_of(video_buffer()[at + 1]);
            for (int line = first; line <= last; ++line)
                for (int dy = 0; dy < 2; ++dy)
                    for (int x = 0; x < cell_width; ++x)
                        frame[static_cast<std::size_t>((row * cell_height + line * 2 + dy) * text_width +
                                                       col * cell_width + x)] = argb(c.fg);
        }
        show(text_width, text_height);
    }

    void draw_graphics_page() {
        const GraphicsPage& g = graphics_page();
        const std::array<Rgb8, 16> colours = g.shown_colours();
        // The palette is converted once per frame, so that each pixel below needs just a table
        // lookup; the mask with 15 there keeps the index inside the table.
        std::array<std::uint32_t, 16> packed{};
        for (std::size_t c = 0; c < 16; ++c)
            packed[c] = argb((static_cast<std::uint32_t>(colours[c].r) << 16) |
                             (static_cast<std::uint32_t>(colours[c].g) << 8) | colours[c].b);
        const std::vector<std::uint8_t>& pixels = g.pixels();
        frame.resize(pixels.size());
        for (std::size_t i = 0; i < pixels.size(); ++i) frame[i] = packed[pixels[i] & 15];
        show(g.width(), g.height());
    }

    // False means that show must smooth the plain texture into the window instead, either because
    // the renderer has no render targets or because the texture could not be created.
    bool use_prescaled(int width, int height) {
        if (!targets) return false;
        if (prescaled != nullptr && prescaled_width == width && prescaled_height == height) return true;
        if (prescaled != nullptr) SDL_DestroyTexture(prescaled);
        prescaled = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
        prescaled_width = width;
        prescaled_height = height;
        if (prescaled != nullptr) SDL_SetTextureScaleMode(prescaled, SDL_ScaleModeLinear);
        return prescaled != nullptr;
    }

    void show(int width, int height) {
        if (!use_texture(width, height)) return;
        // The last argument is the length of a row in bytes, four per pixel: 2560 for the 640
        // pixel text screen.
        SDL_UpdateTexture(texture, nullptr, frame.data(), width * 4);
        int output_width = 0;
        int output_height = 0;
        if (SDL_GetRendererOutputSize(renderer, &output_width, &output_height) != 0 || output_width <= 0 ||
            output_height <= 0)
            return;
        // For the text screen in a 640 x 480 output the target is 640 x 480 and the factors are 1
        // and 2. As 2 * 400 is not 480, this is no exact fit: the picture is enlarged to 640 x 800
        // and then smoothed down to 480 rows.
        const WindowScaling s = window_scaling(width, height, output_width, output_height);
        const SDL_Rect target{s.target.x, s.target.y, s.target.width, s.target.height};
        // Clearing to black paints the bars beside or above and below the 4:3 target.
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        if (s.exact_fit) {
            SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
            SDL_RenderCopy(renderer, texture, nullptr, &target);
        } else if (use_prescaled(width * s.prescale_x, height * s.prescale_y)) {
            // Enlarging by whole factors without smoothing keeps the pixels equal in size and
            // sharp; the smoothing happens in the second copy, from prescaled to the window.
            SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
            SDL_SetRenderTarget(renderer, prescaled);
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            // Drawing must go back to the window before the next copy, which would otherwise use
            // prescaled as both source and target.
            SDL_SetRenderTarget(renderer, nullptr);
            SDL_RenderCopy(renderer, prescaled, nullptr, &target);
        } else {
            SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
            SDL_RenderCopy(renderer, texture, nullptr, &target);
        }
        SDL_RenderPresent(renderer);
    }

    void draw() {
        if (graphics_active())
            draw_graphics_page();
        else
            draw_text_screen();
    }

    // Both pump and the waiting loop of next_key pass their events here, so keys, closing and
    // redrawing work the same in either.
    void handle(const SDL_Event& e) {
        switch (e.type) {
            case SDL_QUIT:
                closed = true;
                break;
            case SDL_KEYDOWN:
                if (const auto key = key_of(e.key.keysym)) pending.push_back(*key);
                break;
            case SDL_TEXTINPUT:
                // Alt and Ctrl combinations came as key presses already.
                if ((SDL_GetModState() & (KMOD_ALT | KMOD_CTRL)) == 0) push_text(e.text.text, pending);
                break;
            case SDL_WINDOWEVENT:
                // Redraws at once from the current screen contents, because the program may be
                // waiting in next_key and not call present for a long time.
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) draw();
                break;
            default:
                break;
        }
    }

    void pump() {
        SDL_Event e;
        while (SDL_PollEvent(&e) != 0) handle(e);
    }

    // Also cleans up after a start that failed halfway, which is why each pointer is tested.
    // Textures go before the renderer, since destroying a renderer frees its textures too, and
    // SDL_Quit comes last.
    void close() {
        if (!active) return;
        active = false;
        if (texture != nullptr) SDL_DestroyTexture(texture);
        if (prescaled != nullptr) SDL_DestroyTexture(prescaled);
        if (renderer != nullptr) SDL_DestroyRenderer(renderer);
        if (window != nullptr) SDL_DestroyWindow(window);
        texture = nullptr;
        prescaled = nullptr;
        renderer = nullptr;
        window = nullptr;
        SDL_Quit();
    }
};

namespace {
// Set when start succeeds and cleared by shutdown. SDL_Quit in close() ends SDL for the whole
// process, so two windows could not be closed independently.
bool window_in_use = false;
}  // namespace

WindowPresenter::WindowPresenter(std::unique_ptr<Sdl> sdl) : sdl_(std::move(sdl)) {}

std::unique_ptr<WindowPresenter> WindowPresenter::start(std::string& error) {
    if (window_in_use) {
        error = "the window is already open";
        return nullptr;
    }
    // Without a display SDL would open an offscreen window and the program would wait for keys
    // that can never come: that fails here at once.
    if (!display_named()) {
        error = no_display_error;
        return nullptr;
    }
    // Interrupts end the program as they do in the terminal, not as a closed window.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    // Catches what display_named lets through, such as SDL_VIDEODRIVER set to "dummy". No Sdl
    // object exists yet, so SDL_Quit is called directly.
    if (shows_nothing(SDL_GetCurrentVideoDriver())) {
        SDL_Quit();
        error = no_display_error;
        return nullptr;
    }
    auto sdl = std::make_unique<Sdl>();
    // Set before anything is created, because close() does nothing while active is false and the
    // failure path below depends on it.
    sdl->active = true;
    sdl->window = SDL_CreateWindow("zavel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, view_width, view_height,
                                   SDL_WINDOW_RESIZABLE);
    // Asks for a renderer that waits for the screen's refresh first, then accepts whichever one
    // SDL can offer.
    if (sdl->window != nullptr) sdl->renderer = SDL_CreateRenderer(sdl->window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (sdl->window != nullptr && sdl->renderer == nullptr) sdl->renderer = SDL_CreateRenderer(sdl->window, -1, 0);
    // Covers a failed window as well, since no renderer is created without one. The SDL error text
    // is copied before close() makes further SDL calls.
    if (sdl->renderer == nullptr) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        sdl->close();
        return nullptr;
    }
    // The picture keeps 4:3 whatever the window's shape (window_scaling); below the minimum size
    // pixels could be lost.
    SDL_RendererInfo info{};
    sdl->targets = SDL_GetRendererInfo(sdl->renderer, &info) == 0 && (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
    SDL_SetWindowMinimumSize(sdl->window, window_minimum_width, window_minimum_height);
    // Printable characters arrive as SDL_TEXTINPUT events, which SDL sends while text input is on.
    SDL_StartTextInput();
    window_in_use = true;
    return std::unique_ptr<WindowPresenter>(new WindowPresenter(std::move(sdl)));
}

WindowPresenter::~WindowPresenter() { shutdown(); }

// Handles the waiting events first, so that the drawing below already uses the window's new size.
void WindowPresenter::present() {
    if (!sdl_->active) return;
    sdl_->pump();
    sdl_->draw();
}

std::optional<Key> WindowPresenter::next_key() {
    while (sdl_->active) {
        // Queued keys are handed out before closed is looked at, so keys pressed before the window
        // was closed are not lost.
        if (!sdl_->pending.empty()) {
            const Key key = sdl_->pending.front();
            sdl_->pending.pop_front();
            return key;
        }
        if (sdl_->closed) return std::nullopt;
        SDL_Event e;
        // A timeout gives 0 and simply starts another turn of the loop, which checks the queue and
        // closed again.
        if (SDL_WaitEventTimeout(&e, static_cast<int>(wait_slice_ms)) != 0) sdl_->handle(e);
    }
    return std::nullopt;
}

// Gives false for a closed window with an empty queue, just as for one where no key was pressed;
// next_key tells the two apart.
bool WindowPresenter::key_waiting() {
    if (!sdl_->active) return false;
    sdl_->pump();
    return !sdl_->pending.empty();
}

// Sleeps in steps of at most 10 ms and handles events between them, so 25 ms takes about three
// steps. A delay of 0 still handles events once, and closing the window does not cut the wait
// short.
void WindowPresenter::delay(unsigned ms) {
    const Uint64 end = SDL_GetTicks64() + ms;
    while (sdl_->active) {
        sdl_->pump();
        const Uint64 now = SDL_GetTicks64();
        if (now >= end) break;
        SDL_Delay(static_cast<Uint32>(std::min<Uint64>(end - now, 10)));
    }
}

// The flag is cleared just by the call that really closes the window, after which start can open a
// new one.
void WindowPresenter::shutdown() {
    if (!sdl_->active) return;
    sdl_->close();
    window_in_use = false;
}

}  // namespace zavel::platform::presenters
