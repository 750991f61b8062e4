// The rows of the continuous-time movement models (ctmm's rules): the selected model's Gaussian range per level
// with its interval, the autocorrelated kernel density estimate (AKDE) with that model, and their parameters.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zavel/analyse/estimates.h"
#include "zavel/analyse/range_rows.h"
#include "zavel/estimators/akde.h"
#include "zavel/estimators/fixed_kernel.h"
#include "zavel/estimators/movement_model.h"

namespace zavel::analyse {

// --movement-model: one model, or automatic selection by AICc.
enum class MovementModelChoice : std::uint8_t { Auto, Iid, Ou, Ouf };

// What is asked for, the same for every data set of a run.
struct MovementModelPlan {
    MovementModelChoice choice = MovementModelChoice::Auto;
    bool isotropic = false;  // --isotropic: only isotropic models
    estimators::FitMethod method = estimators::FitMethod::Phreml;
    bool model_rows = true;      // movement_model rows (--movement-model); AKDE alone gives only its own
    bool akde = false;           // --akde
    estimators::AkdeWeights weights = estimators::AkdeWeights::uniform;  // --weights
    std::vector<double> levels;  // --ud-levels as fractions, in their order
    double confidence = 0.95;
    std::uint32_t threads = 0;  // for the kernel sums; 0: OpenMP's default
};

// The models a plan tries, in order.
std::vector<estimators::MovementModelSpec> movement_candidates(const MovementModelPlan& plan);

struct MovementModelRows {
    std::vector<EstimateRow> rows;  // movement_model at each level, then akde at each level
    std::vector<ParameterRow> parameters;
    std::optional<estimators::MovementFit> selected;  // the model the rows are made with
};

// The semi-variance of a fitted model at lag_s, averaged over the axes as the empirical variogram is: the mean
// of the covariance's diagonal times 1 - acf(lag).
double model_semivariance(const estimators::MovementFit& fit, double lag_s);

// The rows of one data set: fixes in metres and their times (seconds, file order, NaN where missing; empty when
// the data set has none). Rows the data set cannot give carry no area and say why in their note; with outlines
// the rings are in the data's coordinates (frame).
MovementModelRows movement_model_rows(const estimators::FixesMetres& fixes, std::span<const double> times_s,
                                      const MovementModelPlan& plan, const Frame& frame, bool outlines);

}  // namespace zavel::analyse
