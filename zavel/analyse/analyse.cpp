// The run of `zavel analyse`: options, the files on worker threads with their results kept in input order,
// then the failures, the table and the layers.
#include "zavel/analyse/analyse.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <limits>
#include <mutex>
#include <new>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "zavel/analyse/drawing.h"
#include "zavel/analyse/estimates.h"
#include "zavel/analyse/figure.h"
#include "zavel/analyse/fixed_kernel_rows.h"
#include "zavel/analyse/gis_bridge.h"
#include "zavel/analyse/inputs.h"
#include "zavel/analyse/options.h"
#include "zavel/analyse/progress.h"
#include "zavel/analyse/table.h"
#include "zavel/data/point_array.h"
#include "zavel/data/settings.h"
#include "zavel/estimators/kernel_grid.h"
#include "zavel/gis/outline_layers.h"
#include "zavel/platform/files.h"
#include "zavel/platform/printable.h"
#include "zavel/stats/centre.h"

namespace zavel::analyse {
namespace {

// The fix limit of the loads: none in practice. The estimators' capacities follow the limit, so with it
// raised no contour overflows; --max-fixes is checked on each data set instead.
constexpr std::uint32_t unlimited_fixes = std::numeric_limits<std::uint32_t>::max() / 2;

// What the workers need, the same for every file.
struct RunPlan {
    InputRules rules;
    EstimateOptions estimates;
    std::optional<std::filesystem::path> figures;
    FigureFormat figure_format = FigureFormat::Svg;
    bool keep_outlines = false;  // for the layer, after the figures
    std::optional<FixedKernelPlan> fixed_kernel;
};

// The outcome of one file: its analysed data sets, its failures and its reader's notes, each in the file's order;
// and what the user should know about a data set's estimates (file, animal and the note as text).
struct FileOutcome {
    std::vector<AnalysedSet> sets;
    std::vector<InputFailure> failures;
    std::vector<std::string> notes;
    std::vector<InputFailure> set_notes;
};

// The figure names taken so far; a name is never used twice in a run.
class FigureNames {
public:
    std::string claim(const std::string& wanted) {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::string name = wanted;
        for (int k = 2; taken_.count(name) != 0; ++k) name = wanted + "-" + std::to_string(k);
        taken_.insert(name);
        return name;
    }

private:
    std::mutex mutex_;
    std::set<std::string> taken_;
};

// Writes "zavel analyse: " and the line to err, every control character of it escaped: names and texts from data
// files must not reach the terminal as commands.
void say(std::ostream& err, const std::string& line) { err << "zavel analyse: " << platform::printable(line) << "\n"; }

void usage_error(std::ostream& err, const std::string& what) {
    say(err, what);
    err << "Run \"zavel analyse --help\" for the options.\n";
}

// The settings of the run: --settings (which must be a settings file holding a record), else the current
// directory's settings file as the interactive program reads it (a note when it is not a small regular file).
// nullopt, with why in problem, when --settings cannot be used.
std::optional<data::InputSettings> run_settings(const AnalyseOptions& options, std::string& problem,
                                                std::ostream& err) {
    if (!options.settings) {
        std::string note;
        const data::InputSettings settings = data::load_settings({}, &note);
        if (!note.empty()) say(err, "note: " + note);
        return settings;
    }
    const data::SettingsFile file = data::read_settings_file(*options.settings);
    if (file.settings) return file.settings;
    switch (file.status) {
        case data::SettingsFileStatus::NotARegularFile:
            problem = "is not a regular file";
            break;
        case data::SettingsFileStatus::TooLarge:
            problem = "is larger than a settings file (" + std::to_string(data::settings_file_max_bytes) +
                      " bytes at most)";
            break;
        case data::SettingsFileStatus::CannotRead:
        case data::SettingsFileStatus::Missing:
            problem = "cannot be read";
            break;
        case data::SettingsFileStatus::Read:
        case data::SettingsFileStatus::NotARecord:
            problem = "does not hold a settings record";
            break;
    }
    return std::nullopt;
}

// A file that an output replaces or removes, and where it comes from ("--table x.csv").
struct NamedFile {
    std::string path;
    std::string origin;
    bool sidecar = false;  // a file beside the one named (a Shapefile's .dbf, a GeoPackage's journal)

