// The user's settings, read one way by every door: the words of an on/off setting, the gentle
// presentation's environment variable, and the per-user settings file.
//
// The gentle presentation fails safe: a word that is not understood turns it on, with one line
// that says so; so does a settings file that cannot be read as settings. Where a setting comes
// from, highest first: a program's option, the environment, the settings file; a door with no
// options (the show) has only the last two.
//
// The settings file, $XDG_CONFIG_HOME/octascope/octascope.conf (~/.config when XDG_CONFIG_HOME is
// unset or not absolute), holds `key = value` lines; blank lines and text from a '#' on are left
// out. The keys: gentle (an on/off word), speed (frames a second, a whole number from 1 to
// max_speed) and seed (0 to 65535), each at most once. A missing file is no error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace octascope {

// What an on/off setting's text says: 1, yes, true, on (any case) is on; 0, no, false, off is off;
// empty is none; blanks around the word are left out. Anything else is not understood.
enum class Switch : uint8_t { none, off, on, unknown };
Switch read_switch(std::string_view text) noexcept;

// The words, as a message lists them.
inline constexpr std::string_view switch_words = "1, yes, true, on or 0, no, false, off";

// The environment variable of the gentle presentation.
inline constexpr const char* gentle_variable = "OCTASCOPE_GENTLE";

// The gentle presentation as the environment's value (or null, unset) asks for it: nothing when
// unset or empty; on for a word that is not understood, with `warning` set to the line for stderr
// (without the program's name).
std::optional<bool> gentle_from_environment(const char* value, std::string& warning);

// What the settings file says, each setting only if it is given.
struct Settings {
    std::optional<bool> gentle;
    std::optional<uint64_t> speed;
    std::optional<uint16_t> seed;
};

// The longest line and the largest file read as settings.
inline constexpr size_t settings_max_line = 1024;
inline constexpr size_t settings_max_bytes = 64 * 1024;

// The settings file's text, named `file` in messages. A line that is not a setting makes the
// whole file read as gentle on and nothing else, with `warning` set to one line naming the file
// and the line.
Settings parse_settings(std::string_view text, std::string_view file, std::string& warning);

// Where the settings file is, from XDG_CONFIG_HOME and HOME (either null); nothing when neither
// gives an absolute folder.
std::optional<std::string> settings_path(const char* config_home, const char* home);

// The settings file at `path`: nothing set when it is missing; read as parse_settings reads it;
// and when it is not a file, cannot be read or is too large, gentle on with `warning` set.
Settings read_settings_file(const std::string& path, std::string& warning);

// A door's settings from the environment over the settings file: the file (from `config_home`
// and `home`, as settings_path finds it), then the gentle variable's `gentle_value` over it. Each
// line to print is appended to `warnings`, one a line, each with `program` and ": " before it.
Settings user_settings(const char* gentle_value, const char* config_home, const char* home,
                       std::string_view program, std::string& warnings);

}  // namespace octascope
