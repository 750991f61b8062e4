// One whole batch run, from the first prompt to " Run completed".
#include "wendak16/driver/batch_run.h"

#include <memory>
#include <span>

#include "wendak16/contour/contour_files.h"
#include "wendak16/contour/levels.h"
#include "wendak16/contour/number_forms.h"
#include "wendak16/driver/inputs.h"
#include "wendak16/kernel/engine.h"
#include "wendak16/kernel/heapsorts.h"

namespace wendak16::driver {

namespace {

// Drives the program from console questions to finished contour files. run_batch gets a points
// file name, loads and checks the fixes, runs the density engine, asks for the contour values,
// contours every level and finally commits the output. The helpers above it write their own
// message before reporting failure by an empty optional or false, so run_batch then just returns
// the failing exit status. EngineState carries fixes, densities, grid and scan window from stage
// to stage, which fixes the order of the steps. ConsoleHooks lets the engine and the contouring
// print through the same console.
constexpr int exit_completed = 0;
constexpr int exit_failed = 1;

// Stage times and console lines for the engine and the contouring.
class ConsoleHooks : public kernel::RunHooks {
public:
    // Only a reference to the console is kept, so the console must outlive the hooks; run_batch
    // meets this by making them a local object.
    ConsoleHooks(Console& console, StageClock clock) : console_(console), clock_(clock) {}
    std::int64_t stage_start() override { return clock_(); }
    // start has to be a value that stage_start returned, since the elapsed time is taken between
    // two readings of the same clock.
    void stage_report(std::int64_t start, std::string_view label) override {
        console_.line(stage_timer_line(label, elapsed_seconds(start, clock_())));
    }
    void write_line(std::string_view text) override { console_.line(text); }

private:
    Console& console_;
    StageClock clock_;
};

// The refusal of an answer that would have to be cut.
const std::string answer_too_long = "answer longer than 80 characters";

// The points file name: the answer, else the first argument, else asked again until given.
// Nothing when no usable name comes; the message is written.
std::optional<std::string> points_file_name(Console& console,
                                            const std::optional<std::string>& first_argument) {
    const std::string at_console = "Reading the input file name at the console: ";
    console.prompt(" Name of input file? ");
    const Answer first = console.read_answer();
    if (first.status == AnswerStatus::too_long) {
        console.error(at_console + answer_too_long);
        return std::nullopt;
    }
    // Only a too long answer ends the search here. After an end of input the text still goes
    // through the blank test, so the first argument can supply the name even when the console has
    // nothing to give.
    std::string name = contour::trim_trailing(first.text);
    if (!name.empty()) {
        return name;
    }
    if (first_argument.has_value()) {
        name = contour::trim_trailing(*first_argument);
        // The console reports an overlong answer by its status, but an argument has to be measured
        // here. It is measured after trimming, so trailing blanks do not count towards the limit.
        if (name.size() > max_answer_length) {
            console.error(
                "Reading the input file name from the command line: name longer than 80 "
                "characters");
            return std::nullopt;
        }
        if (!name.empty()) {
            return name;
        }
    }
    // Reached when both the first answer and the argument are absent or blank. A blank answer asks
    // again, while end of input must return, because otherwise the loop would go on prompting an
    // exhausted console.
    for (;;) {
        console.line("File name missing or blank - please enter file name");
        console.prompt("UNIT 1? ");
        const Answer answer = console.read_answer();
        if (answer.status == AnswerStatus::end_of_input) {
            console.error(at_console + "end of input");
            return std::nullopt;
        }
        if (answer.status == AnswerStatus::too_long) {
            console.error(at_console + answer_too_long);
            return std::nullopt;
        }
        name = contour::trim_trailing(answer.text);
        if (!name.empty()) {
            return name;
        }
    }
}

// A token that is no number, as a message quotes it: at most its first 60 characters ("..."
// after a longer one), control characters shown as "?" so that none reaches the terminal.
std::string quoted(std::string_view token) {
    constexpr std::size_t shown = 60;
    std::string text = "\"";
    for (const char c : token.substr(0, shown)) {
        // The cast matters where char is signed: bytes from 0x80 up would be negative, compare
        // below 0x20 and turn into "?", spoiling accented or UTF-8 text.
        const bool control = static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
        text += control ? '?' : c;
    }
    // The test uses the full token, not the cut one: 60 characters are quoted whole, while 61 give
    // the first 60 followed by "...".
    if (token.size() > shown) {
        text += "...";
    }
    text += '"';
    return text;
}

// ": line N is longer than 65536 characters".
// The advice after a file with more fixes than the limit: the limit that would take it.
std::string raise_limit_advice(long long fixes) {
    const std::string count = std::to_string(fixes);
    return "Note - " + count + " fixes; start wendak16 with --max-fixes " + count + " or more";
}

std::string line_too_long_text(int line) {
    return ": line " + std::to_string(line) + " is longer than " +
           std::to_string(max_line_length) + " characters";
}

// False when the fixes give the engine nothing to work on; the message is written.
bool usable_fixes(Console& console, const std::string& name, const kernel::FixStore& fixes) {
    // This test comes first so that fix 1, the reference of the loop below, is known to exist.
    if (fixes.fix_count < 2) {
        console.error("Reading points file " + name + ": fewer than two fixes");
        return false;
    }
    // Comparing with fix 1 alone is enough, because fixes that all equal it also equal each other.
    // The store counts from 1, so the loop starts at 2; with (1,1), (1,1), (2,1) it returns true
    // at i = 3.
    for (int i = 2; i <= fixes.fix_count; ++i) {
        if (fixes.fix_x[i] != fixes.fix_x[1] || fixes.fix_y[i] != fixes.fix_y[1]) {
            return true;
        }
    }
    console.error("Reading points file " + name + ": all fixes lie at one place");
    return false;
}

// The contour values, typed or from a file; false when they cannot be used (message written).
bool read_contour_values(Console& console, ContourValues& values) {
    console.line(" ");
    console.prompt(" Contour file name or number of contour values? ");
    const Answer answer = console.read_answer();
    const std::string at_console = "Reading the contour values at the console: ";
    if (answer.status == AnswerStatus::end_of_input) {
        console.error(at_console + "end of input");
        return false;
    }
    if (answer.status == AnswerStatus::too_long) {
        console.error(at_console + answer_too_long);
        return false;
    }
    // An answer that parses as a count is never tried as a file name, as every path in this block
    // returns. Anything else falls through and is opened as a values file.
    if (const std::optional<int> count = parse_count_answer(answer.text)) {
        if (*count > max_contour_values) {
            console.error(at_console + "more than 100 contour values");
            return false;
        }
        console.prompt(" Enter the value(s): ");  // asked even for a count that stores nothing
        const InputResult typed = read_typed_values(console.input(), *count, values);
        switch (typed.status) {
        case InputStatus::ok:
            return true;
        case InputStatus::end_of_input:
            console.error(at_console + "end of input");
            return false;
        case InputStatus::bad_number:
            console.error(at_console + "unreadable number " + quoted(typed.token));
            return false;
        case InputStatus::line_too_long:
            console.error(at_console + "a line longer than " + std::to_string(max_line_length) +
                          " characters");
            return false;
        case InputStatus::value_out_of_range:
        {
            // The form is padded on the left to 15 characters, so the blanks are stripped before
            // it goes into the sentence: 1.5 becomes "1.500000" and not seven blanks followed by
            // it.
            std::string shown = contour::free_form_real(typed.value, 15);
            shown.erase(0, shown.find_first_not_of(' '));
            console.error(at_console + "value " + shown + " is not above 0 and at most 1");
        }
            return false;
        default:
            console.error(at_console + "more than 100 contour values");
            return false;
        }
    }
    const std::string file = contour::trim_trailing(answer.text);
    const InputResult read = read_values_file(file, values);
    switch (read.status) {
    case InputStatus::ok:
        break;
    case InputStatus::cannot_open:
        console.error("Cannot open contour values file " + file);
        return false;
    case InputStatus::bad_number:
        console.error("Reading contour values file " + file + ": unreadable number " +
                      quoted(read.token) + " on line " + std::to_string(read.line));
        return false;
    case InputStatus::line_too_long:
        console.error("Reading contour values file " + file + line_too_long_text(read.line));
        return false;
    default:
        console.error("Reading contour values file " + file + ": more than 100 contour values");
        return false;
    }
    // Only values from a file are echoed; typed ones returned earlier. They appear in file order,
    // because run_batch sorts them after this function returns.
    std::string count_line = " ";
    count_line += contour::integer_form(values.count, 3);
    count_line += " values entered";
    console.line(count_line);
    // Each row holds up to 15 values of 5 characters after one leading blank, 76 characters at
    // most. With 32 values the rows hold 15, 15 and 2, and a value of 0.95 prints as "  .95"; with
    // no values no row is written.
    for (int first = 0; first < values.count; first += 15) {
        std::string text = " ";
        for (int k = first; k < values.count && k < first + 15; ++k) {
            text += contour::batch_fixed(values.values[static_cast<std::size_t>(k)], 5, 2);
        }
        console.line(text);
    }
    return true;
}

// The capacity passed in must be the one the contour work was made with, or the message names a
// wrong limit. Unmatched ends and open starts share the link_list limit.
std::string polygon_capacity_text(contour::PolysStatus status, const contour::ContourCapacity& capacity) {
    switch (status) {
    case contour::PolysStatus::too_many_points:
        return "more than " + std::to_string(capacity.polygon_points) + " polygon points";
    case contour::PolysStatus::too_many_polygons:
        return "more than " + std::to_string(capacity.polygons) + " polygons";
    case contour::PolysStatus::too_many_unmatched_ends:
        return "more than " + std::to_string(capacity.link_list) + " unmatched segment ends";
    default:
        return "more than " + std::to_string(capacity.link_list) + " open segment starts";
    }
}

}  // namespace

int run_batch(Console& console, const std::optional<std::string>& first_argument, StageClock clock,
              const RunOptions& options) {
    const std::optional<std::string> name = points_file_name(console, first_argument);
    if (!name.has_value()) {
        return exit_failed;
    }

    // The unique_ptr owns the state for the whole run, so each early return below releases it.
    auto state = std::make_unique<kernel::EngineState>();
    const InputResult fixes = read_fixes(*name, state->fixes, options.max_fixes);
    switch (fixes.status) {
    case InputStatus::ok:
        break;
    case InputStatus::cannot_open:
        console.error("Cannot open points file " + *name);
        return exit_failed;
    case InputStatus::bad_number:
        console.error("Reading points file " + *name + ": unreadable number " +
                      quoted(fixes.token) + " on line " + std::to_string(fixes.line));
        return exit_failed;
    case InputStatus::line_too_long:
        console.error("Reading points file " + *name + line_too_long_text(fixes.line));
        return exit_failed;
    default:
        console.line("Too many points in file");
        console.error(raise_limit_advice(fixes.fixes_in_file));
        return exit_failed;
    }
    if (!usable_fixes(console, *name, state->fixes)) {
        return exit_failed;
    }
    // The density count follows the number of fixes read and is set before the engine runs; the
    // contouring later ranks its thresholds within these densities.
    state->densities.count = state->fixes.fix_count;

    console.line(" Working..");
    ConsoleHooks hooks(console, clock);
    kernel::EngineOptions engine;
    // An arithmetic named in the options wins; without one the choice depends on how many fixes
    // were actually read, not on the limit.
    engine.arithmetic = options.arithmetic.value_or(kernel::arithmetic_for(state->fixes.fix_count));
    engine.threads = options.threads;
    if (kernel::run_kernel_engine(*state, hooks, engine) != kernel::EngineStatus::done) {
        console.error("Kernel estimate for " + *name + ": the fixes lie too close together");
        return exit_failed;
    }

    contour::FileList list;
    // The list is created before the contour values are asked for, so a failure here shows up
    // before the user has typed any of them.
    if (!list.create(file_list_name)) {
        console.error(std::string("Cannot create file list ") + file_list_name);
        return exit_failed;
    }
    ContourValues values;
    if (!read_contour_values(console, values)) {
        return exit_failed;
    }
    const bool narrow = values.count > 1;
    if (narrow) {
        // Descending order is needed because narrowing shrinks the scan window to the cells the
        // current level crosses. A larger value takes a lower density as threshold and so a wider
        // region: among 200 fixes, 0.95 uses rank 190 and 0.5 rank 100. Taken the other way round,
        // the window left by 0.5 could cut off the 0.95 contour. A single value has no later level
        // to narrow for.
        kernel::heap_sort_descending(values.values.data(), values.count);
    }

    console.line(" Working...");
    // The choice follows the limit in the options, not the number of fixes: a run with a raised
    // limit gets the grid capacities even for 50 fixes.
    const contour::ContourCapacity capacity = options.max_fixes > kernel::default_max_fixes
                                                  ? contour::grid_contour_capacity()
                                                  : contour::default_contour_capacity;
    auto work = std::make_unique<contour::ContourWork>(capacity);
    const contour::LevelsOutcome outcome = contour::contour_all_levels(
        std::span<const float>(values.values.data(), static_cast<std::size_t>(values.count)),
        *name, state->summary.schoener_ratio, state->densities, state->grid, narrow,
        state->window, *work, list, hooks);
    // Every failing status returns before the commit below, so no new files are put in place after
    // an incomplete contouring.
    switch (outcome.status) {
    case contour::LevelsStatus::done:
        break;
    case contour::LevelsStatus::too_many_segments:
        console.line("Too many segments");
        return exit_failed;
    case contour::LevelsStatus::too_many_cell_segments:
        console.line("Too many contour segments");
        return exit_failed;
    case contour::LevelsStatus::polygon_capacity:
        console.error("Assembling the polygons of " + outcome.file_name + ": " +
                      polygon_capacity_text(outcome.polys, capacity));
        return exit_failed;
    case contour::LevelsStatus::cannot_write_file:
        console.error("Cannot write contour file " + outcome.file_name);
        return exit_failed;
    }
    // Every level is written: the new files replace the previous run's together.
    std::string failed_name;
    // On failure commit leaves the name concerned in failed_name, and the status tells whether it
    // is a contour file or the list. The completion line is written only after a successful
    // commit.
    switch (list.commit(failed_name)) {
    case contour::FileList::CommitStatus::committed:
        break;
    case contour::FileList::CommitStatus::cannot_write_file:
        console.error("Cannot write contour file " + failed_name);
        return exit_failed;
    case contour::FileList::CommitStatus::cannot_write_list:
        console.error("Cannot write file list " + failed_name);
        return exit_failed;
    }
    console.line(" Run completed");
    return exit_completed;
}

}  // namespace wendak16::driver
