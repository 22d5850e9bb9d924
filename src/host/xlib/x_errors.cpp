// The X hosts' error handlers: a record of the first error since the last look, and of the watched
// window's end. Xlib's handlers take no context, so the record is the process's own.
#include "host/xlib/x_errors.h"

#include <cstdio>
#include <cstdlib>

namespace octascope {

namespace {

const char* program_name = "octascope";
XErrorRecord first_error;
Window watched_window = None;
bool watched_gone = false;

int record_x_error(Display*, XErrorEvent* event) {
    if (first_error.code == 0) first_error = {event->error_code, event->resourceid};
    if (watched_window != None && event->resourceid == watched_window &&
        (event->error_code == BadWindow || event->error_code == BadDrawable)) {
        watched_gone = true;
    }
    return 0;
}

// Xlib allows no return from here; the end of the process closes what the connection held.
int end_on_lost_connection(Display*) {
    std::fprintf(stderr, "%s: the connection to the display was lost\n", program_name);
    std::_Exit(1);
}

}  // namespace

void trap_x_errors(const char* program) noexcept {
    program_name = program;
    XSetErrorHandler(record_x_error);
    XSetIOErrorHandler(end_on_lost_connection);
}

XErrorRecord take_x_error() noexcept {
    const XErrorRecord error = first_error;
    first_error = {};
    return error;
}

XErrorRecord sync_x_error(Display* display) {
    XSync(display, False);
    return take_x_error();
}

void watch_x_window(Window window) noexcept {
    watched_window = window;
    watched_gone = false;
}

bool watched_x_window_gone() noexcept {
    return watched_gone;
}

}  // namespace octascope
