// The headless presenter: key scripts and snap files.
#include "zavel/platform/presenters/headless.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <utility>

#include "zavel/platform/cp437.h"
#include "zavel/platform/files.h"
#include "zavel/platform/png_writer.h"

namespace zavel::platform::presenters {
namespace {

// The key's braces hold the character byte first and the extended code second; in the table below
// one of the two is 0.
struct NamedKey {
    std::string_view name;
    Key key;
};

// The named keys other than F1..F10 and Alt-A..Alt-Z, which are built from their numbers.
constexpr std::array<NamedKey, 13> named_keys = {{
    {"Enter", {keys::enter, 0}},
    {"Esc", {keys::escape, 0}},
    {"Backspace", {keys::backspace, 0}},
    {"Tab", {keys::tab, 0}},
    {"Up", {0, keys::up}},
    {"Down", {0, keys::down}},
    {"Left", {0, keys::left}},
    {"Right", {0, keys::right}},
    {"PgUp", {0, keys::page_up}},
    {"PgDn", {0, keys::page_down}},
    {"Home", {0, keys::home}},
    {"End", {0, keys::end}},
    {"Lt", {'<', 0}},
}};

// Nine digits at most, so that the sum cannot overflow: 999999999 fits in 32 bits, ten digits
// might not. An empty string is no number, which makes "<Idle >" an unknown name.
std::optional<unsigned> parse_count(std::string_view digits) {
    if (digits.empty() || digits.size() > 9) return std::nullopt;
    unsigned value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}

// The token of a name written between < and >, or nullopt when there is no such name.
std::optional<ScriptToken> named_token(std::string_view name) {
    // Names must match exactly, upper and lower case included.
    for (const NamedKey& k : named_keys)
        if (k.name == name) return ScriptToken{ScriptToken::Kind::key, k.key, 0};
    if (name == "Snap") return ScriptToken{ScriptToken::Kind::snap, {}, 0};
    if (name.starts_with("Idle ")) {
        if (const auto n = parse_count(name.substr(5))) return ScriptToken{ScriptToken::Kind::idle, {}, *n};
        return std::nullopt;
    }
    if (name.size() == 5 && name.starts_with("Alt-") && name[4] >= 'A' && name[4] <= 'Z')
        return ScriptToken{ScriptToken::Kind::key, {0, alt_letter_code(name[4])}, 0};
    // F1 to F10 only: "F10" gives 10 and so the code keys::f1 + 9, while "F11" is out of range and
    // "F01" is refused for its leading zero.
    if (name.size() >= 2 && name[0] == 'F') {
        if (const auto n = parse_count(name.substr(1)); n && *n >= 1 && *n <= 10 && name[1] != '0')
            return ScriptToken{ScriptToken::Kind::key, {0, static_cast<std::uint8_t>(keys::f1 + *n - 1)}, 0};
    }
    return std::nullopt;
}

std::string position_error(int line, int column, std::string_view what) {
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + std::string(what);
}

// Three digits are the least, not the most: 7 gives "007.txt" and 1000 gives "1000.txt". The
// buffer has room for the ten digits of a 32-bit number, the dot and the closing zero.
std::filesystem::path snap_path(const std::filesystem::path& dir, unsigned number, std::string_view extension) {
    char name[16];
    std::snprintf(name, sizeof name, "%03u.", number);
    return dir / (std::string(name) + std::string(extension));
}

bool write_file(const std::filesystem::path& file, const std::string& contents) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(contents.data());
    return replace_file(file.string(), std::span<const std::uint8_t>(bytes, contents.size()));
}

}  // namespace

