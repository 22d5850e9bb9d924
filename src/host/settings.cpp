// The user's settings: the on/off words, the gentle variable and the settings file.
#include "host/settings.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <sys/stat.h>

#include "host/options.h"
#include "host/speed.h"

namespace octascope {

namespace {

// The set is spelled out, so the result does not depend on the locale. Counting '\r' as blank lets
// a file with CRLF line ends read like any other, since parse_settings cuts lines only at '\n'.
bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Returns a view into the caller's text, with nothing copied, so it lives only as long as that
// text. Text of blanks alone comes back empty.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// Only A to Z in `text` are folded, so `lower_word` must already be in lower case: "YES" matches
// "yes", but nothing would match "Yes". The length test first keeps the index inside both views.
bool same_letters(std::string_view text, std::string_view lower_word) {
    if (text.size() != lower_word.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c =
            text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != lower_word[i]) return false;
    }
    return true;
}

// Appends the parts from left to right. Each must convert to a string_view, which is why numbers
// go through std::to_string first.
template <class... Parts>
std::string join(const Parts&... parts) {
    std::string text;
    (text.append(std::string_view(parts)), ...);
    return text;
}

// likely_name's result is used as an index into this array. A new key also needs its own branch in
// read_line and a place in the last message there.
constexpr std::array<std::string_view, 3> setting_names = {"gentle", "speed", "seed"};

// What a bad file counts as: the gentle presentation on, nothing else.
Settings refused() {
    return Settings{true, std::nullopt, std::nullopt};
}

// One line's problem, or none; a setting read is stored into `s`.
std::optional<std::string> read_line(std::string_view line, Settings& s) {
    if (line.find('\0') != line.npos) return "holds a NUL byte";
    // Measured before the comment and blanks are cut, so they count too: 1024 characters pass,
    // 1025 do not.
    if (line.size() > settings_max_line) {
        return join("is longer than ", std::to_string(settings_max_line), " characters");
    }
    // With no '#', find gives npos and substr keeps the whole line. "seed = 7 # mine" becomes
    // "seed = 7".
    line = trimmed(line.substr(0, line.find('#')));
    if (line.empty()) return std::nullopt;
    const size_t equals = line.find('=');
    if (equals == line.npos) return join("'", shown_value(line), "' is not key = value");
    // The split is at the first '=', so any later one belongs to the value.
    const std::string_view key = trimmed(line.substr(0, equals));
    const std::string_view value = trimmed(line.substr(equals + 1));
    const std::string number_range =
        key == "speed" ? join("1 to ", std::to_string(max_speed)) : std::string("0 to 65535");
    auto whole = [&](uint64_t low, uint64_t high) -> std::optional<uint64_t> {
        const std::optional<uint64_t> n = parse_whole(value);
        if (!n || *n < low || *n > high) return std::nullopt;
        return n;
    };
    auto twice = [&](bool given) {
        return given ? std::optional<std::string>(join(key, " is given twice")) : std::nullopt;
    };
    if (key == "gentle") {
        // The repeat is looked for before the value is read, so "gentle =" after "gentle = on" is
        // refused. The other way round passes, because an empty value stores nothing.
        if (auto t = twice(s.gentle.has_value())) return t;
        switch (read_switch(value)) {
            case Switch::none:
                return std::nullopt;
            case Switch::off:
                s.gentle = false;
                return std::nullopt;
            case Switch::on:
                s.gentle = true;
                return std::nullopt;
            case Switch::unknown:
                return join("gentle takes ", switch_words, ", not '", shown_value(value), "'");
        }
    }
    if (key == "speed" || key == "seed") {
        const bool speed = key == "speed";
        if (auto t = twice(speed ? s.speed.has_value() : s.seed.has_value())) return t;
        const std::optional<uint64_t> n = speed ? whole(1, max_speed) : whole(0, 65535);
        if (!n) {
            return join(key, " takes a whole number from ", number_range, ", not '",
                        shown_value(value), "'");
        }
        if (speed) {
            s.speed = *n;
        } else {
            // The cast loses nothing: whole() has already held the number to 65535.
            s.seed = static_cast<uint16_t>(*n);
        }
        return std::nullopt;
    }
    if (const std::optional<size_t> likely = likely_name(setting_names, key)) {
        return join("unknown setting '", shown_value(key), "'; did you mean ",
                    setting_names[*likely], "?");
    }
    return join("unknown setting '", shown_value(key), "' (gentle, speed or seed)");
}

}  // namespace

