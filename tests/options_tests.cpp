// The tools' shared option grammar: how an echoed value is shown on a terminal, and which name a
// slip is taken for ("did you mean"), for the renderer's options and the pattern names.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "../apps/octascope-render/options.h"
#include "host/options.h"

namespace octascope {
namespace {

using namespace std::string_literals;

TEST(ShownValue, EscapesWhatWouldActOnATerminalAndCutsALongValue) {
    const std::string forty(40, 'a');
    const std::string forty_euros = [] {
        std::string text;
        for (int i = 0; i < 40; ++i) text += "\u20ac";
        return text;
    }();
    struct Case {
        std::string value;
        std::string shown;
    } const cases[] = {
        {"", ""},
        {"plain-value 12", "plain-value 12"},
        {"5\nfoo", "5\\nfoo"},
        {"a\r\tb", "a\\r\\tb"},
        {"--bogus\x1b[31mRED", "--bogus\\x1b[31mRED"},
        {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
        {"nul\0here"s, "nul\\x00here"},
        {"back\\slash", "back\\slash"},  // kept, so that showing twice changes nothing
        // Well-formed UTF-8 is kept; the C1 controls (U+0080 to U+009F) are not.
        {"gr\u00fc\u00df \u20ac \U0001F600", "gr\u00fc\u00df \u20ac \U0001F600"},
        {"\u009b31m", "\\xc2\\x9b31m"},
        {"\u00a0", "\u00a0"},
        // Every bidirectional control as \u and its code point; the letters beside them kept.
        {"a\u202eb", "a\\u202eb"},
        {"\u202a\u202b\u202c\u202d", "\\u202a\\u202b\\u202c\\u202d"},
        {"\u2066\u2067\u2068\u2069", "\\u2066\\u2067\\u2068\\u2069"},
        {"\u061c\u200e\u200f", "\\u061c\\u200e\\u200f"},
        {"\u200d\u2029\u2065\u206a\u202f", "\u200d\u2029\u2065\u206a\u202f"},
        {"\u05e9\u05dc\u05d5\u05dd \u0627", "\u05e9\u05dc\u05d5\u05dd \u0627"},
        // Bytes that are not UTF-8, each on its own: stray, overlong, surrogate, too high, cut
        // short.
        {"\xff", "\\xff"},
        {"a\x80z", "a\\x80z"},
        {"\xc0\xaf", "\\xc0\\xaf"},
        {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"\xe2\x82", "\\xe2\\x82"},
        {"\xe2\x82z", "\\xe2\\x82z"},
        // Cut after 40 characters, however many bytes each has or escapes take.
        {forty, forty},
        {forty + "b", forty + "\u2026"},
        {forty_euros, forty_euros},
        {forty_euros + "x", forty_euros + "\u2026"},
        {std::string(39, 'a') + "\n", std::string(39, 'a') + "\\n"},
        {std::string(40, '\x1b') + "x",
         [] {
             std::string text;
             for (int i = 0; i < 40; ++i) text += "\\x1b";
             return text + "\u2026";
         }()},
        {std::string(39, 'a') + "\xff\xfe", std::string(39, 'a') + "\\xff\u2026"},
        {std::string(39, 'a') + "\u202e\u202e", std::string(39, 'a') + "\\u202e\u2026"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shown_value(c.value), c.shown) << c.value;
        // What is shown is shown again unchanged.
        EXPECT_EQ(shown_name(c.shown), c.shown) << c.value;
    }
    // A name is escaped alike but shown whole.
    EXPECT_EQ(shown_name(forty + "/b\n.png"), forty + "/b\\n.png");
}

// The parser echoes what it refuses through shown_value: one line, nothing raw.
TEST(ShownValue, TheParsersMessagesEchoValuesShown) {
    struct Case {
        std::vector<const char*> args;
        std::string error;
    } const cases[] = {
        {{"--seed", "5\nfoo", "--trace"},
         "--seed: '5\\nfoo' is not a whole number from 0 to 65535"},
        {{"--bogus\x1b[31mRED"}, "unknown option '--bogus\\x1b[31mRED' (see --help)"},
        {{"\xff"}, "'\\xff' is not an option (see --help)"},
        {{"--seed", "1\u202e2"}, "--seed: '1\\u202e2' is not a whole number from 0 to 65535"},
        {{"--frames", "1234567890123456789012345678901234567890123"},
         "--frames: '1234567890123456789012345678901234567890\u2026' is not a whole number from 0 "
         "to 18446744073709551614"},
        {{"--pattern", "\x1b]0;title\x07"},
         "--pattern: '\\x1b]0;title\\x07' is neither a row from 0 to 18 nor a pattern's name (see "
         "--list-patterns)"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parse_render_options(c.args, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

// The hint a slip of an option gets from the renderer, as its whole message.
TEST(DidYouMean, AnOptionsSlipNamesTheOneItIsLikelyFor) {
    struct Case {
        std::vector<const char*> args;
        const char* hint;  // nullptr: no hint
    } const cases[] = {
        // One letter too many, too few, changed or two swapped; the beginning of one name.
        {{"--seeds", "5"}, "--seed"},
        {{"--fram", "10"}, "--frames"},
        {{"--sede=5"}, "--seed"},
        {{"-pallete", "x"}, "--palette"},
        {{"--list-pattern"}, "--list-patterns"},
        {{"--vidoe", "x.gif"}, "--video"},
        {{"--gal", "x"}, "--gallery"},
        {{"--helo"}, "--help"},
        // An edit before being held in a name; held in one name.
        {{"--patterns"}, "--pattern"},
        {{"--tterns"}, "--list-patterns"},
        // The beginning of several names, or held in several: none of them.
        {{"--s", "5"}, nullptr},
        {{"--sc"}, nullptr},
        {{"--pa"}, nullptr},
        {{"--ra"}, nullptr},
        // As many edits as the slip has letters, or more than two: nothing.
        {{"--ab"}, nullptr},
        {{"-x"}, nullptr},
        {{"--bogus"}, nullptr},
        {{"--"}, nullptr},
        // What has no dash is no slip of an option.
        {{"seed"}, nullptr},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parse_render_options(c.args, error)) << c.args[0];
        const std::string typed =
            std::string(c.args[0]).substr(0, std::string(c.args[0]).find('='));
        if (c.hint != nullptr) {
            EXPECT_EQ(error, "unknown option '" + typed + "'; did you mean " + c.hint + "?");
        } else {
            EXPECT_EQ(error.find("did you mean"), std::string::npos) << error;
        }
    }
}

TEST(DidYouMean, APatternsSlipNamesTheRowItIsLikelyFor) {
    struct Case {
        const char* slip;
        const char* hint;  // nullptr: no hint
    } const cases[] = {
        {"spiral", "square-spiral"},       // held in one name
        {"field", "parabola-field"},       // held in one name
        {"diagonal", "diagonal-stripes"},  // the beginning of one (and held in others)
        {"billard", "billiard"},           // an edit
        {"lisajous", "lissajous"},
        {"stripes", nullptr},  // held in two
        {"bla", "blades"},     // the beginning of one, held in another
        {"d", nullptr},
        {"19", nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(likely_pattern(c.slip),
                  c.hint ? std::optional<std::string_view>(c.hint) : std::nullopt)
            << c.slip;
        std::string error;
        const std::vector<const char*> args = {"--pattern", c.slip, "--trace"};
        EXPECT_FALSE(parse_render_options(args, error)) << c.slip;
        EXPECT_EQ(error.ends_with(c.hint ? "; did you mean "s + c.hint + "?" : "--list-patterns)"),
                  true)
            << error;
    }
}

// The rule over any names: a beginning before an edit before being held in a name.
TEST(DidYouMean, ABeginningBeatsAnEditAndAnEditBeatsAHolder) {
    const std::vector<std::string_view> names = {"seed", "speed", "seeds-of-time", "reseed",
                                                 "time-of-day"};
    struct Case {
        std::string_view slip;
        std::optional<size_t> likely;
    } const cases[] = {
        {"seeds", 2},            // begins one, though an edit from "seed"
        {"eeds", 0},             // two edits from "seed", though held in "seeds-of-time"
        {"spede", 1},            // the nearest by edits
        {"of-time", 2},          // held in one, far from all by edits
        {"-of-", std::nullopt},  // held in two
        {"se", std::nullopt},    // begins two
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(likely_name(names, c.slip), c.likely) << c.slip;
}

TEST(DidYouMean, DashHIsHelp) {
    std::string error;
    const std::vector<const char*> args = {"-h"};
    const std::optional<RenderOptions> o = parse_render_options(args, error);
    ASSERT_TRUE(o) << error;
    EXPECT_TRUE(o->help);
}

}  // namespace
}  // namespace octascope
