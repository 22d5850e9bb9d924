// The saver's command line: which window to draw into, the seed and the speed. The standard
// options a screensaver daemon passes that mean nothing here are taken and ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "host/x11/x11_host.h"

namespace octascope {

struct SaverOptions {
    X11Target target;
    std::optional<uint16_t> seed;  // from the calendar time when not given
    double speed = 0;              // frames a second
    bool fps = false;              // the rates drawn in a corner
    double delay = 0;              // seconds between presents, at least a refresh; 0: a refresh
    bool help = false;
};

// The options after the program's name; `saver_window` is the value of XSCREENSAVER_WINDOW, or
// null. On a mistake, returns nothing and sets `error` to the line for stderr.
std::optional<SaverOptions> parse_saver_options(std::span<const char* const> args,
                                                const char* saver_window, std::string& error);

// A window id in hex with 0x or in decimal; nothing for anything else, or 0.
std::optional<unsigned long> parse_window_id(const char* text);

inline constexpr const char* saver_usage =
    "usage: octascope-saver [--root | --window-id ID] [--seed S] [--speed F] [--fps]\n"
    "                       [--delay N]\n"
    "  --root            draw into the window in XSCREENSAVER_WINDOW, else the root window\n"
    "  --window-id ID    draw into window ID (hex with 0x, or decimal)\n"
    "  --seed S          the show's seed, 0 to 65535 (default: from the time)\n"
    "  --speed F         frames a second (default: the show's own speed)\n"
    "  --fps             draw the presents and frames a second in a corner\n"
    "  --delay N         N microseconds between presents, 0 to 1000000, never less than a\n"
    "                    refresh (default: 0, every refresh)\n"
    "With neither --root nor --window-id it opens a window of its own; q or Escape ends it.\n"
    "One dash works as well as two. -install, -noinstall and -visual V are accepted and\n"
    "ignored; -no-fps is the default.\n";

}  // namespace octascope
