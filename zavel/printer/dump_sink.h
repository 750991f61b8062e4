// Where a printer dump's bytes go while it runs, how the user stops it, and how it ended.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace zavel::printer {

// The channel of a running dump.
struct DumpSink {
    // Sends bytes to the printer; false when the write failed, which stops the dump at once.
    std::function<bool(std::span<const std::uint8_t>)> write;
    // Asked after each band or raster row: reads a waiting key, if any, and answers true when it
    // was Esc (other keys are dropped). Empty: the user cannot stop the dump.
    std::function<bool()> escape_pressed;
};

// How a dump ended.
enum class DumpResult : std::uint8_t {
    completed,     // every band or row and the closing bytes were sent
    cancelled,     // Esc after a band or row: the closing bytes were sent
    write_failed,  // a write failed: nothing more was sent, no closing bytes
};

// Appends a dump's bytes to out (never fails, never stopped by a key).
DumpSink collecting_sink(std::vector<std::uint8_t>& out);

}  // namespace zavel::printer