// Goes through the text once and stops at the first error; the tokens found before it stay in the
// result, so callers must look at error first. Columns count characters, not bytes.
ScriptParse parse_script(std::string_view text) {
    ScriptParse result;
    int line = 1;
    int column = 1;
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        // Only LF starts a new line; CR is passed over without moving the column, so CR LF counts
        // as one line end.
        if (c == '\n' || c == '\r') {
            if (c == '\n') {
                ++line;
                column = 1;
            }
            ++at;
            continue;
        }
        if (c == '<') {
            // The search also stops at a line end, so that a forgotten ">" is reported at its own
            // "<" and not closed by a ">" further down.
            const std::size_t close = text.find_first_of(">\n", at + 1);
            if (close == std::string_view::npos || text[close] != '>') {
                result.error = position_error(line, column, "\"<\" without \">\" (write <Lt> for a \"<\" key)");
                return result;
            }
            const std::string_view name = text.substr(at + 1, close - at - 1);
            const std::optional<ScriptToken> token = named_token(name);
            if (!token) {
                result.error = position_error(line, column, "unknown key name <" + std::string(name) + ">");
                return result;
            }
            result.tokens.push_back(*token);
            // The known names are plain ASCII, so bytes equal columns here: "<Up>" at 0 closes at
            // 3 and moves both on by 4.
            column += static_cast<int>(close - at + 1);
            at = close + 1;
            continue;
        }
        std::size_t length = 1;
        const std::optional<char32_t> u = decode_utf8(text, at, length);
        // Control characters and 127 keep their own value as the key, so a tab typed in the script
        // is key 9; other characters need a place in the PC set.
        const std::optional<std::uint8_t> code =
            !u ? std::nullopt : (*u < 32 || *u == 127 ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(*u)) : unicode_to_cp437(*u));
        if (!code) {
            result.error = position_error(line, column, "character outside the PC character set");
            return result;
        }
        result.tokens.push_back(ScriptToken{ScriptToken::Kind::key, {*code, 0}, 0});
        at += length;
        ++column;
    }
    return result;
}

ScriptParse load_script(const std::filesystem::path& file) {
    const BoundedRead read = read_bounded_file(file.string(), max_script_bytes, true);
    ScriptParse result;
    switch (read.status) {
        case BoundedReadStatus::Read:
            break;
        case BoundedReadStatus::Missing:
        case BoundedReadStatus::CannotRead:
            result.error = "cannot read " + file.string();
            return result;
        case BoundedReadStatus::NotAFile:
            result.error = file.string() + " is not a regular file or a pipe";
            return result;
        case BoundedReadStatus::TooLarge:
            result.error = file.string() + " is larger than a key script may be (" +
                           std::to_string(max_script_bytes / (1024 * 1024)) + " MB)";
            return result;
    }
    // The tokens hold no views into the text, so it may go when this function returns.
    const std::string text(read.bytes.begin(), read.bytes.end());
    result = parse_script(text);
    if (result.error) result.error = file.string() + ": " + *result.error;
    return result;
}

std::string snap_text(const VideoBuffer& buffer) {
    std::string out;
    // Four bytes a cell, while a PC glyph takes at most three in UTF-8.
    out.reserve(screen_bytes * 2);
    for (int row = 0; row < screen_rows; ++row) {
        for (int col = 0; col < screen_columns; ++col)
            append_utf8(out, cp437_to_unicode(buffer[static_cast<std::size_t>((row * screen_columns + col) * 2)]));
        out += '\n';
    }
    return out;
}

std::string snap_attributes(const VideoBuffer& buffer) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(screen_rows * (screen_columns * 2 + 1));
    for (int row = 0; row < screen_rows; ++row) {
        for (int col = 0; col < screen_columns; ++col) {
            // A cell is its character byte and then its attribute: row 1, column 2 has its
            // character at (80 + 2) * 2 = 164 and its attribute at 165.
            const std::uint8_t attr = buffer[static_cast<std::size_t>((row * screen_columns + col) * 2 + 1)];
            // The high half comes first: 0x1F is written "1F".
            out += hex[attr >> 4];
            out += hex[attr & 0x0F];
        }
        out += '\n';
    }
    return out;
}