// Text of blanks alone gives none, the same as empty text.
Switch read_switch(std::string_view text) noexcept {
    text = trimmed(text);
    if (text.empty()) return Switch::none;
    for (std::string_view word : {"1", "yes", "true", "on"}) {
        if (same_letters(text, word)) return Switch::on;
    }
    for (std::string_view word : {"0", "no", "false", "off"}) {
        if (same_letters(text, word)) return Switch::off;
    }
    return Switch::unknown;
}

// `warning` is written only for a word that is not understood; otherwise it keeps what it held, so
// callers pass it in empty.
std::optional<bool> gentle_from_environment(const char* value, std::string& warning) {
    if (value == nullptr) return std::nullopt;
    switch (read_switch(value)) {
        case Switch::none:
            return std::nullopt;
        case Switch::off:
            return false;
        case Switch::on:
            return true;
        case Switch::unknown:
            break;
    }
    warning = join(gentle_variable, " takes ", switch_words, "; '", shown_value(value),
                   "' is none of them, so it is taken as on");
    return true;
}

// Stops at the first problem and drops the settings already read from earlier lines: "speed = 500"
// followed by a bad line leaves speed unset.
Settings parse_settings(std::string_view text, std::string_view file, std::string& warning) {
    Settings s;
    if (text.starts_with("\xef\xbb\xbf")) text.remove_prefix(3);  // a byte-order mark
    size_t line_number = 0;
    while (!text.empty()) {
        // Blank and comment lines are counted too, so the number in a message matches an editor's.
        ++line_number;
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A last line without '\n' is still read, and a final '\n' adds no empty line after it.
        text = end == text.npos ? std::string_view() : text.substr(end + 1);
        if (const std::optional<std::string> problem = read_line(line, s)) {
            warning = join(shown_name(file), ":", std::to_string(line_number), ": ", *problem,
                           "; the file is read as gentle = on alone");
            return refused();
        }
    }
    return s;
}

// An empty or relative XDG_CONFIG_HOME fails the '/' test and falls through to HOME. "/cfg" gives
// "/cfg/octascope/octascope.conf".
std::optional<std::string> settings_path(const char* config_home, const char* home) {
    constexpr std::string_view tail = "/octascope/octascope.conf";
    if (config_home != nullptr && config_home[0] == '/') return join(config_home, tail);
    if (home != nullptr && home[0] == '/') return join(home, "/.config", tail);
    return std::nullopt;
}

Settings read_settings_file(const std::string& path, std::string& warning) {
    auto refuse = [&](std::string_view problem) {
        warning = join(shown_name(path), ": ", problem, "; the file is read as gentle = on alone");
        return refused();
    };
    struct stat status;
    if (stat(path.c_str(), &status) != 0) {
        // ENOTDIR means that part of the path is not a folder, so the file is just as absent as
        // with ENOENT.
        if (errno == ENOENT || errno == ENOTDIR) return {};
        return refuse(join("cannot be read: ", std::strerror(errno)));
    }
    // Not a FIFO or a device, whose reading could wait or never end.
    if (!S_ISREG(status.st_mode)) return refuse("is not a file");
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                               std::fclose);
    if (!file) return refuse(join("cannot be read: ", std::strerror(errno)));
    // The one byte beyond the limit tells a file of exactly 65536 bytes, which is accepted, from a
    // larger one, without relying on the size stat gave.
    std::string text(settings_max_bytes + 1, '\0');
    const size_t got = std::fread(text.data(), 1, text.size(), file.get());
    // A short read can mean the end of the file or a failure; only ferror tells them apart.
    if (std::ferror(file.get())) return refuse(join("cannot be read: ", std::strerror(errno)));
    if (got > settings_max_bytes) {
        return refuse(join("is larger than ", std::to_string(settings_max_bytes), " bytes"));
    }
    text.resize(got);
    return parse_settings(text, path, warning);
}

Settings user_settings(const char* gentle_value, const char* config_home, const char* home,
                       std::string_view program, std::string& warnings) {
    Settings s;
    std::string warning;
    if (const std::optional<std::string> path = settings_path(config_home, home)) {
        s = read_settings_file(*path, warning);
        if (!warning.empty()) warnings += join(program, ": ", warning, "\n");
    }
    // Without this, a warning about the file would be printed again, as gentle_from_environment
    // leaves the string alone when it has no complaint.
    warning.clear();
    // An unset or empty variable leaves the file's choice standing. A set one replaces gentle
    // alone, so "off" also overrides the gentle = on of a refused file.
    if (const std::optional<bool> gentle = gentle_from_environment(gentle_value, warning)) {
        s.gentle = gentle;
    }
    if (!warning.empty()) warnings += join(program, ": ", warning, "\n");
    return s;
}

}  // namespace octascope
