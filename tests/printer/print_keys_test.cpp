// Tests of the print hot keys: which dump a key asks for, and the whole path from a key pause
// over an open graphics page through the dump to the printer file, with Esc, type-ahead and the
// messages for a printer that cannot be opened or written.
#include "zavel/shell/key_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/platform/full_disk.h"
#include "tests/printer/dump_decode.h"
#include "tests/ui/feed_presenter.h"
#include "zavel/graphics/graphics_state.h"
#include "zavel/platform/printer_port.h"
#include "zavel/printer/epson_dump.h"
#include "zavel/printer/hp_dump.h"
#include "zavel/shell/main_menu.h"
#include "zavel/ui/key_reader.h"

namespace zavel::shell {
namespace {

namespace fs = std::filesystem;
using platform::Key;

// Each row pairs a page state, a printer type and an extended key code with the dump expected,
// where nullopt means the key is not a print key at that moment. Both conditions must hold: an
// open page with type 0 gives nothing, and so does a printer without a page.
TEST(DumpForKey, PrintKeysWithAnOpenPageAndAPrinter) {
    struct DumpCase {
        bool open;
        std::uint8_t printer_type;
        std::uint8_t ext;
        std::optional<PageDump> dump;
    };
    const DumpCase cases[] = {
        {true, 1, 25, PageDump::epson_upright},
        {true, 1, 17, PageDump::epson_sideways},
        {true, 2, 25, PageDump::hp_upright},
        {true, 2, 17, PageDump::hp_sideways},
        {true, 3, 25, PageDump::hp_upright},  // any type but 0 and 1 is the LaserJet
        {true, 255, 17, PageDump::hp_sideways},
        {true, 0, 25, std::nullopt},  // no printer
        {true, 0, 17, std::nullopt},
        {false, 1, 25, std::nullopt},  // no graphics page
        {false, 2, 17, std::nullopt},
        {true, 1, 0, std::nullopt},   // a key with a character
        {true, 2, 30, std::nullopt},  // Alt+A
        {true, 2, 31, std::nullopt},  // Alt+S saves a picture, it does not print
        {true, 1, 72, std::nullopt},  // Up
    };
    for (const DumpCase& c : cases) {
        // The codes are 8-bit numbers, which to_string promotes to int, so the trace shows for
        // instance "1 255 17" rather than raw characters.
        SCOPED_TRACE(std::to_string(c.open) + " " + std::to_string(c.printer_type) + " " + std::to_string(c.ext));
        EXPECT_EQ(dump_for_key(c.open, c.printer_type, c.ext), c.dump);
    }
}

TEST(PrintFailureText, NamesThePrinterAndKeepsTheEndOfALongPath) {
    EXPECT_EQ(print_failure_text(PrintOutcome::open_failed, "/dev/usb/lp0"),
              "Error - Printer /dev/usb/lp0 cannot be opened");
    EXPECT_EQ(print_failure_text(PrintOutcome::write_failed, "zavel.prn"), "Error - Printing to zavel.prn failed");
    const std::string long_path = "/home/field/season/1990/herons/printouts/lp.prn";  // 48 characters
    // The long path is cut from the front, so the file name stays readable: three dots and the
    // last 33 characters make 36. With 16 characters before it and 17 after, the message is 69
    // long, within the 73 checked below.
    EXPECT_EQ(print_failure_text(PrintOutcome::open_failed, long_path),
              "Error - Printer ...ason/1990/herons/printouts/lp.prn cannot be opened");
    // The longest message still fits the message box on the 80-column screen.
    EXPECT_LE(print_failure_text(PrintOutcome::open_failed, long_path).size(), 73u);
}

// A key of the timed presenter: typed ahead (seen by key tests) after that many key tests
// answered "no key", or only there when the program waits for a key (-1).
struct TimedKey {
    // The key as the reader gets it: a character in ch, or ch 0 and the code in ext.
    Key key;
    int ahead_after = -1;
};

// A presenter whose keys arrive at chosen times; it keeps the screen at every delay.
class TimedPresenter final : public platform::Presenter {
public:
    // Installs itself as the program's presenter, so the key reader and the dump take their keys
    // from this list from here on.
    explicit TimedPresenter(std::vector<TimedKey> keys) : keys_(keys.begin(), keys.end()) {
        platform::install_presenter(this);
    }
    // Uninstalls whatever presenter is current, so two of these must not overlap in time; tests
    // that need a second one put each in its own block.
    ~TimedPresenter() override { platform::install_presenter(nullptr); }
    TimedPresenter(const TimedPresenter&) = delete;
    TimedPresenter& operator=(const TimedPresenter&) = delete;

