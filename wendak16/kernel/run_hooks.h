// The console and stage clock that the engine and the contouring report through.
#pragma once

#include <cstdint>
#include <string_view>

namespace wendak16::kernel {

// Supplied by the driver: stage timing and console lines.
class RunHooks {
public:
    virtual ~RunHooks() = default;
    // Reads the stage clock; the value is handed back to stage_report.
    virtual std::int64_t stage_start() = 0;
    // Writes the time elapsed since `start` as one console line under `label`.
    virtual void stage_report(std::int64_t start, std::string_view label) = 0;
    // Writes one console line; the line end is added.
    virtual void write_line(std::string_view text) = 0;
};

}  // namespace wendak16::kernel
