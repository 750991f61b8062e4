// The options of `zavel analyse`: read from the command line (the only place that includes CLI11), checked, and
// turned into the settings of one run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "zavel/estimators/fixed_kernel.h"
#include "zavel/estimators/movement_rules.h"

namespace zavel::analyse {

// Exit statuses: every data set analysed, some failed, bad usage.
inline constexpr int exit_all_done = 0;
inline constexpr int exit_some_failed = 1;
inline constexpr int exit_usage = 2;

enum class TableFormat : std::uint8_t { Csv, Json };
enum class FigureFormat : std::uint8_t { Svg, Png, Pdf };

// Everything one run is asked to do.
struct AnalyseOptions {
    std::vector<std::string> files;                  // the inputs, in the order given
    std::optional<std::filesystem::path> settings;   // --settings; none: Sch10_28.SET here, else the defaults
    std::optional<float> unit_size;                  // --unit-size, metres per coordinate unit
    std::optional<std::string> crs;                  // --crs: the coordinate system of points and free-format files
    bool free_format = false;                        // --free-format: inputs but field data in free format
    bool by_animal = false;                          // --by-animal
    bool keep_flagged = false;                       // --keep-flagged: keep fixes flagged as outliers
    bool by_burst = false;                           // --by-burst
    bool centre_mode = false;                        // --centre mode
    std::vector<float> kernel_levels;                // --levels, in the order given
    std::vector<long double> mcp_percents;           // --mcp-levels, percentages in (0, 100], in the order given
    std::optional<std::filesystem::path> table;      // --table; none: standard output
    TableFormat format = TableFormat::Csv;           // --format
    std::optional<std::filesystem::path> gis;        // --gis
    std::optional<std::filesystem::path> figures;    // --figures
    FigureFormat figure_format = FigureFormat::Svg;  // --figure-format
    unsigned jobs = 1;                               // --jobs, at least 1
    std::optional<std::uint32_t> max_fixes;          // --max-fixes; none: no limit
    // --fixed-kernel and the options of its estimate (checked; threads left to the run); none: no such rows.
    std::optional<estimators::FixedKernelOptions> fixed_kernel;
    // --ud-levels (or --fixed-levels): the percent levels of every utilisation-distribution estimator, in the
    // order given, and the table's level of each (its percent as a fraction).
    std::vector<double> ud_levels_percent;
    std::vector<double> ud_levels;
    std::optional<std::filesystem::path> parameters;  // --parameters; none: no parameter table
    estimators::MovementRules movement_rules = estimators::MovementRules::standard;  // --movement-rules
    bool same_grid = false;            // --same-grid
};

// What the command line asks for: a run, or an end with a status (the help was shown: 0; bad usage: 2, with
// the reason on standard error).
struct ParsedOptions {
    std::optional<AnalyseOptions> options;
    int exit_status = exit_all_done;
};

// Reads the arguments after "zavel" (argv[0] is "analyse"); writes the help to out or a usage error to err
// itself.
ParsedOptions parse_analyse_options(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// The help text.
std::string analyse_help_text();

}  // namespace zavel::analyse
