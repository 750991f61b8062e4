// Line editors and the key and text helpers of the dialogs.
#include "zavel/ui/entry_fields.h"

#include <cctype>
#include <cstdlib>
#include <string>

#include "zavel/data/reals.h"
#include "zavel/platform/cell_screen.h"
#include "zavel/platform/keyboard.h"
#include "zavel/format/number_format.h"
#include "zavel/ui/messages.h"
#include "zavel/ui/screen.h"

namespace zavel::ui {

namespace {

// A plain range test, independent of the locale and valid for negative char values.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads the edit text of a numeric field: accepted characters (while shorter than width) are
// appended and echoed, backspace erases; returns nullopt on escape, the text on Enter.
std::optional<std::string> edit_numeric_text(int x, int y, int width, std::string_view accepted) {
    // Blanking the field also removes what a refused entry left behind. It moves the cursor, so
    // the cursor has to be put back to the start.
    write_at(x, y, std::string(static_cast<std::size_t>(width), ' '));
    platform::goto_xy(x, y);
    std::string text;
    const auto limit = std::min(static_cast<std::size_t>(width), numeric_field_max);
    for (;;) {
        std::uint8_t ch = 0;
        std::uint8_t ext = 0;
        read_key_pair(ch, ext);
        // Escape is kept apart from an empty text, which means Enter on an empty field and makes
        // the callers keep the old value.
        if (ch == platform::keys::escape) return std::nullopt;
        if (ch == platform::keys::enter) return text;
        if (ch == platform::keys::backspace) {
            if (!text.empty()) {
                text.pop_back();
                // Steps back, overwrites with a space and steps back again. The empty test above
                // keeps it from erasing what stands left of the field.
                platform::write_text("\b \b");
            }
        } else if (ch != 0 && accepted.find(static_cast<char>(ch)) != std::string_view::npos && text.size() < limit) {
            text.push_back(static_cast<char>(ch));
            platform::write_text(std::string(1, static_cast<char>(ch)));
        }
    }
}

}  // namespace

std::optional<std::int16_t> convert_integer_text(std::string_view text) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) i = 1;
    // Refuses both an empty text and a minus sign alone.
    if (i == text.size()) return std::nullopt;
    long value = 0;
    for (; i < text.size(); ++i) {
        if (!is_digit(text[i])) return std::nullopt;
        value = value * 10 + (text[i] - '0');
        // Tested after each digit, so value cannot overflow on a long text. 32768 has to pass here
        // because "-32768" is valid; without the minus sign it is refused below.
        if (value > 32768) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > 32767) return std::nullopt;
    return static_cast<std::int16_t>(value);
}

std::optional<long double> convert_real_text(std::string_view text) {
    std::size_t i = 0;
    if (!text.empty() && text[0] == '-') i = 1;
    const std::size_t int_start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    // At least one digit must stand before the point, while none is needed after it: "5."
    // converts, ".5" does not.
    if (i == int_start) return std::nullopt;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) ++i;
    }
    // Anything left over, such as the second point of "1.2.3", makes the whole text invalid.
    if (i != text.size()) return std::nullopt;
    // The text is plain decimal notation now, which strtold reads in the C locale.
    const std::string copy(text);
    // The copy gives strtold the terminating null that a string_view need not have.
    return std::strtold(copy.c_str(), nullptr);
}

bool read_integer_field(int x, int y, int width, std::int16_t low, std::int16_t high, std::int16_t& value) {
    for (;;) {
        const std::optional<std::string> text = edit_numeric_text(x, y, width, "-0123456789");
        if (!text) return true;
        // Must come before the conversion, which would refuse an empty text as a format error.
        if (text->empty()) {
            write_at(x, y, format::format_integer(value, width));
            return false;
        }
        const std::optional<std::int16_t> converted = convert_integer_text(*text);
        // Stands unless the text converts and only the range test fails. A number beyond 16 bits
        // does not convert, so it is reported as Format, not Bounds.
        NumericErrorKind error = NumericErrorKind::Format;
        if (converted) {
            if (*converted >= low && *converted <= high) {
                value = *converted;
                return false;
            }
            error = NumericErrorKind::Bounds;
        }
        // A true result ends the field just as escape does, with value unchanged; otherwise the
        // loop starts again on a blank field.
        if (numeric_error(low, high, error)) return true;
    }
}

