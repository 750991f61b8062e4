// The command line of `zavel analyse`, read with CLI11 and checked.
#include "zavel/analyse/options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>

#include "zavel/data/settings.h"
#include "zavel/estimators/contour_levels.h"
#include "zavel/platform/printable.h"

namespace zavel::analyse {
namespace {

// Shown by the help text above the options, since it is handed to the CLI::App constructor as the
// application's description. The line breaks are typed by hand, so a changed sentence has to be
// wrapped again here.
constexpr const char* description =
    "Analyses points files, free-format files and field data from the command line: for each file,\n"
    "or each animal with --by-animal, the numbers of zavel's statistics page (Schoener ratio,\n"
    "Jennrich-Turner areas, adaptive kernel areas and polygon counts, MCP area), the centre of\n"
    "activity, MCP areas at percent levels and, with --fixed-kernel, fixed kernel areas with reference,\n"
    "cross-validated or given bandwidths, as one tidy table; GIS layers and figures on request.";

// Printed after the option list. It is plain text tied to no constant: the defaults it names, such
// as 40 nodes for the bridge's grid and 200 for BRB's, are typed in, so a default changed
// elsewhere has to be changed here as well, or the help contradicts the run.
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
    "  are read in metres of their coordinate system and divided by the unit size, as the interactive\n"
    "  program's File command does, about a false origin (the south-west corner rounded down to a whole\n"
    "  1000 units) that the table's centre, the figures and the layers add back. Each data set of field\n"
    "  data is put in time order (equal times keep the file's order; a note says when fixes moved or\n"
    "  times repeat).\n"
    "  --by-animal splits each file by its animal names (the name column of a points file, the animal\n"
    "  column of field data), animals in the order they first appear; a file without names stays whole.\n"
    "  --by-burst splits field data by animal and by the burst column (one tracking session); the\n"
    "  animal column then reads ANIMAL/BURST. It implies --by-animal.\n"
    "\n"
    "Table (standard output or --table FILE; CSV, or with --format json an array of the same records):\n"
    "  file,animal,fixes,first_date,last_date,schoener_ratio,centre_x,centre_y,estimator,level,area_ha,\n"
    "  area_low_ha,area_high_ha,polygons,bandwidth_m,note: one row per data set, estimator and level.\n"
    "  jennrich_turner at 0.95, 0.9 and 0.75; adaptive_kernel at each of --levels; mcp at each of\n"
    "  --mcp-levels as a fraction (95 % is level 0.95); with --fixed-kernel, fixed_kernel and then\n"
    "  fixed_kernel_cells at each of --ud-levels (also called --fixed-levels), as fractions too; then\n"
    "  gaussian and kde at each of --ud-levels. A data set's rows follow the statistics page:\n"
    "  Jennrich-Turner, adaptive kernel, MCP; then the fixed kernel's, the Gaussian range's and the\n"
    "  kernel density estimate's. area_low_ha and area_high_ha are the 95 % interval of the gaussian and\n"
    "  kde rows; bandwidth_m is the fixed kernel's h, note says why a row has no area or what to know\n"
    "  about it; they are empty where they do not apply.\n"
    "  Numbers are in full precision; rounded to 2 decimals they are the statistics page's numbers, the\n"
    "  centre rounded to 4 is the Schoener page's. polygons is the kernel contour's polygon count, 1 for\n"
    "  an ellipse or a hull. Dates are as the file gives them, empty when it has none.\n"
    "  The centre is the mean, or with --centre mode the most populated cell of the grid whose cell is\n"
    "  1/40 of the data set's larger range. MCP at p % keeps the fixes whose distance from the mean\n"
    "  centre is at most the p-quantile of all distances (R's type 7: linear interpolation between\n"
    "  order statistics, the position (n - 1) p in double with a fuzz of 4 x 2^-52), ties kept\n"
    "  together, and takes their hull; 100 keeps every fix.\n"
    "\n"
    "Fixed kernel (--fixed-kernel href|lscv|H; the options after it in the list need it):\n"
    "  The fixes of a data set in metres (coordinates times the unit size; field data at full\n"
    "  precision), in the data set's order. Grid: their box, widened on each side by --extent times its\n"
    "  own range on each axis; --grid nodes on the longer axis from edge to edge, the other axis from\n"
    "  its lower edge at the same spacing c; each node the centre of a square cell of side c. --same-grid puts\n"
    "  every data set on one grid over the fixes of all the data sets read. Density: the normal kernel\n"
    "  (fixes within 4h of a node along each axis), or the Epanechnikov kernel of radius h. href is\n"
    "  sqrt((var x + var y) / 2) n^(-1/6), times 1.77 for the Epanechnikov kernel; lscv takes, of 100\n"
    "  bandwidths from A to B times href (--lscv-range), the first with the least cross-validation\n"
    "  score (normal kernel only); H is a bandwidth in metres (the Epanechnikov kernel's radius).\n"
    "  Levels: the cells of highest density that hold that share of the volume.\n"
    "  fixed_kernel is the area inside the contour of the level, drawn between the nodes (holes\n"
    "  subtracted; polygons counts its outer rings); fixed_kernel_cells is the area of the cells inside\n"
    "  the level (polygons: patches of cells). The contour passes between nodes, the cells have square\n"
    "  edges, so the two differ a little; the coarser the grid, the more. adehabitatHR's kernel.area\n"
    "  gives the cells' area, the polygons of its getverticeshr the contour's. Notes: \"grid too small\"\n"
    "  (the contour would leave the grid: no outline area; raise --extent), \"lscv at range end\" (the\n"
    "  least score at the first or last bandwidth: h is used, a line on standard error says so), \"no\n"
    "  grid node within the kernel of a fix\" (H far below the grid's spacing: no areas), \"the density\n"
    "  underflowed to 0 at every node\" (H so far above the grid that the kernel's height is below the\n"
    "  smallest double: no areas).\n"
    "  --fixed-kernel-rules standard, the default, is the sound computation. adehabitathr reproduces the\n"
    "  R package adehabitatHR (kernelUD, kernel.area, getverticeshr), its faults included, to compare\n"
    "  with tables published with it: its LSCV sum misses the pair of the last two fixes and holds a\n"
    "  false distance of n(n - 1) metres, its volumes are not rescaled to a sum of 1, pi is\n"
    "  3.14159265359, and with the Epanechnikov kernel a fix whose radius reaches the grid's last column\n"
    "  or row adds nothing. Those are that package's behaviour, not sound rules.\n"
    "\n"
    "Gaussian range (--gaussian) and kernel density estimate (--kde), by the rules of the R package ctmm:\n"
    "  gaussian at each of --ud-levels: the bivariate normal of the fixes (mean, covariance with divisor\n"
    "  n - 1), area -2 ln(1 - p) pi sqrt(det Sigma), with ctmm's chi-square interval of 95 % from 2(n - 1)\n"
    "  degrees of freedom in area_low_ha and area_high_ha. kde at each of --ud-levels: the kernel\n"
    "  H = h^2 Sigma with h minimising ctmm's MISE for independent fixes, the area corrected for the\n"
    "  kernel's bias, on ctmm's grid (10 cells per bandwidth, extent to a loss of 0.001): the cells'\n"
    "  area inside the level, interpolated; its interval from the area's degrees of freedom.\n"
    "  Parameters: mean_x, mean_y, sigma_major, sigma_minor (m^2), angle (rad), dof; h, dof_area,\n"
    "  dof_bandwidth. area_low_ha and area_high_ha are empty for estimators without an interval.\n"
    "  --area-unit km2 gives the table's areas (area_km2, area_low_km2, area_high_km2) and the legends\n"
    "  in square kilometres.\n"
    "\n"
    "Movement models (--movement-model iid|ou|ouf|auto, --akde; field data with times), by the\n"
    "  rules of the R package ctmm: the track's continuous-time model, independent fixes (IID),\n"
    "  Ornstein-Uhlenbeck (OU: a home range crossing time tau_position) or OU with foraging velocity\n"
    "  (OUF: also tau_velocity), fitted by its exact Kalman-filter likelihood over irregular times.\n"
    "  auto (the default of --akde) fits all three, anisotropic and isotropic, and keeps the smallest\n"
    "  AICc; a named model is anisotropic unless --isotropic. --fit-method phreml (ctmm's default:\n"
    "  ML, then its perturbative REML step and REML variances), ml or reml. movement_model at each of\n"
    "  --ud-levels: the model's Gaussian range with its 95 % interval; akde: the kernel estimate with\n"
    "  the bandwidth from the model's autocorrelation (uniform weights; --weights: ctmm's optimal\n"
    "  weights for irregular sampling, solved on the lag grid by FFT, --weights exact over the exact\n"
    "  pairs of times, at most 5000 fixes), ctmm's raster area and its interval. Parameters: tau_position (its note names the selected model), tau_velocity (s),\n"
    "  speed (m/s), diffusion (m^2/s), sigma_major, sigma_minor (m^2), angle (rad), dof_area, aicc,\n"
    "  one delta_aicc per model tried (note: its name); akde: h, dof_area, dof_bandwidth. Of fixes at\n"
    "  one time only the first is used (the models have no location error).\n"
    "\n"
    "Variogram (--variogram DIR, --variogram-table FILE; field data with times): the empirical\n"
    "  semi-variogram of each data set, ctmm's estimator: lags in steps of the median interval, exact\n"
    "  pair sums by FFT for regular sampling, pairs binned with linear weights otherwise; one figure\n"
    "  per data set (--figure-format) with the Gaussian range's asymptote, and the table\n"
    "  file,animal,lag_s,semivariance_m2,pairs (written whole or not at all; JSON with --format json;\n"
    "  pairs is the pairs of fixes at the lag, their weights' sum for irregular sampling).\n"
    "\n"
    "Parameter table (--parameters FILE, written whole or not at all; CSV, or JSON with --format json):\n"
    "  file,animal,estimator,parameter,low,estimate,high,unit,n,note: one row per data set, estimator\n"
    "  and parameter, in SI units (m, s, m^2/s); low and high are an interval where the estimator gives\n"
    "  one, n the fixes or steps the value is made of, note how it was found or why it is missing. The\n"
    "  fixed kernel gives its bandwidth h (note href, lscv or given).\n"
    "\n"
    "Movement-based ranges (field data with times; each animal's fixes in time order, a step never\n"
    "  joining two bursts; points and free-format files are refused with a line, their other rows given):\n"
    "  --brownian-bridge (Horne et al. 2007): brownian_bridge (the contour, holes subtracted) and\n"
    "  brownian_bridge_cells at each of --ud-levels; sig1 by liker (the leave-one-out likelihood of the\n"
    "  fixes, over --liker-range) or given, sig2 = --sig2 the location error. Grid: --grid nodes (default\n"
    "  40) and --extent (default 0.5) as the fixed kernel's. Parameters sig1 (m/s^0.5, n the fixes scored)\n"
    "  and sig2 (m). --brb (Benhamou 2011): brb and brb_cells; D as BRB.D (triples of fixes within\n"
    "  --tmax seconds, steps above --lmin metres, times in active seconds with --activity), globally and\n"
    "  with --habitat per class of the raster (any raster GDAL reads), or --diffusion D; points every\n"
    "  --tau seconds of active time (default the shortest step / 10), bandwidths from --hmin (default\n"
    "  100 m) up; a grid of --grid x --grid nodes (default 200), --extent 0.5. Parameters D and\n"
    "  D_habitat_K (m^2/s, n the triples used; a class without one has a note) and tau (s).\n"
    "  --movement-rules standard, the default, is the sound computation; adehabitathr reproduces the R\n"
    "  package adehabitatHR (kernelbb, liker, BRB.D, BRB), its quirks included: the bridge's integral\n"
    "  skips alpha = 1/25, liker scores every interior fix over 1000 candidates (not every other fix with a\n"
    "  refined optimum), BRB leaves the grid's first column and row empty.\n"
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
    "  legend with the areas, a scale bar, and axis ticks in the data's coordinates; with --fixed-kernel\n"
    "  the fixed kernel's outline at 0.95 (else at its highest level) dashed, its area in the legend.\n"
    "\n"
    "Failures:\n"
    "  A data set that cannot be analysed (a file unreadable or not of its kind, fewer than 5 fixes,\n"
    "  more than --max-fixes, all fixes at one place) gets no rows but one line on standard error,\n"
    "  \"zavel analyse: FILE: reason\" or \"zavel analyse: FILE, animal NAME: reason\"; the other data\n"
    "  sets are still analysed and written. Field data that GDAL reads only in part (a damaged or cut\n"
    "  file) fail, the line naming where reading stopped, unless --partial is given: then their fixes\n"
    "  are analysed with a note. An output named like an input, or two outputs that are one file, end\n"
    "  the run with status 2 before anything is read. A table, layer or figure that cannot be written\n"
    "  leaves no partial file; a symbolic link at an output's name is replaced, never written through;\n"
    "  a run ended by a signal leaves no temporary file. A progress bar is shown on standard error when\n"
    "  it is a terminal.\n"
    "\n"
    "Exit status: 0 when every data set was analysed and every output written, 1 when some failed,\n"
    "2 for bad usage (an unknown option, a bad value, no input, an input that does not exist).\n"
    "\n"
    "Example: zavel analyse --by-animal --gis ranges.gpkg --figures maps collars.csv > areas.csv\n";

// A comma-separated list's items, blanks around them dropped; an empty item is kept (and refused later).
std::vector<std::string> split_list(std::string_view text) {
    // Text without a comma gives one item, and an empty text gives one empty item, so the result
    // has at least one element. "50, 60,,70" becomes "50", "60", "" and "70"; the empty third item
    // then fails as a number in the callers and is quoted in their message.
    std::vector<std::string> items;
    std::size_t start = 0;
    // The loop ends on the item after the last comma, not at the end of the text, so a trailing
    // comma yields a final empty item: "50," is "50" and "", and is refused rather than read as a
    // list of one.
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // A view into text, so trimming costs no copy; the string is made once, when the item is
        // stored. Only blanks are trimmed, so a tab stays in the item and makes it fail as a
        // number.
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
    // std::from_chars accepts a leading minus but no plus, so the plus is dropped first and "+5"
    // reads as 5.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    T value{};
    // std::from_chars ignores the locale, so the decimal sign is a point on any system. It stops
    // at the first character that does not fit and still reports success, which is why the end is
    // compared below: "12m" stops at the m and is refused.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The isfinite test is needed because from_chars reads "inf" and "nan" as valid floating-point
    // numbers. An empty text and a value out of T's range come back as errors. For an integer T,
    // "1e3" and "60.5" fail on the end test, as reading stops before the e or the point.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// A check whose description stays out of the help's option column.
CLI::Validator quiet(CLI::Validator validator) {
    // The validator comes by value, so clearing its description changes a copy and not CLI11's
    // shared CLI::ExistingFile.
    validator.description("");
    return validator;
}

// Thrown inside parsing for a value the option cannot take; reported like CLI11's own errors.
struct BadValue : CLI::ValidationError {
    // Deriving from CLI::ValidationError makes this a CLI::ParseError, so the one handler in
    // parse_analyse_options reports it with status 2. An exception of another type thrown from
    // finish would pass that handler by.
    explicit BadValue(const std::string& what) : CLI::ValidationError(what) {}
};

// The levels are kept as fractions in single precision and in the order given. Duplicates are
// found by value, not by text, so "0.5,0.50" is refused, and so are two decimals that round to the
// same float.
std::vector<float> parse_kernel_levels(const std::string& text) {
    std::vector<float> levels;
    for (const std::string& item : split_list(text)) {
        const std::optional<float> level = parse_number<float>(item);
        // Written as a negated range test: 0 is refused and 1 allowed. The value is read only when
        // there is one, as the left side of the || catches a text that is no number.
        if (!level || !(*level > 0.0f && *level <= 1.0f))
            throw BadValue("--levels: \"" + item + "\" is not a level in (0, 1]");
        for (const float earlier : levels)
            if (earlier == *level) throw BadValue("--levels: " + item + " is given twice");
        levels.push_back(*level);
    }
    return levels;
}

// Unlike the kernel levels these stay percentages, in long double: "95" is stored as 95 and not as
// 0.95. The order given is kept, and a repeated value is refused even when written differently, as
// in "95,95.0".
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

// The utilisation distributions' percent levels, in the order given; option is the name used.
std::vector<double> parse_ud_levels(const std::string& option, const std::string& text) {
    // Gives percentages, while finish builds the fractions from the same text with level_fraction.
    // Both lists keep the text's order and skip nothing, so element i of one belongs to element i
    // of the other. The option's name is a parameter because the text can come from --ud-levels or
    // --fixed-levels, and the message should name what the user typed.
    std::vector<double> levels;
    for (const std::string& item : split_list(text)) {
        const std::optional<double> percent = parse_number<double>(item);
        if (!percent || !(*percent > 0.0 && *percent <= 100.0))
            throw BadValue(option + ": \"" + item + "\" is not a percentage in (0, 100]");
        for (const double earlier : levels)
            if (earlier == *percent) throw BadValue(option + ": " + item + " is given twice");
        levels.push_back(*percent);
    }
    return levels;
}

// A percent level as the table's fraction: the nearest double to the decimal given over 100 (33.3 is 0.333).
double level_fraction(const std::string& item) {
    // Needs an item that parse_ud_levels has already accepted: the optional is read below without
    // a test. Reading the decimal as long double and rounding once after the division avoids,
    // where long double is wider than double, the second rounding that dividing an already rounded
    // double would bring.
    const std::optional<long double> percent = parse_number<long double>(item);
    return static_cast<double>(*percent / 100.0L);
}

// The directory a new file at path goes into must exist.
void check_output_directory(const std::string& option, const std::filesystem::path& path) {
    // A bare name has no parent path, and an empty path is not a directory, so "areas.csv" is
    // checked against "." while "out/areas.csv" is checked against "out".
    const std::filesystem::path parent = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // The error_code overloads return false on a failed query instead of throwing. A
    // std::filesystem exception is no CLI::ParseError and would escape the handler in
    // parse_analyse_options.
    std::error_code error;
    if (!std::filesystem::is_directory(parent, error))
        throw BadValue(option + ": the directory " + parent.string() + " does not exist");
    // An existing directory at the path itself is refused too, as no file can be written under
    // that name. An existing ordinary file passes. Nothing is opened or created here, so a
    // directory without write permission is not noticed at this point.
    if (std::filesystem::is_directory(path, error)) throw BadValue(option + ": " + path.string() + " is a directory");
}

// The thread count OMP_NUM_THREADS asks for, as the OpenMP runtime reads it: the first number of its list (the
// outermost level), a whole number from 1 up; none when it is not set or not such a number.
std::optional<unsigned> environment_threads() {
    const char* text = std::getenv("OMP_NUM_THREADS");
    if (text == nullptr) return std::nullopt;
    std::string_view value(text);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    // Cut at the first comma before the trailing blanks are trimmed, so " 4 ,2" gives "4". Without
    // a comma find returns npos and substr keeps the whole text.
    value = value.substr(0, value.find(','));
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    unsigned count = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
    // "0", "-2", "4x", an empty value and a number too large for unsigned are treated like a
    // variable that is not set, without an error: a bad environment should not stop the run as a
    // bad option does.
    if (error != std::errc() || end != value.data() + value.size() || count < 1) return std::nullopt;
    // The same upper bound that --threads is checked against, but applied as a cap: a value of
    // 10000 becomes 4096 here, whereas --threads 10000 is refused.
    return std::min(count, 4096u);
}

// The application with every option bound to the fields of options and to the texts read later.
struct Parser {
    // Used in this order: the constructor registers the options, app.parse fills the fields,
    // finish checks them and writes options. The registered options hold references to the fields
    // of this object, so a Parser must stay where it was built; only its options member is moved
    // out at the end.
    CLI::App app{description, "zavel analyse"};
    // Plain flags and simple values, such as files, crs, jobs and by_animal, are bound to this
    // struct directly. Whatever needs a list, a range or a choice translated goes through the
    // fields below and is stored here by finish.
    AnalyseOptions options;
    // The values are held as text so that an error message can quote what the user typed, and so
    // that a default written here passes through the same checks as a given value. An empty string
    // stands for an option not given.
    std::string settings;
    std::string unit_size;
    std::string centre = "mean";
    std::string levels;
    std::string mcp_levels = "100";
    // Empty or "-" means standard output; finish sets options.table for other names only.
    std::string table;
    std::string format = "csv";
    std::string gis;
    std::string figures;
    std::string figure_format = "svg";
    std::string fixed_kernel;
    std::string kernel = "normal";
    // The fixed kernel's defaults for --grid and --extent. The movement estimators have their own,
    // which grid_of leaves alone unless the option was given, so changing these two texts does not
    // change a bridge or BRB grid.
    std::string grid = "60";
    std::string extent = "1";
    std::string lscv_range = "0.1,1.5";
    // Both --ud-levels and --fixed-levels are bound to this one text.
    std::string ud_levels = "50,55,60,65,70,75,80,85,90,95";
    std::string fixed_rules = "standard";
    std::string parameters;
    std::string movement_rules = "standard";
    bool brownian_bridge = false;
    // No default, so an empty text tells finish_movement that the needed location error was left
    // out. tmax and lmin below work the same way.
    std::string sig2;
    std::string sig1 = "liker";
    std::string liker_range = "1,10";
    bool brb = false;
    std::string tmax;
    std::string lmin;
    std::string hmin = "100";
    std::string tau;
    std::string brb_b = "0";
    std::string diffusion = "estimate";
    std::string habitat;
    std::string activity;
    std::string area_unit = "ha";
    std::string variogram;
    std::string variogram_table;
    std::string movement_model = "auto";
    std::string fit_method = "phreml";
    std::string weights;  // --weights: empty for fast
    // Optional rather than a number, so that finish can tell "not given" from a count and turn to
    // OMP_NUM_THREADS.
    std::optional<unsigned> threads;
    bool lscv_binned = false;
    // The long names ("--grid") of the options given on the command line, collected once after parsing:
    // asking the parser by name searches every option's names each time.
    std::set<std::string, std::less<>> given_names;

    // The long names the command line gives ("--grid" of "--grid=80" too), when a parser of those options alone
    // reads it as a parser of every option would; none for a parser of every option (the help, or a command line
    // with "--", a short option or "-" alone, which CLI11 reads apart from the names).
    std::optional<std::set<std::string, std::less<>>> named;

    // Whether an option is made: building one of CLI11's options costs more than reading the command line, and
    // a run names few of them.
    bool wanted(std::string_view name) const { return !named || named->contains(name); }

    // Collects names without knowing which options exist. An unknown one such as "--foo" lands in
    // the set too, but no option is made for it, so CLI11 still refuses it. A nullopt is the slow
    // but complete answer; an empty set is different and means that no long name was used.
    static std::optional<std::set<std::string, std::less<>>> names_given(std::span<const char* const> args) {
        std::set<std::string, std::less<>> names;
        for (const char* arg : args) {
            const std::string_view text(arg);
            // A value that starts with a minus, as in "--extent -1", also ends up here. That costs
            // just the time of building the full parser, and CLI11 then decides what the text
            // means.
            if (text == "--" || (text.starts_with('-') && !text.starts_with("--"))) return std::nullopt;
            // Input files and the values of options, such as the 80 of "--grid 80", carry no name
            // and are passed over.
            if (!text.starts_with("--")) continue;
            // With no equals sign find gives npos and the whole text is the name; "--grid=80" is
            // cut to "--grid".
            const std::string_view name = text.substr(0, text.find('='));
            // The help has to list the options the user did not type, so it needs the full parser.
            // The short form is caught by the test for a single dash above.
            if (name == "--help") return std::nullopt;
            names.emplace(name);
        }
        return names;
    }

    // Passing nullopt leaves named empty, wanted answers true for any name, and the full set of
    // options is made, as the help text needs.
    Parser() : Parser(std::nullopt) {}
    // A parser of the options args names (args without the program's name), or of every option.
    explicit Parser(std::optional<std::span<const char* const>> args)
        : named(args ? names_given(*args) : std::nullopt) {
        // hardware_concurrency may return 0 when the count is unknown; 1 is used then.
        const unsigned cores = std::thread::hardware_concurrency();
        // Has to be set before the options are made, because the help line of --jobs prints this
        // value as its default.
        options.jobs = cores > 0 ? cores : 1;
        // The page's levels, each as the shortest text that reads back as the same single.
        for (const float level : estimators::kernel_contour_levels) {
            // Room for the longest shortest-form float, such as -1.17549435e-38 with 15
            // characters. to_chars writes no terminating zero, so the text is appended up to
            // written.ptr and not as a C string.
            char text[16];
            const std::to_chars_result written = std::to_chars(text, text + sizeof text, level);
            if (!levels.empty()) levels += ',';
            levels.append(text, written.ptr);
        }

        // levels must be complete by now: the help line of --levels copies it as the default while
        // the option is made, and a --levels on the command line overwrites the text later, during
        // parsing.
        app.footer(footer_text);
        app.get_formatter()->column_width(22);
        // Made without asking wanted, because an input has no name to look for. Being required, it
        // turns a command line without inputs into a parse error, and the file check refuses a
        // missing input or a directory before any work starts.
        app.add_option("FILE", options.files, "points files, free-format files (.XY), field data")
            ->required()
            ->check(quiet(CLI::ExistingFile))
            ->type_name("");
        if (wanted("--settings")) app.add_option("--settings", settings, "settings record of the points files' columns and unit")
            ->check(quiet(CLI::ExistingFile))
            ->type_name("FILE");
        // Taken as text and without a check here; finish reads the number and asks
        // data::unit_size_usable, so the message can quote the text.
        if (wanted("--unit-size")) app.add_option("--unit-size", unit_size, "metres per coordinate unit (default the settings' unit)")
            ->type_name("M");
        if (wanted("--crs")) app.add_option("--crs", options.crs, "coordinate system of points, free-format and other files naming none (EPSG:32736, ...)")
            ->type_name("CODE");
        if (wanted("--free-format")) app.add_flag("--free-format", options.free_format, "read every input but field data in free format");
        if (wanted("--by-animal")) app.add_flag("--by-animal", options.by_animal, "analyse each animal of a file on its own");
        if (wanted("--keep-flagged")) app.add_flag("--keep-flagged", options.keep_flagged,
                     "keep the fixes field data flag as outliers (Movebank's visible, outlier columns)");
        if (wanted("--by-burst")) app.add_flag("--by-burst", options.by_burst, "field data: analyse each burst of each animal on its own");
        if (wanted("--partial")) app.add_flag("--partial", options.partial, "analyse the fixes of a damaged file read only in part");
        if (wanted("--centre")) app.add_option("--centre", centre, "centre of activity (default mean)")
            ->check(quiet(CLI::IsMember({"mean", "mode"})))
            ->type_name("mean|mode");
        if (wanted("--levels")) app.add_option("--levels", levels, "kernel levels in (0, 1] (default " + levels + ")")->type_name("L,...");
        if (wanted("--mcp-levels")) app.add_option("--mcp-levels", mcp_levels, "MCP percent levels in (0, 100] (default 100)")->type_name("P,...");
        if (wanted("--table")) app.add_option("--table", table, "write the table to FILE, not to standard output")->type_name("FILE");
        if (wanted("--format")) app.add_option("--format", format, "table format (default csv)")
            ->check(quiet(CLI::IsMember({"csv", "json"})))
            ->type_name("csv|json");
        if (wanted("--gis")) app.add_option("--gis", gis, "every outline as one layer: .gpkg, .shp, .geojson, .kml")->type_name("FILE");
        if (wanted("--figures")) app.add_option("--figures", figures, "one figure per data set into DIR")->type_name("DIR");
        if (wanted("--figure-format")) app.add_option("--figure-format", figure_format, "figure format (default svg)")
            ->check(quiet(CLI::IsMember({"svg", "png", "pdf"})))
            ->type_name("svg|png|pdf");
        if (wanted("--jobs")) app.add_option("--jobs", options.jobs,
                       "files analysed at once (default the cores: " + std::to_string(options.jobs) + ")")
            ->check(quiet(CLI::Range(1u, 4096u)))
            ->type_name("N");
        // Bound to an optional, so it stays empty unless given. Values outside 1 to 4096 are
        // refused by the parser itself and do not reach finish.
        if (wanted("--threads")) app.add_option("--threads", threads,
                       "the estimators' threads for each data set (default OMP_NUM_THREADS, else the cores the files "
                       "leave over)")
            ->check(quiet(CLI::Range(1u, 4096u)))
            ->type_name("N");
        // The upper bound is the largest 32-bit unsigned number. 0 is refused, so "no limit" is
        // asked for by leaving the option out.
        if (wanted("--max-fixes")) app.add_option("--max-fixes", options.max_fixes, "the most fixes of a data set (default no limit)")
            ->check(quiet(CLI::Range(std::uint32_t{1}, std::uint32_t{4294967295u})))
            ->type_name("N");
        // No list of allowed words is attached, as a bandwidth in metres is allowed beside href
        // and lscv. finish_fixed_kernel tells the three apart.
        if (wanted("--fixed-kernel")) app.add_option("--fixed-kernel", fixed_kernel, "fixed kernel rows, bandwidth href, LSCV or H metres")
            ->type_name("href|lscv|H");
        if (wanted("--kernel")) app.add_option("--kernel", kernel, "the fixed kernel (default normal)")
            ->check(quiet(CLI::IsMember({"normal", "epanechnikov"})))
            ->type_name("normal|epanechnikov");
        // The text is shared by several estimators: finish_fixed_kernel reads it with its default,
        // while the bridge and BRB read it through grid_of when it was given. The 60 in this help
        // line is therefore the fixed kernel's alone.
        if (wanted("--grid")) app.add_option("--grid", grid, "fixed kernel grid nodes on the longer axis (default 60)")->type_name("N");
        if (wanted("--extent")) app.add_option("--extent", extent, "widen the grid by E times the range each side (default 1)")->type_name("E");
        if (wanted("--same-grid")) app.add_flag("--same-grid", options.same_grid, "one fixed kernel grid for every data set of the run");
        if (wanted("--lscv-range")) app.add_option("--lscv-range", lscv_range, "LSCV's bandwidths, A to B times href (default 0.1,1.5)")
            ->type_name("A,B");
        if (wanted("--lscv-binned")) app.add_flag("--lscv-binned", lscv_binned,
                     "LSCV with the pairs counted into distance bins (ks): an approximation, in seconds at any size");
        if (wanted("--ud-levels")) app.add_option("--ud-levels", ud_levels,
                       "levels in percent of every utilisation distribution (default 50,55,...,95)")
            ->type_name("P,...");
        // A separate option on the same text, not an alias, so that the name the user typed is
        // known for messages. Given together, one would overwrite the other; finish refuses that
        // pair.
        if (wanted("--fixed-levels")) app.add_option("--fixed-levels", ud_levels, "the other name of --ud-levels")->type_name("P,...");
        if (wanted("--fixed-kernel-rules")) app.add_option("--fixed-kernel-rules", fixed_rules, "standard (default) or those of adehabitatHR")
            ->check(quiet(CLI::IsMember({"standard", "adehabitathr"})))
            ->type_name("standard|adehabitathr");
        if (wanted("--movement-rules")) app.add_option("--movement-rules", movement_rules,
                       "movement estimators' rules: standard (default) or adehabitatHR's")
            ->check(quiet(CLI::IsMember({"standard", "adehabitathr"})))
            ->type_name("standard|adehabitathr");
        if (wanted("--parameters")) app.add_option("--parameters", parameters, "write the parameter table to FILE")->type_name("FILE");
        if (wanted("--brownian-bridge")) app.add_flag("--brownian-bridge", brownian_bridge, "Brownian bridge rows (field data with times)");
        if (wanted("--sig2")) app.add_option("--sig2", sig2, "the bridge's location error in metres (needed)")->type_name("M");
        if (wanted("--sig1")) app.add_option("--sig1", sig1, "the bridge's sig1 in m/s^0.5, or liker (default)")->type_name("liker|M");
        if (wanted("--liker-range")) app.add_option("--liker-range", liker_range, "liker's range of sig1 (default 1,10)")->type_name("A,B");
        if (wanted("--brb")) app.add_flag("--brb", brb, "biased random bridge rows (field data with times)");
        if (wanted("--tmax")) app.add_option("--tmax", tmax, "BRB: the longest step bridged, in seconds (needed)")->type_name("S");
        if (wanted("--lmin")) app.add_option("--lmin", lmin, "BRB: steps shorter than M metres are rest (needed)")->type_name("M");
        if (wanted("--hmin")) app.add_option("--hmin", hmin, "BRB: the smallest bandwidth in metres (default 100)")->type_name("M");
        if (wanted("--tau")) app.add_option("--tau", tau, "BRB: seconds between interpolated points (default shortest step / 10)")
            ->type_name("S");
        if (wanted("--brb-b")) app.add_option("--brb-b", brb_b, "BRB: the package's b (default 0)")->type_name("B");
        if (wanted("--diffusion")) app.add_option("--diffusion", diffusion, "BRB: D in m^2/s, or estimate (default, as BRB.D)")
            ->type_name("estimate|D");
        if (wanted("--habitat")) app.add_option("--habitat", habitat, "BRB: a habitat raster, one D per class")->type_name("RASTER");
        if (wanted("--activity")) app.add_option("--activity", activity, "BRB: the field data's column of activity shares 0..1")
            ->type_name("COLUMN");
        if (wanted("--gaussian")) app.add_flag("--gaussian", options.gaussian, "Gaussian range rows with their intervals (ctmm)");
        if (wanted("--kde")) app.add_flag("--kde", options.kde, "kernel density estimate rows with their intervals (ctmm)");
        if (wanted("--area-unit")) app.add_option("--area-unit", area_unit, "the table's and legends' areas (default ha)")
            ->check(quiet(CLI::IsMember({"ha", "km2"})))
            ->type_name("ha|km2");
        if (wanted("--variogram")) app.add_option("--variogram", variogram, "one variogram figure per data set into DIR")->type_name("DIR");
        if (wanted("--variogram-table")) app.add_option("--variogram-table", variogram_table, "write the variograms' values to FILE")
            ->type_name("FILE");
        if (wanted("--movement-model")) app.add_option("--movement-model", movement_model,
                       "movement model rows (ctmm): one model, or auto: the smallest AICc")
            ->check(quiet(CLI::IsMember({"iid", "ou", "ouf", "auto"})))
            ->type_name("iid|ou|ouf|auto");
        if (wanted("--isotropic")) app.add_flag("--isotropic", options.isotropic, "fit isotropic movement models only");
        if (wanted("--fit-method")) app.add_option("--fit-method", fit_method, "the movement models' likelihood (default phreml)")
            ->check(quiet(CLI::IsMember({"phreml", "ml", "reml"})))
            ->type_name("phreml|ml|reml");
        if (wanted("--akde")) app.add_flag("--akde", options.akde, "autocorrelated kernel density estimate rows (ctmm)");
        // May stand without a value, hence expected(0, 1). The text then stays empty, which finish
        // reads as fast. The allowed words are checked there and not by a validator.
        if (wanted("--weights")) app.add_option("--weights", weights,
                       "akde with ctmm's optimal weights: fast (the default, on the lag grid) or exact")
            ->expected(0, 1)
            ->type_name("[fast|exact]");
    }

    // A positive number of an option, or (with zero_ok) one 0 or more; throws BadValue.
    double positive(const char* option, const std::string& text, bool zero_ok = false) const {
        // The zero_ok switch moves just the lower bound and the wording: "0" passes for --lmin and
        // fails for --hmin. Not-a-number and infinite values are already refused by parse_number.
        const std::optional<double> value = parse_number<double>(text);
        if (!value || !(zero_ok ? *value >= 0.0 : *value > 0.0))
            throw BadValue(std::string(option) + ": \"" + text + "\" is not a " +
                           (zero_ok ? "number 0 or more" : "positive number"));
        return *value;
    }

    // --grid and --extent for an estimator whose own defaults are nodes and widen.
    void grid_of(std::uint32_t& nodes, double& widen) const {
        // nodes and widen come in holding the estimator's own defaults and are overwritten only by
        // options really given. Without --grid a bridge keeps the node count of its BridgeRequest
        // instead of the text's 60; with "--grid 80" both the bridge and BRB get 80. Depends on
        // given_names having been collected.
        if (given("--grid")) {
            const std::optional<std::uint32_t> n = parse_number<std::uint32_t>(grid);
            if (!n || *n < estimators::fixed_grid_min_nodes || *n > estimators::fixed_grid_max_nodes)
                throw BadValue("--grid: \"" + grid + "\" is not a node count from " +
                               std::to_string(estimators::fixed_grid_min_nodes) + " to " +
                               std::to_string(estimators::fixed_grid_max_nodes));
            nodes = *n;
        }
        // 0 is allowed and leaves the grid's edges at the box of the fixes.
        if (given("--extent")) widen = positive("--extent", extent, true);
    }

    // The movement estimators' options from their texts; throws BadValue.
    void finish_movement() {
        // Each estimator is built in a local request and stored in options after its last check,
        // so a request that failed halfway is not left there. When the estimator is not asked for,
        // its options are refused instead of being ignored without a word.
        if (brownian_bridge) {
            BridgeRequest bridge;
            // Tested before the number is read, so that a forgotten --sig2 gets a message saying
            // it is needed rather than one about an empty text that is not a number.
            if (sig2.empty()) throw BadValue("--brownian-bridge needs --sig2 (the location error in metres)");
            bridge.sig2_m = positive("--sig2", sig2);
            // The word liker leaves bridge.sig1 as BridgeRequest made it, the sign that sig1 is to
            // be estimated; a number fixes it.
            if (sig1 != "liker") bridge.sig1 = positive("--sig1", sig1);
            // Checked even when sig1 is given and the range would not be used. The size test comes
            // before each element is read: "1" or "1,5,10" gives two empty optionals and the same
            // message as "10,1" or "5,5", which fail because the low end must be below the high
            // one.
            const std::vector<std::string> range = split_list(liker_range);
            const std::optional<double> low = range.size() == 2 ? parse_number<double>(range[0]) : std::nullopt;
            const std::optional<double> high = range.size() == 2 ? parse_number<double>(range[1]) : std::nullopt;
            if (!low || !high || !(*low > 0.0 && *low < *high))
                throw BadValue("--liker-range: \"" + liker_range + "\" is not two numbers A,B with 0 < A < B");
            bridge.liker_low = *low;
            bridge.liker_high = *high;
            grid_of(bridge.grid_nodes, bridge.extent);
            options.brownian_bridge = bridge;
        } else {
            // given looks at the command line and not at the texts, because sig1 and liker_range
            // hold defaults even when nobody typed them.
            for (const char* name : {"--sig2", "--sig1", "--liker-range"})
                if (given(name)) throw BadValue(std::string(name) + " needs --brownian-bridge");
        }
        if (brb) {
            BrbRequest request;
            if (tmax.empty()) throw BadValue("--brb needs --tmax (the longest step bridged, in seconds)");
            if (lmin.empty()) throw BadValue("--brb needs --lmin (the shortest step in metres that is not rest)");
            // The step limit must be above 0, while lmin may be 0, which sets no least length for
            // a step.
            request.tmax_s = positive("--tmax", tmax);
            request.lmin_m = positive("--lmin", lmin, true);
            request.hmin_m = positive("--hmin", hmin);
            // Without --tau the field keeps the request's own state, and the help's rule of the
            // shortest step over 10 applies; that step depends on the data and cannot be worked
            // out here.
            if (!tau.empty()) request.tau_s = positive("--tau", tau);
            request.b = positive("--brb-b", brb_b, true);
            // The call above guarantees b is at least 0, and this adds the upper bound: "0" and
            // "1" both pass, "1.5" does not. Two tests give two messages for the one option.
            if (!(request.b <= 1.0)) throw BadValue("--brb-b: \"" + brb_b + "\" is not a number from 0 to 1");
            // The default word estimate leaves the request's diffusion field unset here, so D
            // comes from the data. A number has to be positive; 0 is refused.
            if (diffusion != "estimate") request.diffusion_m2_s = positive("--diffusion", diffusion);
            if (!habitat.empty()) {
                // Only the file's existence is tested at this stage, without opening it as a
                // raster. The error_code keeps a failed query from throwing and turns it into the
                // same message. Whether the raster can be read shows later, in load_habitat.
                std::error_code error;
                if (!std::filesystem::is_regular_file(habitat, error))
                    throw BadValue("--habitat: " + habitat + " is not a file");
                request.habitat = habitat;
            }
            if (!activity.empty()) request.activity = activity;
            grid_of(request.grid_nodes, request.extent);
            options.brb = request;
        } else {
            // Several of these have default texts, such as "100" for --hmin, so the test is again
            // on the names given and not on empty strings.
            for (const char* name : {"--tmax", "--lmin", "--hmin", "--tau", "--brb-b", "--diffusion", "--habitat",
                                     "--activity"})
                if (given(name)) throw BadValue(std::string(name) + " needs --brb");
        }
        // The rules are shared by both movement estimators, so they fit no single branch above and
        // are refused only when neither was asked for.
        if (!brownian_bridge && !brb && given("--movement-rules"))
            throw BadValue("--movement-rules needs --brownian-bridge or --brb");
    }

    // Whether a utilisation-distribution estimator is asked for, the estimators that take --ud-levels.
    bool any_ud_estimator() const {
        // Mixes the bound flags and the names given, so it has meaning only after parsing and
        // collect_given_names; before that, each given returns false. A new estimator that takes
        // --ud-levels has to be added here, or its levels are refused as useless, and in the
        // messages of finish that list the estimators.
        return given("--fixed-kernel") || brownian_bridge || brb || given("--gaussian") ||
               given("--kde") || given("--movement-model") || given("--akde");
    }

    // The name the levels were given under.
    std::string ud_levels_name() const { return given("--fixed-levels") ? "--fixed-levels" : "--ud-levels"; }

    // The fixed kernel's options from their texts; throws BadValue.
    void finish_fixed_kernel() {
        // Runs only when --fixed-kernel was given, and after finish has filled
        // options.ud_levels_percent, which is copied further down. The options are gathered in a
        // local value and stored in the last statement, once all checks have passed.
        estimators::FixedKernelOptions fk;
        if (fixed_kernel == "href") {
            fk.bandwidth = estimators::FixedBandwidth::href;
        } else if (fixed_kernel == "lscv") {
            fk.bandwidth = estimators::FixedBandwidth::lscv;
        } else {
            // Anything but the two exact lower-case words must be a number: "250" becomes a given
            // bandwidth of 250 m, while "0", "-5" and "250m" are refused.
            const std::optional<double> h = parse_number<double>(fixed_kernel);
            if (!h || !(*h > 0.0))
                throw BadValue("--fixed-kernel: \"" + fixed_kernel +
                               "\" is not href, lscv or a bandwidth in metres (a positive number)");
            fk.bandwidth = estimators::FixedBandwidth::given;
            fk.given_bandwidth_m = *h;
        }
        fk.kernel = kernel == "epanechnikov" ? estimators::FixedKernelShape::epanechnikov
                                             : estimators::FixedKernelShape::normal;
        // Tested after both the bandwidth and the kernel are known. The Epanechnikov kernel
        // remains allowed with href and with a given bandwidth.
        if (fk.bandwidth == estimators::FixedBandwidth::lscv && fk.kernel == estimators::FixedKernelShape::epanechnikov)
            throw BadValue("--fixed-kernel lscv is defined for the normal kernel only, not with --kernel epanechnikov");
        // Uses the text whether typed or default, unlike grid_of, so "60" applies here when --grid
        // is absent. A fraction, a minus sign or a number beyond 32 bits gives no value and gets
        // the same message as a count out of range.
        const std::optional<std::uint32_t> nodes = parse_number<std::uint32_t>(grid);
        if (!nodes || *nodes < estimators::fixed_grid_min_nodes || *nodes > estimators::fixed_grid_max_nodes)
            throw BadValue("--grid: \"" + grid + "\" is not a node count from " +
                           std::to_string(estimators::fixed_grid_min_nodes) + " to " +
                           std::to_string(estimators::fixed_grid_max_nodes));
        fk.grid_nodes = *nodes;
        // 0 is accepted and adds no margin around the fixes.
        const std::optional<double> widen = parse_number<double>(extent);
        if (!widen || !(*widen >= 0.0)) throw BadValue("--extent: \"" + extent + "\" is not a number 0 or more");
        fk.extent = *widen;
        // The two numbers are multiples of href, not metres: with the default "0.1,1.5" and an
        // href of 200 m the search runs from 20 m to 300 m. They are checked for the other
        // bandwidths too, so a malformed range is reported even when no search takes place.
        const std::vector<std::string> range = split_list(lscv_range);
        const std::optional<double> low = range.size() == 2 ? parse_number<double>(range[0]) : std::nullopt;
        const std::optional<double> high = range.size() == 2 ? parse_number<double>(range[1]) : std::nullopt;
        if (!low || !high || !(*low > 0.0 && *low < *high))
            throw BadValue("--lscv-range: \"" + lscv_range + "\" is not two numbers A,B with 0 < A < B");
        fk.lscv_low = *low;
        fk.lscv_high = *high;
        // Copies the percentages, so parse_ud_levels must have run before; called earlier in
        // finish, this would take an empty list.
        fk.levels_percent = options.ud_levels_percent;
        fk.rules = fixed_rules == "adehabitathr" ? estimators::FixedKernelRules::adehabitathr
                                                 : estimators::FixedKernelRules::standard;
        // The binned search is an approximation of the standard score, so it is refused where no
        // search is made and where adehabitatHR's numbers are to be reproduced.
        if (lscv_binned) {
            if (fk.bandwidth != estimators::FixedBandwidth::lscv)
                throw BadValue("--lscv-binned needs --fixed-kernel lscv");
            if (fk.rules == estimators::FixedKernelRules::adehabitathr)
                throw BadValue("--lscv-binned goes with the standard rules, not with --fixed-kernel-rules adehabitathr");
            fk.lscv_binned = true;
        }
        // Every value was checked above; the estimator's own check agrees.
        if (estimators::check_fixed_kernel_options(fk) != estimators::FixedKernelOptionsError::none)
            throw BadValue("--fixed-kernel: the options do not fit together");
        options.fixed_kernel = fk;
    }

    // Must run after app.parse, as an option's count is 0 until then. CLI11 keeps long names
    // without their dashes, so "--" is put back to match the spelling used by given. The
    // positional FILE has no long name and adds nothing, and an option that was not made is
    // rightly reported as not given.
    void collect_given_names() {
        for (const CLI::Option* option : app.get_options())
            if (option->count() > 0)
                for (const std::string& name : option->get_lnames()) given_names.insert("--" + name);
    }

    // Whether the option of this long name was given.
    bool given(std::string_view name) const { return given_names.contains(name); }

    // Turns the texts into the options' values; throws BadValue.
    void finish() {
        // Has to come first: the tests below and in the helpers ask given, which answers false for
        // any name while the set is empty.
        collect_given_names();
        if (!settings.empty()) options.settings = settings;
        // An empty text leaves options.unit_size untouched, so the settings record's unit holds.
        // The size is read as a float and passed to data::unit_size_usable, which decides whether
        // it can serve.
        if (!unit_size.empty()) {
            const std::optional<float> size = parse_number<float>(unit_size);
            if (!size || !data::unit_size_usable(*size))
                throw BadValue("--unit-size: \"" + unit_size + "\" is not a positive number of metres");
            options.unit_size = size;
        }
        // The order of preference is --threads, then OMP_NUM_THREADS. When neither gives a count
        // the option stays empty, and by the help the estimators share the cores the files leave
        // over.
        options.threads = threads ? threads : environment_threads();
        options.centre_mode = centre == "mode";
        // The default text goes through the parser as well. It was written with to_chars in the
        // shortest form that reads back exactly, so the defaults return as the same floats as in
        // kernel_contour_levels.
        options.kernel_levels = parse_kernel_levels(levels);
        options.mcp_percents = parse_mcp_levels(mcp_levels);
        // "-" is the usual name for standard output and is treated like no --table, which also
        // keeps a file called "-" from being made.
        if (!table.empty() && table != "-") {
            options.table = table;
            check_output_directory("--table", *options.table);
        }
        options.format = format == "json" ? TableFormat::Json : TableFormat::Csv;
        if (!gis.empty()) {
            options.gis = gis;
            check_output_directory("--gis", *options.gis);
        }
        // No directory check, unlike --gis and --table, because the help promises that DIR is made
        // if needed.
        if (!figures.empty()) options.figures = figures;
        options.figure_format = figure_format == "png"   ? FigureFormat::Png
                                : figure_format == "pdf" ? FigureFormat::Pdf
                                                         : FigureFormat::Svg;
        // Both names write to the same text, so by now one of the two lists is already lost and
        // cannot be recovered; refusing is the only way not to drop it unnoticed.
        if (given("--fixed-levels") && given("--ud-levels"))
            throw BadValue("--ud-levels and --fixed-levels are one option: give it once");
        // This call checks the items and throws on a bad one, which is what allows level_fraction
        // to read them untested in the next statement. It also has to precede finish_fixed_kernel,
        // which copies the percentages.
        options.ud_levels_percent = parse_ud_levels(ud_levels_name(), ud_levels);
        // Splits the same text again instead of dividing the doubles just made, so each fraction
        // is rounded from the decimal itself. "50,95" gives 50 and 95 in one list and 0.5 and 0.95
        // in the other, index by index.
        for (const std::string& item : split_list(ud_levels)) options.ud_levels.push_back(level_fraction(item));
        if (!parameters.empty()) {
            options.parameters = parameters;
            check_output_directory("--parameters", *options.parameters);
        }
        options.movement_rules = movement_rules == "adehabitathr" ? estimators::MovementRules::adehabitathr
                                                                  : estimators::MovementRules::standard;
        // Tests the name and not the text, so "--fixed-kernel=" with an empty value does not pass
        // for an option left out.
        if (given("--fixed-kernel")) {
            finish_fixed_kernel();
        } else {
            // Its options alone would change nothing: more likely a mistake than meant.
            for (const char* name : {"--kernel", "--same-grid", "--lscv-range", "--fixed-kernel-rules", "--lscv-binned"})
                if (given(name)) throw BadValue(std::string(name) + " needs --fixed-kernel");
            // The grid options also serve estimators other than the fixed kernel, so they are
            // refused only when no utilisation-distribution estimator was asked for, while the
            // names in the list above belong to the fixed kernel alone.
            if (!any_ud_estimator())
                for (const char* name : {"--grid", "--extent"})
                    if (given(name))
                        throw BadValue(std::string(name) + " needs a utilisation-distribution estimator "
                                                           "(--fixed-kernel, --brownian-bridge, --brb, --gaussian, --kde, "
                                                           "--movement-model, --akde)");
        }
        // Comes after the fixed kernel's part, so when both hold a mistake the fixed kernel's is
        // reported: the first BadValue ends finish, and the user sees one message at a time.
        finish_movement();
        // Reached after the texts have been parsed, so a malformed list is reported as such before
        // its lack of an estimator is.
        if (!any_ud_estimator() && (given("--ud-levels") || given("--fixed-levels")))
            throw BadValue(ud_levels_name() + " needs a utilisation-distribution estimator (--fixed-kernel, "
                                              "--brownian-bridge, --brb, --gaussian, --kde, --movement-model, "
                                              "--akde)");
        // Set only when the option was typed. With --akde alone the field stays as AnalyseOptions
        // made it, which keeps "asked for model rows" apart from "akde picks its own model".
        if (given("--movement-model"))
            options.movement_model = movement_model == "iid"  ? MovementModelChoice::Iid
                                     : movement_model == "ou" ? MovementModelChoice::Ou
                                     : movement_model == "ouf" ? MovementModelChoice::Ouf
                                                               : MovementModelChoice::Auto;
        // Stored whether or not a model is fitted, as the default has to reach --akde and
        // --movement-model alike. The validator has limited the text to three words, so the last
        // branch stands for phreml.
        options.fit_method = fit_method == "ml"     ? estimators::FitMethod::Ml
                             : fit_method == "reml" ? estimators::FitMethod::Reml
                                                    : estimators::FitMethod::Phreml;
        if (given("--weights")) {
            if (!options.akde) throw BadValue("--weights needs --akde");
            // An empty text is the bare --weights and means fast, the same as writing it out.
            // Without the option at all options.weights is not touched, so bare --weights and no
            // --weights are different requests.
            if (!weights.empty() && weights != "fast" && weights != "exact")
                throw BadValue("--weights: \"" + weights + "\" is not fast or exact");
            options.weights = weights == "exact" ? estimators::AkdeWeights::exact : estimators::AkdeWeights::fast;
        }
        // The default fit method is in its text at all times, so the test goes by the names typed;
        // either of the two estimators makes these options meaningful.
        if (!given("--movement-model") && !options.akde)
            for (const char* name : {"--isotropic", "--fit-method"})
                if (given(name)) throw BadValue(std::string(name) + " needs --movement-model or --akde");
        options.area_unit = area_unit == "km2" ? AreaUnit::km2 : AreaUnit::ha;
        // Taken over without a directory check, as for --figures, while the table below is a
        // single file whose directory must already exist.
        if (!variogram.empty()) options.variogram = variogram;
        if (!variogram_table.empty()) {
            options.variogram_table = variogram_table;
            check_output_directory("--variogram-table", *options.variogram_table);
        }
    }
};

}  // namespace

// Builds the full parser and prints from it without reading a command line, so the defaults shown
// are the built-in ones. The --jobs default is this machine's core count, so the text can differ
// between machines.
std::string analyse_help_text() {
    Parser parser;
    return parser.app.help();
}

// Yields either options or the status to exit with, and throws neither the help request nor a
// usage error to the caller. Help goes to out with exit_all_done, mistakes go to err with
// exit_usage, and both are flushed before returning.
ParsedOptions parse_analyse_options(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    // argv[0] is the program's name and is left out of the names. With no arguments the span is
    // empty but present, so a parser with FILE and no named options is made, and the required
    // input then fails as bad usage; a nullopt here would build the full set for nothing.
    Parser parser(argc > 1 ? std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1))
                           : std::span<const char* const>());
    // Holds finish as well as the parse, so that a BadValue is reported like CLI11's own errors.
    // CLI::CallForHelp is itself a CLI::ParseError, so its handler has to stand first; in the
    // other order --help would be reported as bad usage.
    try {
        // Takes the full argv, as CLI11 skips the program's name itself.
        parser.app.parse(argc, argv);
        parser.finish();
    } catch (const CLI::CallForHelp&) {
        out << parser.app.help() << std::flush;
        return {std::nullopt, exit_all_done};
    } catch (const CLI::ParseError& error) {
        // The message can quote text from the command line, so it goes through platform::printable
        // before it reaches the terminal.
        err << "zavel analyse: " << platform::printable(error.what())
            << "\nRun \"zavel analyse --help\" for the options.\n"
            << std::flush;
        return {std::nullopt, exit_usage};
    }
    // Only the options leave the parser. The CLI::App still refers to the fields of this local
    // object and ends with it.
    return {std::move(parser.options), exit_all_done};
}

}  // namespace zavel::analyse
