// The page hot keys: the dump for a key, the dump onto the printer, the saved picture, their handler.
#include "zavel/shell/key_reader.h"

#include "zavel/graphics/graphics_state.h"
#include "zavel/platform/files.h"
#include "zavel/platform/keyboard.h"
#include "zavel/platform/png_writer.h"
#include "zavel/platform/printer_port.h"
#include "zavel/printer/epson_dump.h"
#include "zavel/printer/hp_dump.h"
#include "zavel/shell/main_menu.h"
#include "zavel/ui/key_reader.h"
#include "zavel/ui/messages.h"

namespace zavel::shell {

namespace {

// The longest printer path a message names in full; a longer one keeps its end.
constexpr std::size_t message_path_length = 36;

// The names of saved pictures: prefix, number, suffix.
constexpr std::string_view picture_prefix = "zavel-";
constexpr std::string_view picture_suffix = ".png";

// The result never exceeds message_path_length bytes: of a 40-byte path the first 7 are dropped,
// and "..." with the last 33 makes 36. The end is kept because it holds the file name.
std::string shown_path(const std::string& path) {
    if (path.size() <= message_path_length) return path;
    return "..." + path.substr(path.size() - (message_path_length - 3));
}

// Shows a message on the text screen while the graphics page waits unshown, then shows the page
// again with its pixels and settings as they were.
void show_message_over_page(const std::string& text) {
    // A full copy, taken before the switch to text mode. It is put back only after set_graph_mode,
    // so that whatever the mode change does to the page is overwritten by the kept pixels and
    // settings.
    const platform::GraphicsPage kept = platform::graphics_page();
    platform::restore_crt_mode();
    ui::show_message(text);
    platform::set_graph_mode(graphics::graphics_state().graphics_mode);
    platform::graphics_page() = kept;
}

}  // namespace

// The page and printer type are checked before the key, so type 0 turns both print keys off. Each
// type other than 0 and Epson takes the HP dumps.
std::optional<PageDump> dump_for_key(bool graphics_open, std::uint8_t printer_type, std::uint8_t ext) {
    if (!graphics_open || printer_type == 0) return std::nullopt;
    const bool epson = printer_type == static_cast<std::uint8_t>(data::PrinterType::Epson);
    if (ext == platform::keys::alt_p) return epson ? PageDump::epson_upright : PageDump::hp_upright;
    if (ext == platform::keys::alt_w) return epson ? PageDump::epson_sideways : PageDump::hp_sideways;
    return std::nullopt;
}

printer::DumpResult run_dump(PageDump dump, const platform::GraphicsPage& page, const printer::DumpSink& sink) {
    switch (dump) {
        case PageDump::epson_upright:
            return printer::epson_dump(page, false, sink);
        case PageDump::epson_sideways:
            return printer::epson_dump(page, true, sink);
        case PageDump::hp_upright:
            return printer::hp_dump_upright(page, sink);
        case PageDump::hp_sideways:
            return printer::hp_dump_sideways(page, sink);
    }
    // Each enumerator returns inside the switch; this line is reached only by a value outside the
    // enumeration.
    return printer::DumpResult::completed;
}

PrintOutcome print_graphics_page(PageDump dump) {
    if (!platform::open_printer_port()) return PrintOutcome::open_failed;
    printer::DumpSink sink;
    sink.write = [](std::span<const std::uint8_t> bytes) { return platform::write_printer_port(bytes); };
    // Asks key_pressed first so that the dump does not stop to wait for a key. Each call takes at
    // most one key from the keyboard; one that is not Esc is used up here and reaches no one else.
    sink.escape_pressed = [] {
        if (!platform::key_pressed()) return false;
        const platform::Key key = platform::read_key();
        return key.ch == platform::keys::escape;
    };
    const printer::DumpResult result = run_dump(dump, platform::graphics_page(), sink);
    // A failed write ends here without a flush. A completed or cancelled dump goes on to the
    // flush, and a flush that fails counts as a write failure even if the user had cancelled.
    if (result == printer::DumpResult::write_failed) return PrintOutcome::write_failed;
    // A cancelled dump has its closing bytes too: a printer file gets what a device would have.
    if (!platform::flush_printer_port()) return PrintOutcome::write_failed;
    return result == printer::DumpResult::cancelled ? PrintOutcome::cancelled : PrintOutcome::printed;
}

// Expects one of the two failures: every outcome other than open_failed gets the text about
// printing.
std::string print_failure_text(PrintOutcome outcome, const std::string& path) {
    if (outcome == PrintOutcome::open_failed) return "Error - Printer " + shown_path(path) + " cannot be opened";
    return "Error - Printing to " + shown_path(path) + " failed";
}

std::string next_picture_name(const std::string& directory) {
    return platform::next_numbered_name(directory, picture_prefix, picture_suffix);
}

std::string picture_failure_text(const std::string& name) {
    return "Error - Picture " + shown_path(name) + " not saved";
}

// name is set before the picture is written, so the caller can name the file in its message when
// the write fails. It holds the file name alone; the directory, which ends in "/", is put in front
// only for writing.
bool save_page_picture(std::string& name) {
    const std::string directory = platform::current_directory();
    name = next_picture_name(directory);
    return platform::write_page_png(directory + name, platform::graphics_page());
}

// The result tells the key reader whether the key was used, not whether the work succeeded: a
// failed print or picture shows its message and still returns true, so the key does not go on to
// the caller.
bool print_hot_key(std::uint8_t ext) {
    // Handled before dump_for_key because saving a picture needs an open page but no printer: it
    // works with printer type 0 too.
    if (ext == platform::keys::alt_s) {
        if (!graphics::graphics_state().graphics_open) return false;
        std::string name;
        if (!save_page_picture(name)) show_message_over_page(picture_failure_text(name));
        return true;
    }
    const std::optional<PageDump> dump =
        dump_for_key(graphics::graphics_state().graphics_open, shell_state().settings.printer_type, ext);
    if (!dump) return false;
    const PrintOutcome outcome = print_graphics_page(*dump);
    // Only the two failures are reported. A cancelled print stays silent, since the user ended it
    // with Esc.
    if (outcome == PrintOutcome::open_failed || outcome == PrintOutcome::write_failed) {
        show_message_over_page(print_failure_text(outcome, platform::printer_path().string()));
    }
    return true;
}

// The key reader in ui knows printing only through this handler, so the hot keys reach
// print_hot_key only once this has run.
void install_print_handler() { ui::set_print_handler(print_hot_key); }

}  // namespace zavel::shell
