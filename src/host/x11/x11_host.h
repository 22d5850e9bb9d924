// The screensaver's host: the adapter's picture drawn into an X window through plain Xlib, with
// MIT-SHM where the server allows it. The window is one the daemon made (never grabbed, never asked
// for its buttons), the root window, or one of its own that q, Escape or a close ends. SIGTERM and
// SIGINT end the wait at once; so does the window going away.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "display/adapter.h"

namespace octascope {

struct X11Target {
    enum class Kind { own_window, root, window };
    Kind kind = Kind::own_window;
    unsigned long window = 0;  // the window to draw into, for Kind::window
};

// Why opening failed: the line for stderr and the exit status.
struct X11OpenError {
    int status;
    std::string message;
};

class X11Host {
  public:
    X11Host();
    ~X11Host();
    X11Host(const X11Host&) = delete;
    X11Host& operator=(const X11Host&) = delete;

    // Connects to the display named by DISPLAY, sets up drawing into the target and blocks
    // SIGTERM and SIGINT for good, so that wait() sees them.
    std::optional<X11OpenError> open(const X11Target& target);

    // The display's refresh rate in presents a second, 60 when the server does not say.
    double refresh_rate() const noexcept;
    // Whether pictures go through a shared memory segment.
    bool shared_memory() const noexcept;
    // The window's size.
    int width() const noexcept;
    int height() const noexcept;

    // Draws the picture, fitted to the window, and waits until the server has taken it.
    void present(const Adapter& a);

    // Handles the window's events until `seconds` from now; false as soon as the saver is to end
    // (a signal, its window gone, q or Escape or a close on its own window).
    bool wait(double seconds);

  private:
    struct Connection;  // the Xlib side, kept out of this header with its macros
    std::unique_ptr<Connection> x_;
};

}  // namespace octascope