    std::string described() const { return sidecar ? path + ", part of " + origin : origin; }
};

// The files an output or input at path stands for: a layer's sidecars and journals too.
void add_files(std::vector<NamedFile>& files, const std::filesystem::path& path, const std::string& origin) {
    for (const std::filesystem::path& file : gis::layer_files(path))
        files.push_back({file.string(), origin, file != path});
}

bool ends_with_extension(const std::filesystem::path& path, const std::string& extension) {
    std::string ext = path.extension().string();
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext == "." + extension;
}

// Why the outputs cannot be written as asked: one replaces an input, or two are one file; nullopt when they can.
// Files are compared by device and inode where they exist, by their normalised paths where not.
std::optional<std::string> output_clash(const AnalyseOptions& options) {
    std::vector<NamedFile> inputs;
    for (const std::string& file : options.files) add_files(inputs, file, "the input " + file);
    std::vector<NamedFile> outputs;
    if (options.table) add_files(outputs, *options.table, "--table " + options.table->string());
    if (options.gis) add_files(outputs, *options.gis, "--gis " + options.gis->string());
    if (options.parameters) add_files(outputs, *options.parameters, "--parameters " + options.parameters->string());
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        for (const NamedFile& input : inputs)
            if (platform::same_file(outputs[i].path, input.path))
                return outputs[i].described() + " would replace " + input.described();
        for (std::size_t j = 0; j < i; ++j)
            if (outputs[j].origin != outputs[i].origin && platform::same_file(outputs[i].path, outputs[j].path))
                return outputs[j].described() + " and " + outputs[i].described() + " are one file";
    }
    // Every figure lies in the figures' directory with their extension: nothing else may be there under such a name.
    if (options.figures) {
        const std::string extension = figure_extension(options.figure_format);
        std::vector<NamedFile> others = outputs;
        others.insert(others.end(), inputs.begin(), inputs.end());
        for (const NamedFile& other : others) {
            const std::filesystem::path path(other.path);
            const std::filesystem::path directory = path.has_parent_path() ? path.parent_path() : ".";
            if (ends_with_extension(path, extension) && platform::same_file(directory.string(), options.figures->string()))
                return other.described() + " lies in --figures " + options.figures->string() + " with the figures' extension ." +
                       extension + ": a figure could replace it";
        }
    }
    return std::nullopt;
}

// What a row says when its estimate came out as no area or a negative one although the fixes have an extent.
constexpr const char* precision_lost_note =
    "no area: the fixes spread too far for the estimate's precision (an outlier far from the others?)";

// Rows whose area cannot be right are given no area and a note: a negative or not finite area, or an ellipse or
// kernel of area 0 while the hull of every fix has an area (the computation lost its digits to one far fix).
// True when a row was withdrawn.
bool withdraw_lost_areas(Analysis& analysis) {
    bool withdrawn = false;
    bool hull_has_area = false;
    for (const EstimateRow& row : analysis.rows)
        if (row.estimator == mcp_estimator && row.level == 1.0 && row.area_ha && *row.area_ha > 0.0L)
            hull_has_area = true;
    for (EstimateRow& row : analysis.rows) {
        if (!row.area_ha) continue;
        const long double area = *row.area_ha;
        const bool estimated_shape =
            row.estimator == jennrich_turner_estimator || row.estimator == adaptive_kernel_estimator;
        if (!std::isfinite(area) || area < 0.0L || (estimated_shape && area == 0.0L && hull_has_area)) {
            row.area_ha.reset();
            row.polygons.reset();
            row.outline.clear();
            row.note = precision_lost_note;
            withdrawn = true;
        }
    }
    return withdrawn;
}

// Estimates the data sets of a file read already and draws their figures.
void analyse_inputs(FileInputs inputs, const std::string& figure_base, const RunPlan& plan, FigureNames& names,
                    FileOutcome& outcome) {
    outcome.notes = std::move(inputs.notes);
    for (InputItem& item : inputs.items) {
        if (!item.set) {
            outcome.failures.push_back(std::move(item.failure));
            continue;
        }
        DataSetInput& input = *item.set;
        for (std::string& note : input.notes) outcome.set_notes.push_back({input.file, input.animal, std::move(note)});
        // The divisor belongs to the thread: data sets of different units are estimated side by side.
        data::set_area_divisor(input.unit_size);
        AnalysisResult result = analyse_data_set(input.data, plan.estimates);
        if (!result.analysis) {
            outcome.failures.push_back({input.file, input.animal, result.reason});
            continue;
        }
        if (withdraw_lost_areas(*result.analysis))
            outcome.set_notes.push_back({input.file, input.animal, std::string("some rows have ") + precision_lost_note});
        if (plan.fixed_kernel) {
            FixedKernelRows fixed =
                fixed_kernel_rows(fixes_in_metres(input), *plan.fixed_kernel, static_cast<double>(input.unit_size),
                                  input.data.origin_x_m, input.data.origin_y_m, plan.estimates.outlines);
            std::move(fixed.rows.begin(), fixed.rows.end(), std::back_inserter(result.analysis->rows));
            std::move(fixed.parameters.begin(), fixed.parameters.end(),
                      std::back_inserter(result.analysis->parameters));
            if (fixed.warning) outcome.set_notes.push_back({input.file, input.animal, *fixed.warning});
        }
        if (plan.figures) {
            const std::optional<std::vector<std::uint8_t>> picture =
                draw_figure(input, *result.analysis, plan.estimates.centre_mode, plan.figure_format);
            const std::filesystem::path path = *plan.figures / (names.claim(figure_name(figure_base, input.animal)) +
                                                                "." + figure_extension(plan.figure_format));
            if (!picture)
                outcome.failures.push_back({input.file, input.animal, "the figure could not be drawn"});
            else if (!platform::replace_file(path.string(), *picture, platform::LinkRule::Replace))
                outcome.failures.push_back(
                    {input.file, input.animal, "the figure " + path.string() + " could not be written"});
        }
        if (!plan.keep_outlines)
            for (EstimateRow& row : result.analysis->rows) row.outline = {};
        AnalysedSet analysed;
        analysed.file = input.file;
        analysed.animal = input.animal;
        analysed.first_date = input.first_date;
        analysed.last_date = input.last_date;
        analysed.analysis = std::move(*result.analysis);
        analysed.unit_m = static_cast<double>(input.unit_size);
        analysed.origin_x_m = input.data.origin_x_m;
        analysed.origin_y_m = input.data.origin_y_m;
        analysed.crs_label = input.data.crs.label;
        analysed.crs_wkt = input.data.crs.wkt;
        outcome.sets.push_back(std::move(analysed));
    }
}

// Runs step(i) for every file i on jobs threads; a step that throws fails its file. With a progress callback
// the files done are told as they end, on this thread.
void for_each_file(const std::vector<std::string>& files, unsigned jobs, const ProgressCallback& progress,
                   std::vector<FileOutcome>& outcomes, const std::function<void(std::size_t)>& step) {
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t done = 0;

    const auto work = [&] {
        for (;;) {
            const std::size_t i = next++;
            if (i >= files.size()) return;
            try {
                step(i);
            } catch (const std::bad_alloc&) {
                outcomes[i].failures.push_back({files[i], {}, "not enough memory"});
            } catch (const std::exception& error) {
                outcomes[i].failures.push_back({files[i], {}, error.what()});
            }
            {
                const std::lock_guard<std::mutex> lock(mutex);
                ++done;
            }
            changed.notify_one();
        }
    };

    if (progress) progress(0, files.size());
    std::vector<std::thread> threads;
    const unsigned count = static_cast<unsigned>(std::min<std::size_t>(jobs, files.size()));
    for (unsigned t = 0; t < count; ++t) threads.emplace_back(work);
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (done < files.size()) {
            changed.wait_for(lock, std::chrono::milliseconds(200));
            const std::size_t now_done = done;
            lock.unlock();
            if (progress && now_done < files.size()) progress(now_done, files.size());
            lock.lock();
        }
    }
    for (std::thread& thread : threads) thread.join();
    if (progress) progress(files.size(), files.size());
}

