// The raw printer port: a printer device or a file that the printer's bytes are appended to,
// unchanged (no line-end or end-of-file translation).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace zavel::platform {

// Where the printer's bytes go unless main chooses another path: this file in the current
// directory, appended to.
inline constexpr std::string_view default_printer_path = "zavel.prn";

// A port on a path, open or closed. Writes go straight to the device or file, unbuffered.
class PrinterPort {
public:
    PrinterPort() = default;
    ~PrinterPort();
    PrinterPort(const PrinterPort&) = delete;
    PrinterPort& operator=(const PrinterPort&) = delete;

    // Opens the path for writing at its end, creating a file that does not exist yet; false
    // when it cannot be opened (the port stays closed). An open port is closed first.
    bool open(const std::filesystem::path& path);
    // True while the port is open.
    bool is_open() const { return fd_ >= 0; }
    // Writes all the bytes; false when the port is closed or the write failed or stopped short.
    bool write(std::span<const std::uint8_t> bytes);
    // Closes the port (nothing when it is closed).
    void close();

private:
    int fd_ = -1;
};

// The program's printer: its path (main sets it from --printer), opened at the first print and
// kept open for the run.
void set_printer_path(const std::filesystem::path& path);
const std::filesystem::path& printer_path();
// Opens the program's printer unless it is open; false when it cannot be opened, in which case
// the next call tries again.
bool open_printer_port();
// Writes to the program's printer; false when it is not open or the write failed, in which case
// the port is closed so that the next print opens it again.
bool write_printer_port(std::span<const std::uint8_t> bytes);
// Closes the program's printer. For tests and the way out.
void close_printer_port();

}  // namespace zavel::platform
