// The command line of the tools: one grammar of options and numbers for every program, and the
// table of a program's options that its parser and its --help both read.
//
// An option is its name with one dash or two (-seed, --seed); its value is the next argument or
// follows an '=' (--seed=5). No option may be given twice. A number is written in decimal digits,
// with nothing before or after them: no sign, no space, no exponent, no 0x; where a fraction is
// allowed, a point and more digits may follow (2.5).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace octascope {

// What follows an option.
enum class OptionArg : uint8_t {
    none,      // a flag
    whole,     // a whole number from low to high
    fraction,  // a number from low to high, perhaps with a fraction
    text,      // any text the program reads itself (a window id)
    file,      // a file name, not empty
    folder,    // a folder name, not empty
    pattern,   // a row of the pattern table, by its number or its name
};

struct OptionEntry {
    int key;                // the program's own name for the option, a value of its enum
    std::string_view name;  // the name with two dashes: "--seed"
    OptionArg arg = OptionArg::none;
    std::string_view value_name = {};  // what --help calls the value: "S"
    uint64_t low = 0, high = 0;        // a number's range
    std::string_view help = {};        // its lines in --help, '\n' between them; none: not listed
    std::string_view alias = {};       // another spelling, taken as it is ("-h")
};

// One option of a command line, as given.
struct OptionValue {
    const OptionEntry* entry = nullptr;
    std::string_view spelling;  // the name as written, without its value
    std::string_view text;      // the value as written
    uint64_t whole = 0;         // a whole number's value
    double fraction = 0;        // a fraction's value
};

// A whole number: decimal digits only, at most UINT64_MAX.
std::optional<uint64_t> parse_whole(std::string_view text);
// A number: decimal digits, perhaps a point and more digits.
std::optional<double> parse_fraction(std::string_view text);

// The row a pattern's name or number names, if any.
std::optional<int> pattern_row_named(std::string_view text);

// The options of `args` (the program's name left out), each checked against its entry of `table`.
// A --help or --version entry (by its name) ends the parse: what follows it is not read. On a
// mistake, returns nothing and sets `error` to one line for stderr, which names the option and
// shows the values it echoes through shown_value; an unknown option or pattern name close to one
// (likely_name) gets "did you mean" that one.
std::optional<std::vector<OptionValue>> parse_command_line(std::span<const OptionEntry> table,
                                                           std::span<const char* const> args,
                                                           std::string& error);

// The listed options as --help shows them: "  --seed S   help", the help's lines in one column.
std::string options_help(std::span<const OptionEntry> table);

// Which of `names` the unknown `slip` is likely meant for, if any: the one it begins, else the
// nearest by one edit or two (fewer edits than the slip has letters), else the one that holds it
// (a slip of three letters or more). A slip that begins several names, or is held in several,
// means none of them by that rule.
std::optional<size_t> likely_name(std::span<const std::string_view> names, std::string_view slip);

// The listed option the unknown `spelling` is likely a slip for, if any (its name without dashes
// by likely_name).
const OptionEntry* likely_option(std::span<const OptionEntry> table, std::string_view spelling);

// The pattern's name the unknown `slip` is likely meant for, if any.
std::optional<std::string_view> likely_pattern(std::string_view slip);

// How many characters of a value a message shows; a longer one is cut there and ends in "…", as
// the web page cuts a part of its link.
inline constexpr size_t shown_value_chars = 40;

// A name as a message may show it on a terminal: each character that would act on the terminal
// (the C0 controls with escape and newline, DEL, the C1 controls) and each byte that is not part of
// well-formed UTF-8 written as an escape: \n, \r, \t, else \x and two hex digits (\x1b, \xff);
// each bidirectional control, which would turn the rest of the line around, as \u and four hex
// digits (\u202e). The rest, backslashes too, is kept, so that it can be applied again without
// change.
std::string shown_name(std::string_view text);
// A value the user gave as a message echoes it: shown_name of its first shown_value_chars
// characters (an invalid byte counts as one), and "…" after them where it was longer. File and
// folder names are shown whole (shown_name), since a message must say which file it means.
std::string shown_value(std::string_view text);

// Shell completion scripts of a program for bash and zsh: the listed options, pattern names after
// a pattern option, file or folder names after the options that take them.
std::string bash_completion(std::string_view program, std::span<const OptionEntry> table);
std::string zsh_completion(std::string_view program, std::span<const OptionEntry> table);

}  // namespace octascope
