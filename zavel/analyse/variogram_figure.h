// The figure of a data set's empirical semi-variogram: semi-variance against lag with the Gaussian range's
// asymptote, as ctmm's plot of a variogram draws it (the first half of the lags).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zavel/analyse/estimates.h"
#include "zavel/analyse/options.h"

namespace zavel::analyse {

// Share of the longest lag that the figure shows (ctmm's plot.variogram fraction).
inline constexpr double variogram_figure_fraction = 0.5;

// The picture's bytes, or nullopt when it could not be drawn. title: the file and animal; asymptote_m2: the
// semi-variance of independent fixes, the mean of the covariance's diagonal, drawn dashed when given;
// model_m2: a fitted movement model's semi-variance at lags (pairs left 0), drawn over the lags when given, named
// model_name in the legend.
std::optional<std::vector<std::uint8_t>> draw_variogram(const std::string& title, std::span<const VariogramRow> lags,
                                                        std::optional<double> asymptote_m2, FigureFormat format,
                                                        std::span<const VariogramRow> model_m2 = {},
                                                        const std::string& model_name = {});

}  // namespace zavel::analyse
