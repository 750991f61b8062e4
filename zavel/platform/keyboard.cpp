// The BIOS-style key stream over the installed presenter.
#include "zavel/platform/keyboard.h"

#include <optional>

#include "zavel/platform/presenter.h"

namespace zavel::platform {
namespace {

// All of the module's state: the extended code still to be handed out after a 0.
struct KeyboardState {
    std::optional<std::uint8_t> pending_ext;
};

KeyboardState& state() {
    static KeyboardState s;
    return s;
}

Presenter& presenter() {
    Presenter* p = current_presenter();
    return *p;
}

}  // namespace

std::uint8_t alt_letter_code(char letter) {
    // Scan codes of the letter keys, A to Z.
    static constexpr std::uint8_t codes[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                               49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    if (letter >= 'a' && letter <= 'z') return codes[letter - 'a'];
    if (letter >= 'A' && letter <= 'Z') return codes[letter - 'A'];
    return 0;
}

std::uint8_t read_key_byte() {
    KeyboardState& s = state();
    if (s.pending_ext) {
        const std::uint8_t ext = *s.pending_ext;
        s.pending_ext.reset();
        return ext;
    }
    presenter().present();
    const std::optional<Key> key = presenter().next_key();
    if (!key) exit_with_error("zavel: the keys ran out while waiting for a key", exit_status_no_more_keys);
    if (key->ch == 0) s.pending_ext = key->ext;
    return key->ch;
}

Key read_key() {
    Key key;
    key.ch = read_key_byte();
    if (key.ch == 0) key.ext = read_key_byte();
    return key;
}

bool key_pressed() {
    if (state().pending_ext) return true;
    presenter().present();
    return presenter().key_waiting();
}

void delay_ms(unsigned ms) {
    presenter().present();
    presenter().delay(ms);
}

}  // namespace zavel::platform
