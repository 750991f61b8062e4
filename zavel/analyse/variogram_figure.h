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

// A fitted model's semi-variance at a lag, drawn over the empirical one.
struct VariogramCurve {
    std::string label;                 // for the legend: "OUF anisotropic"
    std::vector<VariogramRow> points;  // lag_s and semivariance_m2, in increasing lag; pairs unused
};

// The picture's bytes, or nullopt when it could not be drawn. title: the file and animal; asymptote_m2: the
// semi-variance of independent fixes, the mean of the covariance's diagonal, drawn dashed when given; model: a
// fitted model's curve, drawn over the lags when given.
std::optional<std::vector<std::uint8_t>> draw_variogram(const std::string& title, std::span<const VariogramRow> lags,
                                                        std::optional<double> asymptote_m2, FigureFormat format,
                                                        const std::optional<VariogramCurve>& model = std::nullopt);

}  // namespace zavel::analyse
