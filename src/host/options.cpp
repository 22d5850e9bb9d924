// The tools' option grammar: numbers, names, values and the help's columns.
#include "host/options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace octascope {

namespace {

bool all_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The parts one after another (appended, which GCC 12's -Wrestrict takes for what it is).
template <class... Parts>
std::string join(const Parts&... parts) {
    std::string text;
    (text.append(std::string_view(parts)), ...);
    return text;
}

// The entry a name (without any value) spells: its name with one dash or two, or its alias.
const OptionSpec* find_option(std::span<const OptionSpec> table, std::string_view spelling) {
    std::string_view bare = spelling;
    if (bare.starts_with("--")) {
        bare.remove_prefix(2);
    } else if (bare.starts_with("-")) {
        bare.remove_prefix(1);
    } else {
        bare = {};
    }
    for (const OptionSpec& spec : table) {
        if ((!spec.alias.empty() && spelling == spec.alias) ||
            (!bare.empty() && bare == spec.name.substr(2))) {
            return &spec;
        }
    }
    return nullptr;
}

}  // namespace

std::optional<uint64_t> parse_whole(std::string_view text) {
    if (!all_digits(text)) return std::nullopt;
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> parse_fraction(std::string_view text) {
    const size_t point = text.find('.');
    if (!all_digits(text.substr(0, point))) return std::nullopt;
    if (point != text.npos && !all_digits(text.substr(point + 1))) return std::nullopt;
    // Digits and at most one point, read in the C locale the programs keep.
    const std::string copy(text);
    const double value = std::strtod(copy.c_str(), nullptr);
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<std::vector<OptionValue>> parse_command_line(std::span<const OptionSpec> table,
                                                           std::span<const char* const> args,
                                                           std::string& error) {
    std::vector<OptionValue> values;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        std::optional<std::string_view> inline_value;
        if (const size_t eq = arg.find('='); arg.starts_with('-') && eq != arg.npos) {
            inline_value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        }
        const OptionSpec* spec = find_option(table, arg);
        if (spec == nullptr) {
            error = arg.starts_with('-') ? join("unknown option '", args[i], "' (see --help)")
                                         : join("'", args[i], "' is not an option (see --help)");
            return std::nullopt;
        }
        // A second value would silently replace the first.
        if (std::any_of(values.begin(), values.end(),
                        [&](const OptionValue& v) { return v.spec == spec; })) {
            error = join(arg, " is given twice");
            return std::nullopt;
        }
        OptionValue v{.spec = spec, .spelling = arg, .text = {}};
        if (spec->arg == OptionArg::none) {
            if (inline_value) {
                error = join(arg, " takes no value");
                return std::nullopt;
            }
        } else if (inline_value) {
            v.text = *inline_value;
        } else if (i + 1 < args.size()) {
            v.text = args[++i];
        } else {
            error = join(arg, " needs a value");
            return std::nullopt;
        }
        auto refuse = [&](std::string_view what) {
            error = join(arg, ": '", v.text, "' is not ", what, " from ", std::to_string(spec->low),
                         " to ", std::to_string(spec->high));
        };
        switch (spec->arg) {
            case OptionArg::none:
            case OptionArg::text:
                break;
            case OptionArg::whole: {
                const std::optional<uint64_t> n = parse_whole(v.text);
                if (!n || *n < spec->low || *n > spec->high) {
                    refuse("a whole number");
                    return std::nullopt;
                }
                v.whole = *n;
                break;
            }
            case OptionArg::fraction: {
                const std::optional<double> x = parse_fraction(v.text);
                if (!x || !(*x >= static_cast<double>(spec->low) &&
                            *x <= static_cast<double>(spec->high))) {
                    refuse("a number");
                    return std::nullopt;
                }
                v.fraction = *x;
                break;
            }
            case OptionArg::file:
            case OptionArg::folder:
                if (v.text.empty()) {
                    error = join(arg, " needs a ", spec->arg == OptionArg::file ? "file" : "folder",
                                 " name");
                    return std::nullopt;
                }
                break;
        }
        values.push_back(v);
        if (spec->name == "--help" || spec->name == "--version") break;
    }
    return values;
}

std::string options_help(std::span<const OptionSpec> table) {
    auto head = [](const OptionSpec& spec) {
        return spec.value_name.empty() ? std::string(spec.name)
                                       : join(spec.name, " ", spec.value_name);
    };
    size_t column = 0;
    for (const OptionSpec& spec : table) {
        if (!spec.help.empty()) column = std::max(column, head(spec).size());
    }
    column += 4;  // two spaces before, two between
    std::string text;
    for (const OptionSpec& spec : table) {
        if (spec.help.empty()) continue;
        std::string line = "  " + head(spec);
        for (std::string_view help = spec.help; !help.empty();) {
            const size_t end = help.find('\n');
            line.resize(column, ' ');
            text += line;
            text += help.substr(0, end);
            text += '\n';
            line.clear();
            help = end == help.npos ? std::string_view() : help.substr(end + 1);
        }
    }
    return text;
}

}  // namespace octascope
