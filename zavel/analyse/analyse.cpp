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
#include <utility>
#include <vector>

#include "zavel/analyse/drawing.h"
#include "zavel/analyse/estimates.h"
#include "zavel/analyse/figure.h"
#include "zavel/analyse/fixed_kernel_rows.h"
#include "zavel/analyse/gis_bridge.h"
#include "zavel/analyse/inputs.h"
#include "zavel/analyse/movement_rows.h"
#include "zavel/analyse/options.h"
#include "zavel/analyse/progress.h"
#include "zavel/analyse/movement_model_rows.h"
#include "zavel/analyse/range_rows.h"
#include "zavel/analyse/table.h"
#include "zavel/analyse/variogram_figure.h"
#include "zavel/data/point_array.h"
#include "zavel/data/settings.h"
#include "zavel/estimators/gaussian_range.h"
#include "zavel/estimators/kernel_grid.h"
#include "zavel/estimators/variogram.h"
#include "zavel/gis/field_data.h"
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
    std::optional<MovementPlan> movement;
    std::optional<RangePlan> ranges;                        // --gaussian, --kde
    std::optional<MovementModelPlan> movement_model;        // --movement-model, --akde
    AreaUnit area_unit = AreaUnit::ha;                      // of the figures' legends
    bool variogram = false;                                 // --variogram or --variogram-table
    std::optional<std::filesystem::path> variogram_figures;  // --variogram DIR
    std::uint32_t threads = 0;                              // each estimate's share of the cores
    bool threads_chosen = false;                            // --threads or OMP_NUM_THREADS said how many
    unsigned set_jobs = 1;                                  // data sets of one file estimated side by side
    DetailCallback detail;                                  // a long estimate's own progress
    // Where a worker says at once that an estimate will take long, one line at a time.
    std::ostream* err = nullptr;
    std::mutex* err_mutex = nullptr;
};

// LSCV over this many pairs of fixes is said to take long (about 10 s on 15 cores, minutes on one), and its
// progress is told from shown_lscv_pairs on.
constexpr std::uint64_t long_lscv_pairs = 1'000'000'000;
constexpr std::uint64_t shown_lscv_pairs = 10'000'000;

// A rough time for the exact criterion: about 1.5 ns per pair and candidate on one core with AVX-512.
std::string lscv_time(std::uint64_t pairs, std::uint32_t threads) {
    const double cores = threads > 0 ? static_cast<double>(threads)
                                     : static_cast<double>(std::max(1u, std::thread::hardware_concurrency()));
    const double minutes = static_cast<double>(pairs) * 100.0 * 1.5e-9 / cores / 60.0;
    if (minutes < 1.0) return std::to_string(static_cast<long long>(minutes * 60.0 + 0.5)) + " s";
    if (minutes < 120.0) return std::to_string(static_cast<long long>(minutes + 0.5)) + " minutes";
    return std::to_string(static_cast<long long>(minutes / 60.0 + 0.5)) + " hours";
}

