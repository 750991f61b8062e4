// Contour segments of one level: threshold from the ranked fix densities, cells cut in four triangles.
#pragma once

#include "wendak16/kernel/reals.h"
#include "wendak16/kernel/stores.h"

namespace wendak16::contour {

// Most segments one level may produce at the default fix limit.
inline constexpr int max_batch_segments = 2500;
// Most segments one cell may produce.
inline constexpr int max_segments_per_cell = 4;

// The capacities of one level's segments and polygons.
struct ContourCapacity {
    int segments = max_batch_segments;
    int polygon_points = 2500;
    int polygons = 100;
    int link_list = 100;  // entries of the unmatched-end and open-start lists
};

// The capacities at the default fix limit.
inline constexpr ContourCapacity default_contour_capacity{};

// Capacities that no 100 x 100-cell grid can reach, for runs whose fix limit was raised: four
// segments per cell at most, at most one polygon and one list entry per segment, and polygon
// points without a limit (a chain read again from its middle repeats its points).
ContourCapacity grid_contour_capacity();

// The segments of the current level: start and end of each, world coordinates.
struct SegmentStore {
    explicit SegmentStore(int capacity = max_batch_segments)
        : capacity(capacity), start_x(capacity), start_y(capacity), end_x(capacity), end_y(capacity) {}

    int capacity;
    int segment_count = 0;
    kernel::OneBasedBlock<float> start_x;
    kernel::OneBasedBlock<float> start_y;
    kernel::OneBasedBlock<float> end_x;
    kernel::OneBasedBlock<float> end_y;
};

// How a level's segment generation ended.
enum class SegmentStatus {
    done,
    too_many_segments,       // "Too many segments" (more than the store holds): exit status 1
    too_many_cell_segments,  // "Too many contour segments": the same
};

// Rank of the fix whose density is the threshold of level p among n ranked fixes: ceil(n*p)
// with the product formed exactly from the single p (31 by 24 bits). Needs 0 < p <= 1.
int threshold_rank(int n, float p);

// Cuts the grid at the density of rank threshold_rank(n, level) in densities (descending) into
// segments, overwriting segments; scans the cells of window and, when narrow is set, shrinks
// window to the box of the cells that straddle the threshold.
SegmentStatus generate_batch_segments(float level, const kernel::DensityStore& densities,
                                      const kernel::GridStore& grid, bool narrow,
                                      kernel::ScanWindow& window, SegmentStore& segments);

}  // namespace wendak16::contour
