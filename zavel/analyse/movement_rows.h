// The movement-based rows of a data set: per level one brownian_bridge and one brownian_bridge_cells row, one
// brb and one brb_cells row, and their parameters (sig1, sig2; D, D_habitat_K, tau), from the compute-only
// estimators. Points files and free-format files carry no times: the estimators refuse them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "zavel/analyse/estimates.h"
#include "zavel/analyse/inputs.h"
#include "zavel/analyse/options.h"
#include "zavel/estimators/brb.h"
#include "zavel/estimators/movement_rules.h"

namespace zavel::analyse {

// The table's estimator names.
inline constexpr const char* brownian_bridge_estimator = "brownian_bridge";
inline constexpr const char* brownian_bridge_cells_estimator = "brownian_bridge_cells";
inline constexpr const char* brb_estimator = "brb";
inline constexpr const char* brb_cells_estimator = "brb_cells";

// What the movement estimators are asked for, the same for every data set of a run.
struct MovementPlan {
    std::optional<BridgeRequest> bridge;
    std::optional<BrbRequest> brb;
    std::optional<estimators::HabitatMap> habitat;  // BrbRequest::habitat, read once
    std::vector<double> levels_percent;             // --ud-levels
    std::vector<double> levels;                     // the table's level of each (a fraction)
    estimators::MovementRules rules = estimators::MovementRules::standard;
    std::uint32_t threads = 0;
};

// Reads the habitat raster of the plan's BRB request into plan.habitat; the reason when it cannot be read.
std::optional<std::string> load_habitat(MovementPlan& plan);

// The rows of one data set, and what the user should be told: refusals (the estimator gives no rows, the run
// counts as failed) and notes.
struct MovementRows {
    std::vector<EstimateRow> rows;
    std::vector<ParameterRow> parameters;
    std::vector<std::string> refusals;  // "brownian bridge: ...", one line each
    std::vector<std::string> notes;
};

// Estimates the data set as the plan says; with outlines the rows' rings are filled in the data's coordinates.
MovementRows movement_rows(const DataSetInput& input, const MovementPlan& plan, bool outlines);

}  // namespace zavel::analyse
