// The movement-based rows: a data set's track, the Brownian bridge and BRB estimates, their rows and parameters.
#include "zavel/analyse/movement_rows.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "zavel/analyse/fixed_kernel_rows.h"
#include "zavel/analyse/row_parts.h"
#include "zavel/analyse/table.h"
#include "zavel/estimators/brownian_bridge.h"
#include "zavel/estimators/fixed_kernel.h"
#include "zavel/estimators/notes.h"
#include "zavel/estimators/ud_raster.h"
#include "zavel/gis/raster.h"

namespace zavel::analyse {
namespace {

using estimators::MovementRules;

// The most interpolated points BRB makes for one data set (about 1.2 GB of points and their windows).
constexpr double max_bridge_points = 20'000'000.0;


// A UD's rows: the contour's outline at each level, then the cells inside each level; note on every row, and
// "grid too small" beside it where the contour would leave the grid.
void add_ud_rows(const char* outline_estimator, const char* cells_estimator, const estimators::UdGrid& grid,
                 const std::vector<double>& volume, const MovementPlan& plan, std::uint32_t fixes,
                 const std::string& note, bool outlines, const Frame& frame, std::vector<EstimateRow>& rows) {
    // The levels go in as percentages because volume holds percentages.
    const std::vector<estimators::UdLevel> levels = estimators::ud_levels(grid, volume, plan.levels_percent);
    // Chosen level by level: a high level whose contour leaves the grid gets the extra words,
    // while lower ones that fit keep the plain note.
    const auto note_of = [&note](const estimators::UdLevel& level) {
        if (!level.grid_too_small) return note;
        return estimators::join_notes(note, estimators::note_grid_too_small);
    };
    append_ud_rows({outline_estimator, cells_estimator}, grid, volume, levels, plan.levels, fixes, std::nullopt,
                   note_of, outlines, frame, rows);
}

// Rows without areas, every one saying why.
void add_refused_rows(const char* outline_estimator, const char* cells_estimator, const MovementPlan& plan,
                      std::uint32_t fixes, const std::string& reason, std::vector<EstimateRow>& rows) {
    // All levels of the outline estimator come first, then all levels of the cells estimator, both
    // with the same reason.
    for (const char* estimator : {outline_estimator, cells_estimator})
        append_refused_rows(estimator, plan.levels, fixes, reason, rows);
}

// The volume rule of the rules: the package's volumes are its masses as they are.
estimators::VolumeMass volume_rule(MovementRules rules) {
    return rules == MovementRules::adehabitathr ? estimators::VolumeMass::as_is : estimators::VolumeMass::rescaled;
}

// The data set as a track in time order (a stable sort: equal times keep their order), or why it cannot be one.
struct TrackOrReason {
    // An empty reason means that the track can be used; movement_rows tests just that, so every
    // failure in track_of has to set a text.
    estimators::Track track;
    std::string reason;
};

// Checks the times first, then sorts a list of positions and reads every column through it, so
// that place, time, burst and activity of a fix stay together.
TrackOrReason track_of(const DataSetInput& input, bool with_activity) {
    TrackOrReason out;
    const data::DataSet& set = input.data;
    const std::uint32_t n = set.point_count;
    if (set.point_times_s.size() < n || n == 0) {
        out.reason = "the fixes have no times (points files and free-format files carry none)";
        return out;
    }
    std::uint32_t untimed = 0;
    // The data set's own arrays count fixes from 1. An infinite time is rejected like a missing
    // one, and a single such fix refuses the whole track: a NaN would also break the ordering the
    // sort relies on.
    for (std::uint32_t i = 1; i <= n; ++i)
        if (!std::isfinite(set.point_times_s[i])) ++untimed;
    if (untimed > 0) {
        out.reason = std::to_string(untimed) + (untimed == 1 ? " fix has" : " fixes have") + " no time";
        return out;
    }
    // These coordinates count from 0, unlike the times and bursts of the data set. Hence the k and
    // k + 1 below: position 0 reads metres.x[0] together with point_times_s[1].
    const estimators::FixesMetres metres = fixes_in_metres(input);
    std::vector<std::uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return set.point_times_s[a + 1] < set.point_times_s[b + 1];
    });
    // Without burst names the track's burst list stays empty instead of being filled with one
    // common value.
    const bool bursts = set.point_bursts.size() >= n && !set.burst_names.empty();
    estimators::Track& track = out.track;
    for (const std::uint32_t k : order) {
        track.x.push_back(metres.x[k]);
        track.y.push_back(metres.y[k]);
        track.t.push_back(set.point_times_s[k + 1]);
        if (bursts) track.burst.push_back(set.point_bursts[k + 1]);
        // The activity values count from 0 like the metres, so there is no shift here. The caller
        // asks for them only when the column was read.
        if (with_activity) track.activity.push_back(input.activity[k]);
    }
    return out;
}

