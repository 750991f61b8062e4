// The command line of `zavel analyse`, read with CLI11 and checked.
#include "zavel/analyse/options.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <system_error>
#include <thread>

#include "zavel/data/settings.h"
#include "zavel/estimators/contour_levels.h"

namespace zavel::analyse {
namespace {

constexpr const char* description =
    "Analyses points files, free-format files and field data from the command line: for each file,\n"
    "or each animal with --by-animal, the numbers of zavel's statistics page (Schoener ratio,\n"
    "Jennrich-Turner areas, adaptive kernel areas and polygon counts, MCP area), the centre of\n"
    "activity and MCP areas at percent levels, as one tidy table; GIS layers and figures on request.";

constexpr const char* footer_text =
    "Inputs:\n"
    "  Points files are read with the column layout of the settings record: --settings FILE, else\n"
    "  Sch10_28.SET in the current directory, else the default layout (name in columns 1-3, day 11-12,\n"
    "  month 15-16, year 20-21, easting 48-53, northing 55-61, unit 10 m). Reading stops at the first\n"
    "  bad line, as in the interactive program.\n"
    "  Files ending in .XY (any case) hold free-format easting and northing pairs, one fix per line,\n"
    "  numbers separated by blanks, tabs or commas; a text that is not a number fails the file. A .DAT\n"
    "  file is read as a points file unless --free-format is given, which reads every input that is not\n"
    "  field data in free format.\n"
    "  Field data (.csv .tsv .gpx .gpkg .shp .geojson .json, and .txt naming its coordinate columns)\n"
    "  are read in metres of their coordinate system; --unit-size does not apply to them.\n"
    "  --by-animal splits each file by its animal names (the name column of a points file, the animal\n"
    "  column of field data), animals in the order they first appear; a file without names stays whole.\n"
    "\n"
    "Table (standard output or --table FILE; CSV, or with --format json an array of the same records):\n"
    "  file,animal,fixes,first_date,last_date,schoener_ratio,centre_x,centre_y,estimator,level,area_ha,\n"
    "  polygons: one row per data set, estimator and level. jennrich_turner at 0.95, 0.9 and 0.75;\n"
    "  adaptive_kernel at each of --levels; mcp at each of --mcp-levels as a fraction (95 % is level\n"
    "  0.95). A data set's rows follow the statistics page: Jennrich-Turner, adaptive kernel, MCP.\n"
    "  Numbers are in full precision; rounded to 2 decimals they are the statistics page's numbers, the\n"
    "  centre rounded to 4 is the Schoener page's. polygons is the kernel contour's polygon count, 1 for\n"
    "  an ellipse or a hull. Dates are as the file gives them, empty when it has none.\n"
    "  The centre is the mean, or with --centre mode the most populated cell of the grid whose cell is\n"
    "  1/40 of the data set's larger range. MCP at p % keeps the fixes whose distance from the mean\n"
    "  centre is at most the p-quantile of all distances (linear interpolation between order\n"
    "  statistics), ties kept together, and takes their hull; 100 keeps every fix.\n"
    "\n"
    "GIS layer (--gis FILE: .gpkg, .shp, .geojson or .kml): every outline of every row as one feature\n"
    "  with the row's columns as attributes, kernel contours with their holes, in metres: field data in\n"
    "  their coordinate system, points files as coordinates times the unit size without one (GeoJSON and\n"
    "  KML, in longitude/latitude, need one). Data sets in different systems cannot share a layer.\n"
    "\n"
    "Figures (--figures DIR, made if needed): DIR/FILE.svg, or DIR/FILE-ANIMAL.svg with --by-animal\n"
    "  (.png at 300 dpi or .pdf with --figure-format), FILE being the input's name without its\n"
    "  extension (with it where two inputs share that stem; equal names after the first get -2, -3):\n"
    "  fixes, centre, MCP at the highest of --mcp-levels, the 0.95 ellipse, the kernel contours, a\n"
    "  legend with the areas, a scale bar, and axis ticks in the data's coordinates.\n"
    "\n"
    "Failures:\n"
    "  A data set that cannot be analysed (a file unreadable or not of its kind, fewer than 5 fixes,\n"
    "  more than --max-fixes, all fixes at one place) gets no rows but one line on standard error,\n"
    "  \"zavel analyse: FILE: reason\" or \"zavel analyse: FILE, animal NAME: reason\"; the other data\n"
    "  sets are still analysed and written. A table, layer or figure that cannot be written leaves no\n"
    "  partial file. A progress bar is shown on standard error when it is a terminal.\n"
    "\n"
    "Exit status: 0 when every data set was analysed and every output written, 1 when some failed,\n"
    "2 for bad usage (an unknown option, a bad value, no input, an input that does not exist).\n"
    "\n"
    "Example: zavel analyse --by-animal --gis ranges.gpkg --figures maps collars.csv > areas.csv\n";

// A comma-separated list's items, blanks around them dropped; an empty item is kept (and refused later).
std::vector<std::string> split_list(std::string_view text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        std::string_view item =
            text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
        items.emplace_back(item);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return items;
}

// A whole decimal text as a number of type T; nullopt when it is not one.
template <typename T>
std::optional<T> parse_number(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// A check whose description stays out of the help's option column.
CLI::Validator quiet(CLI::Validator validator) {
    validator.description("");
    return validator;
}

// Thrown inside parsing for a value the option cannot take; reported like CLI11's own errors.
struct BadValue : CLI::ValidationError {
    explicit BadValue(const std::string& what) : CLI::ValidationError(what) {}
};

std::vector<float> parse_kernel_levels(const std::string& text) {
    std::vector<float> levels;
    for (const std::string& item : split_list(text)) {
        const std::optional<float> level = parse_number<float>(item);
        if (!level || !(*level > 0.0f && *level <= 1.0f))
            throw BadValue("--levels: \"" + item + "\" is not a level in (0, 1]");
        for (const float earlier : levels)
            if (earlier == *level) throw BadValue("--levels: " + item + " is given twice");
        levels.push_back(*level);
    }
    return levels;
}

std::vector<long double> parse_mcp_levels(const std::string& text) {
    std::vector<long double> levels;
    for (const std::string& item : split_list(text)) {
        const std::optional<long double> percent = parse_number<long double>(item);
        if (!percent || !(*percent > 0.0L && *percent <= 100.0L))
            throw BadValue("--mcp-levels: \"" + item + "\" is not a percentage in (0, 100]");
        for (const long double earlier : levels)
            if (earlier == *percent) throw BadValue("--mcp-levels: " + item + " is given twice");
        levels.push_back(*percent);
    }
    return levels;
}

// The directory a new file at path goes into must exist.
void check_output_directory(const std::string& option, const std::filesystem::path& path) {
    const std::filesystem::path parent = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::error_code error;
    if (!std::filesystem::is_directory(parent, error))
        throw BadValue(option + ": the directory " + parent.string() + " does not exist");
    if (std::filesystem::is_directory(path, error)) throw BadValue(option + ": " + path.string() + " is a directory");
}

// The application with every option bound to the fields of options and to the texts read later.
struct Parser {
    CLI::App app{description, "zavel analyse"};
    AnalyseOptions options;
    std::string settings;
    std::string unit_size;
    std::string centre = "mean";
    std::string levels;
    std::string mcp_levels = "100";
    std::string table;
    std::string format = "csv";
    std::string gis;
    std::string figures;
    std::string figure_format = "svg";

    Parser() {
        const unsigned cores = std::thread::hardware_concurrency();
        options.jobs = cores > 0 ? cores : 1;
        // The page's levels, each as the shortest text that reads back as the same single.
        for (const float level : estimators::kernel_contour_levels) {
            char text[16];
            const std::to_chars_result written = std::to_chars(text, text + sizeof text, level);
            if (!levels.empty()) levels += ',';
            levels.append(text, written.ptr);
        }

        app.footer(footer_text);
        app.get_formatter()->column_width(22);
        app.add_option("FILE", options.files, "points files, free-format files (.XY), field data")
            ->required()
            ->check(quiet(CLI::ExistingFile))
            ->type_name("");
        app.add_option("--settings", settings, "settings record of the points files' columns and unit")
            ->check(quiet(CLI::ExistingFile))
            ->type_name("FILE");
        app.add_option("--unit-size", unit_size, "metres per coordinate unit of points and free-format files")
            ->type_name("M");
        app.add_flag("--free-format", options.free_format, "read every input but field data in free format");
        app.add_flag("--by-animal", options.by_animal, "analyse each animal of a file on its own");
        app.add_option("--centre", centre, "centre of activity (default mean)")
            ->check(quiet(CLI::IsMember({"mean", "mode"})))
            ->type_name("mean|mode");
        app.add_option("--levels", levels, "kernel levels in (0, 1] (default " + levels + ")")->type_name("L,...");
        app.add_option("--mcp-levels", mcp_levels, "MCP percent levels in (0, 100] (default 100)")->type_name("P,...");
        app.add_option("--table", table, "write the table to FILE, not to standard output")->type_name("FILE");
        app.add_option("--format", format, "table format (default csv)")
            ->check(quiet(CLI::IsMember({"csv", "json"})))
            ->type_name("csv|json");
        app.add_option("--gis", gis, "every outline as one layer: .gpkg, .shp, .geojson, .kml")->type_name("FILE");
        app.add_option("--figures", figures, "one figure per data set into DIR")->type_name("DIR");
        app.add_option("--figure-format", figure_format, "figure format (default svg)")
            ->check(quiet(CLI::IsMember({"svg", "png", "pdf"})))
            ->type_name("svg|png|pdf");
        app.add_option("--jobs", options.jobs,
                       "files analysed at once (default the cores: " + std::to_string(options.jobs) + ")")
            ->check(quiet(CLI::Range(1u, 4096u)))
            ->type_name("N");
        app.add_option("--max-fixes", options.max_fixes, "the most fixes of a data set (default no limit)")
            ->check(quiet(CLI::Range(std::uint32_t{1}, std::uint32_t{4294967295u})))
            ->type_name("N");
    }

    // Turns the texts into the options' values; throws BadValue.
    void finish() {
        if (!settings.empty()) options.settings = settings;
        if (!unit_size.empty()) {
            const std::optional<float> size = parse_number<float>(unit_size);
            if (!size || !data::unit_size_usable(*size))
                throw BadValue("--unit-size: \"" + unit_size + "\" is not a positive number of metres");
            options.unit_size = size;
        }
        options.centre_mode = centre == "mode";
        options.kernel_levels = parse_kernel_levels(levels);
        options.mcp_percents = parse_mcp_levels(mcp_levels);
        if (!table.empty() && table != "-") {
            options.table = table;
            check_output_directory("--table", *options.table);
        }
        options.format = format == "json" ? TableFormat::Json : TableFormat::Csv;
        if (!gis.empty()) {
            options.gis = gis;
            check_output_directory("--gis", *options.gis);
        }
        if (!figures.empty()) options.figures = figures;
        options.figure_format = figure_format == "png"   ? FigureFormat::Png
                                : figure_format == "pdf" ? FigureFormat::Pdf
                                                         : FigureFormat::Svg;
    }
};

}  // namespace

std::string analyse_help_text() {
    Parser parser;
    return parser.app.help();
}

ParsedOptions parse_analyse_options(int argc, const char* const* argv) {
    Parser parser;
    try {
        parser.app.parse(argc, argv);
        parser.finish();
    } catch (const CLI::CallForHelp&) {
        std::fputs(parser.app.help().c_str(), stdout);
        return {std::nullopt, exit_all_done};
    } catch (const CLI::ParseError& error) {
        std::fprintf(stderr, "zavel analyse: %s\nRun \"zavel analyse --help\" for the options.\n", error.what());
        return {std::nullopt, exit_usage};
    }
    return {std::move(parser.options), exit_all_done};
}

}  // namespace zavel::analyse