    void present() override {}
    // Hands over the front key whatever its timing, for this is the program waiting for a key or
    // taking one it has been told of. An empty list gives nullopt instead of blocking.
    std::optional<Key> next_key() override {
        if (keys_.empty()) {
            ran_out = true;
            return std::nullopt;
        }
        const Key key = keys_.front().key;
        keys_.pop_front();
        // The count starts afresh for the key that is now in front, so ahead_after is measured
        // from the moment the key before it was taken.
        tests_ = 0;
        return key;
    }
    bool key_waiting() override {
        // Only the front key is looked at: one marked -1 is never reported and also hides the keys
        // behind it until it is taken.
        if (keys_.empty() || keys_.front().ahead_after < 0) return false;
        // The count is compared before it is raised. With ahead_after 2 the tests see 0, 1 and 2,
        // so the third one is the first to answer yes.
        return tests_++ >= keys_.front().ahead_after;
    }
    // Does not sleep. It records the screen, the graphics mode and the length at the same index of
    // three lists, so a message that is gone when the pause returns can still be examined.
    void delay(unsigned ms) override {
        delay_screens.push_back(platform::video_buffer());
        delay_graphics.push_back(platform::graphics_active());
        delays_ms.push_back(ms);
    }
    void shutdown() override {}

    std::size_t keys_left() const { return keys_.size(); }

