// The raw printer port over a POSIX file descriptor, or over whole-file replacement for a file.
#include "zavel/platform/printer_port.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "zavel/platform/files.h"

namespace zavel::platform {

PrinterPort::~PrinterPort() { close(); }

bool PrinterPort::open(const std::filesystem::path& path) {
    close();
    if (path.empty()) return false;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // A file to be made: its directory must be there.
        if (errno != ENOENT) return false;
        const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
        std::error_code ec;
        if (!std::filesystem::is_directory(dir, ec)) return false;
        file_ = path;
        file_open_ = true;
        return true;
    }
    if (S_ISREG(info.st_mode)) {
        // Tried for writing only; nothing is written until a flush.
        const int probe = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY);
        if (probe < 0) return false;
        ::close(probe);
        file_ = path;
        file_open_ = true;
        return true;
    }
    // A device: no terminal becomes our controlling one.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    fd_ = fd;
    return true;
}

bool PrinterPort::write(std::span<const std::uint8_t> bytes) {
    if (file_open_) {
        held_.insert(held_.end(), bytes.begin(), bytes.end());
        return true;
    }
    return fd_ >= 0 && write_all(fd_, bytes);
}

bool PrinterPort::flush() {
    if (!file_open_ || held_.empty()) return true;
    std::vector<std::uint8_t> bytes;
    std::error_code ec;
    if (std::filesystem::exists(file_, ec)) {
        // Earlier dumps stay: a file that cannot be read is not replaced.
        std::optional<std::vector<std::uint8_t>> old = read_whole_file(file_.string());
        if (!old) {
            held_.clear();
            return false;
        }
        bytes = std::move(*old);
    }
    bytes.insert(bytes.end(), held_.begin(), held_.end());
    held_.clear();
    return replace_file(file_.string(), bytes);
}

void PrinterPort::close() {
    flush();
    file_open_ = false;
    file_.clear();
    held_.clear();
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

bool flush_printer_port() {
    ProgramPrinter& printer = program_printer();
    if (printer.port.flush()) return true;
    printer.port.close();
    return false;
}

void close_printer_port() { program_printer().port.close(); }

}  // namespace zavel::platform
