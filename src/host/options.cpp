// The tools' option grammar: numbers, names, values and the help's columns.
#include "host/options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "control/pattern_table.h"

namespace octascope {

namespace {

// Empty text is refused as well as signs, spaces and points, and both number parsers lean on that:
// parse_fraction calls it for each side of the point, so ".5" and "5." are not numbers.
bool all_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The parts one after another (appended, which GCC 12's -Wrestrict takes for what it is).
template <class... Parts>
std::string join(const Parts&... parts) {
    // Each part must convert to a string_view, so callers turn numbers into text with
    // std::to_string first. The comma fold appends the parts from left to right.
    std::string text;
    (text.append(std::string_view(parts)), ...);
    return text;
}

// The name without its dashes, or nothing if it has none.
std::string_view bare_name(std::string_view spelling) {
    // The two-dash test has to come first, since "--fps" also starts with one dash and would give
    // "-fps". A lone "-" or "--" gives an empty name, which callers treat like a word without
    // dashes.
    if (spelling.starts_with("--")) return spelling.substr(2);
    if (spelling.starts_with("-")) return spelling.substr(1);
    return {};
}

// The edits (insertions, deletions, changes, swaps of neighbours) from a to b.
size_t edit_distance(std::string_view a, std::string_view b) {
    // d[i][j] is the cost of turning the first i characters of a into the first j of b. The extra
    // row and column stand for the empty prefixes, which cost i deletions or j insertions.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // Two neighbours swapped cost one edit instead of two changes. From "fsp" to "fps", at
            // i = 3 and j = 3, the crossed letters match, so the cost is d[1][1] + 1 = 1. The
            // tests on i and j keep the indices of minus 2 in range.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// The entry a name (without any value) spells: its name with one dash or two, or its alias.
const OptionEntry* find_option(std::span<const OptionEntry> table, std::string_view spelling) {
    // A table name must begin with its two dashes, because substr(2) cuts them off unchecked. An
    // alias is compared whole, dashes included. The result points into the table, so the table
    // must outlive it.
    const std::string_view bare = bare_name(spelling);
    for (const OptionEntry& entry : table) {
        if ((!entry.alias.empty() && spelling == entry.alias) ||
            (!bare.empty() && bare == entry.name.substr(2))) {
            return &entry;
        }
    }
    return nullptr;
}

// The length of the well-formed UTF-8 sequence at the start of `text` (1 to 4), or 0 where its
// first byte begins none: a stray continuation byte, an overlong form, a surrogate, a code point
// beyond U+10FFFF or a sequence cut short.
size_t utf8_length(std::string_view text) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    // The text must not be empty; show() calls this only while characters are left.
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    size_t length;
    // Four lead bytes narrow the second byte's range: after 0xe0 a lower one would be an overlong
    // form of a point under U+0800, after 0xed a higher one a surrogate, after 0xf0 a lower one an
    // overlong form of a point under U+10000, and after 0xf4 a higher one a point beyond U+10FFFF.
    unsigned char low = 0x80, high = 0xbf;  // the second byte's range
    // Leads 0xc0 and 0xc1 could only spell ASCII in two bytes, so the range starts at 0xc2. They
    // end in the last branch with stray continuation bytes and leads above 0xf4.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else {
        return 0;
    }
    // The size is tested first, so that byte(1) and the bytes of the loop below exist.
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
    }
    return length;
}

// The code point of a well-formed UTF-8 sequence of `length` bytes at the start of `text`.
uint32_t code_point(std::string_view text, size_t length) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    // Indexed by the sequence's length, this mask keeps the payload bits of the lead byte; each
    // later byte adds six. For e2 80 ae the steps are 0x2, 0x80 and 0x202e. The length must come
    // from utf8_length and not be 0.
    constexpr unsigned char lead_bits[] = {0, 0x7f, 0x1f, 0x0f, 0x07};
    uint32_t point = byte(0) & lead_bits[length];
    for (size_t i = 1; i < length; ++i) point = (point << 6) | (byte(i) & 0x3fu);
    return point;
}

// The bidirectional controls, which would turn the rest of a message's line around on a terminal
// that follows them: the Arabic letter mark, the left-to-right and right-to-left marks, the
// embeddings, overrides and their end, and the isolates and their end.
bool is_bidi_control(uint32_t point) {
    return point == 0x061c || point == 0x200e || point == 0x200f ||
           (point >= 0x202a && point <= 0x202e) || (point >= 0x2066 && point <= 0x2069);
}