// The activity shares must lie in 0..1 at every fix that starts a step (BRB.D's check), the last not read.
std::string activity_problem(const estimators::Track& track, const std::string& column) {
    std::uint32_t missing = 0;
    std::uint32_t outside = 0;
    // Written as k + 1 < size so that an empty track does not wrap around below zero.
    for (std::size_t k = 0; k + 1 < track.size(); ++k) {
        if (!track.is_step(k)) continue;
        const double a = track.activity[k];
        // NaN has to be tested first: both comparisons in the next branch are false for it, and it
        // would pass as a good share. An infinite value counts as outside.
        if (std::isnan(a)) ++missing;
        else if (a < 0.0 || a > 1.0) ++outside;
    }
    // Missing values are reported ahead of those out of range, so with both kinds present the user
    // sees only the first message.
    if (missing > 0) return "activity column " + column + " is empty or not a number at " + std::to_string(missing) +
                          (missing == 1 ? " fix" : " fixes");
    if (outside > 0) return "activity column " + column + " is outside 0..1 at " + std::to_string(outside) +
                          (outside == 1 ? " fix" : " fixes");
    return {};
}

// Runs from sig1 to the grid, the density, the volumes and the rows. Each stage that fails writes
// refused rows with its reason and returns, keeping the parameters pushed so far. The plan must
// hold a bridge request, which movement_rows checks.
void bridge_rows(const DataSetInput& input, const estimators::Track& track, const MovementPlan& plan, bool outlines,
                 MovementRows& out) {
    const BridgeRequest& request = *plan.bridge;
    const auto fixes = static_cast<std::uint32_t>(track.size());
    const Frame unit_m = frame_of(input);
    std::string note;
    double sig1 = 0.0;
    ParameterRow sig1_row{brownian_bridge_estimator, "sig1", std::nullopt, std::nullopt, std::nullopt, "m/s^0.5",
                          std::nullopt, {}};
    // A given sig1 skips the search altogether, so the row then has no count of scored fixes.
    if (request.sig1) {
        sig1 = *request.sig1;
        sig1_row.estimate = sig1;
        sig1_row.note = "given";
    } else {
        const estimators::LikerResult liker =
            estimators::liker(track, request.sig2_m, request.liker_low, request.liker_high, plan.rules);
        // Set before the check for failure, so that the parameter row shows the count in either
        // case.
        sig1_row.n = liker.scored;
        // With no scored fix there is no sig1 to go on with. Both parameters are still listed,
        // sig1 without a value, beside the refused rows.
        if (!liker.ok) {
            sig1_row.note = "no fix lies between two others of its burst";
            out.parameters.push_back(sig1_row);
            out.parameters.push_back({brownian_bridge_estimator, "sig2", std::nullopt, request.sig2_m, std::nullopt,
                                      "m", std::nullopt, "given"});
            add_refused_rows(brownian_bridge_estimator, brownian_bridge_cells_estimator, plan, fixes,
                             "liker has no fix to score", out.rows);
            return;
        }
        sig1 = liker.sig1;
        sig1_row.estimate = sig1;
        sig1_row.note = "liker";
        // A maximum at the end of the range is a warning, not a failure. It is told in three
        // places: on every estimate row through note, on the sig1 row and in the data set's notes.
        if (liker.at_range_end) {
            note = "liker at range end";
            sig1_row.note += "; at range end";
            out.notes.push_back("brownian bridge: liker's maximum lies at an end of --liker-range (sig1 = " +
                                number_text(sig1) + "); sig1 is used, and a wider range may find one inside it");
        }
    }
    // Pushed only now that its note is complete, and before the grid is made, so that sig1 is
    // reported even when the estimate is refused below.
    out.parameters.push_back(sig1_row);
    out.parameters.push_back({brownian_bridge_estimator, "sig2", std::nullopt, request.sig2_m, std::nullopt, "m",
                              std::nullopt, "given"});

    // The grid function takes several sets of fixes; here it gets a span of one. The span only
    // points at this local, which therefore has to live through the call.
    const estimators::FixesMetres metres{track.x, track.y};
    const std::optional<estimators::UdGrid> grid = estimators::fixed_kernel_grid(
        std::span(&metres, 1), request.grid_nodes, request.extent,
        plan.rules == MovementRules::adehabitathr ? estimators::FixedKernelRules::adehabitathr
                                                  : estimators::FixedKernelRules::standard);
    if (!grid) {
        add_refused_rows(brownian_bridge_estimator, brownian_bridge_cells_estimator, plan, fixes,
                         "all fixes at one place", out.rows);
        return;
    }
    const std::vector<double> density =
        estimators::brownian_bridge_density(track, *grid, sig1, request.sig2_m, plan.rules, plan.threads);
    // An empty density skips the volumes, so the one test below covers both a density that could
    // not be made and volumes that could not.
    const std::vector<double> volume =
        density.empty() ? std::vector<double>{}
                        : estimators::volume_percents(density, grid->spacing_m, volume_rule(plan.rules));
    if (volume.empty()) {
        add_refused_rows(brownian_bridge_estimator, brownian_bridge_cells_estimator, plan, fixes,
                         "no step of any duration", out.rows);
        return;
    }
    add_ud_rows(brownian_bridge_estimator, brownian_bridge_cells_estimator, *grid, volume, plan, fixes, note,
                outlines, unit_m, out.rows);
}

