// The movement models' rows: the fits of a data set turned into the table's rows, outlines and parameters.
#include "zavel/analyse/movement_model_rows.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "zavel/analyse/range_rows.h"
#include "zavel/analyse/row_parts.h"
#include "zavel/estimators/akde.h"
#include "zavel/estimators/gaussian_range.h"
#include "zavel/estimators/kde.h"
#include "zavel/estimators/kde_raster.h"
#include "zavel/estimators/notes.h"

namespace zavel::analyse {
namespace {

using estimators::MovementFit;
using estimators::MovementModelKind;

// The fitted model as a Gaussian range (for its ellipse) and as the kernel's reference.
estimators::GaussianRange as_range(const MovementFit& fit) {
    // Both the ellipse outlines and the kernel's reference come from this one conversion, so the
    // model rows and the AKDE rest on the same fitted covariance.
    const estimators::MovementParameters& m = fit.parameters;
    const double c = std::cos(m.angle), s = std::sin(m.angle);
    estimators::GaussianRange range;
    range.n = fit.fixes;
    range.mean_x = m.mean_x;
    range.mean_y = m.mean_y;
    // The fitted variances along the two axes are turned by the angle into x variance, y variance
    // and covariance. With major 4 and minor 1, angle 0 gives {4, 1, 0}, 45 degrees gives {2.5,
    // 2.5, 1.5} and a quarter turn gives {1, 4, 0}.
    range.sigma = {m.sigma_major * c * c + m.sigma_minor * s * s, m.sigma_major * s * s + m.sigma_minor * c * c,
                   (m.sigma_major - m.sigma_minor) * s * c};
    // The axes are taken from the fit as they stand, not worked out again from sigma; both have to
    // change together or the two descriptions of the range would disagree.
    range.axes = {m.sigma_major, m.sigma_minor, m.angle};
    range.dof_area = fit.dof_area;
    return range;
}

// What the user should know about the fixes a fit left out.
std::string left_out(const MovementFit& fit) {
    // Stays empty when no fix was left out. With 3 untimed and 2 repeated fixes both parts appear,
    // the untimed ones first.
    std::string note;
    if (fit.dropped_untimed > 0) note += std::to_string(fit.dropped_untimed) + " fixes without a time left out";
    if (fit.dropped_repeated > 0)
        note = estimators::join_notes(std::move(note),
                                      std::to_string(fit.dropped_repeated) + " fixes at an already used time left out");
    return note;
}

}  // namespace

// Uses the same point estimates of the variances as as_range. With variances 4 and 1 the mean is
// 2.5: an autocorrelation of 0.6 at the lag gives 1.0, and one of 0 gives the full 2.5.
double model_semivariance(const estimators::MovementFit& fit, double lag_s) {
    const estimators::ProcessTimescales tau = estimators::fitted_timescales(fit);
    return (fit.parameters.sigma_major + fit.parameters.sigma_minor) / 2.0 *
           (1.0 - estimators::process_autocorrelation(tau, lag_s));
}

// Auto keeps the order of all_movement_models, and with isotropic set it drops the forms that are
// not. That order matters to movement_model_rows, which takes the reason of the last fit when none
// succeeds.
std::vector<estimators::MovementModelSpec> movement_candidates(const MovementModelPlan& plan) {
    std::vector<estimators::MovementModelSpec> out;
    if (plan.choice == MovementModelChoice::Auto) {
        for (const estimators::MovementModelSpec& form : estimators::all_movement_models())
            if (!plan.isotropic || form.isotropic) out.push_back(form);
        return out;
    }
    // Auto has returned by now, so whatever is neither Iid nor Ou becomes Ouf. A new choice added
    // to the enum would land there too unless it gets its own branch.
    const MovementModelKind kind = plan.choice == MovementModelChoice::Iid  ? MovementModelKind::Iid
                                   : plan.choice == MovementModelChoice::Ou ? MovementModelKind::Ou
                                                                            : MovementModelKind::Ouf;
    // A named model is tried in one form only: the isotropic flag picks it, and there is no
    // falling back to the other form.
    out.push_back({kind, plan.isotropic});
    return out;
}

// One model selection serves both families of rows: the model's own rows are written first, then
// the AKDE with that model's time scales and covariance. A refusal in the AKDE part returns early
// but keeps the model rows and parameters already in out.
MovementModelRows movement_model_rows(const estimators::FixesMetres& fixes, std::span<const double> times_s,
                                      const MovementModelPlan& plan, const Frame& frame, bool outlines) {
    MovementModelRows out;
    // Counts the fixes handed in and goes on refused rows, while successful rows carry the number
    // the fit used. With 100 fixes of which 3 have no time, a refusal says 100 and a result at
    // most 97.
    const auto n = static_cast<std::uint32_t>(fixes.size());
    // Each estimator asked for still gets its rows at the plan's levels, so a data set that fails
    // does not vanish from the table.
    const auto refuse = [&](const std::string& reason) {
        if (plan.model_rows) append_refused_rows(movement_model_estimator, plan.levels, n, reason, out.rows);
        if (plan.akde) append_refused_rows(akde_estimator, plan.levels, n, reason, out.rows);
    };
    // An empty list of times ends here as well. Single missing times (NaN) pass, since the fit
    // leaves those fixes out and counts them.
    if (times_s.size() != fixes.size()) {
        refuse("the fixes have no times");
        return out;
    }
    const estimators::MovementTrack track{times_s, fixes.x, fixes.y};
    const std::vector<estimators::MovementModelSpec> candidates = movement_candidates(plan);
    const estimators::MovementSelection selection = estimators::select_movement_model(track, candidates, plan.method);
    // A negative index means that no candidate could be fitted; it has to be caught before the
    // index is used below.
    if (selection.selected < 0) {
        // The last candidate asks least of the data: its reason is the one that holds for all.
        refuse(selection.fits.back().failure);
        return out;
    }
    const MovementFit& fit = selection.fits[static_cast<std::size_t>(selection.selected)];
    // Stored before any row is made, so the caller has the model even when the AKDE is refused
    // later.
    out.selected = fit;
    const std::string model = estimators::movement_model_name(fit.form);
    const std::string method = estimators::fit_method_name(fit.method);
    const estimators::GaussianRange range = as_range(fit);
    const std::uint64_t used = fit.fixes;
    const std::string dropped = left_out(fit);

    if (plan.model_rows) {
        for (const double level : plan.levels) {
            EstimateRow row = interval_row(movement_model_estimator, level, 1, static_cast<std::uint32_t>(used),
                                           estimators::movement_gaussian_area(fit, level),
                                           estimators::join_notes(model + ", " + method, dropped));
            if (outlines) row.outline = {geometry::Polygon{ellipse_ring(range, level, frame), {}}};
            out.rows.push_back(std::move(row));
        }
        const char* e = movement_model_estimator;
        const std::string selected = "selected: " + model + ", " + method;
        // The tau_position row is written for an IID model too, without a value, because its note
        // is what names the selected model among the parameters.
        if (fit.form.kind == MovementModelKind::Iid) {
            out.parameters.push_back({e, "tau_position", std::nullopt, std::nullopt, std::nullopt, "s", used,
                                      selected + " (no time scales)"});
        } else {
            out.parameters.push_back(parameter(e, "tau_position", fit.tau_position, "s", used, selected));
        }
        // Velocity is correlated in the OUF model only, so the other models have no velocity time
        // scale and no finite speed to report.
        if (fit.form.kind == MovementModelKind::Ouf) {
            out.parameters.push_back(parameter(e, "tau_velocity", fit.tau_velocity, "s", used));
            out.parameters.push_back(parameter(e, "speed", fit.speed, "m/s", used, "root mean square"));
        }
        if (fit.form.kind != MovementModelKind::Iid)
            out.parameters.push_back(parameter(e, "diffusion", fit.diffusion, "m^2/s", used));
        out.parameters.push_back(parameter(e, "sigma_major", fit.sigma_major, "m^2", used));
        out.parameters.push_back(parameter(e, "sigma_minor", fit.sigma_minor, "m^2", used));
        // With equal variances on both axes no direction stands out, so the angle is given as 0
        // and the note tells that this is no estimate.
        if (fit.form.isotropic)
            out.parameters.push_back(parameter(e, "angle", 0.0, "rad", used, "isotropic"));
        else
            out.parameters.push_back(parameter(e, "angle", fit.angle, "rad", used));
        out.parameters.push_back(parameter(e, "dof_area", fit.dof_area, "", used));
        out.parameters.push_back(parameter(e, "aicc", fit.aicc, "", used));
        // Every candidate gets a row, measured against the selected one: an AICc of 210 beside a
        // selected 200 gives 10, and the selected model itself gives 0. One that could not be
        // fitted has no value and carries its reason.
        for (const MovementFit& tried : selection.fits) {
            const std::string name = estimators::movement_model_name(tried.form);
            if (tried.fitted)
                out.parameters.push_back(parameter(e, "delta_aicc", tried.aicc - fit.aicc, "", tried.fixes, name));
            else
                out.parameters.push_back({e, "delta_aicc", std::nullopt, std::nullopt, std::nullopt, "", tried.fixes,
                                          name + ": " + tried.failure});
        }
    }

    if (plan.akde) {
        // Bandwidth, weights and kernel sums must all read the fixes from this one list, since the
        // weights are matched to the fixes by position. The lists handed in may be longer and in
        // another order.
        const estimators::TrackFixes ordered = estimators::movement_fixes(track);
        const estimators::ProcessTimescales tau = estimators::fitted_timescales(fit);
        const bool weighted = plan.weights != estimators::AkdeWeights::uniform;
        std::optional<estimators::KdeBandwidth> bandwidth;
        std::vector<double> weights;  // empty: uniform
        std::string weights_note;
        if (!weighted) {
            // Uniform weights need only a bandwidth; weights stays empty, which stands for uniform
            // in estimate_kde.
            bandwidth = estimators::akde_bandwidth(ordered.t_s, tau);
        } else if (plan.weights == estimators::AkdeWeights::exact &&
                   ordered.t_s.size() > estimators::akde_exact_weights_max_fixes) {
            const std::string why = "exact weights take at most " +
                                    std::to_string(estimators::akde_exact_weights_max_fixes) + " fixes (" +
                                    std::to_string(ordered.t_s.size()) + " here): --weights fast";
            append_refused_rows(akde_estimator, plan.levels, n, why, out.rows);
            return out;
        } else if (const std::optional<estimators::AkdeWeightedBandwidth> found =
                       estimators::akde_weighted_bandwidth(ordered.t_s, tau, plan.weights)) {
            bandwidth = found->bandwidth;
            weights = found->weights;
            // As ctmm's kde: weights below the machine epsilon of the largest leave their fixes out of the sums.
            const double largest = *std::max_element(weights.begin(), weights.end());
            // The comparison is negated so that a weight that is not a number becomes 0 as well.
            // With a largest weight of 0.02, those up to about 4.4e-18 are cleared.
            for (double& w : weights)
                if (!(w / largest > std::numeric_limits<double>::epsilon())) w = 0.0;
            weights_note = tau.k == 0 ? "uniform weights (IID model)"
                                      : std::string("optimal weights (") +
                                            (plan.weights == estimators::AkdeWeights::exact ? "exact" : "fast") + ")";
        }
        estimators::KdeOptions options;
        options.threads = plan.threads;
        // Without a bandwidth the estimate is skipped. An empty kde therefore has two causes, and
        // the refusal below tells them apart by looking at bandwidth again.
        const std::optional<estimators::KdeEstimate> kde =
            bandwidth ? estimators::estimate_kde({ordered.x_m, ordered.y_m}, weights, estimators::kde_model(range),
                                                 *bandwidth, options)
                      : std::nullopt;
        if (!kde) {
            append_refused_rows(
                akde_estimator, plan.levels, n,
                bandwidth ? kde_refusal(estimators::kde_model(range), *bandwidth) : "fewer than 2 distinct fix times",
                out.rows);
            return out;
        }
        const std::string note =
            estimators::join_notes(estimators::join_notes(model + ", " + method, weights_note), dropped);
        for (const double level : plan.levels) {
            EstimateRow row = interval_row(akde_estimator, level, std::nullopt, static_cast<std::uint32_t>(used),
                                           estimators::kde_area(*kde, level, plan.confidence), note);
            add_raster_outline(row, kde->raster, level, outlines, frame);
            out.rows.push_back(std::move(row));
        }
        // h has no unit because Sigma carries the square metres: an h of 0.5 makes the kernel's
        // covariance a quarter of the model's.
        ParameterRow h = parameter(akde_estimator, "h", bandwidth->h, "", used);
        h.note = estimators::join_notes("H = h^2 Sigma of " + model, weights_note);
        out.parameters.push_back(std::move(h));
        // Belongs to the kernel estimate and may differ from the model's row of the same name;
        // only the estimator column separates the two.
        out.parameters.push_back(parameter(akde_estimator, "dof_area", kde->dof_area, "", used));
        out.parameters.push_back(parameter(akde_estimator, "dof_bandwidth", bandwidth->dof_bandwidth, "", used));
    }
    return out;
}

}  // namespace zavel::analyse
