// The program-wide key reader.
#include "zavel/ui/key_reader.h"

#include "zavel/platform/keyboard.h"
#include "zavel/ui/entry_fields.h"
#include "zavel/ui/screen.h"

namespace zavel::ui {

namespace {

// Key reader state: the installed print handler.
struct KeyReaderState {
    PrintHandler print_handler;
};
KeyReaderState key_reader_state;

}  // namespace

void set_print_handler(PrintHandler handler) { key_reader_state.print_handler = std::move(handler); }

bool call_print_handler(std::uint8_t ext) {
    // Calling an empty std::function throws std::bad_function_call, so it is tested first.
    return key_reader_state.print_handler && key_reader_state.print_handler(ext);
}

void read_key_with_print(std::uint8_t& ch, std::uint8_t& ext) {
    for (;;) {
        read_key_pair(ch, ext);
        ch = upper_case(ch);
        const bool page_key =
            ext == platform::keys::alt_p || ext == platform::keys::alt_w || ext == platform::keys::alt_s;
        // The tests run left to right, so the handler is called at most once per key and never for
        // an ordinary one.
        if (!page_key || !key_reader_state.print_handler || !key_reader_state.print_handler(ext)) return;
    }
}

// The key itself is discarded. Alt+P with a handler that acts on it prints and the wait goes on;
// the text stays on the screen afterwards.
void wait_any_key(int col, int row) {
    write_cells(cell_offset(col, row), ui_colours.col_message, "Any key to continue");
    std::uint8_t ch = 0;
    std::uint8_t ext = 0;
    read_key_with_print(ch, ext);
}

}  // namespace zavel::ui
