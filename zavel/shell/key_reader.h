// The page hot keys of the program-wide key reader: which dump a key asks for, the handler that
// sends the open graphics page to the printer, and the picture that Alt+S saves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "zavel/platform/graphics_page.h"
#include "zavel/printer/dump_sink.h"

namespace zavel::shell {

// The four dumps of the graphics page.
enum class PageDump : std::uint8_t { epson_upright, epson_sideways, hp_upright, hp_sideways };

// The dump a key asks for: ext 25 (Alt+P) the upright and 17 (Alt+W) the sideways dump of the
// printer type (1 Epson, any other but 0 HP LaserJet), while the graphics page is open;
// nullopt for every other key, with no page open or with printer type 0.
std::optional<PageDump> dump_for_key(bool graphics_open, std::uint8_t printer_type, std::uint8_t ext);

// Runs a dump of the page into the sink.
printer::DumpResult run_dump(PageDump dump, const platform::GraphicsPage& page, const printer::DumpSink& sink);

// How printing on the program's printer went.
enum class PrintOutcome : std::uint8_t { printed, cancelled, open_failed, write_failed };
// Sends the open graphics page to the program's printer (opened now if it is not open yet);
// Esc after a band or row ends the dump early, other keys pressed meanwhile are dropped.
PrintOutcome print_graphics_page(PageDump dump);

// The message for a print that failed (open_failed or write_failed), naming the printer path.
std::string print_failure_text(PrintOutcome outcome, const std::string& path);

// The name of the next picture in directory (a full path ending in "/", or "" for the current
// one): "zavel-NNN.png", NNN one above the highest number of such a name there, from 001, in
// three digits or more.
std::string next_picture_name(const std::string& directory);

// The message for a picture that could not be saved under that name.
std::string picture_failure_text(const std::string& name);

// Saves the open graphics page as shown to the next picture of the current directory, whole or
// not at all; the page is left as it was. False when it could not be written; name gets the
// name tried.
bool save_page_picture(std::string& name);

// The print handler of the key reader: prints for a print hot key as dump_for_key decides with
// the graphics page state and the settings' printer type, saves a picture for Alt+S while the
// page is open, and returns true; false (the key goes to the caller) when it does not apply. A
// printer that cannot be opened or written, or a picture that cannot be written, shows its
// message on the text screen for a second, then the page comes back as it was.
bool print_hot_key(std::uint8_t ext);

// Installs print_hot_key as the key reader's print handler.
void install_print_handler();

}  // namespace zavel::shell