// Settles D, then tau, and makes the bridge points only when their number is bearable; grid,
// density, volumes and rows follow. Refusals return early as in bridge_rows. The plan must hold a
// BRB request.
void brb_rows(const DataSetInput& input, const estimators::Track& track, const MovementPlan& plan, bool outlines,
              MovementRows& out) {
    const BrbRequest& request = *plan.brb;
    const auto fixes = static_cast<std::uint32_t>(track.size());
    const Frame unit_m = frame_of(input);
    // Points into the plan, which has to outlive this call; null when no map was loaded.
    const estimators::HabitatMap* habitat = plan.habitat ? &*plan.habitat : nullptr;

    // D: given, or BRB.D's (globally and per class).
    double d_global = 0.0;
    // Stays empty when D is given. Otherwise it gets one value per habitat class, in the order of
    // the estimate's classes.
    std::vector<double> d_per_class;
    if (request.diffusion_m2_s) {
        d_global = *request.diffusion_m2_s;
        // As in the package, a given D is one for every class: the map then plays no part.
        out.parameters.push_back({brb_estimator, "D", std::nullopt, d_global, std::nullopt, "m^2/s", std::nullopt,
                                  habitat ? "given; the habitat map is not used with a given D" : "given"});
    } else {
        const estimators::DiffusionEstimate d =
            estimators::brb_diffusion(track, request.tmax_s, request.lmin_m, habitat, plan.rules);
        // Written before the check below, so a refused data set still shows how many triples were
        // found.
        out.parameters.push_back({brb_estimator, "D", std::nullopt, d.global.d_m2_s, std::nullopt, "m^2/s",
                                  d.global.triples, d.global.d_m2_s ? "BRB.D" : "no triple of fixes meets the rules"});
        // classes and per_class run side by side. The class value becomes part of the parameter's
        // name, and a class without a D of its own says in its note that the global one stands in.
        for (std::size_t c = 0; c < d.classes.size(); ++c) {
            const estimators::Diffusion& per = d.per_class[c];
            out.parameters.push_back({brb_estimator, "D_habitat_" + number_text(d.classes[c]), std::nullopt,
                                      per.d_m2_s, std::nullopt, "m^2/s", per.triples,
                                      per.d_m2_s ? "BRB.D" : "no triple of fixes in this class; the global D is used"});
        }
        // The global D is the fallback for the classes, so nothing can be estimated without it.
        if (!d.global.d_m2_s) {
            add_refused_rows(brb_estimator, brb_cells_estimator, plan, fixes, "no D: no triple of fixes meets the rules",
                             out.rows);
            return;
        }
        d_global = *d.global.d_m2_s;
        // BRB takes the global D for a class without one of its own.
        for (const estimators::Diffusion& per : d.per_class) d_per_class.push_back(per.d_m2_s ? *per.d_m2_s : d_global);
    }

    estimators::BrbOptions options;
    options.tmax_s = request.tmax_s;
    options.lmin_m = request.lmin_m;
    options.hmin_m = request.hmin_m;
    options.b = request.b;
    options.rules = plan.rules;
    options.threads = plan.threads;
    options.tau_s = request.tau_s;
    const std::optional<double> shortest = estimators::shortest_step(track);
    // A given tau wins over the default, a tenth of the shortest step: 600 s between the closest
    // fixes gives a tau of 60 s.
    if (!options.tau_s) options.tau_s = estimators::default_tau(track);
    // The shortest step is needed even with a given tau, because the next check compares the two.
    if (!options.tau_s || !shortest) {
        add_refused_rows(brb_estimator, brb_cells_estimator, plan, fixes, "no step of any duration", out.rows);
        return;
    }
    out.parameters.push_back({brb_estimator, "tau", std::nullopt, *options.tau_s, std::nullopt, "s", std::nullopt,
                              request.tau_s ? "given" : "the shortest step over 10"});
    // Only a given tau can fail here, as the default is well below the shortest step. A tau equal
    // to it is accepted.
    if (*options.tau_s > *shortest) {
        // BRB stops here: tau may not exceed the shortest time between fixes.
        add_refused_rows(brb_estimator, brb_cells_estimator, plan, fixes, "tau longer than the shortest step",
                         out.rows);
        return;
    }
    // A tau far below the steps' durations asks for more points than memory holds (the default is a tenth of the
    // shortest step, which two fixes a second apart make tiny): refuse before making them.
    const std::vector<double> active = estimators::active_times(track, plan.rules);
    // Estimates the number of points without making them, as a double so that a tiny tau cannot
    // overflow it. With a tau of 60 s, two fully active steps of 600 s give 1 + 11 + 11 = 23.
    double expected = 1.0;
    // Clock time decides whether a step is interpolated, but active time sets how many points it
    // gets. A step of tmax or longer adds just 1.
    for (std::size_t k = 0; k + 1 < track.size(); ++k)
        expected += (track.t[k + 1] - track.t[k]) < request.tmax_s ? (active[k + 1] - active[k]) / *options.tau_s + 1.0
                                                                   : 1.0;
    // A year of full activity with a tau of 1 s comes to over 31 million points and is refused, if
    // its steps are shorter than tmax.
    if (expected > max_bridge_points) {
        add_refused_rows(brb_estimator, brb_cells_estimator, plan, fixes,
                         "tau of " + number_text(*options.tau_s) + " s gives too many points; give a larger --tau",
                         out.rows);
        return;
    }
    const std::vector<estimators::BridgePoint> points =
        estimators::brb_points(track, d_global, d_per_class, habitat, options);
    // Laid out from the fixes, not from the interpolated points, so it is possible for points to
    // fall outside it.
    const std::optional<estimators::UdGrid> grid = estimators::brb_grid(track, request.grid_nodes, request.extent);
    if (!grid) {
        add_refused_rows(brb_estimator, brb_cells_estimator, plan, fixes, "all fixes at one place", out.rows);
        return;
    }
    const std::vector<double> density = estimators::brb_density(points, *grid, options);
    const std::vector<double> volume = estimators::volume_percents(density, grid->spacing_m, volume_rule(plan.rules));
    // Empty volumes mean that the density gave nothing to add up, which is refused like the other
    // failures.
    if (volume.empty()) {
        add_refused_rows(brb_estimator, brb_cells_estimator, plan, fixes, "no point of the bridges on the grid",
                         out.rows);
        return;
    }
    // No note of its own is passed, so the only one that can appear on these rows is that of a
    // grid too small.
    add_ud_rows(brb_estimator, brb_cells_estimator, *grid, volume, plan, fixes, {}, outlines, unit_m, out.rows);
}

}  // namespace

