// Contours of the kernel density grid: densities at the fixes, segments per level, polygons and their area.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>

#include "zavel/data/one_based_array.h"
#include "zavel/data/point_array.h"
#include "zavel/estimators/kernel_grid.h"

namespace zavel::estimators {

// Segments one level may have; one more ends the program with "Too many segments".
inline constexpr std::uint32_t max_contour_segments = 2300;
// Segments one cell may emit; one more ends the program with "Too many contour segments".
inline constexpr int max_segments_per_cell = 4;
// Polygons and points a ContourResult holds within max_contour_segments. Every polygon takes at least one
// segment and an open chain one point more than its segments, so no level can exceed these.
inline constexpr std::uint32_t max_contour_polygons = max_contour_segments;
inline constexpr std::uint32_t max_contour_points = 2 * max_contour_segments;
// With the fix limit raised: room for every segment the 100 x 100 cells can emit, so no grid overflows.
inline constexpr std::uint32_t large_contour_segments =
    std::uint32_t{max_segments_per_cell} * grid_intervals * grid_intervals;

// The segment capacity in force: max_contour_segments, or large_contour_segments once the fix limit
// was raised above its default.
std::uint32_t contour_segment_capacity();

using data::OneBasedArray;
using data::OneBasedVector;

// The polygons of one level: open chains first, then closed loops, higher density on the left of each.
// A polygon whose points have fewer than three distinct positions encloses nothing and is left out.
// The tables hold max_contour_points and max_contour_polygons entries and grow beyond them when needed.
struct ContourResult {
    std::uint32_t polygon_count = 0;
    OneBasedVector<float, max_contour_points> point_x;
    OneBasedVector<float, max_contour_points> point_y;
    OneBasedVector<std::uint32_t, max_contour_polygons> first_point;
    OneBasedVector<std::uint32_t, max_contour_polygons> last_point;
    OneBasedVector<std::uint8_t, max_contour_polygons> is_open;  // 1 for an open chain (bytes, not bits)
    // Signed total area in squared coordinate units: loops around peaks positive, holes negative.
    float area = 0.0f;
};

// Whether each level shrinks the scan window of the next one to the box of its straddling cells (start: true).
void set_narrow_scan_window(bool narrow);
bool narrow_scan_window();

// The work storage belongs to the calling thread: each thread prepares and contours its own grid.
// Allocates the work storage if needed, computes the density at fixes 1..n on the grid's triangle surface,
// ranks them from the highest down and opens the scan window to the whole grid. x and y are only read.
void prepare_contours(std::uint32_t n, const data::PointArray& x, const data::PointArray& y, const KernelGrid& grid);

// Opens the scan window to the whole grid again, as prepare_contours leaves it: the next level is contoured
// without the narrowing of the levels before it. Needs prepare_contours first.
void open_scan_window(const KernelGrid& grid);

// Cuts the grid at the density of the fix ranked ceil(n * p) and fills result with the polygons and their area.
// Needs prepare_contours first. Ends the program on more segments than contour_segment_capacity().
void contour_at_level(std::uint32_t n, float p, ContourResult& result, const KernelGrid& grid);

// Frees the work storage when it is allocated.
void release_contour_work();

// The steps of contour_at_level, and views of the work storage, for callers and tests that need them.

// Rank k = ceil(n * p), formed exactly from the single p, kept within 1..n.
std::uint32_t threshold_rank(std::uint32_t n, float p);
// The density of the fix ranked threshold_rank(n, p); needs a preparation with at least n fixes.
float level_threshold(std::uint32_t n, float p);
// Segments, polygons and area of the grid cut at the given density, within the current scan window.
void contour_at_threshold(float threshold, ContourResult& result, const KernelGrid& grid);

// Whether the work storage is allocated.
bool contour_work_allocated();
// The ranked densities at the fixes of the last preparation (highest first); empty when not allocated.
std::span<const float> fix_density();

// The scan window in cells; empty when lowest > highest.
struct ScanWindow {
    std::uint16_t lowest_x = 1;
    std::uint16_t highest_x = 0;
    std::uint16_t lowest_y = 1;
    std::uint16_t highest_y = 0;
};
ScanWindow scan_window();

// The segments of the last level, in world coordinates (sorted by start easting once polygons were built).
struct ContourSegments {
    std::span<const float> start_x;
    std::span<const float> start_y;
    std::span<const float> end_x;
    std::span<const float> end_y;
};
ContourSegments contour_segments();
std::uint32_t segment_count();

// How the segments of the last level were joined: ends matched exactly, ends joined across a gap, ends left open;
// and the open chains and closed loops left out of the result for having fewer than three distinct positions.
struct JoinCounts {
    std::uint32_t exact_links = 0;
    std::uint32_t gap_joins = 0;
    std::uint32_t open_ends = 0;
    std::uint32_t phantom_chains = 0;
    std::uint32_t phantom_loops = 0;
};
JoinCounts join_counts();

}  // namespace zavel::estimators
