// The terminal presenter: the text screen on a UTF-8 terminal through ncursesw, keys from it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "zavel/platform/presenter.h"
#include "zavel/platform/presenters/terminal_graphics.h"

namespace zavel::platform::presenters {

// How long the terminal may take to answer the question of which images it shows.
inline constexpr int terminal_answer_timeout_ms = 500;

// Shows the cell buffer in the terminal's 16 colours (or, monochrome, as normal, bright,
// underlined, reverse and invisible text) and the graphics page as a sixel or kitty image or in
// half blocks, turns the terminal's keys into BIOS key pairs and gives the terminal back on every
// way out, signals included. One at a time.
class TerminalPresenter final : public Presenter {
public:
    // Takes the terminal over; nullptr and a reason in error when it cannot. With automatic
    // graphics it first asks the terminal (terminal_query, at most terminal_answer_timeout_ms)
    // and shows the page in the protocol the answer calls for.
    static std::unique_ptr<TerminalPresenter> start(bool monochrome, TerminalGraphics graphics, std::string& error);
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
