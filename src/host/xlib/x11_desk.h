// The show's follower of an X desktop: it maps the show's window, holds the keyboard only until the
// window has the focus (a grab of the root by a connection of its own, which counts the keys it
// brings, so that it outlives a manager's taking the window over and SDL's changes of focus), and
// follows the window manager as it comes, goes or takes the window over, asking it for the
// full-screen state and the focus (DeskSchedule says when). Without a manager the focus is the
// show's to take. The window's end by another client is told from the errors and events about it.
#pragma once

#include <X11/Xlib.h>

#include "host/xlib/desk_schedule.h"

namespace octascope {

// Whether a window manager runs on the display: one that does names a check window on the root
// window, and that window names itself. One that has ended leaves the root's property behind,
// naming a window that is gone.
bool window_manager_runs(Display* display);

class X11Desk {
  public:
    // Follows `window` on `display`, both the caller's; X errors must go through trap_x_errors
    // (host/xlib/x_errors.h).
    X11Desk(Display* display, Window window);
    ~X11Desk();
    X11Desk(const X11Desk&) = delete;
    X11Desk& operator=(const X11Desk&) = delete;

    // Asks for the window to be mapped, again now and then until it has been.
    void map(double now);
    // Starts following now: whatever the manager was at the window's making, it may have changed.
    void settle(double now) { schedule_.settle(now); }
    // An event of the display, as it comes.
    void note(const XEvent& event, double now);
    // Once a frame: the mapping, the grab and its release, the manager's requests that are due.
    // The key presses the grab brought since the last frame (SDL sees none of them), a lone
    // modifier or lock aside.
    int keep(double now);
    // Lets the keyboard go, if it is held.
    void release();
    // Whether another client destroyed the window.
    bool window_gone() const noexcept;

    const DeskSchedule& schedule() const noexcept { return schedule_; }

  private:
    bool has_focus();
    bool has_fullscreen_state();
    void ask(Atom type, long a, long b, long c, long d);
    int grabbed_keys();

    Display* display_;
    Window window_;
    Window root_;
    Atom wm_check_, wm_state_, wm_fullscreen_, active_window_;
    Display* grabber_;  // the connection that holds the grab; null where it could not be opened
    bool destroyed_ = false;
    DeskSchedule schedule_;
};

}  // namespace octascope
