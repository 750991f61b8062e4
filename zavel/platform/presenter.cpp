// The installed presenter and the ways out of the program.
#include "zavel/platform/presenter.h"

#include <cstdio>
#include <cstdlib>

namespace zavel::platform {
namespace {

// Shows nothing and has no keys: what runs before a presenter is installed.
class SilentPresenter final : public Presenter {
public:
    void present() override {}
    std::optional<Key> next_key() override { return std::nullopt; }
    bool key_waiting() override { return false; }
    void delay(unsigned) override {}
    void shutdown() override {}
};

// All of the module's state.
struct PresenterState {
    SilentPresenter silent;
    Presenter* installed = nullptr;
};

PresenterState& state() {
    static PresenterState s;
    return s;
}

void write_line(std::FILE* stream, std::string_view line) {
    if (!line.empty()) std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

}  // namespace

void install_presenter(Presenter* presenter) { state().installed = presenter; }

Presenter* current_presenter() {
    PresenterState& s = state();
    return s.installed != nullptr ? s.installed : &s.silent;
}

void shutdown_presenter() {
    PresenterState& s = state();
    Presenter* p = s.installed;
    // Uninstalled first, so that a failure inside shutdown cannot come back here.
    s.installed = nullptr;
    if (p != nullptr) p->shutdown();
}

void exit_program(std::string_view line, int status) {
    shutdown_presenter();
    write_line(stdout, line);
    std::exit(status);
}

void exit_with_error(std::string_view line, int status) {
    shutdown_presenter();
    write_line(stderr, line);
    std::fflush(stdout);
    std::exit(status);
}

}  // namespace zavel::platform