// Stops at the first failure, and files already written stay. A directory that exists is no error.
bool write_snap(const std::filesystem::path& dir, unsigned number, const VideoBuffer& buffer,
                const GraphicsPage* page) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return false;
    if (!write_file(snap_path(dir, number, "txt"), snap_text(buffer)) ||
        !write_file(snap_path(dir, number, "attr"), snap_attributes(buffer)))
        return false;
    if (page == nullptr) return true;
    return write_page_png(snap_path(dir, number, "png"), *page);
}

HeadlessPresenter::HeadlessPresenter(std::vector<ScriptToken> tokens, std::optional<std::filesystem::path> dump_dir)
    : tokens_(std::move(tokens)), dump_dir_(std::move(dump_dir)) {}

void HeadlessPresenter::present() {}

// next_ is the first token not yet served and moves on before the token is acted upon. With <Idle
// 3><Snap><Up> left, one call drops the idle, takes the snap and returns Up. Snaps after the last
// key are taken by the call that then finds the script at its end.
std::optional<Key> HeadlessPresenter::next_key() {
    while (next_ < tokens_.size()) {
        const ScriptToken& t = tokens_[next_++];
        switch (t.kind) {
        case ScriptToken::Kind::key:
            return t.key;
        case ScriptToken::Kind::snap:
            take_snap();
            break;
        case ScriptToken::Kind::idle:
            // A key read ends the idle: what is left of it is dropped.
            break;
        }
    }
    return std::nullopt;
}

// Looks ahead without serving anything, but uses up idles in place. For <Idle 2>A the first two
// calls answer no, the second also moving next_ past the spent idle, and the third finds A.
bool HeadlessPresenter::key_waiting() {
    for (std::size_t i = next_; i < tokens_.size(); ++i) {
        ScriptToken& t = tokens_[i];
        switch (t.kind) {
        case ScriptToken::Kind::key:
            return true;
        case ScriptToken::Kind::snap:
            // Served at the next key read or delay; the test looks past it.
            break;
        case ScriptToken::Kind::idle:
            // An idle of 0, written so or used up behind a snap, costs no test. next_ may pass it
            // only from the front; otherwise the snaps before it would be skipped unserved.
            if (t.count == 0) {
                if (i == next_) ++next_;
                break;
            }
            --t.count;
            if (t.count == 0 && i == next_) ++next_;
            return false;
        }
    }
    // The script has ended: no key will come.
    return false;
}

// The length of the delay is ignored. A snap behind an idle that still has tests left waits until
// these are used.
void HeadlessPresenter::delay(unsigned) { serve_leading_snaps(); }

void HeadlessPresenter::shutdown() {}

// Steps over spent idles too, so that a snap behind one is not held back: in <Snap><Idle 1><Snap>,
// after one key_waiting, a single call takes both snaps. A key or an unspent idle ends the run.
void HeadlessPresenter::serve_leading_snaps() {
    while (next_ < tokens_.size()) {
        const ScriptToken& t = tokens_[next_];
        if (t.kind == ScriptToken::Kind::snap) {
            ++next_;
            take_snap();
        } else if (t.kind == ScriptToken::Kind::idle && t.count == 0) {
            ++next_;
        } else {
            break;
        }
    }
}

// Counted before writing, so the first snap is number 1 and its files begin with 001.
void HeadlessPresenter::take_snap() {
    ++snaps_taken_;
    if (!dump_dir_) return;
    // While the graphics page is open it is what the screen shows; the text cells go along.
    const GraphicsPage* page = graphics_active() ? &graphics_page() : nullptr;
    // A snap that cannot be written ends the run with its own exit status, so that a script never
    // seems to succeed with snaps missing.
    if (!write_snap(*dump_dir_, snaps_taken_, video_buffer(), page))
        exit_with_error("zavel: cannot write snap " + std::to_string(snaps_taken_) + " to " + dump_dir_->string(),
                        exit_status_snap_failed);
}

}  // namespace zavel::platform::presenters
