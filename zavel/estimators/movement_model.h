// Continuous-time movement models of a track (IID, OU, OUF; isotropic or anisotropic), fitted by the
// Kalman-filter likelihood with ctmm's rules (ML, REML, pHREML), their intervals and selection by AICc.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "zavel/estimators/chi_square.h"
#include "zavel/estimators/kalman_filter.h"
#include "zavel/estimators/small_matrix.h"

namespace zavel::estimators {

enum class MovementModelKind { Iid, Ou, Ouf };
enum class FitMethod { Phreml, Ml, Reml, Hreml };

struct MovementModelSpec {
    MovementModelKind kind = MovementModelKind::Ouf;
    bool isotropic = false;
};

// "IID isotropic", "OU anisotropic", "OUF anisotropic", ...
std::string movement_model_name(const MovementModelSpec& form);

// "pHREML", "ML", "REML", "HREML".
std::string fit_method_name(FitMethod method);

// The six models that automatic selection tries (OUF, OU, IID; anisotropic then isotropic).
std::vector<MovementModelSpec> all_movement_models();

// A model's parameters in metres and seconds. sigma_major/minor are the variances along the axes of the
// range (m^2), angle the major axis from x towards y (radians, -pi/2..pi/2). Taus absent from the model are 0.
struct MovementParameters {
    double mean_x = 0.0, mean_y = 0.0;
    double sigma_major = 0.0, sigma_minor = 0.0, angle = 0.0;
    double tau_position = 0.0, tau_velocity = 0.0;
};

// One fitted model. Intervals are 95 %; those a model does not have stay NaN.
struct MovementFit {
    MovementModelSpec form;
    FitMethod method = FitMethod::Phreml;  // the method that ran: pHREML falls back to HREML as ctmm does
    bool fitted = false;
    std::string failure;               // why not, in words, when !fitted
    std::size_t fixes = 0;             // fixes the model was fitted to
    std::size_t dropped_untimed = 0;   // fixes without a time, left out
    std::size_t dropped_repeated = 0;  // later fixes at an already used time, left out (no error model)
    MovementParameters parameters;
    std::vector<std::string> parameter_names;  // "major", "minor", "angle", "tau position", "tau velocity"
    SquareMatrix covariance;                   // of those parameters, metres and seconds
    double log_likelihood = 0.0;
    double aicc = 0.0;
    Interval tau_position, tau_velocity, speed, diffusion;  // s, s, m/s, m^2/s
    Interval sigma_major, sigma_minor, angle;               // m^2, m^2, radians
    double dof_area = 0.0;
    double dof_speed = 0.0, dof_diffusion = 0.0;
    bool preml_corrected = false;  // the pHREML step was taken
    int optimiser_evaluations = 0;
    double convergence = 0.0;  // last Newton step in log time scale (relative change of the taus)
};

// Fixes of one animal: times (s, NaN where missing), coordinates (m). Any order: the fit sorts by time.
struct MovementTrack {
    std::span<const double> t_s, x_m, y_m;
};

// The fixes a fit uses: timed ones in time order, the first of each repeated time (metres, seconds).
struct TrackFixes {
    std::vector<double> t_s, x_m, y_m;
};
TrackFixes movement_fixes(const MovementTrack& track);

// Fits one model. A track with too few fixes for the model comes back !fitted with the reason.
MovementFit fit_movement_model(const MovementTrack& track, const MovementModelSpec& form, FitMethod method);

// Log-likelihood of the model with these parameters (the mean profiled by generalised least squares, as the
// fit does); reml adds the restricted-likelihood term. For tests and profiles.
double movement_log_likelihood(const MovementTrack& track, const MovementModelSpec& form,
                               const MovementParameters& parameters, bool reml);

// The fitted model's Gaussian range at level (0..1), m^2, with ctmm's chi-square interval from dof_area.
Interval movement_gaussian_area(const MovementFit& fit, double level);

// The fitted model's time scales as the filter and the autocorrelation take them (k: 0 for IID, 1 OU, 2 OUF).
ProcessTimescales fitted_timescales(const MovementFit& fit);

// Fits each candidate (in parallel) and selects the fitted one of smallest AICc.
struct MovementSelection {
    std::vector<MovementFit> fits;  // in candidate order
    int selected = -1;              // index into fits, -1 when none could be fitted
};
MovementSelection select_movement_model(const MovementTrack& track, std::span<const MovementModelSpec> candidates,
                                        FitMethod method);

// Convergence tolerance of the optimiser: Newton stops once a step changes every log time scale by less.
inline constexpr double movement_fit_tolerance = 1e-10;

}  // namespace zavel::estimators
