// The headless presenter: keys from a script, screens written to snap files, nothing shown.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zavel/platform/cell_screen.h"
#include "zavel/platform/graphics_page.h"
#include "zavel/platform/presenter.h"

namespace zavel::platform::presenters {

// One item of a key script: a key, a snap of the screen, or N key-waiting tests that answer no.
struct ScriptToken {
    enum class Kind { key, snap, idle };
    Kind kind = Kind::key;
    Key key{};
    unsigned count = 0;  // the N of an idle
};

// A parsed script, or the first error with its 1-based line and column.
struct ScriptParse {
    std::vector<ScriptToken> tokens;
    std::optional<std::string> error;
};

// Parses a key script: every character is one key (UTF-8 characters by their PC character
// byte), <Name> a named key, <Snap> and <Idle N> directives, <Lt> a literal "<"; line breaks
// are ignored.
ScriptParse parse_script(std::string_view text);
// The most bytes a key script may hold.
inline constexpr std::size_t max_script_bytes = std::size_t{16} * 1024 * 1024;
// Reads and parses a key script file: a regular file or a pipe of at most max_script_bytes; anything else, or an
// unreadable file, is an error.
ScriptParse load_script(const std::filesystem::path& file);

// A snap's text: 25 lines of 80 characters, the cells' glyphs in UTF-8, each line ended by LF.
std::string snap_text(const VideoBuffer& buffer);
// A snap's attributes: 25 lines of 80 two-digit upper-case hexadecimal attributes, no
// separators, each line ended by LF.
std::string snap_attributes(const VideoBuffer& buffer);

// Writes DIR/NNN.txt and DIR/NNN.attr of the screen (NNN the number in three digits, from 001)
// and, given a graphics page, DIR/NNN.png of the page as shown through its palette; false when a
// file cannot be written.
bool write_snap(const std::filesystem::path& dir, unsigned number, const VideoBuffer& buffer,
                const GraphicsPage* page = nullptr);

class HeadlessPresenter final : public Presenter {
public:
    // Serves the tokens in order; snaps go to dump_dir (counted but not written without one).
    HeadlessPresenter(std::vector<ScriptToken> tokens, std::optional<std::filesystem::path> dump_dir);

    // Nothing is shown.
    void present() override;
    // Drops what is left of an idle, serves the snaps before the next key and returns that key.
    std::optional<Key> next_key() override;
    // No while an idle lasts (each test uses one of its N); else whether the next token past any
    // snaps is a key.
    bool key_waiting() override;
    // Serves the snaps at the front of the script; does not sleep.
    void delay(unsigned ms) override;
    void shutdown() override;

    // How many snaps have been served.
    unsigned snaps_taken() const { return snaps_taken_; }

private:
    void serve_leading_snaps();
    void take_snap();

    std::vector<ScriptToken> tokens_;
    std::size_t next_ = 0;
    std::optional<std::filesystem::path> dump_dir_;
    unsigned snaps_taken_ = 0;
};

// Exit status when a snap cannot be written.
inline constexpr int exit_status_snap_failed = 4;

}  // namespace zavel::platform::presenters