// One character of `text` (its first `length` bytes, or a byte that is not UTF-8 where `length`
// is 0) as shown_name shows it, appended to `out`.
void show_character(std::string_view text, size_t length, std::string& out) {
    const auto c = static_cast<unsigned char>(text[0]);
    // Escape and the other C0 controls, DEL, and the C1 controls (U+0080 to U+009F, after 0xc2).
    const bool control = c < 0x20 || c == 0x7f ||
                         (length == 2 && c == 0xc2 && static_cast<unsigned char>(text[1]) < 0xa0);
    constexpr char hex[] = "0123456789abcdef";
    if (length > 0 && !control) {
        const uint32_t point = code_point(text, length);
        if (is_bidi_control(point)) {
            out += {'\\',
                    'u',
                    hex[point >> 12],
                    hex[(point >> 8) & 15],
                    hex[(point >> 4) & 15],
                    hex[point & 15]};
        } else {
            out.append(text.substr(0, length));
        }
        return;
    }
    // A byte that is not UTF-8 has length 0 but still has to be shown, hence at least one turn. A
    // C1 control takes two turns: U+009B comes out as \xc2\x9b.
    for (size_t i = 0; i < std::max<size_t>(length, 1); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == '\n') {
            out += "\\n";
        } else if (b == '\r') {
            out += "\\r";
        } else if (b == '\t') {
            out += "\\t";
        } else {
            out += {'\\', 'x', hex[b >> 4], hex[b & 15]};
        }
    }
}

// shown_name of `text`, or of its first `max_chars` characters and "…" when it has more.
std::string show(std::string_view text, size_t max_chars) {
    std::string out;
    // The limit counts characters of the input, not bytes or the longer escapes they may turn
    // into.
    for (size_t chars = 0; !text.empty(); ++chars) {
        // Tested only while text is left, so a text of exactly max_chars characters gets no
        // ellipsis: with a limit of 3, "abc" stays whole and "abcd" becomes "abc…".
        if (chars == max_chars) return out + "\u2026";
        const size_t length = utf8_length(text);
        show_character(text, length, out);
        // At least one byte goes in each turn, or an invalid byte, with its length of 0, would
        // keep the loop here for good.
        text.remove_prefix(std::max<size_t>(length, 1));
    }
    return out;
}

}  // namespace

std::string shown_name(std::string_view text) {
    return show(text, SIZE_MAX);
}

std::string shown_value(std::string_view text) {
    return show(text, shown_value_chars);
}

// Returns the index of the name a slip most likely means. The slip being the start of exactly one
// name counts most, then the fewest edits, then being found inside exactly one name. An empty slip
// must leave at once, since every name starts with it.
std::optional<size_t> likely_name(std::span<const std::string_view> names, std::string_view slip) {
    if (slip.empty()) return std::nullopt;
    std::optional<size_t> prefix_of, holder, closest;
    int prefixes = 0, holders = 0;
    size_t closest_distance = 3;  // at most two edits
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string_view name = names[i];
        if (name.starts_with(slip)) {
            prefix_of = i;
            ++prefixes;
        }
        // Three letters or more, so that a letter or two inside a name does not name it.
        if (slip.size() >= 3 && name.find(slip) != name.npos) {
            holder = i;
            ++holders;
        }
        // Fewer edits than the slip has letters, so that a letter or two names nothing.
        const size_t distance = edit_distance(slip, name);
        // Strictly less, so among equally close names the first in the list wins. A slip of two
        // letters allows one edit, and a slip of one letter allows none.
        if (distance < closest_distance && distance < slip.size()) {
            closest = i;
            closest_distance = distance;
        }
    }
    // Several names with the same start do not settle it, but the edits still may: for "seed"
    // among "seeds" and "seeding", both start with it, and "seeds" wins at one edit while
    // "seeding" is three away.
    if (prefixes == 1) return prefix_of;
    if (closest) return closest;
    return holders == 1 ? holder : std::nullopt;
}

// Entries without help text are accepted by find_option but are not suggested here. Skipping them
// shifts the positions, so `entries` is filled in step with `names` to lead from the index back to
// the table.
const OptionEntry* likely_option(std::span<const OptionEntry> table, std::string_view spelling) {
    std::vector<std::string_view> names;
    std::vector<const OptionEntry*> entries;
    for (const OptionEntry& entry : table) {
        if (entry.help.empty()) continue;
        names.push_back(entry.name.substr(2));
        entries.push_back(&entry);
    }
    const std::optional<size_t> likely = likely_name(names, bare_name(spelling));
    return likely ? entries[*likely] : nullptr;
}