bool read_real_field(int x, int y, int width, int decimals, std::int16_t low, std::int16_t high, float& value) {
    for (;;) {
        std::optional<std::string> text = edit_numeric_text(x, y, width, "-.0123456789");
        if (!text) return true;
        if (text->empty()) {
            write_at(x, y, format::format_fixed(value, width, decimals));
            return false;
        }
        // Turns ".5" into "0.5", as convert_real_text wants a digit before the point.
        if (text->front() == '.') text = std::string("0").append(*text);
        const std::optional<long double> converted = convert_real_text(*text);
        NumericErrorKind error = NumericErrorKind::Format;
        if (converted) {
            // The range is tested before rounding to a single, so with high = 100 an entry of
            // 100.0000001 is refused although it would round to 100.
            if (static_cast<long double>(low) <= *converted && *converted <= static_cast<long double>(high)) {
                value = data::to_single(*converted);
                return false;
            }
            error = NumericErrorKind::Bounds;
        }
        if (numeric_error(low, high, error)) return true;
    }
}

bool read_text_field(int x, int y, std::size_t maximum, std::string& text, const TextFieldFull& on_full) {
    platform::goto_xy(x, y);
    // The old content is dropped at once, so escape does not bring it back; the caller then finds
    // whatever had been typed so far.
    text.clear();
    bool full = false;
    const auto tell_full = [&](bool now) {
        // Reports changes only: holding a key down at the maximum calls on_full once, not once per
        // refused character.
        if (now == full) return;
        full = now;
        if (on_full) on_full(full);
    };
    for (;;) {
        std::uint8_t ch = 0;
        std::uint8_t ext = 0;
        read_key_pair(ch, ext);
        if (ch == platform::keys::escape) return true;
        if (ch == platform::keys::enter) return false;
        if (ch == platform::keys::backspace) {
            if (text.empty()) continue;
            text.pop_back();
            tell_full(false);
            platform::write_text("\b \b");
            if (platform::where_x() == 1) {
                // The text had wrapped onto a second line, where backspace cannot reach the row
                // above: write it again and blank the cell of the removed character.
                write_at(x, y, text);
                // write_at leaves the cursor just after the shortened text, which is the cell
                // still showing the removed character.
                put_cell(cell_offset(platform::cursor_screen_column(), platform::cursor_screen_row()), ' ',
                         platform::text_attr());
            }
        } else if (ch != 0 && text.size() < maximum) {
            text.push_back(static_cast<char>(ch));
            platform::write_text(std::string(1, static_cast<char>(ch)));
        } else if (ch != 0) {
            // The character is dropped and the text stays as it is; the next backspace reports
            // that there is room again.
            tell_full(true);
        }
    }
}

void read_key_pair(std::uint8_t& ch, std::uint8_t& ext) {
    const platform::Key key = platform::read_key();
    ch = key.ch;
    // Clearing ext beside a real character keeps a stale code from being taken for an extended
    // key.
    ext = ch == 0 ? key.ext : 0;
}

std::uint8_t read_yes_no() {
    for (;;) {
        std::uint8_t ch = 0;
        std::uint8_t ext = 0;
        read_key_pair(ch, ext);
        ch = upper_case(ch);
        // Other keys are ignored, escape included, so the caller always gets an answer.
        if (ch == 'Y' || ch == 'N') return ch;
    }
}

void write_at(int x, int y, std::string_view text) {
    platform::goto_xy(x, y);
    platform::write_text(text);
}

void write_centred(int row, std::uint8_t attr, std::string_view text) {
    // On 80 columns, 10 characters start at 36 and end at 45. 80 characters start at column 1, so
    // that is the longest text that fits.
    const int col = 41 - static_cast<int>(text.size()) / 2;
    write_cells(cell_offset(col, row), attr, text);
}

// Counts from column 1 of the screen across all 80 columns, whatever text window is open.
void clear_row(int row) { fill_cells(cell_offset(1, row), 80, ' ', platform::text_attr()); }

}  // namespace zavel::ui
