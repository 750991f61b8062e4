// How the window presenter fits a picture (the text screen or a graphics page) into its window.
#pragma once

namespace zavel::platform::presenters {

// The smallest window output: two thirds of the largest page (Hercules 720 wide, VGA 480 high)
// as a 4:3 picture, so that every pixel shows with at least a quarter of its weight.
inline constexpr int window_minimum_width = 480;
inline constexpr int window_minimum_height = 360;

// A rectangle of the window's output, in its pixels.
struct ViewRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The picture is shown as the largest 4:3 rectangle that fits the output, centred (the rest is
// black). It is first enlarged by whole pixels, nearest neighbour, by prescale_x and prescale_y:
// the smallest factors that make it at least as large as the target (1 when it is larger already);
// that picture then goes into the target smoothed (bilinear). Since the enlarged picture is at
// most one and a half times the target in each direction (for outputs of at least the minimum
// size), every source pixel reaches the target: nothing is dropped, as it was when a 720-pixel
// Hercules page was sampled into 640 columns. When the enlarged picture has the target's size it is copied
// whole-pixel without smoothing (exact_fit).
struct WindowScaling {
    ViewRect target;
    int prescale_x = 1;
    int prescale_y = 1;
    bool exact_fit = false;
};

// The scaling of a picture of width x height pixels into an output of output_width x
// output_height pixels (all positive).
WindowScaling window_scaling(int width, int height, int output_width, int output_height);

}  // namespace zavel::platform::presenters
