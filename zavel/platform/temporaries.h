// Temporary files of outputs being written: named after their output and the writing process, removed when the
// process is ended by a signal, and removed by a later write of the same output once their process is gone.
#pragma once

#include <string>
#include <string_view>

namespace zavel::platform {

// The start of the temporary names of output file name (no directory): "." + name + ".tmp"; the writer
// appends its process id, a "-" and what makes the name unique ("." NAME ".tmp" PID "-" ...).
std::string temporary_name_start(std::string_view name);

// The temporary name start for the process: temporary_name_start(name) + this process's id + "-".
std::string own_temporary_name_start(std::string_view name);

// Removes the files in directory (a path, "" for the current one) named name_start + PID + "-" ..., PID a
// process id of a process that no longer exists: what a writer killed earlier left of its output.
void remove_stale_temporaries(const std::string& directory, std::string_view name_start);

// Remembers a temporary file, so that a signal that ends the process removes it; returns its ticket for
// forget_temporary, 0 when no room is left (the file is then left to remove_stale_temporaries).
unsigned remember_temporary(const std::string& path);
// The file of the ticket is renamed or removed: a signal leaves it alone. Ticket 0 is ignored.
void forget_temporary(unsigned ticket);

// A temporary file made by create_temporary.
struct NewTemporary {
    int fd = -1;          // open for writing; -1 when no file could be made
    std::string path;     // directory / name
    unsigned ticket = 0;  // for forget_temporary once the file is renamed or removed
};

// Creates a new file in directory ("" for the current one) named name_start + six random letters and digits, with
// permissions 0600. Its name is remembered before the file exists, so that a signal at any moment removes it.
NewTemporary create_temporary(const std::string& directory, std::string_view name_start);

// Removes every remembered temporary file, and makes every later create_temporary fail; async-signal-safe, for
// signal handlers.
void remove_remembered_temporaries() noexcept;

// Installs handlers of SIGINT, SIGTERM and SIGHUP that remove the remembered temporaries and then end the process
// by the same signal (so that its status is 128 + the signal's number). Signals the process ignores stay ignored.
void remove_temporaries_on_signals();

// Remembers a temporary file for as long as it lives.
class TemporaryTicket {
public:
    explicit TemporaryTicket(const std::string& path) : ticket_(remember_temporary(path)) {}
    ~TemporaryTicket() { forget_temporary(ticket_); }
    TemporaryTicket(const TemporaryTicket&) = delete;
    TemporaryTicket& operator=(const TemporaryTicket&) = delete;

private:
    unsigned ticket_;
};

}  // namespace zavel::platform
