// The temporary files of outputs: a fixed table of names that a signal handler can walk without allocating.
#include "zavel/platform/temporaries.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

namespace zavel::platform {
namespace {

namespace fs = std::filesystem;

// Room for the temporaries of every thread of a run: a figure per job and a layer's few files.
constexpr std::size_t slot_count = 512;
constexpr std::size_t max_path = 4096;

enum SlotState : int { free_slot = 0, filling = 1, held = 2 };

struct Slot {
    std::atomic<int> state{free_slot};
    char path[max_path]{};
};

// Initialised as the program is loaded (zero pages, touched only when used): built at start-up, the table's
// 2 MB took half a millisecond of page faults from every run.
constinit std::array<Slot, slot_count> slots{};

// Set when a signal ends the process: a temporary made from then on removes itself.
std::atomic<bool> ending{false};
// Threads between remembering a temporary's name and knowing whether its file stays: the handler waits for them,
// so that no file is made after it has removed the remembered ones.
std::atomic<int> creating{0};

// The signals that end the process through the handler, blocked in a thread while it makes a temporary, so that the
// handler never runs on a thread that it would have to wait for.
sigset_t ending_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
    return set;
}

extern "C" void on_ending_signal(int sig) {
    remove_remembered_temporaries();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// Whether a process of this id may still exist (one of another user counts as existing).
bool process_exists(long pid) {
    if (pid <= 0) return true;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

}  // namespace

std::string temporary_name_start(std::string_view name) {
    // A long name is cut so that the temporary name stays within the system's limit of a name.
    constexpr std::size_t kept = 180;
    return "." + std::string(name.substr(0, kept)) + ".tmp";
}

std::string own_temporary_name_start(std::string_view name) {
    return temporary_name_start(name) + std::to_string(::getpid()) + "-";
}

void remove_stale_temporaries(const std::string& directory, std::string_view name_start) {
    std::error_code error;
    for (fs::directory_iterator it(directory.empty() ? fs::path(".") : fs::path(directory), error), end;
         !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= name_start.size() || name.compare(0, name_start.size(), name_start) != 0) continue;
        std::size_t at = name_start.size();
        long pid = 0;
        while (at < name.size() && name[at] >= '0' && name[at] <= '9' && pid < 100000000L)
            pid = pid * 10 + (name[at++] - '0');
        if (at == name_start.size() || at >= name.size() || name[at] != '-') continue;
        if (pid == static_cast<long>(::getpid()) || process_exists(pid)) continue;
        std::error_code ignored;
        const fs::file_status status = fs::symlink_status(it->path(), ignored);
        if (fs::is_regular_file(status) || fs::is_symlink(status)) fs::remove(it->path(), ignored);
    }
}

unsigned remember_temporary(const std::string& path) {
    if (path.size() >= max_path) return 0;
    for (std::size_t i = 0; i < slot_count; ++i) {
        int expected = free_slot;
        if (!slots[i].state.compare_exchange_strong(expected, filling)) continue;
        std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
        slots[i].state.store(held);
        return static_cast<unsigned>(i + 1);
    }
    return 0;
}

void forget_temporary(unsigned ticket) {
    if (ticket == 0 || ticket > slot_count) return;
    slots[ticket - 1].state.store(free_slot);
}

NewTemporary create_temporary(const std::string& directory, std::string_view name_start) {
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random{std::random_device{}() ^ static_cast<std::uint64_t>(::getpid())};
    NewTemporary made;
    const fs::path dir = directory.empty() ? fs::path(".") : fs::path(directory);
    const sigset_t blocked = ending_signals();
    sigset_t kept;
    ::pthread_sigmask(SIG_BLOCK, &blocked, &kept);
    creating.fetch_add(1);
    for (int attempt = 0; attempt < 100 && !ending.load(); ++attempt) {
        std::string name(name_start);
        for (int k = 0; k < 6; ++k) name += letters[random() % (sizeof letters - 1)];
        made.path = (dir / name).string();
        // Remembered first: a signal between the open and the remembering would otherwise leave the file.
        made.ticket = remember_temporary(made.path);
        made.fd = ::open(made.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (made.fd >= 0) break;
        const int error = errno;
        forget_temporary(made.ticket);
        made.ticket = 0;
        if (error != EEXIST) break;
    }
    if (made.fd >= 0 && ending.load()) {
        ::close(made.fd);
        ::unlink(made.path.c_str());
        made.fd = -1;
    }
    creating.fetch_sub(1);
    ::pthread_sigmask(SIG_SETMASK, &kept, nullptr);
    if (made.fd < 0) {
        forget_temporary(made.ticket);
        made.ticket = 0;
        made.path.clear();
    }
    return made;
}

void remove_remembered_temporaries() noexcept {
    ending.store(true);
    // A thread making a temporary finishes within a few system calls; a second at most is waited for.
    for (int waited = 0; creating.load() > 0 && waited < 1000; ++waited) {
        const timespec millisecond{0, 1000000};
        ::nanosleep(&millisecond, nullptr);
    }
    for (Slot& slot : slots)
        if (slot.state.load() == held) ::unlink(slot.path);
}

void remove_temporaries_on_signals() {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = on_ending_signal;
        sigemptyset(&action.sa_mask);
        ::sigaction(sig, &action, nullptr);
    }
}

}  // namespace zavel::platform
