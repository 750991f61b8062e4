// The figure of one data set: fixes, centre, MCP, the 0.95 ellipse and the kernel contours on a map frame with
// axis ticks in the data's coordinates, a scale bar and a legend with the areas.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zavel/analyse/estimates.h"
#include "zavel/analyse/inputs.h"
#include "zavel/analyse/options.h"

namespace zavel::analyse {

// The picture's bytes in the format, or nullopt when it could not be drawn. Needs the analysis's outlines.
std::optional<std::vector<std::uint8_t>> draw_figure(const DataSetInput& input, const Analysis& analysis,
                                                     bool centre_mode, FigureFormat format,
                                                     AreaUnit unit = AreaUnit::ha);

// The file extension of a figure format, without the ".".
const char* figure_extension(FigureFormat format);

// The figure names of the inputs, in order: each file's name without its extension, or with it where two
// different names share that stem; equal names after the first get "-2", "-3", ... in input order.
std::vector<std::string> figure_base_names(const std::vector<std::string>& files);

// A figure's name for an animal: base, or base "-" animal with the characters that file names cannot or
// should not hold ("/", "\\", control characters, ":*?\"<>|") as "_".
std::string figure_name(const std::string& base, const std::string& animal);

// The steps of the layout, for tests.

// The round step (1, 2 or 5 times a power of ten) nearest to range / target_count; range > 0.
double tick_step(double range, int target_count);
// The multiples of step within [low, high].
std::vector<double> tick_values(double low, double high, double step);
// A tick's label: the value with as many decimals as the step needs (none for steps of 1 and more).
std::string tick_label(double value, double step);

// A scale bar: its length in metres (1, 2 or 5 times a power of ten, at most longest_m) and its label
// ("500 m", "2 km", "0.5 m").
struct ScaleBar {
    double length_m = 0.0;
    std::string label;
};
ScaleBar scale_bar(double longest_m);

}  // namespace zavel::analyse
