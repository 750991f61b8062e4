// The Gaussian range's and the kernel density estimate's rows and parameters.
#include "zavel/analyse/range_rows.h"

#include <cmath>
#include <optional>
#include <string>

#include "zavel/analyse/row_parts.h"
#include "zavel/estimators/gaussian_range.h"
#include "zavel/estimators/kde.h"
#include "zavel/estimators/kde_raster.h"

namespace zavel::analyse {
namespace {

// Vertices of the Gaussian ellipse's outline; the radius is widened so that the polygon's area is the ellipse's.
constexpr int ellipse_vertices = 256;

}  // namespace

// Turns one data set's fixes, in metres, into area rows and parameter rows by way of a single
// Gaussian fit that both estimators share: it is the Gaussian range itself and also the reference
// from which the kernel's model is built. Gaussian rows come first and kernel rows after them, in
// the order of the plan's levels. Where the fit or the kernel estimate fails, the levels asked for
// still get rows, with a reason in place of an area, but that estimator adds no parameters. Areas
// stay in metric units throughout; the frame is used only for outlines.
Ring ellipse_ring(const estimators::GaussianRange& range, double level, const Frame& frame) {
    // The one area-true ellipse of the geometry, formed in metres and then taken to the data's units.
    const double factor = estimators::gaussian_radius_factor(level);
    // The axes are variances in m^2, so their roots are lengths in metres: a major axis of 400
    // with a factor of 2 passes 40 m.
    return geometry::to_units(geometry::ellipse_ring(range.mean_x, range.mean_y, factor * std::sqrt(range.axes.major),
                                                     factor * std::sqrt(range.axes.minor), range.axes.angle,
                                                     ellipse_vertices),
                              frame);
}

std::string kde_refusal(const estimators::KdeModel& model, const estimators::KdeBandwidth& bandwidth) {
    // A failed estimate carries no reason, so the cause is worked out afterwards from the same
    // inputs. Whatever is not a degenerate kernel is put down to the grid's size, so this text
    // only makes sense once the estimate has failed.
    if (estimators::kde_kernel_degenerate(model, bandwidth))
        return "the kernel has no area: the fixes lie on a line, or too nearly for the cells' precision";
    return "the grid would be too large";
}

RangeRows range_rows(const estimators::FixesMetres& fixes, const RangePlan& plan, const Frame& frame, bool outlines) {
    RangeRows out;
    const auto n = static_cast<std::uint32_t>(fixes.size());
    // Fitted even when only the kernel estimate is asked for, since its model and bandwidth come
    // from this fit.
    const std::optional<estimators::GaussianRange> range = estimators::fit_gaussian_range(fixes);
    const auto refuse = [&](const char* estimator, const std::string& reason) {
        append_refused_rows(estimator, plan.levels, n, reason, out.rows);
    };
    // Made in advance for both estimators but used only when the fit is empty; the count is tested
    // first, so a set that is too small is never reported as lying on a line.
    const std::string no_fit = fixes.size() < estimators::gaussian_min_fixes
                                   ? "fewer than " + std::to_string(estimators::gaussian_min_fixes) + " fixes"
                                   : "the fixes lie on a line";

    // A normal distribution has no bound that holds all of it, and the kernel's holds the whole grid.
    const auto unbounded = [&](const char* estimator, double level) {
        // True tells the caller to skip the level, because its row is already written. Levels 0.5,
        // 0.95 and 1 thus give two rows with areas and then one with the note, still in the plan's
        // order.
        if (level < 1.0) return false;
        out.rows.push_back({estimator, level, std::nullopt, std::nullopt, n, {}, {}, "no bound at level 1"});
        return true;
    };

    if (plan.gaussian) {
        if (!range) {
            refuse(gaussian_estimator, no_fit);
        } else {
            for (const double level : plan.levels) {
                if (unbounded(gaussian_estimator, level)) continue;
                EstimateRow row = interval_row(gaussian_estimator, level, 1, n,
                                               estimators::gaussian_area(*range, level, plan.confidence), {});
                if (outlines) row.outline = {geometry::Polygon{ellipse_ring(*range, level, frame), {}}};
                out.rows.push_back(std::move(row));
            }
            // The mean's normal interval from its covariance Sigma / n; the axes' chi-square with n - 1 degrees of
            // freedom.
            const double count = static_cast<double>(range->n);
            // The variance of the mean is passed, not its root: sigma.xx = 400 m^2 from 100 fixes
            // gives 4 m^2, a standard error of 2 m. The means stay in the metres of the fixes and
            // are not taken to the data's units.
            out.parameters.push_back(parameter(
                gaussian_estimator, "mean_x",
                estimators::normal_interval(range->mean_x, range->sigma.xx / count, plan.confidence), "m", range->n));
            out.parameters.push_back(parameter(
                gaussian_estimator, "mean_y",
                estimators::normal_interval(range->mean_y, range->sigma.yy / count, plan.confidence), "m", range->n));
            out.parameters.push_back(parameter(
                gaussian_estimator, "sigma_major",
                estimators::chi_square_interval(range->axes.major, range->dof_area, plan.confidence), "m^2", range->n));
            out.parameters.push_back(parameter(
                gaussian_estimator, "sigma_minor",
                estimators::chi_square_interval(range->axes.minor, range->dof_area, plan.confidence), "m^2", range->n));
            out.parameters.push_back(parameter(gaussian_estimator, "angle", range->axes.angle, "rad", range->n));
            out.parameters.push_back(parameter(gaussian_estimator, "dof", range->dof_area, "", range->n));
        }
    }

    if (plan.kde) {
        if (!range) {
            refuse(kde_estimator, no_fit);
            // Leaves only the kernel part; Gaussian rows already in out are returned with it.
            return out;
        }
        const estimators::KdeBandwidth bandwidth = estimators::iid_bandwidth(range->n);
        estimators::KdeOptions options;
        options.threads = plan.threads;
        const std::optional<estimators::KdeEstimate> kde =
            estimators::estimate_kde(fixes, {}, estimators::kde_model(*range), bandwidth, options);
        if (!kde) {
            refuse(kde_estimator, kde_refusal(estimators::kde_model(*range), bandwidth));
            return out;
        }
        for (const double level : plan.levels) {
            if (unbounded(kde_estimator, level)) continue;
            EstimateRow row = interval_row(kde_estimator, level, std::nullopt, n,
                                           estimators::kde_area(*kde, level, plan.confidence), {});
            // Called even without outlines, because the polygon count, left empty above, comes
            // from the raster's outline.
            add_raster_outline(row, kde->raster, level, outlines, frame);
            out.rows.push_back(std::move(row));
        }
        // h is relative to the reference's standard deviations: H = h^2 Sigma.
        ParameterRow h = parameter(kde_estimator, "h", bandwidth.h, "", range->n);
        // The note tells a reader how to use the bare number: with h = 0.5 the kernel's covariance
        // is a quarter of Sigma.
        h.note = "H = h^2 Sigma";
        out.parameters.push_back(std::move(h));
        out.parameters.push_back(parameter(kde_estimator, "dof_area", kde->dof_area, "", range->n));
        out.parameters.push_back(parameter(kde_estimator, "dof_bandwidth", bandwidth.dof_bandwidth, "", range->n));
    }
    return out;
}

}  // namespace zavel::analyse
