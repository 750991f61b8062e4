// The raw printer port over a POSIX file descriptor.
#include "zavel/platform/printer_port.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace zavel::platform {

PrinterPort::~PrinterPort() { close(); }

bool PrinterPort::open(const std::filesystem::path& path) {
    close();
    if (path.empty()) return false;
    // Appending: earlier dumps in the same file stay; no terminal becomes our controlling one.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return false;
    fd_ = fd;
    return true;
}

bool PrinterPort::write(std::span<const std::uint8_t> bytes) {
    if (fd_ < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void PrinterPort::close() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}

namespace {

// The program's printer and its path.
struct ProgramPrinter {
    std::filesystem::path path{default_printer_path};
    PrinterPort port;
};
ProgramPrinter& program_printer() {
    static ProgramPrinter printer;
    return printer;
}

}  // namespace

void set_printer_path(const std::filesystem::path& path) {
    ProgramPrinter& printer = program_printer();
    printer.port.close();
    printer.path = path;
}

const std::filesystem::path& printer_path() { return program_printer().path; }

bool open_printer_port() {
    ProgramPrinter& printer = program_printer();
    return printer.port.is_open() || printer.port.open(printer.path);
}

bool write_printer_port(std::span<const std::uint8_t> bytes) {
    ProgramPrinter& printer = program_printer();
    if (printer.port.write(bytes)) return true;
    printer.port.close();
    return false;
}

void close_printer_port() { program_printer().port.close(); }

}  // namespace zavel::platform
