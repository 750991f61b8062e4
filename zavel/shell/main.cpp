// zavel's entry point: reads the options, installs a presenter and runs the program.
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "zavel/analyse/analyse.h"
#include "zavel/data/point_array.h"
#include "zavel/gis/field_data.h"
#include "zavel/platform/cell_screen.h"
#include "zavel/platform/graphics_page.h"
#include "zavel/platform/presenter.h"
#include "zavel/platform/presenters/display.h"
#include "zavel/platform/presenters/headless.h"
#include "zavel/platform/presenters/terminal_graphics.h"
#include "zavel/platform/presenters/window.h"
#include "zavel/platform/printable.h"
#include "zavel/platform/printer_port.h"
#include "zavel/platform/temporaries.h"
#include "zavel/shell/main_menu.h"
#include "zavel/shell/program.h"

namespace {

// Turns the command line into an Options value, refuses bad or contradictory input with a usage
// message, and picks one of three presenters: key script, window or terminal. What the options say
// then goes into the platform layer, the fix limit and the shared shell state, which the menu code
// reads later. That has to happen before run_program starts, because the main loop runs inside
// that call. An analyse command leaves this path at once and uses none of these options.
constexpr int exit_status_usage = 2;

constexpr std::string_view usage_text =
    "Usage: zavel [--mono | --ega] [--printer PATH] [--max-fixes N] [--terminal-graphics KIND]\n"
    "             [--crs CODE] [--window | --script FILE [--dump DIR]]\n"
    "       zavel analyse [OPTIONS] FILE...   (the analysis from the command line; zavel analyse --help)\n"
    "Home range analysis of radio-tracked animals, in an 80 x 25 text screen.\n"
    "\n"
    "  --script FILE  take the keys from FILE instead of the terminal and show nothing:\n"
    "                 every character is one key; a UTF-8 character is the key a UTF-8\n"
    "                 terminal gives for it, its PC character (é is 130), and one the PC\n"
    "                 set lacks is an error; <Enter> <Esc> <Backspace> <Tab> <Up> <Down>\n"
    "                 <Left> <Right> <PgUp> <PgDn> <Home> <End> <F1>..<F10> <Alt-A>..<Alt-Z>\n"
    "                 are named keys, <Lt> is a \"<\"; <Snap> writes the screen to DIR;\n"
    "                 <Idle N> answers \"no key\" to the next N key tests; line breaks are\n"
    "                 ignored. Ends with status 3 when the keys run out.\n"
    "  --dump DIR     where <Snap> writes NNN.txt (the characters) and NNN.attr (the\n"
    "                 attributes in hexadecimal), NNN counting from 001, and while a\n"
    "                 graphics page is open NNN.png (the page as shown)\n"
    "  --window       show the screen in a window instead of the terminal (status 2 at\n"
    "                 once when there is no display)\n"
    "  --mono         a monochrome display (graphics pages are Hercules 720 x 348)\n"
    "  --ega          graphics pages are EGA 640 x 350 instead of VGA 640 x 480\n"
    "  --printer PATH where printed graphics pages go (Alt+P upright, Alt+W turned, with a\n"
    "                 printer chosen in Input): a printer device such as /dev/usb/lp0, or a\n"
    "                 file the printer's bytes are appended to; default zavel.prn in the\n"
    "                 current directory\n"
    "  --max-fixes N  the most fixes a file may hold (default 2300 for points files, no limit for\n"
    "                 field data); more give \"Too many points\"\n"
    "  --crs CODE     the coordinate system of points files and of field data that name none\n"
    "                 (a projected system in metres that PROJ knows, such as EPSG:32736), so\n"
    "                 that their GIS layers carry it and GeoJSON and KML work\n"
    "  --terminal-graphics sixel|kitty|blocks\n"
    "                 how the terminal shows graphics pages: as sixel or kitty graphics\n"
    "                 images at full resolution, or in half-block characters; by default\n"
    "                 zavel asks the terminal which images it can show\n"
    "  --help         show this text\n";

// An empty optional means the option was not given, which main and the file commands treat
// differently from a given value. When an option is repeated, the last value wins.
struct Options {
    std::optional<std::filesystem::path> script;
    std::optional<std::filesystem::path> dump;
    std::optional<std::filesystem::path> printer;
    std::optional<std::uint32_t> max_fixes;
    std::optional<std::string> crs;
    // Stays automatic unless --terminal-graphics names a kind; the script and window presenters
    // are not given it.
    zavel::platform::presenters::TerminalGraphics terminal_graphics =
        zavel::platform::presenters::TerminalGraphics::automatic;
    bool mono = false;
    bool ega = false;
    bool window = false;
    bool help = false;
};

// Being noreturn, it lets callers use a value straight after the check that guards it. The message
// can contain raw argument text, so it goes through printable before reaching the terminal.
[[noreturn]] void usage_error(const std::string& what) {
    // A string_view does not promise a terminating null, which %s needs, hence the std::string
    // copy.
    std::fprintf(stderr, "zavel: %s\n%s", zavel::platform::printable(what).c_str(), std::string(usage_text).c_str());
    std::exit(exit_status_usage);
}

Options parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Takes the argument after the option and moves i onto it, so the loop does not read the
        // value as an option. With "--script keys.txt --mono", i goes from 1 to 2 here and the
        // loop continues at 3. The next argument is taken whatever it looks like, even if it
        // starts with dashes.
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage_error(std::string(arg) + " needs a value");
            return argv[++i];
        };
        if (arg == "--script") {
            options.script = value();
        } else if (arg == "--dump") {
            options.dump = value();
        } else if (arg == "--printer") {
            options.printer = value();
            if (options.printer->empty()) usage_error("--printer needs a path");
        } else if (arg == "--terminal-graphics") {
            const std::string kind = value();
            const auto graphics = zavel::platform::presenters::terminal_graphics_named(kind);
            if (!graphics) usage_error("--terminal-graphics takes sixel, kitty or blocks, not " + kind);
            options.terminal_graphics = *graphics;
        } else if (arg == "--max-fixes") {
            const std::string text = value();
            std::uint32_t limit = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), limit);
            // The whole text must be consumed: "2500x" stops at the x and is refused. "0" parses
            // but fails the lower bound, and 4294967296 does not fit 32 bits, so from_chars
            // reports an error.
            if (error != std::errc() || end != text.data() + text.size() || limit < 1)
                usage_error("--max-fixes needs a whole number from 1 to 4294967295");
            options.max_fixes = limit;
        } else if (arg == "--crs") {
            options.crs = value();
        } else if (arg == "--mono") {
            options.mono = true;
        } else if (arg == "--ega") {
            options.ega = true;
        } else if (arg == "--window") {
            options.window = true;
        } else if (arg == "--help" || arg == "-h") {
            // Parsing goes on after --help, so a bad option later on the line still ends in a
            // usage error.
            options.help = true;
        } else {
            usage_error("unknown option " + std::string(arg));
        }
    }
    // The combinations are checked after the loop so that the order of options does not matter:
    // --dump may come before --script.
    if (options.dump && !options.script) usage_error("--dump goes with --script");
    if (options.window && options.script) usage_error("--window and --script exclude each other");
    if (options.ega && options.mono) usage_error("--ega and --mono exclude each other");
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    namespace platform = zavel::platform;
    namespace presenters = zavel::platform::presenters;

    // A signal that ends either program takes the temporary files of the outputs being written with it.
    platform::remove_temporaries_on_signals();
    // The word counts only as the first argument; anywhere else parse_options rejects it as an
    // unknown option. Shifting by one makes "analyse" the callee's argv[0], with its own options
    // from index 1.
    if (argc >= 2 && std::string_view(argv[1]) == "analyse") return zavel::analyse::run_analyse(argc - 1, argv + 1);

    const Options options = parse_options(argc, argv);
    if (options.help) {
        std::fputs(std::string(usage_text).c_str(), stdout);
        return 0;
    }

    if (options.crs) {
        // Looked up before a presenter starts, so a bad code is reported as ordinary text on
        // stderr.
        const zavel::gis::CrsLookup crs = zavel::gis::crs_from_code(*options.crs);
        if (!crs.ok()) usage_error("--crs: " + crs.error);
        // Each points file load copies this into the data set; field data take it only when their
        // own system has no WKT.
        zavel::shell::shell_state().points_crs = {crs.crs.label, crs.crs.wkt};
    }

    // Owns the presenter until main returns, while the platform layer is handed a plain pointer to
    // it.
    std::unique_ptr<platform::Presenter> presenter;
    // A script comes first and needs no terminal; the terminal is the fallback when neither
    // --script nor --window is given.
    if (options.script) {
        presenters::ScriptParse script = presenters::load_script(*options.script);
        if (script.error) {
            std::fprintf(stderr, "zavel: %s\n", platform::printable(*script.error).c_str());
            return exit_status_usage;
        }
        presenter = std::make_unique<presenters::HeadlessPresenter>(std::move(script.tokens), options.dump);
    } else if (options.window) {
        std::string error;
        presenter = presenters::start_window_presenter(error);
        if (!presenter) {
            std::fprintf(stderr, "zavel: %s\n", error.c_str());
            return exit_status_usage;
        }
    } else {
        // Redirected or piped input, as in "zavel < keys.txt", is refused here with status 2
        // before the terminal presenter starts.
        if (isatty(STDIN_FILENO) == 0) {
            std::fputs("zavel: standard input is not a terminal; give --script FILE to run from a key script\n",
                       stderr);
            return exit_status_usage;
        }
        std::string error;
        presenter = presenters::start_terminal_presenter(options.mono, options.terminal_graphics, error);
        if (!presenter) {
            std::fprintf(stderr, "zavel: %s\n", error.c_str());
            return exit_status_usage;
        }
    }

    platform::reset_screen();
    // Set ahead of run_program, whose display detection decides between colour and monochrome.
    platform::set_colour_display(!options.mono);
    // Detection of the graphics adapter: Hercules on a monochrome display, else VGA or EGA.
    if (options.ega) platform::set_display_adapter(platform::Adapter::ega);
    if (options.printer) platform::set_printer_path(*options.printer);
    if (options.max_fixes) zavel::data::set_fix_limit(*options.max_fixes);
    // Copied as an optional because file_command sets the limit again for each file. With
    // --max-fixes 5000 both kinds of file get 5000; left empty, points files get data::max_points
    // and field data start without a limit.
    zavel::shell::shell_state().max_fixes = options.max_fixes;
    platform::install_presenter(presenter.get());
    const int status = zavel::shell::run_program();
    // Must come before the return, which destroys the presenter that was installed.
    platform::shutdown_presenter();
    return status;
}
