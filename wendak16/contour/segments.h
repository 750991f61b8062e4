// Contour segments of one level: threshold from the ranked fix densities, cells cut in four triangles.
#pragma once

#include "wendak16/kernel/reals.h"
#include "wendak16/kernel/stores.h"

namespace wendak16::contour {

// Most segments one level may produce.
inline constexpr int max_batch_segments = 2500;
// Most segments one cell may produce.
inline constexpr int max_segments_per_cell = 4;

// The segments of the current level: start and end of each, world coordinates.
struct SegmentStore {
    int segment_count = 0;
    kernel::OneBased<float, max_batch_segments> start_x;
    kernel::OneBased<float, max_batch_segments> start_y;
    kernel::OneBased<float, max_batch_segments> end_x;
    kernel::OneBased<float, max_batch_segments> end_y;
};

// How a level's segment generation ended.
enum class SegmentStatus {
    done,
    too_many_segments,       // "Too many segments": the run ends with exit status 1
    too_many_cell_segments,  // "Too many contour segments": the same
};

// Rank of the fix whose density is the threshold of level p among n ranked fixes: ceil(n*p)
// with the product formed exactly from the single p. Needs 0 < p <= 1.
int threshold_rank(int n, float p);

// Cuts the grid at the density of rank threshold_rank(n, level) in densities (descending) into
// segments, overwriting segments; scans the cells of window and, when narrow is set, shrinks
// window to the box of the cells that straddle the threshold.
SegmentStatus generate_batch_segments(float level, const kernel::DensityStore& densities,
                                      const kernel::GridStore& grid, bool narrow,
                                      kernel::ScanWindow& window, SegmentStore& segments);

}  // namespace wendak16::contour
