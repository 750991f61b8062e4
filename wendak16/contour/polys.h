// The polygon builder: joins one level's segments into closed loops and explicitly closed chains.
#pragma once

#include "wendak16/contour/segments.h"
#include "wendak16/kernel/reals.h"
#include "wendak16/kernel/run_hooks.h"

namespace wendak16::contour {

// Most points of all polygons of one level at the default fix limit.
inline constexpr int max_polygon_points = 2500;
// Most polygons of one level at the default fix limit.
inline constexpr int max_polygons = 100;
// Most entries of the unmatched-end and open-start lists at the default fix limit.
inline constexpr int max_link_list = 100;

// The polygons of one level, refilled for every level, with the capacities they were made for.
struct BatchPolygonSet {
    explicit BatchPolygonSet(const ContourCapacity& capacity = default_contour_capacity);

    ContourCapacity capacity;
    int polygon_count = 0;
    float area = 0.0f;
    int point_count = 0;
    kernel::OneBasedBlock<float> point_x;  // grown on demand up to capacity.polygon_points
    kernel::OneBasedBlock<float> point_y;
    kernel::OneBasedBlock<int> first_point;
    kernel::OneBasedBlock<int> last_point;
    kernel::OneBasedBlock<bool> is_closed;
};

// How the assembly ended; every status but done means a capacity was reached and the level's
// polygons are incomplete.
enum class PolysStatus {
    done,
    too_many_points,
    too_many_polygons,
    too_many_unmatched_ends,
    too_many_open_starts,
};

// Sorts the segments by start easting (heapsort, their tie order kept), links ends to equal
// starts, splices zero-length segments, bridges every remaining end to the nearest free start
// and reads off the polygons into polygons (area left 0). Writes " open" through hooks for each
// chain that stays open. Fewer than two segments give no polygon.
PolysStatus assemble_batch_polygons(SegmentStore& segments, BatchPolygonSet& polygons,
                                    kernel::RunHooks& hooks);

// Removes the polygons whose points hold fewer than three distinct positions: they enclose
// nothing (a contour that meets grid nodes exactly gives such loops of zero-length segments).
// The later polygons' points move down with their first and last indices; area is left as it
// is, since their terms cancel.
void drop_phantom_polygons(BatchPolygonSet& polygons);

}  // namespace wendak16::contour
