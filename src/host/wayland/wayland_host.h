// The screensaver's Wayland host: the adapter's picture on a layer-shell surface of every output,
// through wl_shm buffers. On the background layer it is a live wallpaper; on the overlay layer it
// takes the keyboard and any key, pointer motion, click or touch ends it. Each output's surface
// is drawn when the compositor asks for its next frame, so a hidden output costs nothing. SIGTERM,
// SIGINT and SIGHUP end the wait at once; the compositor going away is a failure said in one line.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "display/adapter.h"
#include "host/keyboard.h"

namespace octascope {

enum class WaylandLayer { background, overlay };

// Why opening failed: the line for stderr and the exit status.
struct WaylandOpenError {
    int status;
    std::string message;
};

class WaylandHost {
  public:
    WaylandHost();
    ~WaylandHost();
    WaylandHost(const WaylandHost&) = delete;
    WaylandHost& operator=(const WaylandHost&) = delete;

    // Connects to the compositor named by WAYLAND_DISPLAY, puts a surface on `layer` of every
    // output and blocks SIGTERM, SIGINT and SIGHUP for good, so that read_events() sees them.
    std::optional<WaylandOpenError> open(WaylandLayer layer);

    // The fastest refresh rate of the outputs in presents a second, 60 when none says.
    double refresh_rate() const noexcept;

    // The time from one present to the next: one refresh unless set longer; never shorter.
    void set_present_interval(double seconds) noexcept;
    // Text drawn over the picture's bottom-left corner at every present, one line a '\n', in
    // the console font; empty for none.
    void set_caption(std::string_view text);
    // The gentle presentation (picture/gentle.h) on or off, on every output; off by default.
    void set_gentle(bool on);

    // Draws the picture, fitted to each output, on every output whose compositor has asked for
    // a frame and has a buffer free, and sends them.
    void present(const Adapter& a);

    // Handles the compositor's events until the next present is due, then returns the time on
    // the steady clock. Closes `keys` when the saver is to end: a signal, or on the overlay a
    // key, pointer motion, click or touch.
    double read_events(KeyboardBuffer& keys);

    // The line for stderr when the connection to the compositor failed while running; empty
    // while it holds. A failed connection also closes the keys.
    const std::string& failure() const noexcept;

    // The protocol's side, kept out of this header; named here for its listeners.
    struct Connection;

  private:
    std::unique_ptr<Connection> w_;
};

}  // namespace octascope
