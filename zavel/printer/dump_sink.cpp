// The sink that collects a dump in memory.
#include "zavel/printer/dump_sink.h"

namespace zavel::printer {

DumpSink collecting_sink(std::vector<std::uint8_t>& out) {
    DumpSink sink;
    sink.write = [&out](std::span<const std::uint8_t> bytes) {
        out.insert(out.end(), bytes.begin(), bytes.end());
        return true;
    };
    return sink;
}

}  // namespace zavel::printer
