// Contours at every requested level: segments, polygons, area, contour file and its list line.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "wendak16/contour/contour_files.h"
#include "wendak16/contour/polys.h"
#include "wendak16/contour/segments.h"
#include "wendak16/kernel/run_hooks.h"
#include "wendak16/kernel/stores.h"

namespace wendak16::contour {

// Segment and polygon storage shared by all levels of a run.
struct ContourWork {
    explicit ContourWork(const ContourCapacity& capacity = default_contour_capacity)
        : segments(capacity.segments), polygons(capacity) {}

    SegmentStore segments;
    BatchPolygonSet polygons;
};

// Why the levels stopped.
enum class LevelsStatus {
    done,
    too_many_segments,       // the run ends with "Too many segments", exit status 1
    too_many_cell_segments,  // the run ends with "Too many contour segments", exit status 1
    polygon_capacity,        // polys tells which capacity; no file is written for the level
    cannot_write_file,
};

// The end of contour_all_levels and the level it stopped at.
struct LevelsOutcome {
    LevelsStatus status = LevelsStatus::done;
    PolysStatus polys = PolysStatus::done;
    float level = 0.0f;
    std::string file_name;  // the contour file concerned, when a file was being written
};

// For each level in order (highest first): times "GenSegs", "Polys", "Areas" and "Total     "
// through hooks, drops the polygons that enclose nothing once the area is summed, then writes
// the level's contour file and lists it in list (put in place only by list.commit(), after the
// last level). densities are the ranked densities at the fixes; window narrows from level to
// level when narrow is set. Stops at the first level that reaches a limit or cannot be written.
LevelsOutcome contour_all_levels(std::span<const float> levels, std::string_view input_name,
                                 float schoener_ratio, const kernel::DensityStore& densities,
                                 const kernel::GridStore& grid, bool narrow,
                                 kernel::ScanWindow& window, ContourWork& work, FileList& list,
                                 kernel::RunHooks& hooks);

}  // namespace wendak16::contour
