// The saver's command line: which window to draw into (or which Wayland layer), the seed, the speed
// and the hack options (the frame rate in a corner, the gentle presentation, the time between
// presents), over the user's settings (host/settings.h) for the gentle presentation, the seed and
// the speed. The standard options a screensaver daemon passes that mean nothing here are taken and
// ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "host/options.h"
#include "host/settings.h"
#include "host/speed.h"
#include "host/x11/x11_host.h"

namespace octascope {

// Where on Wayland the saver draws: nowhere (it draws on X), behind the windows, or above them.
enum class SaverLayer { none, background, overlay };

struct SaverOptions {
    X11Target target;
    SaverLayer layer = SaverLayer::none;
    std::optional<uint16_t> seed;  // from the calendar time when not given
    double speed = 0;              // frames a second
    bool fps = false;              // draw the frame rates in a corner
    bool gentle = false;           // the gentle presentation (picture/gentle.h)
    bool gentle_given = false;     // by -gentle or -no-gentle, over the settings
    uint32_t delay_us = 0;         // the least time between presents; 0: every refresh
    bool help = false;
};

enum SaverOption : int {
    saver_root,
    saver_window_id,
    saver_layer,
    saver_seed,
    saver_speed,
    saver_fps,
    saver_no_fps,
    saver_gentle,
    saver_no_gentle,
    saver_delay,
    saver_help,
    saver_install,
    saver_noinstall,
    saver_visual,
};

inline constexpr uint64_t saver_max_speed = max_speed;
// The longest time between presents, a second.
inline constexpr uint64_t saver_max_delay_us = 1'000'000;

inline constexpr OptionEntry saver_options[] = {
    {saver_root,
     "--root",
     OptionArg::none,
     {},
     0,
     0,
     "draw into the window in XSCREENSAVER_WINDOW, else the root window"},
    {saver_window_id, "--window-id", OptionArg::text, "ID", 0, 0,
     "draw into window ID (hex with 0x, or decimal)"},
    {saver_layer, "--layer", OptionArg::text, "L", 0, 0,
     "on Wayland, a surface on every output on layer L: background (a live\n"
     "wallpaper) or overlay (above the windows, taking the keyboard; any key,\n"
     "pointer motion, click or touch ends it)"},
    {saver_seed, "--seed", OptionArg::whole, "S", 0, 65535,
     "the show's seed, 0 to 65535 (default: from the time)"},
    {saver_speed, "--speed", OptionArg::whole, "F", 1, saver_max_speed,
     "frames a second, 1 to 2000000 (default: the show's own, 20000)"},
    {saver_fps,
     "--fps",
     OptionArg::none,
     {},
     0,
     0,
     "draw the frames presented and the show's frames a second in a corner"},
    {saver_no_fps, "--no-fps", OptionArg::none},
    {saver_gentle,
     "--gentle",
     OptionArg::none,
     {},
     0,
     0,
     "a calm picture for photosensitive viewers: a slow cross-fade, a new\n"
     "moment of the show every half second, and no saturated red flash"},
    {saver_no_gentle, "--no-gentle", OptionArg::none},
    {saver_delay, "--delay", OptionArg::whole, "N", 0, saver_max_delay_us,
     "at least N microseconds between presents (default 0: every refresh)"},
    {saver_help, "--help", OptionArg::none, {}, 0, 0, "show this help and exit", "-h"},
    {saver_install, "--install", OptionArg::none},
    {saver_noinstall, "--noinstall", OptionArg::none},
    {saver_visual, "--visual", OptionArg::text, "V"},
};

// The options after the program's name, over `settings` (user_settings: the environment over the
// settings file), which give the gentle presentation, the seed and the speed where no option
// does; `saver_window` is the value of XSCREENSAVER_WINDOW, or null. On a mistake, returns
// nothing and sets `error` to the line for stderr.
std::optional<SaverOptions> parse_saver_options(std::span<const char* const> args,
                                                const char* saver_window, std::string& error,
                                                const Settings& settings = {});

// A window id in hex with 0x or in decimal; nothing for anything else, or 0.
std::optional<unsigned long> parse_window_id(const char* text);

// The whole of --help.
std::string saver_usage();

}  // namespace octascope