// Why the data sets cannot share one grid: they are in different coordinate systems; nullopt when they can.
std::optional<std::string> grid_systems_problem(const std::vector<FileInputs>& inputs) {
    std::set<std::string> systems;
    std::vector<std::string> labels;
    for (const FileInputs& file : inputs) {
        for (const InputItem& item : file.items) {
            if (!item.set) continue;
            const data::SourceCrs& crs = item.set->data.crs;
            if (!systems.insert(crs.wkt).second) continue;
            labels.push_back(crs.wkt.empty() ? "none" : crs.label.empty() ? "unnamed" : crs.label);
        }
    }
    if (systems.size() <= 1) return std::nullopt;
    std::string listed;
    for (const std::string& label : labels) listed += (listed.empty() ? "" : ", ") + label;
    return "--same-grid: the data sets are in different coordinate systems (" + listed +
           "); one grid cannot be laid over them";
}

// Analyses every file on jobs threads; outcomes[i] is file i's. With --same-grid every file is read first and
// the fixed kernel's grid laid over the fixes of all their data sets; when they are in different coordinate
// systems nothing is analysed and refusal says why.
std::vector<FileOutcome> analyse_files(const std::vector<std::string>& files, const std::vector<std::string>& bases,
                                       const RunPlan& plan, unsigned jobs, const ProgressCallback& progress,
                                       std::optional<std::string>& refusal) {
    std::vector<FileOutcome> outcomes(files.size());
    FigureNames names;
    if (!plan.fixed_kernel || !plan.fixed_kernel->same_grid) {
        for_each_file(files, jobs, progress, outcomes, [&](std::size_t i) {
            analyse_inputs(read_input(files[i], plan.rules), bases[i], plan, names, outcomes[i]);
        });
        return outcomes;
    }
    std::vector<FileInputs> inputs(files.size());
    for_each_file(files, jobs, {}, outcomes, [&](std::size_t i) { inputs[i] = read_input(files[i], plan.rules); });
    refusal = grid_systems_problem(inputs);
    if (refusal) return outcomes;
    std::vector<estimators::FixesMetres> all;
    for (const FileInputs& file : inputs)
        for (const InputItem& item : file.items)
            if (item.set) all.push_back(fixes_in_metres(*item.set));
    RunPlan common = plan;
    common.fixed_kernel->common_grid = common_fixed_kernel_grid(all, common.fixed_kernel->options);
    all.clear();
    for_each_file(files, jobs, progress, outcomes,
                  [&](std::size_t i) { analyse_inputs(std::move(inputs[i]), bases[i], common, names, outcomes[i]); });
    return outcomes;
}

