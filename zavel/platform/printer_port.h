// The raw printer port: a printer device that the printer's bytes are written to, or a file that
// they are appended to, unchanged (no line-end or end-of-file translation).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace zavel::platform {

// Where the printer's bytes go unless main chooses another path: this file in the current
// directory, appended to.
inline constexpr std::string_view default_printer_path = "zavel.prn";

// A port on a path, open or closed. On a device (any path that is not a regular file) writes go
// straight to it, unbuffered. On a regular file, or a name not there yet, the bytes are held
// until flush appends them whole, so that a full disk or a killed program never leaves a
// damaged printer file.
class PrinterPort {
public:
    PrinterPort() = default;
    ~PrinterPort();
    PrinterPort(const PrinterPort&) = delete;
    PrinterPort& operator=(const PrinterPort&) = delete;

    // Opens the path for writing at its end: a device is opened now; a regular file must be
    // writable, and a missing file's directory must exist (the file is made at the first flush).
    // False when it cannot be opened (the port stays closed). An open port is closed first.
    bool open(const std::filesystem::path& path);
    // True while the port is open.
    bool is_open() const { return fd_ >= 0 || file_open_; }
    // Writes all the bytes (to a file: holds them for flush); false when the port is closed or
    // the write to the device failed or stopped short.
    bool write(std::span<const std::uint8_t> bytes);
    // Appends the held bytes to the file as one replacement of it (its old bytes and the new ones
    // in a temporary file, then renamed over it). True on a device or with nothing held; false
    // when the file could not be read or replaced, in which case it is as it was and the held
    // bytes are dropped.
    bool flush();
    // Flushes, then closes the port (nothing when it is closed).
    void close();

private:
    int fd_ = -1;
    bool file_open_ = false;
    std::filesystem::path file_;
    std::vector<std::uint8_t> held_;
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
// Ends a print: a printer file gets the print's bytes appended whole. False when that failed; the
// port is then closed, the file as it was before the print.
bool flush_printer_port();
// Flushes and closes the program's printer. For tests and the way out.
void close_printer_port();

}  // namespace zavel::platform
