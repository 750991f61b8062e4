// Contours at every requested level, each timed stage by stage and written to its own file.
#include "wendak16/contour/levels.h"

#include <cstdint>

#include "wendak16/contour/areas.h"

namespace wendak16::contour {

// Takes each level through segment generation, polygon assembly, area and file writing, reusing
// the two stores in work, so one level's polygons are gone once the next is assembled. Any status
// other than done returns at once, with outcome.level telling which level was reached. Nothing
// here commits list: the finished levels stay in temporary files until the caller does so.
LevelsOutcome contour_all_levels(std::span<const float> levels, std::string_view input_name,
                                 float schoener_ratio, const kernel::DensityStore& densities,
                                 const kernel::GridStore& grid, bool narrow,
                                 kernel::ScanWindow& window, ContourWork& work, FileList& list,
                                 kernel::RunHooks& hooks) {
    LevelsOutcome outcome;
    for (const float level : levels) {
        outcome.level = level;
        // This timer spans the three stages below but stops before the file is written, so "Total
        // " excludes the output time.
        const std::int64_t total = hooks.stage_start();

        std::int64_t stage = hooks.stage_start();
        const SegmentStatus segments =
            generate_batch_segments(level, densities, grid, narrow, window, work.segments);
        if (segments == SegmentStatus::too_many_segments) {
            outcome.status = LevelsStatus::too_many_segments;
            return outcome;
        }
        if (segments == SegmentStatus::too_many_cell_segments) {
            outcome.status = LevelsStatus::too_many_cell_segments;
            return outcome;
        }
        hooks.stage_report(stage, "GenSegs");

        stage = hooks.stage_start();
        outcome.polys = assemble_batch_polygons(work.segments, work.polygons, hooks);
        if (outcome.polys != PolysStatus::done) {
            outcome.status = LevelsStatus::polygon_capacity;
            // write_contour_file is not reached on this path, so the target's name is built here
            // for the caller's message.
            outcome.file_name = contour_file_name(input_name, level);
            return outcome;
        }
        hooks.stage_report(stage, "Polys");

        stage = hooks.stage_start();
        batch_polygon_area(work.polygons);
        // Summed first, so that the area keeps every bit; the dropped loops add nothing to it.
        drop_phantom_polygons(work.polygons);
        hooks.stage_report(stage, "Areas");
        hooks.stage_report(total, "Total     ");

        // A level with fewer than two segments also gets here, with no polygons and status done,
        // so it is still handed over for writing.
        const WriteStatus written = write_contour_file(input_name, schoener_ratio, level,
                                                       densities.count, work.polygons, list,
                                                       outcome.file_name);
        if (written == WriteStatus::cannot_write_file) {
            outcome.status = LevelsStatus::cannot_write_file;
            return outcome;
        }
    }
    outcome.status = LevelsStatus::done;
    return outcome;
}

}  // namespace wendak16::contour
