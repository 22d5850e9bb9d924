// The command lines of the saver and the renderer: which window each daemon's way of starting the
// saver leads to, the values and hack options it takes, the mistakes it refuses, and the one
// grammar of options and numbers that both programs read.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../apps/octascope-render/options.h"
#include "host/speed.h"
#include "options.h"

namespace octascope {
namespace {

using Kind = X11Target::Kind;
using Args = std::vector<const char*>;

// Leaves out the last argument of parse_saver_options, the user's settings, so these tests see the
// command line and the saver window alone. saver_window stands for the value of the environment
// variable, and null means that it is unset.
std::optional<SaverOptions> parse(const Args& args, const char* saver_window, std::string& error) {
    return parse_saver_options(args, saver_window, error);
}

// Each argument is put in quotes so that an empty one still shows: {"--seed", ""} becomes '--seed'
// ''. The quotes also make the text non-empty after the first argument, which is how the loop
// knows when to add a space.
std::string shown(const Args& args) {
    std::string text;
    for (const char* a : args) text += std::string(text.empty() ? "" : " ") + "'" + a + "'";
    return text.empty() ? "(none)" : text;
}

// The variable counts only together with --root: an id in it selects that window, while an unset
// or empty one selects the root window. An id given by --window-id wins over it. Ids may be
// hexadecimal or decimal, so 0x400007 and 4194311 are the same window.
TEST(SaverOptions, ChoosesTheWindowAsEachDaemonAsksForIt) {
    struct Case {
        Args args;
        const char* saver_window;
        Kind kind;
        // Zero where no id was chosen, as for own_window and root. The parser refuses 0 as an id,
        // so it cannot be mistaken for a chosen window.
        unsigned long window;
    } const cases[] = {
        {{}, nullptr, Kind::own_window, 0},
        {{}, "0x400007", Kind::own_window, 0},  // the variable alone changes nothing
        {{"--root"}, "0x400007", Kind::window, 0x400007},
        {{"-root"}, "4194311", Kind::window, 4194311},
        {{"--root"}, nullptr, Kind::root, 0},
        {{"-root"}, "", Kind::root, 0},
        {{"--window-id", "0x1A00003"}, nullptr, Kind::window, 0x1a00003},
        {{"-window-id", "27262979"}, nullptr, Kind::window, 27262979},
        {{"--window-id=0x1a00003"}, nullptr, Kind::window, 0x1a00003},
        // The settings dialog appends the preview's id to the stock line: the id wins.
        {{"--root", "--window-id", "0x1a00003"}, "0x400007", Kind::window, 0x1a00003},
        {{"-install", "-visual", "default", "-noinstall", "-root"}, nullptr, Kind::root, 0},
    };
    for (const Case& c : cases) {
        std::string error;
        const std::optional<SaverOptions> o = parse(c.args, c.saver_window, error);
        // This has to be an ASSERT and to come first, because the checks after it read through o;
        // it leaves the test when the optional is empty.
        ASSERT_TRUE(o.has_value()) << shown(c.args) << ": " << error;
        EXPECT_EQ(o->target.kind, c.kind) << shown(c.args);
        EXPECT_EQ(o->target.window, c.window) << shown(c.args);
    }
}

TEST(SaverOptions, ChoosesTheWaylandLayer) {
    struct Case {
        Args args;
        SaverLayer layer;
    } const cases[] = {
        {{}, SaverLayer::none},
        {{"--layer", "background"}, SaverLayer::background},
        {{"-layer=overlay", "-gentle"}, SaverLayer::overlay},
    };
    for (const Case& c : cases) {
        std::string error;
        // A saver window is passed for each case but --root is not, so the target has to stay
        // own_window whatever the layer. A layer given together with --root or --window-id is
        // among the mistakes refused further down.
        const std::optional<SaverOptions> o = parse(c.args, "0x400007", error);
        ASSERT_TRUE(o.has_value()) << shown(c.args) << ": " << error;
        EXPECT_EQ(o->layer, c.layer) << shown(c.args);
        EXPECT_EQ(o->target.kind, Kind::own_window) << shown(c.args);
    }
}

// The switches -fps and -gentle have opposite forms, and the last one given decides: -fps -no-fps
// ends off, -no-fps -fps ends on. Such a pair does not count as an option given twice.
TEST(SaverOptions, TakesTheSeedTheSpeedAndTheHackOptions) {
    struct Case {
        Args args;
        // Nothing when no seed was given, which must stay distinct from a given seed of 0.
        std::optional<uint16_t> seed;
        double speed;
        bool fps;
        // Both ends of the range, 0 and 1000000, are taken here; 1000001 is among the refused
        // values in the test of mistakes.
        uint32_t delay_us;
        bool gentle;
    } const cases[] = {
        {{}, std::nullopt, show_speed, false, 0, false},
        {{"--seed", "65535", "-speed", "1500"}, 65535, 1500, false, 0, false},
        {{"-seed=0", "--speed=2000000"}, 0, 2000000, false, 0, false},
        {{"-fps"}, std::nullopt, show_speed, true, 0, false},
        {{"--fps", "-delay", "20000"}, std::nullopt, show_speed, true, 20000, false},
        {{"-delay", "0"}, std::nullopt, show_speed, false, 0, false},
        {{"--delay=1000000"}, std::nullopt, show_speed, false, 1000000, false},
        // A hack's default resources may say -no-fps after the settings dialog's -fps, or before.
        {{"-fps", "-no-fps"}, std::nullopt, show_speed, false, 0, false},
        {{"-no-fps", "-fps"}, std::nullopt, show_speed, true, 0, false},
        {{"-gentle"}, std::nullopt, show_speed, false, 0, true},
        {{"-gentle", "-no-gentle"}, std::nullopt, show_speed, false, 0, false},
        {{"--no-gentle", "--gentle", "-fps"}, std::nullopt, show_speed, true, 0, true},
    };
    for (const Case& c : cases) {
        std::string error;
        const std::optional<SaverOptions> o = parse(c.args, nullptr, error);
        ASSERT_TRUE(o.has_value()) << shown(c.args) << ": " << error;
        EXPECT_EQ(o->seed, c.seed) << shown(c.args);
        // Comparing doubles exactly works here because a double holds whole numbers up to 2000000
        // without rounding.
        EXPECT_EQ(o->speed, c.speed) << shown(c.args);
        EXPECT_EQ(o->fps, c.fps) << shown(c.args);
        EXPECT_EQ(o->delay_us, c.delay_us) << shown(c.args);
        EXPECT_EQ(o->gentle, c.gentle) << shown(c.args);
        EXPECT_FALSE(o->help) << shown(c.args);
    }
    // A request for help succeeds even when a later argument is wrong: -h followed by --bogus
    // gives options with help set, not an error.
    for (const Args& help : {Args{"--help"}, Args{"-help"}, Args{"-h"}, Args{"-h", "--bogus"}}) {
        std::string error;
        const std::optional<SaverOptions> o = parse(help, nullptr, error);
        ASSERT_TRUE(o.has_value()) << shown(help) << ": " << error;
        EXPECT_TRUE(o->help) << shown(help);
    }
}

TEST(SaverOptions, RefusesMistakesWithOneLineNamingThem) {
    struct Case {
        Args args;
        const char* saver_window;
        // It is searched for as a substring, so a row may give just the bad value or a whole
        // phrase with the suggested option.
        const char* named;  // what the message must mention
    } const cases[] = {
        {{"--bogus"}, nullptr, "--bogus"},
        {{"root"}, nullptr, "root"},
        {{"--window-id"}, nullptr, "--window-id"},
        {{"--window-id", "0xzz"}, nullptr, "0xzz"},
        {{"--window-id", "12abc"}, nullptr, "12abc"},
        {{"--window-id", "0"}, nullptr, "0"},
        {{"--window-id", "0x"}, nullptr, "0x"},
        {{"--window-id", "-5"}, nullptr, "-5"},
        {{"--window-id", "99999999999"}, nullptr, "99999999999"},
        {{"--root"}, "window", "window"},
        {{"--seed", "65536"}, nullptr, "65536"},
        {{"--seed", ""}, nullptr, "--seed"},
        {{"--speed", "0"}, nullptr, "0"},
        {{"--speed", "2000001"}, nullptr, "2000001"},
        {{"--speed", "fast"}, nullptr, "fast"},
        {{"--window-id", "1\u2067x"}, nullptr, "1\\u2067x"},
        {{"--root"}, "0x1\u202e", "0x1\\u202e"},
        {{"-delay", "1000001"}, nullptr, "1000001"},
        {{"-delay"}, nullptr, "-delay"},
        {{"-fps=1"}, nullptr, "-fps"},
        {{"-visual"}, nullptr, "-visual"},
        {{"--seed", "1", "-seed", "2"}, nullptr, "-seed is given twice"},
        {{"-root", "--root"}, nullptr, "--root is given twice"},
        {{"-fps", "--fps"}, nullptr, "--fps is given twice"},
        {{"--sed", "5"}, nullptr, "unknown option '--sed'; did you mean --seed?"},
        {{"-dealy=100"}, nullptr, "unknown option '-dealy'; did you mean --delay?"},
        {{"--layer", "top"}, nullptr, "bad layer: top"},
        {{"--layer", "Overlay"}, nullptr, "Overlay"},
        {{"--layer"}, nullptr, "--layer"},
        {{"--layer", "overlay", "--root"}, nullptr, "--layer draws on Wayland"},
        {{"--window-id", "0x1a00003", "--layer", "background"},
         nullptr,
         "--layer draws on Wayland"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parse(c.args, c.saver_window, error).has_value()) << shown(c.args);
        EXPECT_NE(error.find(c.named), std::string::npos) << shown(c.args) << ": " << error;
        // There is no newline even at the end, so whoever prints the message has to end the line.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

// A number as written after an option, and what it is taken for.
struct NumberCase {
    const char* text;
    // 18446744073709551615 is the largest value 64 bits can hold; one more has to be refused, not
    // wrapped round to 0.
    std::optional<uint64_t> whole;  // nothing: refused as a whole number
    // A point needs digits on both sides, so "1." and ".5" are refused here too.
    // 18446744073709551616 does not fit a uint64_t but is 2 to the power 64, which a double holds
    // exactly; the literal for one less rounds to that same double.
    std::optional<double> fraction;
};
// Two tests share this table, so a row added here is also tried as a seed and as a speed in both
// programs. Leading zeros do not mean octal: 007 is 7.
const NumberCase number_cases[] = {
    {"0", 0, 0.0},
    {"5", 5, 5.0},
    {"007", 7, 7.0},
    {"18446744073709551615", UINT64_MAX, 18446744073709551615.0},
    {"18446744073709551616", std::nullopt, 18446744073709551616.0},
    {"1.5", std::nullopt, 1.5},
    {"10.25", std::nullopt, 10.25},
    {"1.", std::nullopt, std::nullopt},
    {".5", std::nullopt, std::nullopt},
    {"1.2.3", std::nullopt, std::nullopt},
    {"", std::nullopt, std::nullopt},
    {" 5", std::nullopt, std::nullopt},
    {"5 ", std::nullopt, std::nullopt},
    {"+5", std::nullopt, std::nullopt},
    {"-5", std::nullopt, std::nullopt},
    {"0x10", std::nullopt, std::nullopt},
    {"1e6", std::nullopt, std::nullopt},
    {"inf", std::nullopt, std::nullopt},
    {"nan", std::nullopt, std::nullopt},
    {"1,5", std::nullopt, std::nullopt},
};

TEST(OptionGrammar, NumbersAreDecimalDigitsWithPerhapsAFraction) {
    for (const NumberCase& c : number_cases) {
        // Comparing the optionals checks refusal and value at once: they are equal when both are
        // empty or when both hold the same number.
        EXPECT_EQ(parse_whole(c.text), c.whole) << "'" << c.text << "'";
        EXPECT_EQ(parse_fraction(c.text), c.fraction) << "'" << c.text << "'";
    }
}

// The seed and the speed, which both programs take, are taken or refused alike by both.
TEST(OptionGrammar, TheSaverAndTheRendererReadTheSameNumbers) {
    struct Option {
        const char* spelling;
        uint64_t low, high;  // the range both programs take
    } const options[] = {{"--seed", 0, 65535}, {"-speed", 1, saver_max_speed}};
    for (const NumberCase& c : number_cases) {
        for (const Option& option : options) {
            const std::string where = std::string(option.spelling) + " '" + c.text + "'";
            const Args args = {option.spelling, c.text};
            // Only the renderer is given --video. The same two arguments stand in the lines it has
            // to accept, so a refusal comes from the number under test.
            const Args render_args = {option.spelling, c.text, "--video", "x.gif"};
            std::string saver_error, render_error;
            const std::optional<SaverOptions> saver = parse(args, nullptr, saver_error);
            const std::optional<RenderOptions> render =
                parse_render_options(render_args, render_error);
            // Both ends of the range count as taken. "0" is taken as a seed but not as a speed,
            // whose range starts at 1; "1.5" has no whole value and is refused for both. c.whole
            // is tested first because the comparisons read through it.
            const bool taken = c.whole && *c.whole >= option.low && *c.whole <= option.high;
            EXPECT_EQ(saver.has_value(), taken) << where << ": " << saver_error;
            EXPECT_EQ(render.has_value(), taken) << where << ": " << render_error;
            // When both programs accept, their values must agree. When the text is no whole
            // number, the wording is compared. A whole number out of range, such as 0 for -speed,
            // takes neither branch, as its refusal is already checked above.
            if (saver && render) {
                EXPECT_EQ(saver->seed, render->seed) << where;
                // The renderer leaves its speed empty when none is given, so the default is filled
                // in before comparing. That makes the check hold for the --seed rows as well.
                EXPECT_EQ(saver->speed, static_cast<double>(render->speed.value_or(show_speed)))
                    << where;
            } else if (!c.whole) {
                // Refused in the same words; only the ranges differ.
                const std::string words =
                    std::string(option.spelling) + ": '" + c.text + "' is not a whole number from ";
                // rfind with position 0 can match only at the start, so the message must begin
                // with these words, with no program name before them.
                EXPECT_EQ(saver_error.rfind(words, 0), 0u) << saver_error;
                EXPECT_EQ(render_error.rfind(words, 0), 0u) << render_error;
            }
        }
    }
}

// --pattern takes each row of the table by its number or its name, and nothing else.
TEST(OptionGrammar, PatternsByTheirRowOrTheirNameInTheTable) {
    // The loop follows the table's own size, so a new row is tested without a change here.
    for (int row = 0; row < pattern_rows; ++row) {
        const std::string number = std::to_string(row);
        const std::string name(pattern_table[static_cast<size_t>(row)].name);
        for (const std::string& text : {number, name}) {
            std::string error;
            // Args holds bare pointers, so text must outlive the call; it refers to a string in
            // the loop's list, which lives until the loop ends.
            const Args args = {"--pattern", text.c_str(), "--trace"};
            const std::optional<RenderOptions> o = parse_render_options(args, error);
            ASSERT_TRUE(o.has_value()) << text << ": " << error;
            EXPECT_EQ(o->pattern, row) << text;
        }
    }
    // Names are matched exactly: other capitals or a trailing space are refused. "19" has to lie
    // past the last row; if the table grows to twenty rows, the loop above will expect it to be
    // taken and this entry must change.
    for (const char* text : {"19", "spiral", "Square-Spiral", "square-spiral ", "", "-1"}) {
        std::string error;
        const Args args = {"--pattern", text, "--trace"};
        EXPECT_FALSE(parse_render_options(args, error).has_value()) << "'" << text << "'";
        EXPECT_NE(error.find("see --list-patterns"), std::string::npos) << error;
    }
}

// Options given twice, in any spelling, are refused by both programs.
TEST(OptionGrammar, AnOptionGivenTwiceIsRefusedByBoth) {
    // Repeating the same value is still a mistake, and so is mixing one dash with two or a
    // separate value with the = form.
    const Args twice[] = {
        {"--seed", "1", "--seed", "1"},
        {"--seed=1", "-seed", "2"},
        {"-speed", "100", "--speed=100"},
    };
    for (const Args& args : twice) {
        std::string saver_error, render_error;
        Args render_args = args;
        render_args.insert(render_args.end(), {"--video", "x.gif"});
        EXPECT_FALSE(parse(args, nullptr, saver_error).has_value()) << shown(args);
        EXPECT_FALSE(parse_render_options(render_args, render_error).has_value()) << shown(args);
        EXPECT_NE(saver_error.find("is given twice"), std::string::npos) << saver_error;
        EXPECT_NE(render_error.find("is given twice"), std::string::npos) << render_error;
    }
}

// Each program's --help lists every option its table lists, and states the grammar.
TEST(OptionGrammar, EachHelpShowsItsTableAndTheGrammar) {
    // help is taken by value because its newlines are turned into spaces, so that a phrase still
    // matches when the help text breaks a line inside it.
    const auto check = [](std::span<const OptionEntry> table, std::string help) {
        std::replace(help.begin(), help.end(), '\n', ' ');
        for (const OptionEntry& entry : table) {
            // An entry with an empty help text may be missing from the usage without failing the
            // test.
            if (entry.help.empty()) continue;
            // The two spaces in front make this match an indented entry, not a mention of the name
            // after a single space in a sentence.
            EXPECT_NE(help.find("  " + std::string(entry.name)), std::string::npos) << entry.name;
        }
        EXPECT_NE(help.find("One dash works as well as two"), std::string::npos) << help;
        EXPECT_NE(help.find("no option may be given twice"), std::string::npos) << help;
        EXPECT_NE(help.find("Numbers are decimal digits"), std::string::npos) << help;
    };
    check(saver_options, saver_usage());
    check(render_options, render_usage());
}

}  // namespace
}  // namespace octascope