// The fixed kernel's plan for one data set: with the exact LSCV criterion over many pairs, the line that says
// so (at once) and the progress told through the plan's detail callback.
FixedKernelPlan fixed_kernel_plan_for(const RunPlan& plan, const DataSetInput& input, std::size_t fixes) {
    FixedKernelPlan fixed = *plan.fixed_kernel;
    estimators::FixedKernelOptions& options = fixed.options;
    if (options.bandwidth != estimators::FixedBandwidth::lscv || options.lscv_binned) return fixed;
    const std::uint64_t pairs = estimators::lscv_pair_count(fixes);
    if (pairs >= long_lscv_pairs && plan.err != nullptr) {
        const std::lock_guard<std::mutex> lock(*plan.err_mutex);
        if (plan.detail) plan.detail({});
        *plan.err << "zavel analyse: "
                  << platform::printable(input.file + (input.animal.empty() ? "" : ", animal " + input.animal))
                  << ": note: LSCV sums over " << pairs << " pairs of " << fixes << " fixes, which takes long (about "
                  << lscv_time(pairs, options.threads) << "); --lscv-binned is an approximation that takes seconds"
                  << std::endl;
    }
    if (plan.detail && pairs >= shown_lscv_pairs)
        options.lscv_progress = [detail = plan.detail](std::uint64_t done, std::uint64_t total) {
            detail(done < total ? "LSCV " + std::to_string(done * 100 / total) + " % of " + std::to_string(total) +
                                      " pairs"
                                : std::string());
        };
    return fixed;
}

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
            problem =
                "is larger than a settings file (" + std::to_string(data::settings_file_max_bytes) + " bytes at most)";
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
    if (options.variogram_table)
        add_files(outputs, *options.variogram_table, "--variogram-table " + options.variogram_table->string());
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        for (const NamedFile& input : inputs)
            if (platform::same_file(outputs[i].path, input.path))
                return outputs[i].described() + " would replace " + input.described();
        for (std::size_t j = 0; j < i; ++j)
            if (outputs[j].origin != outputs[i].origin && platform::same_file(outputs[i].path, outputs[j].path))
                return outputs[j].described() + " and " + outputs[i].described() + " are one file";
    }
    // Every figure lies in its directory with the figures' extension: nothing else may be there under such a name.
    const std::string extension = figure_extension(options.figure_format);
    std::vector<NamedFile> others = outputs;
    others.insert(others.end(), inputs.begin(), inputs.end());
    const std::pair<const char*, std::optional<std::filesystem::path>> directories[] = {
        {"--figures", options.figures}, {"--variogram", options.variogram}};
    for (const auto& [option, directory] : directories) {
        if (!directory) continue;
        for (const NamedFile& other : others) {
            const std::filesystem::path path(other.path);
            const std::filesystem::path parent = path.has_parent_path() ? path.parent_path() : ".";
            if (ends_with_extension(path, extension) && platform::same_file(parent.string(), directory->string()))
                return other.described() + " lies in " + option + " " + directory->string() +
                       " with the figures' extension ." + extension + ": a figure could replace it";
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

// The times of a data set's fixes in file order; empty when it has none.
std::vector<double> fix_times(const data::DataSet& set) {
    std::vector<double> times;
    if (set.point_times_s.size() < set.point_count) return times;
    times.reserve(set.point_count);
    for (std::uint32_t i = 1; i <= set.point_count; ++i) times.push_back(set.point_times_s[i]);
    return times;
}

// Writes a data set's figure (what names it) into directory under its claimed name, replacing what is there; a
// failure line when it could not be drawn (no picture) or written.
void save_figure(const std::optional<std::vector<std::uint8_t>>& picture, const std::filesystem::path& directory,
                 const std::string& figure_base, const RunPlan& plan, const char* what, const DataSetInput& input,
                 FigureNames& names, FileOutcome& outcome) {
    const std::filesystem::path path = directory / (names.claim(figure_name(figure_base, input.animal)) + "." +
                                                    figure_extension(plan.figure_format));
    if (!picture)
        outcome.failures.push_back({input.file, input.animal, std::string("the ") + what + " could not be drawn"});
    else if (!platform::replace_file(path.string(), *picture, platform::LinkRule::Replace))
        outcome.failures.push_back(
            {input.file, input.animal, std::string("the ") + what + " " + path.string() + " could not be written"});
}

// The variogram of a data set into its analysis, and its figure; a failure line when there is none.
void add_variogram(const DataSetInput& input, const estimators::FixesMetres& fixes, const std::string& figure_base,
                   const RunPlan& plan, const std::optional<estimators::MovementFit>& model, FigureNames& names,
                   Analysis& analysis, FileOutcome& outcome) {
    const std::vector<double> times = fix_times(input.data);
    const std::optional<estimators::Variogram> variogram =
        times.empty() ? std::nullopt : estimators::empirical_variogram(fixes, times, plan.threads);
    if (!variogram) {
        // As the movement estimators do: the data set's rows stand, the run ends with status 1.
        outcome.failures.push_back(
            {input.file, input.animal,
             times.empty() ? "variogram: the fixes have no times (points files and free-format files carry none)"
                           : "variogram: fewer than 2 distinct fix times"});
        return;
    }
    for (const estimators::VariogramLag& lag : variogram->lags)
        analysis.variogram.push_back({lag.lag_s, lag.semivariance_m2, lag.pairs});
    if (!plan.variogram_figures) return;
    std::optional<double> asymptote;
    if (const std::optional<estimators::GaussianRange> range = estimators::fit_gaussian_range(fixes))
        asymptote = (range->sigma.xx + range->sigma.yy) / 2.0;
    std::string title = input.file;
    if (!input.animal.empty()) title += ", animal " + input.animal;
    // The fitted movement model's semi-variance over the lags shown, when one was fitted.
    std::optional<VariogramCurve> curve;
    if (model && !analysis.variogram.empty()) {
        curve = VariogramCurve{estimators::movement_model_name(model->form), {}};
        const double longest = analysis.variogram.back().lag_s;
        constexpr int samples = 400;
        for (int k = 0; k <= samples; ++k) {
            const double lag = longest * k / samples;
            curve->points.push_back({lag, model_semivariance(*model, lag), 0.0});
        }
    }
    const std::optional<std::vector<std::uint8_t>> picture =
        draw_variogram(title, analysis.variogram, asymptote, plan.figure_format, curve);
    save_figure(picture, *plan.variogram_figures, figure_base, plan, "variogram figure", input, names, outcome);
}

// Estimates one data set of a file read already and draws its figure; its rows, failures and notes go to outcome.
void analyse_item(InputItem& item, const std::string& figure_base, const RunPlan& plan, FigureNames& names,
                  FigureNames& variogram_names, FileOutcome& outcome) {
    if (!item.set) {
        outcome.failures.push_back(std::move(item.failure));
        return;
    }
    DataSetInput& input = *item.set;
    for (std::string& note : input.notes) outcome.set_notes.push_back({input.file, input.animal, std::move(note)});
    // The divisor belongs to the thread: data sets of different units are estimated side by side.
    data::set_area_divisor(input.unit_size);
    AnalysisResult result = analyse_data_set(input.data, plan.estimates);
    if (!result.analysis) {
        outcome.failures.push_back({input.file, input.animal, result.reason});
        return;
    }
    if (withdraw_lost_areas(*result.analysis))
        outcome.set_notes.push_back(
            {input.file, input.animal, std::string("some rows have ") + precision_lost_note});
    if (plan.fixed_kernel) {
        const estimators::FixesMetres fixes = fixes_in_metres(input);
        FixedKernelRows fixed = fixed_kernel_rows(fixes, fixed_kernel_plan_for(plan, input, fixes.size()),
                                                  frame_of(input), plan.estimates.outlines);
        std::move(fixed.rows.begin(), fixed.rows.end(), std::back_inserter(result.analysis->rows));
        std::move(fixed.parameters.begin(), fixed.parameters.end(),
                  std::back_inserter(result.analysis->parameters));
        if (fixed.warning) outcome.set_notes.push_back({input.file, input.animal, *fixed.warning});
    }
    if (plan.movement) {
        MovementRows movement = movement_rows(input, *plan.movement, plan.estimates.outlines);
        std::move(movement.rows.begin(), movement.rows.end(), std::back_inserter(result.analysis->rows));
        std::move(movement.parameters.begin(), movement.parameters.end(),
                  std::back_inserter(result.analysis->parameters));
        // A refused estimator gives no rows; the data set's other rows stand.
        for (std::string& refusal : movement.refusals)
            outcome.failures.push_back({input.file, input.animal, std::move(refusal)});
        for (std::string& note : movement.notes)
            outcome.set_notes.push_back({input.file, input.animal, std::move(note)});
    }
    std::optional<estimators::MovementFit> model;
    if (plan.movement_model) {
        const std::vector<double> times = fix_times(input.data);
        MovementModelRows fitted = movement_model_rows(fixes_in_metres(input), times, *plan.movement_model,
                                                       frame_of(input), plan.estimates.outlines);
        std::move(fitted.rows.begin(), fitted.rows.end(), std::back_inserter(result.analysis->rows));
        std::move(fitted.parameters.begin(), fitted.parameters.end(),
                  std::back_inserter(result.analysis->parameters));
        model = std::move(fitted.selected);
    }
    if (plan.ranges || plan.variogram) {
        const estimators::FixesMetres fixes = fixes_in_metres(input);
        if (plan.ranges) {
            RangeRows ranges = range_rows(fixes, *plan.ranges, frame_of(input), plan.estimates.outlines);
            std::move(ranges.rows.begin(), ranges.rows.end(), std::back_inserter(result.analysis->rows));
            std::move(ranges.parameters.begin(), ranges.parameters.end(),
                      std::back_inserter(result.analysis->parameters));
        }
        if (plan.variogram)
            add_variogram(input, fixes, figure_base, plan, model, variogram_names, *result.analysis, outcome);
    }
    if (plan.figures) {
        const std::optional<std::vector<std::uint8_t>> picture =
            draw_figure(input, *result.analysis, plan.estimates.centre_mode, plan.figure_format, plan.area_unit);
        save_figure(picture, *plan.figures, figure_base, plan, "figure", input, names, outcome);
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

// True when the plan asks for an estimator that takes long enough per data set to run the data sets of one file
// side by side: the movement models and AKDE, the bridges, the kernel density estimate.
bool sets_side_by_side(const RunPlan& plan) {
    return plan.movement_model.has_value() || plan.movement.has_value() || (plan.ranges && plan.ranges->kde);
}

// The plan of one of `workers` data sets estimated side by side: its share of the threads the file had.
RunPlan plan_for_set(const RunPlan& plan, unsigned workers) {
    RunPlan share = plan;
    if (!plan.threads_chosen) share.threads = std::max<std::uint32_t>(1, plan.threads / workers);
    if (share.fixed_kernel) share.fixed_kernel->options.threads = share.threads;
    if (share.movement) share.movement->threads = share.threads;
    if (share.ranges) share.ranges->threads = share.threads;
    if (share.movement_model) share.movement_model->threads = share.threads;
    return share;
}

// Estimates the data sets of a file read already and draws their figures. With plan.set_jobs workers and an
// estimator that takes long, the data sets run side by side, each on its share of the threads; their outcomes are
// joined in the file's order, and every number is the same as one after another gives.
void analyse_inputs(FileInputs inputs, const std::string& figure_base, const RunPlan& plan, FigureNames& names,
                    FigureNames& variogram_names, FileOutcome& outcome) {
    outcome.notes = std::move(inputs.notes);
    const std::size_t count = inputs.items.size();
    const unsigned workers =
        sets_side_by_side(plan) ? static_cast<unsigned>(std::min<std::size_t>(plan.set_jobs, count)) : 1u;
    if (workers <= 1) {
        for (InputItem& item : inputs.items) analyse_item(item, figure_base, plan, names, variogram_names, outcome);
        return;
    }
    const RunPlan share = plan_for_set(plan, workers);
    std::vector<FileOutcome> parts(count);
    // A data set whose estimate throws fails alone, named by its file and animal.
    const auto failed = [&](std::size_t i, const char* why) {
        const InputItem& item = inputs.items[i];
        parts[i].failures.push_back(item.set ? InputFailure{item.set->file, item.set->animal, why}
                                             : InputFailure{item.failure.file, item.failure.animal, why});
    };
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        estimators::set_estimator_threads_here(static_cast<int>(share.threads));
        for (std::size_t i = next++; i < count; i = next++) {
            try {
                analyse_item(inputs.items[i], figure_base, share, names, variogram_names, parts[i]);
            } catch (const std::bad_alloc&) {
                failed(i, "not enough memory");
            } catch (const std::exception& error) {
                failed(i, error.what());
            }
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < workers; ++t) threads.emplace_back(work);
    for (std::thread& thread : threads) thread.join();
    for (FileOutcome& part : parts) {
        std::move(part.sets.begin(), part.sets.end(), std::back_inserter(outcome.sets));
        std::move(part.failures.begin(), part.failures.end(), std::back_inserter(outcome.failures));
        std::move(part.set_notes.begin(), part.set_notes.end(), std::back_inserter(outcome.set_notes));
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

    // Takes the next file and runs its step; false when none is left.
    const auto work_one = [&] {
        const std::size_t i = next++;
        if (i >= files.size()) return false;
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
        return true;
    };
    const auto work = [&] {
        while (work_one()) {
        }
    };

    if (progress) progress(0, files.size());
    const unsigned count = static_cast<unsigned>(std::min<std::size_t>(jobs, files.size()));
    if (count <= 1) {
        // One worker: this thread itself, which spares a thread and its memory arena.
        while (work_one())
            if (progress && done < files.size()) progress(done, files.size());
        if (progress) progress(files.size(), files.size());
        return;
    }
    std::vector<std::thread> threads;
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
    FigureNames variogram_names;
    if (!plan.fixed_kernel || !plan.fixed_kernel->same_grid) {
        for_each_file(files, jobs, progress, outcomes, [&](std::size_t i) {
            analyse_inputs(read_input(files[i], plan.rules), bases[i], plan, names, variogram_names, outcomes[i]);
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
    for_each_file(files, jobs, progress, outcomes, [&](std::size_t i) {
        analyse_inputs(std::move(inputs[i]), bases[i], common, names, variogram_names, outcomes[i]);
    });
    return outcomes;
}

void report_failure(std::ostream& err, const InputFailure& failure) {
    say(err, failure.file + (failure.animal.empty() ? "" : ", animal " + failure.animal) + ": " + failure.reason);
}

void report_note(std::ostream& err, const InputFailure& note) {
    say(err, note.file + (note.animal.empty() ? "" : ", animal " + note.animal) + ": note: " + note.reason);
}

// Writes one of the tables (what names it) to its file, whole or not at all (a symbolic link there is replaced, as
// every output of the run replaces one, never written through); false, said on err, when that failed.
bool write_table_file(const std::string& text, const std::filesystem::path& path, const char* what,
                      std::ostream& err) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (platform::replace_file(path.string(), bytes, platform::LinkRule::Replace)) return true;
    say(err, std::string("the ") + what + " could not be written to " + path.string());
    return false;
}

// Writes the table to its file (whole or not at all; a link there replaced) or to out; false when that failed.
bool write_table(const std::string& text, const std::optional<std::filesystem::path>& path, std::ostream& out,
                 std::ostream& err) {
    if (path) return write_table_file(text, *path, "table", err);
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

int run_parsed(const AnalyseOptions& options, std::ostream& out, std::ostream& err, const ProgressCallback& progress,
               const DetailCallback& detail);


}  // namespace

int run_analyse(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const ProgressCallback& progress, const DetailCallback& detail) {
    std::vector<const char*> argv{"analyse"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    const ParsedOptions parsed = parse_analyse_options(static_cast<int>(argv.size()), argv.data(), out, err);
    if (!parsed.options) return parsed.exit_status;
    const RunSettingsGuard guard;
    const int status = run_parsed(*parsed.options, out, err, progress, detail);
    out.flush();
    err.flush();
    return status;
}

int run_analyse(int argc, const char* const* argv) {
    const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    ProgressBar bar;
    const int status = run_analyse(
        args, std::cout, std::cerr,
        [&bar](std::size_t done, std::size_t total) {
            // The last file is shown, then the bar's line taken away.
            bar.show(done, total);
            if (done == total) bar.clear();
        },
        [&bar](const std::string& detail) {
            bar.set_detail(detail);
            // An empty detail comes before a line of its own (or when the estimate is done): the bar's line is
            // cleared for it and comes back with the next file.
            if (detail.empty()) bar.make_room();
        });
    return status;
}

namespace {

int run_parsed(const AnalyseOptions& options, std::ostream& out, std::ostream& err, const ProgressCallback& progress,
               const DetailCallback& detail) {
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
    if (options.crs) {
        const gis::CrsLookup crs = gis::crs_from_code(*options.crs);
        if (!crs.ok()) {
            usage_error(err, "--crs: " + crs.error);
            return exit_usage;
        }
        plan.rules.crs = {crs.crs.label, crs.crs.wkt};
    }
    plan.rules.settings = *settings;
    plan.rules.unit_size = options.unit_size ? *options.unit_size : settings->unit_size;
    plan.rules.free_format = options.free_format;
    // A burst belongs to one animal: splitting by burst splits by animal too.
    plan.rules.by_animal = options.by_animal || options.by_burst;
    plan.rules.keep_flagged = options.keep_flagged;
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
    if (options.brownian_bridge || options.brb) {
        MovementPlan movement;
        movement.bridge = options.brownian_bridge;
        movement.brb = options.brb;
        movement.levels_percent = options.ud_levels_percent;
        movement.levels = options.ud_levels;
        movement.rules = options.movement_rules;
        if (const std::optional<std::string> problem = load_habitat(movement)) {
            usage_error(err, "--habitat: " + *problem);
            return exit_usage;
        }
        plan.movement = std::move(movement);
        if (options.brb && options.brb->activity) plan.rules.activity_column = options.brb->activity;
    }
    if (options.gaussian || options.kde) {
        plan.ranges = RangePlan{options.gaussian, options.kde, options.ud_levels, 0.95, 0};
    }
    if (options.movement_model || options.akde) {
        MovementModelPlan fits;
        fits.choice = options.movement_model.value_or(MovementModelChoice::Auto);
        fits.isotropic = options.isotropic;
        fits.method = options.fit_method;
        fits.model_rows = options.movement_model.has_value();
        fits.akde = options.akde;
        fits.weights = options.weights;
        fits.levels = options.ud_levels;
        plan.movement_model = fits;
    }
    plan.area_unit = options.area_unit;
    plan.variogram = options.variogram.has_value() || options.variogram_table.has_value();
    if (options.variogram) {
        std::error_code error;
        if (options.figures && std::filesystem::weakly_canonical(*options.figures, error) ==
                                   std::filesystem::weakly_canonical(*options.variogram, error)) {
            usage_error(err, "--variogram and --figures need different directories");
            return exit_usage;
        }
        std::filesystem::create_directories(*options.variogram, error);
        if (!std::filesystem::is_directory(*options.variogram, error)) {
            usage_error(err, "--variogram: the directory " + options.variogram->string() + " cannot be made");
            return exit_usage;
        }
        plan.variogram_figures = options.variogram;
    }
    if (options.figures || options.variogram) {
        if (const std::optional<std::string> problem = prepare_drawing()) {
            say(err, *problem);
            return exit_some_failed;
        }
    }
    if (options.figures) {
        std::error_code error;
        std::filesystem::create_directories(*options.figures, error);
        if (!std::filesystem::is_directory(*options.figures, error)) {
            usage_error(err, "--figures: the directory " + options.figures->string() + " cannot be made");
            return exit_usage;
        }
        plan.figures = options.figures;
    }

    data::set_fix_limit(unlimited_fixes);
    stats::centre_is_mode = options.centre_mode;
    // The cores go to the files first: each estimate gets the share of the jobs that the files leave over,
    // unless --threads or OMP_NUM_THREADS says how many.
    const std::size_t workers = std::min<std::size_t>(options.jobs, options.files.size());
    const std::size_t share = options.threads
                                  ? *options.threads
                                  : std::max<std::size_t>(1, options.jobs / std::max<std::size_t>(1, workers));
    // The jobs the files leave over go to the data sets of each file (used where an estimator takes long).
    plan.set_jobs = static_cast<unsigned>(std::max<std::size_t>(1, options.jobs / std::max<std::size_t>(1, workers)));
    plan.threads_chosen = options.threads.has_value();
    estimators::set_estimator_threads(static_cast<int>(share));
    if (plan.fixed_kernel) plan.fixed_kernel->options.threads = static_cast<std::uint32_t>(share);
    if (plan.movement) plan.movement->threads = static_cast<std::uint32_t>(share);
    plan.threads = static_cast<std::uint32_t>(share);
    if (plan.ranges) plan.ranges->threads = plan.threads;
    if (plan.movement_model) plan.movement_model->threads = plan.threads;
    std::mutex err_mutex;
    plan.detail = detail;
    plan.err = &err;
    plan.err_mutex = &err_mutex;

    std::optional<std::string> refusal;
    const std::vector<FileOutcome> outcomes =
        analyse_files(options.files, figure_base_names(options.files), plan, options.jobs, progress, refusal);
    if (plan.figures || plan.variogram_figures) finish_drawing();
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

    const std::string table = options.format == TableFormat::Json ? format_json(sets, options.area_unit)
                                                                  : format_csv(sets, options.area_unit);
    if (!write_table(table, options.table, out, err)) failed = true;
    if (options.parameters) {
        const std::string parameters =
            options.format == TableFormat::Json ? format_parameters_json(sets) : format_parameters_csv(sets);
        if (!write_table_file(parameters, *options.parameters, "parameter table", err)) failed = true;
    }
    if (options.variogram_table) {
        const std::string variograms =
            options.format == TableFormat::Json ? format_variogram_json(sets) : format_variogram_csv(sets);
        if (!write_table_file(variograms, *options.variogram_table, "variogram table", err)) failed = true;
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