void report_failure(std::ostream& err, const InputFailure& failure) {
    say(err, failure.file + (failure.animal.empty() ? "" : ", animal " + failure.animal) + ": " + failure.reason);
}

void report_note(std::ostream& err, const InputFailure& note) {
    say(err, note.file + (note.animal.empty() ? "" : ", animal " + note.animal) + ": note: " + note.reason);
}

// Writes the parameter table to its file, whole or not at all (a symbolic link there is replaced, as every output of
// the run replaces one, never written through); false when that failed.
bool write_parameters(const std::string& text, const std::filesystem::path& path, std::ostream& err) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (platform::replace_file(path.string(), bytes, platform::LinkRule::Replace)) return true;
    say(err, "the parameter table could not be written to " + path.string());
    return false;
}

// Writes the table to its file (whole or not at all; a link there replaced) or to out; false when that failed.
bool write_table(const std::string& text, const std::optional<std::filesystem::path>& path, std::ostream& out,
                 std::ostream& err) {
    if (path) {
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        if (platform::replace_file(path->string(), bytes, platform::LinkRule::Replace)) return true;
        say(err, "the table could not be written to " + path->string());
        return false;
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    const bool written = static_cast<bool>(out);
    if (!written) say(err, "the table could not be written to standard output");
    return written;
}

// Puts back the process-wide settings a run changes, when the run ends.
class RunSettingsGuard {
public:
    RunSettingsGuard() : fix_limit_(data::fix_limit()), centre_is_mode_(stats::centre_is_mode) {}
    ~RunSettingsGuard() {
        data::set_fix_limit(fix_limit_);
        stats::centre_is_mode = centre_is_mode_;
    }
    RunSettingsGuard(const RunSettingsGuard&) = delete;
    RunSettingsGuard& operator=(const RunSettingsGuard&) = delete;

private:
    std::uint32_t fix_limit_;
    bool centre_is_mode_;
};

int run_parsed(const AnalyseOptions& options, std::ostream& out, std::ostream& err, const ProgressCallback& progress);


}  // namespace