    std::vector<platform::VideoBuffer> delay_screens;
    std::vector<bool> delay_graphics;
    std::vector<unsigned> delays_ms;
    bool ran_out = false;

private:
    std::deque<TimedKey> keys_;
    int tests_ = 0;
};

constexpr Key alt_p{0, 25};
constexpr Key alt_w{0, 17};
constexpr Key esc_key{27, 0};

// A file that does not exist reads as an empty vector, so a print that never happened shows up as
// a failed comparison.
std::vector<std::uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PrintKeysTest : public ::testing::Test {
protected:
    // Every test starts with fresh settings, no open page and a printer path inside its own
    // directory. The path is only set here; the file appears with the first print.
    void SetUp() override {
        testing::reset_text_screen(true);
        testing::fill_pattern();
        graphics::reset_graphics_state();
        // The process id keeps test programs running at the same time apart, and remove_all clears
        // what an earlier run with the same id may have left.
        dir_ = fs::temp_directory_path() / ("zavel_print_keys_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        printer_file_ = dir_ / "lp.prn";
        platform::set_printer_path(printer_file_);
        shell_state().settings = data::InputSettings{};
        install_print_handler();
    }
    // The port is closed while its directory still exists, because closing writes out bytes still
    // held; the directory goes last.
    void TearDown() override {
        ui::set_print_handler({});
        platform::close_printer_port();
        platform::set_printer_path(fs::path(platform::default_printer_path));
        graphics::reset_graphics_state();
        platform::reset_screen();
        fs::remove_all(dir_);
    }

    // Opens the graphics page with the shapes drawn on it; returns a copy of it.
    platform::GraphicsPage open_shapes_page() {
        graphics::open_graphics();
        graphics::page() = testing::shapes_page();
        // Returned by value, so what is later done to the program's page cannot alter the copy the
        // tests compare with.
        return graphics::page();
    }

    // One key pause through the program's key reader.
    Key pause() {
        // Takes print keys on the way and returns with the first key that is left for the caller.
        Key key;
        ui::read_key_with_print(key.ch, key.ext);
        return key;
    }

    fs::path dir_;
    fs::path printer_file_;
};

TEST_F(PrintKeysTest, PrintKeyPrintsTheOpenPageAndThePauseWaitsOn) {
    struct PrintCase {
        const char* name;
        std::uint8_t printer_type;
        Key key;
        // A plain function pointer is enough since the lambdas below capture nothing; each builds
        // the expected bytes directly from the page, without the port.
        std::vector<std::uint8_t> (*dump)(const platform::GraphicsPage&);
    };
    const PrintCase cases[] = {
        {"Epson Alt+P", 1, alt_p, [](const platform::GraphicsPage& p) { return printer::epson_dump(p, false); }},
        {"Epson Alt+W", 1, alt_w, [](const platform::GraphicsPage& p) { return printer::epson_dump(p, true); }},
        {"HP Alt+P", 2, alt_p, [](const platform::GraphicsPage& p) { return printer::hp_dump_upright(p); }},
        {"HP Alt+W", 2, alt_w, [](const platform::GraphicsPage& p) { return printer::hp_dump_sideways(p); }},
    };
    for (const PrintCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Prints append, so the file of the case before has to go, and the port is closed first so
        // that nothing held for it is written later.
        platform::close_printer_port();
        fs::remove(printer_file_);
        shell_state().settings.printer_type = c.printer_type;
        const platform::VideoBuffer text_before = platform::video_buffer();
        const platform::GraphicsPage drawn = open_shapes_page();
        // Neither key is typed ahead, so the dump finds no key waiting and runs to its end; 'q' is
        // there only for the pause that goes on afterwards.
        TimedPresenter presenter({{c.key}, {{'q', 0}}});
        const Key key = pause();
        // The reader gives letters back in upper case.
        EXPECT_EQ(key.ch, 'Q');
        EXPECT_EQ(key.ext, 0);
        // One pause used up both keys: the print key was consumed and not returned.
        EXPECT_EQ(presenter.keys_left(), 0u);
        platform::close_printer_port();
        EXPECT_EQ(read_bytes(printer_file_), c.dump(drawn));
        // The picture stays on the screen as it was; no message.
        EXPECT_TRUE(platform::graphics_active());
        EXPECT_EQ(graphics::page().pixels(), drawn.pixels());
        // A message is held on the screen by a delay, so no delay means no message.
        EXPECT_TRUE(presenter.delays_ms.empty());
        graphics::close_graphics();
        EXPECT_EQ(platform::video_buffer(), text_before);
    }
}

TEST_F(PrintKeysTest, PrintsAppendToThePrinterFile) {
    shell_state().settings.printer_type = 1;
    const platform::GraphicsPage drawn = open_shapes_page();
    // Both prints happen inside a single pause. Esc is not typed ahead, so it does not stop a dump
    // but reaches the caller as an ordinary key.
    TimedPresenter presenter({{alt_p}, {alt_w}, {esc_key}});
    const Key key = pause();
    EXPECT_EQ(key.ch, 27);
    platform::close_printer_port();
    std::vector<std::uint8_t> expected = printer::epson_dump(drawn, false);
    const std::vector<std::uint8_t> sideways = printer::epson_dump(drawn, true);
    expected.insert(expected.end(), sideways.begin(), sideways.end());
    EXPECT_EQ(read_bytes(printer_file_), expected);
}

TEST_F(PrintKeysTest, PrintKeysGoToTheCallerWithoutPrinterOrPage) {
    // No printer chosen: Alt+P is an ordinary key for the display.
    shell_state().settings.printer_type = 0;
    open_shapes_page();
    {
        TimedPresenter presenter({{alt_p}});
        const Key key = pause();
        EXPECT_EQ(key.ch, 0);
        EXPECT_EQ(key.ext, 25);
    }
    graphics::close_graphics();
    // A printer but no graphics page (the text menus): Alt+W goes to the caller too.
    shell_state().settings.printer_type = 1;
    {
        TimedPresenter presenter({{alt_w}});
        const Key key = pause();
        EXPECT_EQ(key.ch, 0);
        EXPECT_EQ(key.ext, 17);
    }
    // Neither key started a print, so the port never made a file.
    EXPECT_FALSE(fs::exists(printer_file_));
}

TEST_F(PrintKeysTest, EscTypedDuringTheDumpEndsItWithTheClosing) {
    shell_state().settings.printer_type = 1;
    const platform::GraphicsPage drawn = open_shapes_page();
    // Esc is there at the third key test, after band 3; the pause then waits for its own key.
    TimedPresenter presenter({{alt_p}, {esc_key, 2}, {{'z', 0}}});
    const Key key = pause();
    EXPECT_EQ(key.ch, 'Z');
    platform::close_printer_port();
    const std::vector<std::uint8_t> full = printer::epson_dump(drawn, false);
    // The part sent before Esc: 3 opening bytes and three bands of 5 + 640 + 2 = 647 bytes, 1944
    // in all.
    std::vector<std::uint8_t> expected(full.begin(), full.begin() + 3 + 3 * (5 + 640 + 2));
    for (int line = 3; line < 90; ++line) expected.insert(expected.end(), {0x0D, 0x0A});
    expected.insert(expected.end(), {0x1B, 0x40});
    EXPECT_EQ(read_bytes(printer_file_), expected);
}

TEST_F(PrintKeysTest, EscDuringAnHpDumpStillEjectsThePage) {
    shell_state().settings.printer_type = 2;
    const platform::GraphicsPage drawn = open_shapes_page();
    // With 0 the very first key test finds Esc. The expected bytes show that this test comes after
    // one pair of rows, not before any data.
    TimedPresenter presenter({{alt_w}, {esc_key, 0}, {{'z', 0}}});
    EXPECT_EQ(pause().ch, 'Z');
    platform::close_printer_port();
    const std::vector<std::uint8_t> full = printer::hp_dump_sideways(drawn);
    // Two rows of 7 + 120 bytes are 254; after the 12 opening bytes the dump is cut at byte 266.
    const std::size_t pair_size = 2 * (7 + 120);
    std::vector<std::uint8_t> expected(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(12 + pair_size));
    // ESC *rB ends the raster graphics and the form feed ejects the sheet; without them the
    // printer would stay in graphics with a part page.
    const std::string closing = "\x1B*rB\x0C";
    expected.insert(expected.end(), closing.begin(), closing.end());
    EXPECT_EQ(read_bytes(printer_file_), expected);
}

TEST_F(PrintKeysTest, OtherKeysTypedDuringTheDumpAreDropped) {
    shell_state().settings.printer_type = 2;
    const platform::GraphicsPage drawn = open_shapes_page();
    // 'a' is seen at the first key test and Alt+W at the sixth after it. Had they stayed in the
    // queue, the pause would return 'A', or a second dump would follow the first in the file.
    TimedPresenter presenter({{alt_p}, {{'a', 0}, 0}, {alt_w, 5}, {{'z', 0}}});
    EXPECT_EQ(pause().ch, 'Z');
    platform::close_printer_port();
    EXPECT_EQ(read_bytes(printer_file_), printer::hp_dump_upright(drawn));
}

// The screen while the message was up: graphics off, the message's text on row 10.
void expect_message_shown(const TimedPresenter& presenter, const std::string& text) {
    // ASSERT leaves this helper when the count is wrong, so the [0] accesses below never touch an
    // empty list.
    ASSERT_EQ(presenter.delays_ms.size(), 1u);
    EXPECT_EQ(presenter.delays_ms[0], 1000u);
    EXPECT_FALSE(presenter.delay_graphics[0]);
    // The text is centred, with the division rounding down: 36 characters give (77 - 36) / 2 + 2 =
    // 22.
    const int col = (77 - static_cast<int>(text.size())) / 2 + 2;
    EXPECT_EQ(testing::cells_text(presenter.delay_screens[0], col, 10, static_cast<int>(text.size())), text);
}

TEST_F(PrintKeysTest, PrinterThatCannotBeOpenedShowsAMessageAndThePageComesBack) {
    // The parent directory does not exist, so opening fails before any byte is sent.
    const fs::path missing = dir_ / "no" / "lp0";
    platform::set_printer_path(missing);
    shell_state().settings.printer_type = 1;
    const platform::VideoBuffer text_before = platform::video_buffer();
    open_shapes_page();
    // Colour and position are given values of their own before the copy is taken, so the test
    // notices if only the pixels come back after the message and the drawing state does not.
    graphics::page().set_colour(9);
    graphics::page().move_to(17, 23);
    const platform::GraphicsPage drawn = graphics::page();
    TimedPresenter presenter({{alt_p}, {{'k', 0}}});
    EXPECT_EQ(pause().ch, 'K');
    expect_message_shown(presenter, print_failure_text(PrintOutcome::open_failed, missing.string()));
    EXPECT_TRUE(platform::graphics_active());
    EXPECT_TRUE(graphics::graphics_state().graphics_open);
    EXPECT_EQ(graphics::page().pixels(), drawn.pixels());
    EXPECT_EQ(graphics::page().get_colour(), 9);
    EXPECT_EQ(graphics::page().get_x(), 17);
    EXPECT_EQ(graphics::page().get_y(), 23);
    EXPECT_EQ(graphics::page().get_bk_colour(), 1);
    // The message was drawn in text mode, so the text screen beneath it must be restored as well
    // as the page.
    EXPECT_EQ(platform::video_buffer(), text_before);
    EXPECT_FALSE(fs::exists(missing.parent_path()));
}

TEST_F(PrintKeysTest, FailedWriteShowsAMessage) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // This device opens normally and refuses every write as if the disk were full, which leads to
    // the write message and not the open one.
    platform::set_printer_path("/dev/full");
    shell_state().settings.printer_type = 2;
    const platform::GraphicsPage drawn = open_shapes_page();
    TimedPresenter presenter({{alt_w}, {{'k', 0}}});
    EXPECT_EQ(pause().ch, 'K');
    expect_message_shown(presenter, "Error - Printing to /dev/full failed");
    EXPECT_TRUE(platform::graphics_active());
    EXPECT_EQ(graphics::page().pixels(), drawn.pixels());
}

TEST_F(PrintKeysTest, FullDiskKeepsThePrinterFileAndSaysSo) {
    platform::testing::TinyFileSystem disk("64k");
    const std::string earlier = "an earlier dump\x0C";
    // The earlier dump is stored before the disk is filled, since the failing print must have
    // something to preserve.
    ASSERT_TRUE(disk.write("lp.prn", earlier));
    const fs::path file = disk.dir() / "lp.prn";
    platform::set_printer_path(file);
    shell_state().settings.printer_type = 2;
    const platform::GraphicsPage drawn = open_shapes_page();
    disk.fill();
    {
        TimedPresenter presenter({{alt_p}, {{'k', 0}}});
        EXPECT_EQ(pause().ch, 'K');
        expect_message_shown(presenter, print_failure_text(PrintOutcome::write_failed, file.string()));
    }
    EXPECT_TRUE(platform::graphics_active());
    EXPECT_EQ(graphics::page().pixels(), drawn.pixels());
    EXPECT_EQ(disk.read("lp.prn"), earlier);
    // No partly written helper file is left beside the printer file.
    EXPECT_EQ(disk.names(), std::vector<std::string>{"lp.prn"});
    // With room again the next print appends the whole dump after the earlier one.
    disk.unfill();
    {
        TimedPresenter presenter({{alt_p}, {{'k', 0}}});
        EXPECT_EQ(pause().ch, 'K');
        EXPECT_TRUE(presenter.delays_ms.empty());
    }
    const std::vector<std::uint8_t> dump = printer::hp_dump_upright(drawn);
    // Exactly one dump follows the earlier text: the bytes of the failed print were dropped, not
    // kept for this one.
    EXPECT_EQ(disk.read("lp.prn"), earlier + std::string(dump.begin(), dump.end()));
    // The disk goes out of scope at the end of this body, before TearDown runs, so the port must
    // let go of its file here.
    platform::close_printer_port();
}

}  // namespace
}  // namespace zavel::shell
