// The show's follower of an X desktop: DeskSchedule's decisions carried out in Xlib requests.
#include "host/xlib/x11_desk.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>

#include "host/xlib/x_errors.h"

namespace octascope {

namespace {

// The 32-bit items of a window's property of that type, at most `most` of them, handed to
// use(items, count); nothing is handed where the window has no such property.
template <class Use>
void read_property(Display* display, Window window, Atom property, Atom type, long most,
                   Use&& use) {
    Atom actual;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, most, False, type, &actual, &format,
                           &items, &after, &data) == Success &&
        actual == type && format == 32) {
        use(reinterpret_cast<const unsigned long*>(data), items);
    }
    if (data != nullptr) XFree(data);
}

// A window-valued property of a window, or None.
Window window_property(Display* display, Window window, Atom property) {
    Window value = None;
    read_property(display, window, property, XA_WINDOW, 1,
                  [&](const unsigned long* items, unsigned long count) {
                      if (count == 1) value = static_cast<Window>(items[0]);
                  });
    return value;
}

bool manager_named(Display* display, Atom check) {
    const Window named = window_property(display, DefaultRootWindow(display), check);
    if (named == None) return false;
    // The error of a check window that has gone is expected: only its answer counts.
    const bool itself = window_property(display, named, check) == named;
    sync_x_error(display);
    return itself;
}

}  // namespace

bool window_manager_runs(Display* display) {
    return manager_named(display, XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False));
}

X11Desk::X11Desk(Display* display, Window window)
    : display_(display),
      window_(window),
      root_(DefaultRootWindow(display)),
      wm_check_(XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False)),
      wm_state_(XInternAtom(display, "_NET_WM_STATE", False)),
      wm_fullscreen_(XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False)),
      active_window_(XInternAtom(display, "_NET_ACTIVE_WINDOW", False)),
      // SDL lets the keyboard go on every change of its window's focus, which would end a grab of
      // its connection's at any moment: the grab is this connection's.
      grabber_(XOpenDisplay(DisplayString(display))) {
    // The root window's properties tell when a window manager comes or goes; the events already
    // selected on the root (SDL's) are kept.
    XWindowAttributes attributes;
    long mask = PropertyChangeMask;
    if (XGetWindowAttributes(display, root_, &attributes) != 0) mask |= attributes.your_event_mask;
    XSelectInput(display, root_, mask);
    watch_x_window(window);
}

X11Desk::~X11Desk() {
    if (grabber_ != nullptr) XCloseDisplay(grabber_);
}

void X11Desk::map(double now) {
    XMapRaised(display_, window_);
    XFlush(display_);
    schedule_.map_asked(now);
}

void X11Desk::note(const XEvent& event, double now) {
    switch (event.type) {
        case PropertyNotify:
            if (event.xproperty.window == root_ && event.xproperty.atom == wm_check_) {
                schedule_.settle(now);
            }
            break;
        case MapNotify:
            if (event.xmap.window == window_) schedule_.mapped(now);
            break;
        case ReparentNotify:
            if (event.xreparent.window == window_) schedule_.unmapped(now);
            break;
        case UnmapNotify:
            if (event.xunmap.window == window_) schedule_.unmapped(now);
            break;
        case DestroyNotify:
            if (event.xdestroywindow.window == window_) destroyed_ = true;
            break;
        default:
            break;
    }
}

bool X11Desk::has_focus() {
    Window focus;
    int revert;
    XGetInputFocus(display_, &focus, &revert);
    return focus == window_;
}

bool X11Desk::has_fullscreen_state() {
    bool found = false;
    read_property(display_, window_, wm_state_, XA_ATOM, 64,
                  [&](const unsigned long* atoms, unsigned long count) {
                      found = std::find(atoms, atoms + count, wm_fullscreen_) != atoms + count;
                  });
    return found;
}

// A request to the window manager about this window, as a client message to the root.
void X11Desk::ask(Atom type, long a, long b, long c, long d) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = a;
    event.xclient.data.l[1] = b;
    event.xclient.data.l[2] = c;
    event.xclient.data.l[3] = d;
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

int X11Desk::keep(double now) {
    if (schedule_.map_due(now)) map(now);
    const int keys = grabbed_keys();
    const bool settling = schedule_.settling(now);
    if (!settling && !schedule_.keyboard_held()) return keys;
    bool focused = has_focus();
    if (schedule_.ask_due(now)) {
        schedule_.asked(now);
        if (manager_named(display_, wm_check_)) {
            constexpr long add = 1, from_application = 1;
            if (!has_fullscreen_state()) {
                ask(wm_state_, add, static_cast<long>(wm_fullscreen_), 0, from_application);
            }
            if (!focused) ask(active_window_, from_application, CurrentTime, None, 0);
            XFlush(display_);
        } else if (!focused) {
            // Without a manager the focus is the show's to take; a window that is not viewable
            // yet refuses it, which is no fault.
            XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
            sync_x_error(display_);
            focused = has_focus();
        }
    }
    schedule_.saw_focus(now, focused);
    if (schedule_.grab_due(now)) {
        const int result = grabber_ == nullptr
                               ? GrabNotViewable
                               : XGrabKeyboard(grabber_, DefaultRootWindow(grabber_), False,
                                               GrabModeAsync, GrabModeAsync, CurrentTime);
        schedule_.grabbed(result == GrabSuccess ? DeskSchedule::Grab::held
                          : result == AlreadyGrabbed || result == GrabFrozen
                              ? DeskSchedule::Grab::taken
                              : DeskSchedule::Grab::not_yet);
    } else if (schedule_.release_due(now)) {
        release();
    }
    return keys;
}

int X11Desk::grabbed_keys() {
    if (grabber_ == nullptr) return 0;
    int keys = 0;
    while (XPending(grabber_) > 0) {
        XEvent event;
        XNextEvent(grabber_, &event);
        if (event.type != KeyPress) continue;
        const KeySym symbol = XLookupKeysym(&event.xkey, 0);
        if (!IsModifierKey(symbol) && symbol != XK_Scroll_Lock) ++keys;
    }
    return keys;
}

void X11Desk::release() {
    if (grabber_ == nullptr) return;
    XUngrabKeyboard(grabber_, CurrentTime);
    XFlush(grabber_);
    schedule_.released();
}

bool X11Desk::window_gone() const noexcept {
    return destroyed_ || watched_x_window_gone();
}

}  // namespace octascope
