// The window presenter: the text screen and the graphics page in an SDL window, keys from it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "zavel/platform/presenter.h"

namespace zavel::platform::presenters {

// Shows the 80 x 25 cells in the 8 x 8 font (each cell 8 x 16 pixels, 16 colours, or the
// monochrome reading of attributes on a monochrome display), or the graphics page while it is
// open, both as a 4:3 picture in a resizable window that keeps every pixel visible
// (window_scaling.h); turns key presses into BIOS key pairs. Closing the window ends the key
// input. One at a time.
class WindowPresenter final : public Presenter {
public:
    // Opens the window; nullptr and a reason in error when it cannot ("cannot open a window: no
    // display" at once when there is no display to show it on).
    static std::unique_ptr<WindowPresenter> start(std::string& error);
    // Closes the window when that has not happened yet.
    ~WindowPresenter() override;

    WindowPresenter(const WindowPresenter&) = delete;
    WindowPresenter& operator=(const WindowPresenter&) = delete;

    // Draws the text screen or the graphics page.
    void present() override;
    // Waits for a key; nullopt once the window has been closed.
    std::optional<Key> next_key() override;
    bool key_waiting() override;
    // Waits while keeping the window answering.
    void delay(unsigned ms) override;
    // Closes the window; later calls do nothing.
    void shutdown() override;

private:
    struct Sdl;
    explicit WindowPresenter(std::unique_ptr<Sdl> sdl);
    std::unique_ptr<Sdl> sdl_;
};

}  // namespace zavel::platform::presenters
