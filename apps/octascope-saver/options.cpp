// The saver's command line: which window to draw in, the seed, the speed and the hack options.
#include "options.h"

#include <string_view>
#include <vector>

#include "host/speed.h"

namespace octascope {

// Reads the whole string or nothing: a sign, a space or a trailing letter makes it fail. It serves
// both --window-id and XSCREENSAVER_WINDOW, so the two take the same forms, and the result is
// always between 1 and 0x1fffffff.
std::optional<unsigned long> parse_window_id(const char* text) {
    if (text == nullptr) return std::nullopt;
    const std::string_view s(text);
    const bool hex = s.starts_with("0x") || s.starts_with("0X");
    const std::string_view digits = hex ? s.substr(2) : s;
    // A bare "0x" leaves no digits and is refused. The length caps bound the sum before it is
    // built: eight hex digits reach 0xffffffff and ten decimal ones 9999999999, both within a
    // 64-bit unsigned long. Leading zeros count towards the cap.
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
        // For "0x1a" the digits 1 and 10 give 1, then 1 * 16 + 10 = 26.
        id = id * (hex ? 16 : 10) + static_cast<unsigned long>(d);
    }
    // X resource ids have 29 bits.
    if (id == 0 || id > 0x1fffffffu) return std::nullopt;
    return id;
}

// The middle part is built from saver_options, so a new entry shows up by itself. The usage line
// and the closing paragraphs are written by hand and have to follow changes in the table or in the
// order of precedence.
std::string saver_usage() {
    return "usage: octascope-saver [--root | --window-id ID | --layer L] [--seed S] [--speed F]\n"
           "                       [--fps] [--gentle | --no-gentle] [--delay N]\n" +
           options_help(saver_options) +
           "With none of --root, --window-id and --layer it opens a window of its own; q or\n"
           "Escape ends it.\n"
           "One dash works as well as two, and a value may follow an '=' (--seed=5); no option\n"
           "may be given twice. Numbers are decimal digits, with no sign, fraction, exponent or\n"
           "0x. -no-fps undoes -fps and -no-gentle -gentle; -install, -noinstall and\n"
           "-visual V are accepted and ignored.\n"
           "Without --gentle or --no-gentle, OCTASCOPE_GENTLE (1, yes, true or on; 0, no, false\n"
           "or off) chooses, else gentle in the settings file,\n"
           "$XDG_CONFIG_HOME/octascope/octascope.conf (~/.config/octascope/octascope.conf),\n"
           "whose speed and seed also serve where no option gives them.\n";
}

std::optional<SaverOptions> parse_saver_options(std::span<const char* const> args,
                                                const char* saver_window, std::string& error,
                                                const Settings& settings) {
    const std::optional<std::vector<OptionValue>> values =
        parse_command_line(saver_options, args, error);
    if (!values) return std::nullopt;
    SaverOptions o;
    // The settings go in before the loop, so an option found there simply overwrites them. A seed
    // that neither gives stays empty, and run_saver then takes one from the time.
    o.seed = settings.seed;
    o.speed = static_cast<double>(settings.speed.value_or(show_speed));
    o.gentle = settings.gentle.value_or(false);
    bool root = false;
    std::optional<unsigned long> window_id;
    for (const OptionValue& v : *values) {
        switch (static_cast<SaverOption>(v.entry->key)) {
            case saver_root:
                root = true;
                break;
            case saver_window_id: {
                // parse_window_id reads up to a terminating null, which this copy is sure to have.
                const std::string text(v.text);
                window_id = parse_window_id(text.c_str());
                if (!window_id) {
                    error = "bad window id: " + shown_value(text);
                    return std::nullopt;
                }
                break;
            }
            case saver_layer:
                if (v.text == "background") {
                    o.layer = SaverLayer::background;
                } else if (v.text == "overlay") {
                    o.layer = SaverLayer::overlay;
                } else {
                    error = "bad layer: " + shown_value(v.text) + " (background or overlay)";
                    return std::nullopt;
                }
                break;
            case saver_seed:
                // The table holds the seed to 0 to 65535, so the cast to 16 bits loses nothing.
                o.seed = static_cast<uint16_t>(v.whole);
                break;
            case saver_speed:
                o.speed = static_cast<double>(v.whole);
                break;
            case saver_fps:
                o.fps = true;
                break;
            case saver_no_fps:
                o.fps = false;
                break;
            case saver_gentle:
            case saver_no_gentle:
                // The two cases share this body, and the key tells which was given. gentle_given
                // is set for both, since main leaves out its warning about OCTASCOPE_GENTLE once
                // an option has chosen.
                o.gentle = v.entry->key == saver_gentle;
                o.gentle_given = true;
                break;
            case saver_delay:
                o.delay_us = static_cast<uint32_t>(v.whole);
                break;
            case saver_help:
                o.help = true;
                break;
            // A colormap to install, or a visual to choose: nothing to do for a true-colour
            // picture drawn in the visual of the window it is given.
            case saver_install:
            case saver_noinstall:
            case saver_visual:
                break;
        }
    }
    // Checked after the loop because the options may come in either order.
    if (o.layer != SaverLayer::none && (root || window_id)) {
        error =
            "--layer draws on Wayland, not into an X window: give it without --root or "
            "--window-id";
        return std::nullopt;
    }
    // --window-id wins over --root, and the variable is then not read at all, so a bad value in it
    // does no harm. With neither option the target keeps its default.
    if (window_id) {
        o.target = {X11Target::Kind::window, *window_id};
    } else if (root && saver_window != nullptr && *saver_window != '\0') {
        const std::optional<unsigned long> id = parse_window_id(saver_window);
        if (!id) {
            error = "bad window id in XSCREENSAVER_WINDOW: " + shown_value(saver_window);
            return std::nullopt;
        }
        o.target = {X11Target::Kind::window, *id};
    } else if (root) {
        o.target = {X11Target::Kind::root, 0};
    }
    return o;
}

}  // namespace octascope