int run_analyse(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const ProgressCallback& progress) {
    std::vector<const char*> argv{"analyse"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    const ParsedOptions parsed = parse_analyse_options(static_cast<int>(argv.size()), argv.data(), out, err);
    if (!parsed.options) return parsed.exit_status;
    const RunSettingsGuard guard;
    const int status = run_parsed(*parsed.options, out, err, progress);
    out.flush();
    err.flush();
    return status;
}

int run_analyse(int argc, const char* const* argv) {
    const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    ProgressBar bar;
    const int status = run_analyse(args, std::cout, std::cerr, [&bar](std::size_t done, std::size_t total) {
        // The last file is shown, then the bar's line taken away.
        bar.show(done, total);
        if (done == total) bar.clear();
    });
    return status;
}

namespace {

int run_parsed(const AnalyseOptions& options, std::ostream& out, std::ostream& err, const ProgressCallback& progress) {
    std::string settings_problem;
    const std::optional<data::InputSettings> settings = run_settings(options, settings_problem, err);
    if (!settings) {
        usage_error(err, "--settings: " + options.settings->string() + " " + settings_problem);
        return exit_usage;
    }

    if (options.gis && !is_layer_name(*options.gis)) {
        usage_error(err, "--gis: " + options.gis->string() + " is not a .gpkg, .shp, .geojson or .kml file");
        return exit_usage;
    }

    if (const std::optional<std::string> clash = output_clash(options)) {
        usage_error(err, *clash);
        return exit_usage;
    }

    RunPlan plan;
    plan.rules.settings = *settings;
    plan.rules.unit_size = options.unit_size ? *options.unit_size : settings->unit_size;
    plan.rules.free_format = options.free_format;
    plan.rules.by_animal = options.by_animal;
    plan.rules.by_burst = options.by_burst;
    plan.rules.partial = options.partial;
    plan.rules.max_fixes = options.max_fixes;
    plan.estimates.kernel_levels = options.kernel_levels;
    plan.estimates.mcp_percents = options.mcp_percents;
    plan.estimates.centre_mode = options.centre_mode;
    plan.keep_outlines = options.gis.has_value();
    plan.estimates.outlines = options.figures.has_value() || plan.keep_outlines;
    plan.figure_format = options.figure_format;
    if (options.fixed_kernel) {
        plan.fixed_kernel = FixedKernelPlan{*options.fixed_kernel, options.ud_levels, options.same_grid, {}};
    }
    if (options.figures) {
        std::error_code error;
        std::filesystem::create_directories(*options.figures, error);
        if (!std::filesystem::is_directory(*options.figures, error)) {
            usage_error(err, "--figures: the directory " + options.figures->string() + " cannot be made");
            return exit_usage;
        }
        plan.figures = options.figures;
        prepare_drawing();
    }

    data::set_fix_limit(unlimited_fixes);
    stats::centre_is_mode = options.centre_mode;
    // The cores go to the files first: each estimate gets the share of the jobs that the files leave over.
    const std::size_t workers = std::min<std::size_t>(options.jobs, options.files.size());
    const std::size_t share = std::max<std::size_t>(1, options.jobs / std::max<std::size_t>(1, workers));
    estimators::set_estimator_threads(static_cast<int>(share));
    if (plan.fixed_kernel) plan.fixed_kernel->options.threads = static_cast<std::uint32_t>(share);

    std::optional<std::string> refusal;
    const std::vector<FileOutcome> outcomes =
        analyse_files(options.files, figure_base_names(options.files), plan, options.jobs, progress, refusal);
    if (plan.figures) finish_drawing();
    if (refusal) {
        usage_error(err, *refusal);
        return exit_usage;
    }

    bool failed = false;
    std::vector<AnalysedSet> sets;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        const FileOutcome& outcome = outcomes[i];
        for (const std::string& note : outcome.notes) report_note(err, {options.files[i], {}, note});
        for (const InputFailure& note : outcome.set_notes) report_note(err, note);
        for (const InputFailure& failure : outcome.failures) report_failure(err, failure);
        failed = failed || !outcome.failures.empty();
        sets.insert(sets.end(), outcome.sets.begin(), outcome.sets.end());
    }

    const std::string table = options.format == TableFormat::Json ? format_json(sets) : format_csv(sets);
    if (!write_table(table, options.table, out, err)) failed = true;
    if (options.parameters) {
        const std::string parameters =
            options.format == TableFormat::Json ? format_parameters_json(sets) : format_parameters_csv(sets);
        if (!write_parameters(parameters, *options.parameters, err)) failed = true;
    }
    if (options.gis) {
        if (const std::optional<std::string> problem = write_outline_layer(*options.gis, sets)) {
            say(err, "the layer could not be written to " + options.gis->string() + ": " + *problem);
            failed = true;
        }
    }
    return failed ? exit_some_failed : exit_all_done;
}

}  // namespace

}  // namespace zavel::analyse