// The view returned refers to the name in pattern_table, not to the local vector, so it stays
// valid after the return.
std::optional<std::string_view> likely_pattern(std::string_view slip) {
    std::vector<std::string_view> names;
    for (const PatternRow& row : pattern_table) names.push_back(row.name);
    const std::optional<size_t> likely = likely_name(names, slip);
    return likely ? std::optional(names[*likely]) : std::nullopt;
}

std::optional<int> pattern_row_named(std::string_view text) {
    // Text that reads as a number is settled here: one past the last row is refused and not looked
    // up as a name, so a pattern named only with digits could not be reached by that name.
    if (const std::optional<uint64_t> n = parse_whole(text)) {
        return *n < pattern_rows ? std::optional<int>(static_cast<int>(*n)) : std::nullopt;
    }
    for (int row = 0; row < pattern_rows; ++row) {
        if (pattern_table[static_cast<size_t>(row)].name == text) return row;
    }
    return std::nullopt;
}

// Leading zeros are fine, so "007" is 7. A value past 64 bits is refused, not wrapped:
// 18446744073709551615 is the last one taken.
std::optional<uint64_t> parse_whole(std::string_view text) {
    if (!all_digits(text)) return std::nullopt;
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> parse_fraction(std::string_view text) {
    const size_t point = text.find('.');
    // With no point, substr(0, npos) is the whole text, so a plain whole number passes too. Signs,
    // exponents, "inf" and "nan" fail the digit test before strtod could accept them.
    if (!all_digits(text.substr(0, point))) return std::nullopt;
    if (point != text.npos && !all_digits(text.substr(point + 1))) return std::nullopt;
    // Digits and at most one point, read in the C locale the programs keep.
    const std::string copy(text);
    // The copy gives strtod the terminating zero that a string_view does not promise.
    const double value = std::strtod(copy.c_str(), nullptr);
    // Enough digits overflow a double to infinity, which is refused here.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// Reads the words from left to right and stops at the first mistake, with one line in `error` and
// no values. On success `error` is left as it was, and the values come in the order they were
// given. They point into the table and the words, so both must outlive them.
std::optional<std::vector<OptionValue>> parse_command_line(std::span<const OptionEntry> table,
                                                           std::span<const char* const> args,
                                                           std::string& error) {
    std::vector<OptionValue> values;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        std::optional<std::string_view> inline_value;
        // Only a word with a dash is split, and at its first '=', so "--name=a=b" has the value
        // "a=b". "--name=" has an empty value, which is not the same as having none.
        if (const size_t eq = arg.find('='); arg.starts_with('-') && eq != arg.npos) {
            inline_value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        }
        const OptionEntry* entry = find_option(table, arg);
        if (entry == nullptr) {
            // A word without dashes has no bare name, so likely_option finds nothing for it and it
            // gets the message that it is not an option.
            if (const OptionEntry* likely = likely_option(table, arg)) {
                error = join("unknown option '", shown_value(arg), "'; did you mean ", likely->name,
                             "?");
            } else {
                error = arg.starts_with('-')
                            ? join("unknown option '", shown_value(args[i]), "' (see --help)")
                            : join("'", shown_value(args[i]), "' is not an option (see --help)");
            }
            return std::nullopt;
        }
        // A second value would silently replace the first.
        if (std::any_of(values.begin(), values.end(),
                        [&](const OptionValue& v) { return v.entry == entry; })) {
            error = join(shown_value(arg), " is given twice");
            return std::nullopt;
        }
        OptionValue v{.entry = entry, .spelling = arg, .text = {}};
        if (entry->arg == OptionArg::none) {
            if (inline_value) {
                error = join(shown_value(arg), " takes no value");
                return std::nullopt;
            }
        } else if (inline_value) {
            v.text = *inline_value;
        } else if (i + 1 < args.size()) {
            // The next word is the value whatever it looks like, even with a leading dash.
            // Advancing i keeps it from being read as an option in the next turn.
            v.text = args[++i];
        } else {
            error = join(shown_value(arg), " needs a value");
            return std::nullopt;
        }
        // Captures by reference, so it reports v.text as it stands when called; it must therefore
        // run after the value has been set.
        auto refuse = [&](std::string_view what) {
            error = join(shown_value(arg), ": '", shown_value(v.text), "' is not ", what, " from ",
                         std::to_string(entry->low), " to ", std::to_string(entry->high));
        };
        switch (entry->arg) {
            case OptionArg::none:
            case OptionArg::text:
                break;
            case OptionArg::whole: {
                const std::optional<uint64_t> n = parse_whole(v.text);
                // Both bounds are allowed values. The missing number is tested first, since *n may
                // be read only when there is one.
                if (!n || *n < entry->low || *n > entry->high) {
                    refuse("a whole number");
                    return std::nullopt;
                }
                v.whole = *n;
                break;
            }
            case OptionArg::fraction: {
                const std::optional<double> x = parse_fraction(v.text);
                if (!x || !(*x >= static_cast<double>(entry->low) &&
                            *x <= static_cast<double>(entry->high))) {
                    refuse("a number");
                    return std::nullopt;
                }
                v.fraction = *x;
                break;
            }
            case OptionArg::pattern: {
                // A name or a number ends up as the row number in v.whole, so the caller need not
                // know which was typed.
                const std::optional<int> row = pattern_row_named(v.text);
                if (!row) {
                    const std::optional<std::string_view> likely = likely_pattern(v.text);
                    error = join(shown_value(arg), ": '", shown_value(v.text),
                                 "' is neither a row from 0 to ", std::to_string(pattern_rows - 1),
                                 " nor a pattern's name (see --list-patterns)",
                                 likely ? join("; did you mean ", *likely, "?") : "");
                    return std::nullopt;
                }
                v.whole = static_cast<uint64_t>(*row);
                break;
            }
            case OptionArg::file:
            case OptionArg::folder:
                // An empty name can come from "--name=" or from an empty word. Only emptiness is
                // checked here, not whether the file or folder exists; a text option may be empty.
                if (v.text.empty()) {
                    error = join(shown_value(arg), " needs a ",
                                 entry->arg == OptionArg::file ? "file" : "folder", " name");
                    return std::nullopt;
                }
                break;
        }
        values.push_back(v);
        // Words after these two are not looked at, so a mistake behind --help does not hide the
        // help; one before it is still reported. The entry is then the last of the values.
        if (entry->name == "--help" || entry->name == "--version") break;
    }
    return values;
}

// Two passes over the listed entries: the first finds the widest name with its value's name, the
// second writes the lines with all help text starting in one column.
std::string options_help(std::span<const OptionEntry> table) {
    auto head = [](const OptionEntry& entry) {
        return entry.value_name.empty() ? std::string(entry.name)
                                        : join(entry.name, " ", entry.value_name);
    };
    size_t column = 0;
    for (const OptionEntry& entry : table) {
        if (!entry.help.empty()) column = std::max(column, head(entry).size());
    }
    // If the widest head is "--fps N", 7 characters, the help starts after 11: two spaces, the
    // head and two more.
    column += 4;  // two spaces before, two between
    std::string text;
    for (const OptionEntry& entry : table) {
        if (entry.help.empty()) continue;
        std::string line = "  " + head(entry);
        for (std::string_view help = entry.help; !help.empty();) {
            const size_t end = help.find('\n');
            // Pads the head on an entry's first line and, as `line` is cleared below, an empty
            // string on the following ones, so both start in the same column.
            line.resize(column, ' ');
            text += line;
            text += help.substr(0, end);
            text += '\n';
            line.clear();
            // A newline at the very end of the help leaves nothing to print, so it adds no blank
            // line.
            help = end == help.npos ? std::string_view() : help.substr(end + 1);
        }
    }
    return text;
}

namespace {

// The shell's name of a program's completion function: octascope-render is _octascope_render.
std::string function_name(std::string_view program) {
    std::string name = join("_", program);
    for (char& c : name) {
        if (c == '-') c = '_';
    }
    return name;
}

// The names go into single quotes and are split at spaces by both shells, so a pattern's name must
// contain neither a quote nor a space.
std::string pattern_names() {
    std::string names;
    for (const PatternRow& row : pattern_table) names += join(names.empty() ? "" : " ", row.name);
    return names;
}

// The names of the listed options that take an argument of the kind.
std::string names_taking(std::span<const OptionEntry> table, OptionArg arg) {
    std::string names;
    for (const OptionEntry& entry : table) {
        if (entry.help.empty() || entry.arg != arg) continue;
        // Each option is given with two dashes and with one, as find_option takes both, in the
        // form of a shell case pattern: "--fps|-fps".
        names += join(names.empty() ? "" : "|", entry.name, "|", entry.name.substr(1));
    }
    return names;
}

}  // namespace

std::string bash_completion(std::string_view program, std::span<const OptionEntry> table) {
    std::string options;
    for (const OptionEntry& entry : table) {
        if (!entry.help.empty()) options += join(options.empty() ? "" : " ", entry.name);
    }
    const std::string function = function_name(program);
    // For "--out=fi" bash's words are "--out", "=" and "fi", so the option is two words back. With
    // the cursor right after the '=', the current word is the '=' itself and is emptied, so that
    // every candidate matches.
    std::string text = join("# bash completion for ", program,
                            ", made from its table of options at build time.\n", function,
                            "() {\n"
                            "    local cur=${COMP_WORDS[COMP_CWORD]} prev=\n"
                            "    (( COMP_CWORD > 0 )) && prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
                            "    # --option=value comes as three words: the option, '=' and the "
                            "value.\n"
                            "    if [[ $cur == = ]]; then\n"
                            "        prev=${COMP_WORDS[COMP_CWORD - 1]} cur=\n"
                            "    elif [[ $prev == = ]] && (( COMP_CWORD > 1 )); then\n"
                            "        prev=${COMP_WORDS[COMP_CWORD - 2]}\n"
                            "    fi\n"
                            "    case $prev in\n");
    // Each row becomes one arm of the case on the previous word. Options without a value have no
    // row, so after them the script goes on to offer the option names. The last row offers
    // nothing, because option names would be wrong where a number or text is due.
    const struct {
        std::vector<OptionArg> args;
        std::string action;
    } values[] = {
        {{OptionArg::file}, "compopt -o filenames; COMPREPLY=($(compgen -f -- \"$cur\"))"},
        {{OptionArg::folder}, "compopt -o filenames; COMPREPLY=($(compgen -d -- \"$cur\"))"},
        {{OptionArg::pattern},
         join("COMPREPLY=($(compgen -W '", pattern_names(), "' -- \"$cur\"))")},
        {{OptionArg::whole, OptionArg::fraction, OptionArg::text}, "COMPREPLY=()"},
    };
    for (const auto& v : values) {
        std::string names;
        for (const OptionArg arg : v.args) {
            const std::string more = names_taking(table, arg);
            if (!more.empty()) names += join(names.empty() ? "" : "|", more);
        }
        // A kind that no listed option takes gets no arm: one without a pattern would be a syntax
        // error and break the whole script.
        if (!names.empty())
            text +=
                join("        ", names, ")\n            ", v.action, "\n            return ;;\n");
    }
    text += join(
        "    esac\n"
        "    COMPREPLY=($(compgen -W '",
        options,
        "' -- \"$cur\"))\n"
        "}\n"
        "complete -F ",
        function, " ", program, "\n");
    return text;
}

std::string zsh_completion(std::string_view program, std::span<const OptionEntry> table) {
    // zsh looks for the #compdef tag on the first line of a completion file, so nothing may be
    // written before it.
    std::string text = join("#compdef ", program, "\n# zsh completion for ", program,
                            ", made from its table of options at build time.\n_arguments -S");
    for (const OptionEntry& entry : table) {
        if (entry.help.empty()) continue;
        // The help up to its first semicolon, as a description in brackets inside single quotes.
        std::string description;
        for (char c : entry.help.substr(0, entry.help.find(';'))) {
            if (c == '\n') c = ' ';
            // A bare bracket could end the description early, so brackets and backslashes are
            // escaped for _arguments.
            if (c == '[' || c == ']' || c == '\\') description += '\\';
            if (c == '\'') {
                // A single quote cannot be escaped inside single quotes, so the string is closed,
                // a quoted quote added and the string opened again: "row's" becomes row'\''s.
                description += "'\\''";
            } else {
                description += c;
            }
        }
        std::string argument;
        switch (entry.arg) {
            case OptionArg::none:
                break;
            case OptionArg::whole:
            case OptionArg::fraction:
            case OptionArg::text:
                // The single space as the action makes zsh show the value's name as a hint and
                // offer no matches.
                argument = join(":", entry.value_name, ": ");
                break;
            case OptionArg::file:
                argument = join(":", entry.value_name, ":_files");
                break;
            case OptionArg::folder:
                argument = join(":", entry.value_name, ":_files -/");
                break;
            case OptionArg::pattern:
                argument = join(":pattern:(", pattern_names(), ")");
                break;
        }
        // "(- *)" stops zsh from offering anything else beside these two, in line with
        // parse_command_line, which reads no further after them.
        const bool exits = entry.name == "--help" || entry.name == "--version";
        // Each entry begins by continuing the line before it, so the last one leaves no trailing
        // backslash. The '=' after a name lets the value follow it in the same word or in the
        // next, the two forms parse_command_line takes.
        text += join(" \\\n  '", exits ? "(- *)" : "", entry.name,
                     entry.arg == OptionArg::none ? "" : "=", "[", description, "]", argument, "'");
    }
    text += "\n";
    return text;
}

}  // namespace octascope
