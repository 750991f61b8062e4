// A presenter for tests: feeds a list of keys and keeps the screens shown at key reads and delays.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zavel/platform/cell_screen.h"
#include "zavel/platform/keyboard.h"
#include "zavel/platform/presenter.h"
#include "zavel/ui/menus.h"
#include "zavel/ui/screen.h"

namespace zavel::testing {

// Keys from text: each character one key.
inline std::vector<platform::Key> text_keys(std::string_view text) {
    std::vector<platform::Key> keys;
    for (const char c : text) keys.push_back({static_cast<std::uint8_t>(c), 0});
    return keys;
}

inline constexpr platform::Key enter_key{13, 0};
inline constexpr platform::Key escape_key{27, 0};
inline constexpr platform::Key backspace_key{8, 0};
inline constexpr platform::Key up_key{0, 72};
inline constexpr platform::Key down_key{0, 80};
inline constexpr platform::Key left_key{0, 75};
inline constexpr platform::Key right_key{0, 77};
inline constexpr platform::Key alt_p_key{0, 25};
inline constexpr platform::Key alt_w_key{0, 17};

class FeedPresenter final : public platform::Presenter {
public:
    // Installs itself with the keys to feed; the silent presenter comes back on destruction.
    explicit FeedPresenter(std::vector<platform::Key> keys = {}) : keys_(keys.begin(), keys.end()) {
        platform::install_presenter(this);
    }
    ~FeedPresenter() override { platform::install_presenter(nullptr); }
    FeedPresenter(const FeedPresenter&) = delete;
    FeedPresenter& operator=(const FeedPresenter&) = delete;

    void add(std::initializer_list<platform::Key> keys) { keys_.insert(keys_.end(), keys); }
    void add(const std::vector<platform::Key>& keys) { keys_.insert(keys_.end(), keys.begin(), keys.end()); }
    void add_text(std::string_view text) { add(text_keys(text)); }

    void present() override {}
    std::optional<platform::Key> next_key() override {
        key_screens.push_back(platform::video_buffer());
        if (keys_.empty()) {
            // The code under test wants more keys than the test gave: escape gets most loops
            // out so that the test can fail on ran_out; a loop that ignores escape ends here.
            ran_out = true;
            if (++overrun_ > 1000) {
                std::fputs("FeedPresenter: the keys ran out\n", stderr);
                std::abort();
            }
            return platform::Key{27, 0};
        }
        const platform::Key key = keys_.front();
        keys_.pop_front();
        return key;
    }
    bool key_waiting() override { return !keys_.empty(); }
    void delay(unsigned ms) override {
        delay_screens.push_back(platform::video_buffer());
        delays_ms.push_back(ms);
    }
    void shutdown() override {}

    std::size_t keys_left() const { return keys_.size(); }

    // The screen at each key read and at each delay, and the delays asked for.
    std::vector<platform::VideoBuffer> key_screens;
    std::vector<platform::VideoBuffer> delay_screens;
    std::vector<unsigned> delays_ms;
    bool ran_out = false;

private:
    std::deque<platform::Key> keys_;
    int overrun_ = 0;
};

// The characters of cells (col, row) onward, count cells, as bytes.
inline std::string cells_text(const platform::VideoBuffer& screen, int col, int row, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        const std::size_t at = static_cast<std::size_t>((col - 1 + i) * 2 + (row - 1) * 160);
        text.push_back(static_cast<char>(screen[at]));
    }
    return text;
}
inline std::string cells_text(int col, int row, int count) {
    return cells_text(platform::video_buffer(), col, row, count);
}

// The attribute of cell (col, row).
inline std::uint8_t cell_attr(const platform::VideoBuffer& screen, int col, int row) {
    return screen[static_cast<std::size_t>((col - 1) * 2 + (row - 1) * 160 + 1)];
}
inline std::uint8_t cell_attr(int col, int row) { return cell_attr(platform::video_buffer(), col, row); }

// The character of cell (col, row).
inline std::uint8_t cell_char(const platform::VideoBuffer& screen, int col, int row) {
    return screen[static_cast<std::size_t>((col - 1) * 2 + (row - 1) * 160)];
}
inline std::uint8_t cell_char(int col, int row) { return cell_char(platform::video_buffer(), col, row); }

// Fills the screen with a pattern in which every cell differs from its neighbours.
inline void fill_pattern() {
    auto& video = platform::video_buffer();
    for (std::size_t i = 0; i < platform::screen_bytes / 2; ++i) {
        video[2 * i] = static_cast<std::uint8_t>('A' + i % 26);
        video[2 * i + 1] = static_cast<std::uint8_t>(0x10 + i % 7);
    }
}

// A fresh screen on a colour or monochrome display, the interface colours of that display
// applied, the menus at their start state.
inline void reset_text_screen(bool colour) {
    platform::reset_screen();
    platform::set_colour_display(colour);
    ui::detect_display();
    ui::apply_colour_scheme();
    ui::reset_menu_records();
}

}  // namespace zavel::testing
