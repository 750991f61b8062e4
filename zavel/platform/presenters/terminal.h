// The terminal presenter: the text screen on a UTF-8 terminal through ncursesw, keys from it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "zavel/platform/presenter.h"

namespace zavel::platform::presenters {

// Shows the cell buffer in the terminal's 16 colours (or, monochrome, as normal, bright,
// underlined, reverse and invisible text), turns the terminal's keys into BIOS key pairs and
// gives the terminal back on every way out, signals included. One at a time.
class TerminalPresenter final : public Presenter {
public:
    // Takes the terminal over; nullptr and a reason in error when it cannot.
    static std::unique_ptr<TerminalPresenter> start(bool monochrome, std::string& error);
    // Gives the terminal back when that has not happened yet.
    ~TerminalPresenter() override;

    TerminalPresenter(const TerminalPresenter&) = delete;
    TerminalPresenter& operator=(const TerminalPresenter&) = delete;

    // Redraws the cells that changed since the last call, or a notice when the terminal is
    // smaller than 80 x 25.
    void present() override;
    // Waits for a key; nullopt when the terminal input has ended.
    std::optional<Key> next_key() override;
    bool key_waiting() override;
    void delay(unsigned ms) override;
    // Restores the terminal; later calls do nothing.
    void shutdown() override;

private:
    TerminalPresenter() = default;
};

}  // namespace zavel::platform::presenters
