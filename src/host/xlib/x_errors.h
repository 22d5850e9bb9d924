// One idiom for X errors in every X11 host. Xlib reports errors through one handler for the whole
// process, with no context of its own, so the handler only records them and the code that sent the
// requests looks after a round trip; a lost connection ends the process, in one line.
#pragma once

#include <X11/Xlib.h>

namespace octascope {

// Installs the process's handlers: errors are recorded; a lost connection prints
// "<program>: the connection to the display was lost" and exits with status 1.
void trap_x_errors(const char* program) noexcept;

// An X error as recorded: its code (0 for none) and the resource it was about.
struct XErrorRecord {
    int code = 0;
    XID resource = 0;
};

// The first error recorded since the last look, forgotten as it is taken.
XErrorRecord take_x_error() noexcept;
// The same once the server has handled every request sent so far.
XErrorRecord sync_x_error(Display* display);

// A window whose end is watched for: an error saying that it does not exist marks it gone, whoever
// sent the request and whatever else was recorded.
void watch_x_window(Window window) noexcept;
bool watched_x_window_gone() noexcept;

}  // namespace octascope
