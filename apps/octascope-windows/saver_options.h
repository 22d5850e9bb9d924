// The screensaver's command line as Windows gives it, and its settings in the registry.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/speed.h"

namespace octascope {

// What Windows asks of a screensaver: /s to show it, /p HWND to draw into a preview window, /c
// (with an owner window or none) and no argument at all for its settings. Either case, a dash as
// well as a slash, and the window after a colon or a space.
struct SaverCommand {
    enum class Mode { settings, full_screen, preview, help };
    Mode mode = Mode::settings;
    uintptr_t window = 0;  // the preview's window, or the settings dialog's owner (0: none)
};

// The arguments after the program's name; on a mistake, nothing and `error` set to the line for
// the user.
std::optional<SaverCommand> parse_saver_command(std::span<const std::string_view> args,
                                                std::string& error);

inline constexpr const char* saver_usage =
    "usage: octascope.scr [/s | /p HWND | /c[:HWND]]\n"
    "  /s        the show on every monitor until a key, a click or a move of the mouse\n"
    "  /p HWND   the show inside window HWND (decimal) until that window goes\n"
    "  /c        the settings: the speed, the gentle presentation, and the seed or\n"
    "            from the clock\n"
    "With no argument it opens the settings. The settings are kept under\n"
    "HKEY_CURRENT_USER\\Software\\Octascope.\n";

// The settings, as the dialog shows them and the saver runs with them.
struct SaverSettings {
    static constexpr uint32_t min_speed = 1;
    // The fastest speed taken: beyond it a refresh's batch of frames would outlast the refresh.
    static constexpr uint32_t max_speed = 2'000'000;

    uint32_t speed = show_speed;  // frames a second
    bool seed_from_clock = true;
    uint16_t seed = 1;    // the seed when not from the clock
    bool gentle = false;  // the gentle presentation (picture/gentle.h), in the preview too

    friend bool operator==(const SaverSettings&, const SaverSettings&) = default;
};

// A whole number from `min` to `max`, in decimal digits only.
std::optional<uint32_t> parse_setting(std::string_view text, uint32_t min, uint32_t max);

// The registry key under HKEY_CURRENT_USER, and its values (REG_DWORD each).
inline constexpr const wchar_t* settings_key = L"Software\\Octascope";
inline constexpr const wchar_t* speed_value = L"Speed";
inline constexpr const wchar_t* seed_from_clock_value = L"SeedFromClock";
inline constexpr const wchar_t* seed_value = L"Seed";
inline constexpr const wchar_t* gentle_value = L"Gentle";

// The saved settings; a value missing or out of range is left at its default.
SaverSettings load_settings();
// False when the registry refuses.
bool save_settings(const SaverSettings& settings);

}  // namespace octascope
