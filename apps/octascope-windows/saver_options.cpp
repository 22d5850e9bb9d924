// The screensaver's command line, and its settings in the registry.
#include "saver_options.h"

#include <windows.h>

#include "host/options.h"

namespace octascope {

// Reads the screensaver's command line into a SaverCommand, and loads and saves its settings under
// the current user's registry key. parse_setting is the strict number reader that
// parse_saver_command uses for window handles. Loading and saving share no state: each opens the
// key, goes through read_dword or write_dword for single values, and closes the key again. Loading
// falls back to defaults without reporting anything, while saving reports failure to its caller.
std::optional<uint32_t> parse_setting(std::string_view text, uint32_t min, uint32_t max) {
    // Ten digits are enough for 4294967295, and even 9999999999 fits in 64 bits, so the sum can't
    // overflow before the range check.
    if (text.empty() || text.size() > 10) return std::nullopt;
    uint64_t value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(ch - '0');
    }
    if (value < min || value > max) return std::nullopt;
    return static_cast<uint32_t>(value);
}

std::optional<SaverCommand> parse_saver_command(std::span<const std::string_view> args,
                                                std::string& error) {
    SaverCommand command;
    // The default command opens the settings with no owner window.
    if (args.empty()) return command;
    // A value as the message shows it, in quotes (appended, which GCC 12's -Wrestrict takes for
    // what it is).
    const auto quoted = [](std::string_view text) {
        std::string q = "'";
        q.append(shown_value(text)).append("'");
        return q;
    };
    const std::string_view option = args[0];
    const auto unknown = [&] {
        error = std::string("unknown argument ").append(quoted(option)).append(" (see /?)");
        return std::nullopt;
    };
    // The length test comes first because option[1] is read below.
    if (option.size() < 2 || (option[0] != '/' && option[0] != '-')) return unknown();
    const char letter = option[1] >= 'A' && option[1] <= 'Z'  // either case
                            ? static_cast<char>(option[1] - 'A' + 'a')
                            : option[1];
    const std::string_view rest = option.substr(2);
    // Only a colon may follow the letter: "/start" is refused here, while "/s:5" passes and is
    // refused further down with a message of its own.
    if (!rest.empty() && !rest.starts_with(':')) return unknown();
    switch (letter) {
        case 's':
            command.mode = SaverCommand::Mode::full_screen;
            break;
        case 'p':
            command.mode = SaverCommand::Mode::preview;
            break;
        case 'c':
            command.mode = SaverCommand::Mode::settings;
            break;
        case '?':
        case 'h':
            command.mode = SaverCommand::Mode::help;
            // Help returns at once, so whatever follows it is not checked.
            return command;
        default:
            return unknown();
    }
    const std::string name(option.substr(0, 2));  // as written: "/s", "-S"
    // The window after a colon in the same argument, or as the next argument where that is no
    // option: a window is written in decimal digits.
    std::optional<std::string_view> window_text;
    // Counts the arguments consumed, so that a leftover one can be reported at the end.
    size_t used = 1;
    if (rest.starts_with(':')) {
        // "/p:" gives a window text that is present but empty, which parse_setting then refuses.
        window_text = rest.substr(1);
    } else if (letter != 's' && args.size() > 1 && !args[1].starts_with('/') &&
               !args[1].starts_with('-')) {
        window_text = args[1];
        used = 2;
    }
    // Only the colon form gets here, since a separate argument after /s is never taken as a
    // window. "/s 5" ends as an unexpected argument instead.
    if (letter == 's' && window_text) {
        error = name + " takes no window: " + quoted(option);
        return std::nullopt;
    }
    if (letter == 'p' && !window_text) {
        error = name + " needs the preview's window (a number)";
        return std::nullopt;
    }
    // /c without a window leaves 0, meaning no owner. An explicit 0 is refused by the minimum of
    // 1, so the two can't be confused.
    if (window_text) {
        // A window handle as Windows writes it, in decimal; its 32 bits are all a window has.
        const std::optional<uint32_t> window = parse_setting(*window_text, 1, 0xffffffffu);
        if (!window) {
            error = name + ": " + quoted(*window_text) + " is not a window (1 to 4294967295)";
            return std::nullopt;
        }
        command.window = *window;
    }
    // For "/p 12 34" `used` is 2 of 3 arguments, and the message names '34'.
    if (args.size() > used) {
        error = std::string("unexpected argument ").append(quoted(args[used])).append(" after ");
        error += name;
        return std::nullopt;
    }
    return command;
}

namespace {

// A missing value, one of another registry type and one out of range all come back as nothing, so
// the caller needs a single test to keep its default.
std::optional<uint32_t> read_dword(HKEY key, const wchar_t* name, uint32_t min, uint32_t max) {
    DWORD value = 0;
    // RegGetValueW takes the buffer's size in bytes here and writes back the size it stored.
    DWORD size = sizeof value;
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_DWORD, nullptr, &value, &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    if (value < min || value > max) return std::nullopt;
    return value;
}

bool write_dword(HKEY key, const wchar_t* name, uint32_t value) {
    const DWORD data = value;
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                          sizeof data) == ERROR_SUCCESS;
}

}  // namespace

// Starts from the defaults and replaces each value on its own, so one bad entry doesn't discard
// the others. Without the key, as before the first save, the defaults are returned.
SaverSettings load_settings() {
    SaverSettings settings;
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, settings_key, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return settings;
    }
    if (auto v = read_dword(key, speed_value, SaverSettings::min_speed, SaverSettings::max_speed)) {
        settings.speed = *v;
    }
    // A stored 2 is out of range and leaves the default, true, rather than counting as either
    // answer.
    if (auto v = read_dword(key, seed_from_clock_value, 0, 1)) settings.seed_from_clock = *v == 1;
    if (auto v = read_dword(key, seed_value, 0, 65535)) settings.seed = static_cast<uint16_t>(*v);
    RegCloseKey(key);
    return settings;
}

bool save_settings(const SaverSettings& settings) {
    HKEY key;
    // Opens the key if it exists and creates it if not, so the first save needs no setup.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, settings_key, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    // Stops at the first write that fails. Values written before it stay in the registry, so a
    // false result can leave the settings partly updated.
    const bool ok = write_dword(key, speed_value, settings.speed) &&
                    write_dword(key, seed_from_clock_value, settings.seed_from_clock ? 1 : 0) &&
                    write_dword(key, seed_value, settings.seed);
    // Runs whether or not the writes succeeded, so the handle isn't leaked on failure.
    RegCloseKey(key);
    return ok;
}

}  // namespace octascope
