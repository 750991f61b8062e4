// The options of `zavel analyse`: read from the command line (the only place that includes CLI11), checked, and
// turned into the settings of one run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "zavel/analyse/estimates.h"
#include "zavel/estimators/fixed_kernel.h"
#include "zavel/analyse/movement_model_rows.h"
#include "zavel/estimators/movement_rules.h"

namespace zavel::analyse {

// Exit statuses: every data set analysed, some failed, bad usage.
inline constexpr int exit_all_done = 0;
inline constexpr int exit_some_failed = 1;
inline constexpr int exit_usage = 2;

enum class TableFormat : std::uint8_t { Csv, Json };
enum class FigureFormat : std::uint8_t { Svg, Png, Pdf };

// --brownian-bridge and its options.
struct BridgeRequest {
    double sig2_m = 0.0;          // --sig2, the location error
    std::optional<double> sig1;   // --sig1 M (m/s^0.5); none: liker
    double liker_low = 1.0;       // --liker-range
    double liker_high = 10.0;
    std::uint32_t grid_nodes = 40;  // --grid, else the package's default
    double extent = 0.5;            // --extent, else the package's default
};

// --brb and its options.
struct BrbRequest {
    double tmax_s = 0.0;            // --tmax
    double lmin_m = 0.0;            // --lmin
    double hmin_m = 100.0;          // --hmin
    std::optional<double> tau_s;    // --tau; none: the package's default
    double b = 0.0;                 // --brb-b
    std::optional<double> diffusion_m2_s;  // --diffusion D; none: estimated as BRB.D
    std::optional<std::filesystem::path> habitat;  // --habitat
    std::optional<std::string> activity;           // --activity
    std::uint32_t grid_nodes = 200;  // --grid, else the package's default
    double extent = 0.5;             // --extent, else the package's default
};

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
    bool partial = false;                            // --partial: analyse what a damaged file gave
    bool centre_mode = false;                        // --centre mode
    std::vector<float> kernel_levels;                // --levels, in the order given
    std::vector<long double> mcp_percents;           // --mcp-levels, percentages in (0, 100], in the order given
    std::optional<std::filesystem::path> table;      // --table; none: standard output
    TableFormat format = TableFormat::Csv;           // --format
    std::optional<std::filesystem::path> gis;        // --gis
    std::optional<std::filesystem::path> figures;    // --figures
    FigureFormat figure_format = FigureFormat::Svg;  // --figure-format
    unsigned jobs = 1;                               // --jobs, at least 1
    // --threads, else OMP_NUM_THREADS (its first number): the estimators' threads for each data set; none:
    // the share of the jobs that the files leave over.
    std::optional<unsigned> threads;
    std::optional<std::uint32_t> max_fixes;          // --max-fixes; none: no limit
    // --fixed-kernel and the options of its estimate (checked; threads left to the run); none: no such rows.
    std::optional<estimators::FixedKernelOptions> fixed_kernel;
    // --ud-levels (or --fixed-levels): the percent levels of every utilisation-distribution estimator, in the
    // order given, and the table's level of each (its percent as a fraction).
    std::vector<double> ud_levels_percent;
    std::vector<double> ud_levels;
    std::optional<std::filesystem::path> parameters;  // --parameters; none: no parameter table
    estimators::MovementRules movement_rules = estimators::MovementRules::standard;  // --movement-rules
    std::optional<BridgeRequest> brownian_bridge;  // --brownian-bridge; none: no such rows
    std::optional<BrbRequest> brb;                 // --brb; none: no such rows
    bool same_grid = false;            // --same-grid
    bool gaussian = false;             // --gaussian: the Gaussian range's rows
    bool kde = false;                  // --kde: the kernel density estimate's rows
    AreaUnit area_unit = AreaUnit::ha;  // --area-unit
    std::optional<std::filesystem::path> variogram;        // --variogram DIR: one figure per data set
    std::optional<std::filesystem::path> variogram_table;  // --variogram-table FILE
    // --movement-model (none: no movement_model rows); --akde fits the same models (auto unless named).
    std::optional<MovementModelChoice> movement_model;
    bool isotropic = false;  // --isotropic
    estimators::FitMethod fit_method = estimators::FitMethod::Phreml;  // --fit-method
    bool akde = false;                                                   // --akde
    estimators::AkdeWeights weights = estimators::AkdeWeights::uniform;  // --weights [fast|exact]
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