// Returns nothing on success and also when no map was asked for; a text is the reason for failure.
// It has to run before movement_rows: without a loaded map brb_rows quietly works with the global
// D alone.
std::optional<std::string> load_habitat(MovementPlan& plan) {
    if (!plan.brb || !plan.brb->habitat) return std::nullopt;
    const gis::RasterResult read = gis::read_raster(*plan.brb->habitat);
    if (!read.ok()) return read.error;
    const gis::Raster& raster = read.raster;
    estimators::HabitatMap map;
    map.corner_x = raster.corner_x;
    map.corner_y = raster.corner_y;
    map.cell_m = raster.cell;
    map.cols = raster.cols;
    map.rows = raster.rows;
    map.values = raster.values;
    // A raster without any class could not split D, so it is reported as an error instead of being
    // used as an empty map.
    if (estimators::habitat_classes(map).empty()) return "the raster holds no values";
    // The plan is changed only here, after every check, so a failed load leaves its habitat as it
    // was.
    plan.habitat = std::move(map);
    return std::nullopt;
}

// Both estimators share one track. Problems with the track or the activity column go to refusals
// and give no rows, whereas failures inside bridge_rows and brb_rows give rows without areas.
MovementRows movement_rows(const DataSetInput& input, const MovementPlan& plan, bool outlines) {
    MovementRows out;
    const bool with_activity = plan.brb && plan.brb->activity;
    // The activity is asked for only when it was really read; track_of would otherwise index an
    // empty list.
    TrackOrReason made = track_of(input, with_activity && !input.activity_missing && !input.activity.empty());
    if (!made.reason.empty()) {
        if (plan.bridge) out.refusals.push_back("brownian bridge: " + made.reason);
        if (plan.brb) out.refusals.push_back("brb: " + made.reason);
        return out;
    }
    // Runs before any check of the activity column, which only BRB uses, so a bad column does not
    // cost the user the Brownian bridge.
    if (plan.bridge) bridge_rows(input, made.track, plan, outlines, out);
    if (plan.brb) {
        // A missing column must be ruled out first, because activity_problem reads the track's
        // activity at each step and the track has none in that case.
        if (with_activity && (input.activity_missing || input.activity.empty())) {
            out.refusals.push_back("brb: no activity column " + *plan.brb->activity);
        } else if (const std::string problem =
                       with_activity ? activity_problem(made.track, *plan.brb->activity) : std::string();
                   !problem.empty()) {
            out.refusals.push_back("brb: " + problem);
        } else {
            brb_rows(input, made.track, plan, outlines, out);
        }
    }
    return out;
}

}  // namespace zavel::analyse
