// The screensaver's host: the adapter's picture drawn into an X window through plain Xlib, with
// MIT-SHM where the server allows it. The window is one the daemon made (never grabbed, never asked
// for its buttons), the root window, or one of its own that q, Escape or a close ends. SIGTERM and
// SIGINT end the wait at once; so does the window going away. The server going away ends the
// process with one line and status 1.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "display/adapter.h"
#include "host/keyboard.h"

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
    // SIGTERM and SIGINT for good, so that read_events() sees them.
    std::optional<X11OpenError> open(const X11Target& target);

    // The display's refresh rate in presents a second, 60 when the server does not say.
    double refresh_rate() const noexcept;
    // Whether pictures go through a shared memory segment.
    bool shared_memory() const noexcept;
    // The window's size, and the part of it the picture takes.
    int width() const noexcept;
    int height() const noexcept;
    int picture_width() const noexcept;
    int picture_height() const noexcept;

    // The time from one present to the next: one refresh unless set longer; never shorter.
    void set_present_interval(double seconds) noexcept;
    // Text drawn over the picture's bottom-left corner at every present, one line a '\n', in
    // the console font; empty for none.
    void set_caption(std::string_view text);

    // The gentle presentation (picture/gentle.h) on or off; off by default.
    void set_gentle(bool on);

    // Draws the picture, fitted to the window, and waits until the server has taken it.
    void present(const Adapter& a);

    // Handles the window's events until the next present is due, then returns the time on the
    // steady clock. Closes `keys` when the saver is to end (a signal, its window gone, q or
    // Escape or a close on its own window); no other event presses a key, as the keyboard belongs
    // to the daemon.
    double read_events(KeyboardBuffer& keys);

  private:
    struct Connection;  // the Xlib side, kept out of this header with its macros
    std::unique_ptr<Connection> x_;
};

}  // namespace octascope
