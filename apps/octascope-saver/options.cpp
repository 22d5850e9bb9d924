// The saver's command line: which window to draw in, the seed and the speed.
#include "options.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "host/speed.h"

namespace octascope {

namespace {

// The fastest speed taken: beyond it a present's batch of frames would outlast the refresh.
constexpr double max_speed = 2'000'000;

}  // namespace

std::optional<unsigned long> parse_window_id(const char* text) {
    if (text == nullptr) return std::nullopt;
    const std::string_view s(text);
    const bool hex = s.starts_with("0x") || s.starts_with("0X");
    const std::string_view digits = hex ? s.substr(2) : s;
    if (digits.empty() || digits.size() > (hex ? 8u : 10u)) return std::nullopt;
    unsigned long id = 0;
    for (char ch : digits) {
        int d;
        if (ch >= '0' && ch <= '9') {
            d = ch - '0';
        } else if (hex && ch >= 'a' && ch <= 'f') {
            d = ch - 'a' + 10;
        } else if (hex && ch >= 'A' && ch <= 'F') {
            d = ch - 'A' + 10;
        } else {
            return std::nullopt;
        }
        id = id * (hex ? 16 : 10) + static_cast<unsigned long>(d);
    }
    // X resource ids have 29 bits.
    if (id == 0 || id > 0x1fffffffu) return std::nullopt;
    return id;
}

std::optional<SaverOptions> parse_saver_options(std::span<const char* const> args,
                                                const char* saver_window, std::string& error) {
    SaverOptions o;
    o.speed = show_speed;
    bool root = false;
    std::optional<unsigned long> window_id;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (arg.starts_with("--")) arg.remove_prefix(1);
        const auto value = [&]() -> const char* {
            if (i + 1 < args.size()) return args[++i];
            error = std::string(args[i]) + " needs a value";
            return nullptr;
        };
        if (arg == "-help" || arg == "-h") {
            o.help = true;
        } else if (arg == "-root") {
            root = true;
        } else if (arg == "-window-id") {
            const char* text = value();
            if (text == nullptr) return std::nullopt;
            window_id = parse_window_id(text);
            if (!window_id) {
                error = std::string("bad window id: ") + text;
                return std::nullopt;
            }
        } else if (arg == "-seed") {
            const char* text = value();
            if (text == nullptr) return std::nullopt;
            char* end;
            errno = 0;
            const long seed = std::strtol(text, &end, 10);
            if (!std::isdigit(static_cast<unsigned char>(*text)) || *end != '\0' || errno != 0 ||
                seed > 65535) {
                error = std::string("--seed takes 0 to 65535, not ") + text;
                return std::nullopt;
            }
            o.seed = static_cast<uint16_t>(seed);
        } else if (arg == "-speed") {
            const char* text = value();
            if (text == nullptr) return std::nullopt;
            char* end;
            const double speed = std::strtod(text, &end);
            if (!std::isdigit(static_cast<unsigned char>(*text)) || *end != '\0' ||
                !std::isfinite(speed) || speed < 1 || speed > max_speed) {
                error = std::string("--speed takes 1 to 2000000 frames a second, not ") + text;
                return std::nullopt;
            }
            o.speed = speed;
        } else if (arg == "-fps" || arg == "-no-fps") {
            o.fps = arg == "-fps";
        } else if (arg == "-delay") {
            const char* text = value();
            if (text == nullptr) return std::nullopt;
            char* end;
            errno = 0;
            const long delay = std::strtol(text, &end, 10);
            if (!std::isdigit(static_cast<unsigned char>(*text)) || *end != '\0' || errno != 0 ||
                delay > 1'000'000) {
                error = std::string("--delay takes 0 to 1000000 microseconds, not ") + text;
                return std::nullopt;
            }
            o.delay = static_cast<double>(delay) / 1e6;
        } else if (arg == "-install" || arg == "-noinstall") {
            // A colormap: nothing to do for a true-colour picture.
        } else if (arg == "-visual") {
            if (value() == nullptr) return std::nullopt;
        } else {
            error = std::string("unknown option ") + args[i];
            return std::nullopt;
        }
    }
    if (window_id) {
        o.target = {X11Target::Kind::window, *window_id};
    } else if (root && saver_window != nullptr && *saver_window != '\0') {
        const std::optional<unsigned long> id = parse_window_id(saver_window);
        if (!id) {
            error = std::string("bad window id in XSCREENSAVER_WINDOW: ") + saver_window;
            return std::nullopt;
        }
        o.target = {X11Target::Kind::window, *id};
    } else if (root) {
        o.target = {X11Target::Kind::root, 0};
    }
    return o;
}

}  // namespace octascope
