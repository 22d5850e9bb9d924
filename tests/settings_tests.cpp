// The user's settings as the show and the saver read them: every word of the gentle variable, the
// settings file's lines, its hostile forms, and which of option, environment and file wins.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/settings.h"
#include "host/speed.h"
#include "options.h"

namespace octascope {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<const char*>;

// A folder of the test's own, given as XDG_CONFIG_HOME, and its settings file.
class SettingsFolder {
  public:
    // Makes the folder for the configuration but no settings file, so a test that does not call
    // write() sees the case without a file.
    SettingsFolder() {
        // mkdtemp replaces the six X characters in place with a unique ending, so it needs a
        // writable buffer, and root_ can be set only after it has succeeded.
        std::string name = (fs::temp_directory_path() / "octascope-settings-XXXXXX").string();
        if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("no temporary folder");
        root_ = name;
        fs::create_directory(root_ / "octascope");
    }
    // The error_code form is used because an exception leaving a destructor would end the program.
    // Removal is recursive, so it also takes away a folder or FIFO that a test put in the file's
    // place.
    ~SettingsFolder() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // Returns a temporary string. Callers may take its c_str() inside a call, as the helpers below
    // do, but must not keep that pointer past the statement.
    std::string config_home() const { return root_.string(); }
    fs::path file() const { return root_ / "octascope" / "octascope.conf"; }
    // Binary mode and the explicit length keep the bytes as given, including \r and NUL. The
    // stream is a temporary, so it is flushed and closed at the end of the statement, before the
    // settings are read.
    void write(std::string_view text) const {
        std::ofstream(file(), std::ios::binary).write(text.data(), std::streamsize(text.size()));
    }

  private:
    // The destructor deletes this folder, so pass the object by reference; a copy would delete it
    // too early.
    fs::path root_;
};

// What the show takes: the environment over the file, off when neither chooses.
bool show_gentle(const char* value, const SettingsFolder& folder, std::string& warnings) {
    // The home folder is null, so the settings can come only from the test's folder and from
    // value, not from the account running the tests. The name "octascope" is what the warnings
    // begin with.
    const Settings s =
        user_settings(value, folder.config_home().c_str(), nullptr, "octascope", warnings);
    // gentle is empty when neither the variable nor the file chose, which is different from a
    // chosen off.
    return s.gentle.value_or(false);
}

// What the saver takes with `args` on its command line.
SaverOptions saver(const char* value, const SettingsFolder& folder, const Args& args,
                   std::string& warnings) {
    const Settings s =
        user_settings(value, folder.config_home().c_str(), nullptr, "octascope-saver", warnings);
    // Kept apart from warnings: a bad option fails the test at once, while complaints about the
    // settings go back to the caller to be checked.
    std::string error;
    const std::optional<SaverOptions> o = parse_saver_options(args, nullptr, error, s);
    // An ASSERT cannot be used in a function that returns a value, so a failure is recorded here
    // and default options are returned, which lets the caller go on.
    EXPECT_TRUE(o) << error;
    return o.value_or(SaverOptions{});
}

// Counts newlines, so a last line without one is not counted; a result of 1 means one line that is
// properly ended.
size_t lines(const std::string& text) {
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

// Capitals and surrounding white space do not matter, and a blank value is the same as an unset
// one. A word that is not understood turns gentle on and warns, so a mistyped value does not
// silently lose the gentler show.
TEST(GentleSetting, EveryWordAtTheShowAndTheSaver) {
    struct Case {
        const char* value;  // null: unset
        bool gentle;
        bool warns;
    } const cases[] = {
        {nullptr, false, false},    {"", false, false},     {"   ", false, false},
        {"1", true, false},         {"yes", true, false},   {"true", true, false},
        {"on", true, false},        {"YES", true, false},   {"True", true, false},
        {"oN", true, false},        {"1 ", true, false},    {"1\n", true, false},
        {" \ton\r\n", true, false}, {"0", false, false},    {"no", false, false},
        {"false", false, false},    {"off", false, false},  {"OFF", false, false},
        {"No", false, false},       {" 0\n", false, false}, {"FALSE\t", false, false},
        {"maybe", true, true},      {"2", true, true},      {"1 0", true, true},
        {"y", true, true},          {"onn", true, true},    {"-1", true, true},
        {"\x1b[31m", true, true},   {"\xff", true, true},
    };
    // With no file in the folder, the result depends on the variable and the options alone.
    const SettingsFolder folder;  // no settings file
    for (const Case& c : cases) {
        const std::string where = c.value ? shown_name(c.value) : "(unset)";
        std::string warnings;
        EXPECT_EQ(show_gentle(c.value, folder, warnings), c.gentle) << where;
        if (c.warns) {
            // One line naming the variable and the words it takes, the value shown safely.
            EXPECT_EQ(lines(warnings), 1u) << where << ": " << warnings;
            EXPECT_TRUE(warnings.starts_with("octascope: OCTASCOPE_GENTLE takes " +
                                             std::string(switch_words)))
                << warnings;
            // The raw escape byte must not reach the terminal, where it could start a control
            // sequence.
            EXPECT_EQ(warnings.find('\x1b'), warnings.npos) << warnings;
        } else {
            EXPECT_EQ(warnings, "") << where;
        }
        // Cleared so that the count below covers the saver's warnings alone, without those of the
        // show.
        warnings.clear();
        EXPECT_EQ(saver(c.value, folder, {}, warnings).gentle, c.gentle) << where;
        EXPECT_EQ(lines(warnings), c.warns ? 1u : 0u) << where;
        // The saver's options win over the variable.
        EXPECT_TRUE(saver(c.value, folder, {"-gentle"}, warnings).gentle) << where;
        EXPECT_FALSE(saver(c.value, folder, {"--no-gentle"}, warnings).gentle) << where;
        // Of two opposite options the last wins, here --gentle, even when the variable says off.
        EXPECT_TRUE(saver(c.value, folder, {"-no-gentle", "--gentle"}, warnings).gentle) << where;
    }
}

TEST(SettingsFile, ValuesCommentsMistakesAndWhatWins) {
    // The line is a comment, yet it is refused: the limit applies to the line as written. With a
    // limit of 1024 it holds 1025 characters before its newline.
    const std::string long_line = std::string(settings_max_line + 1, '#') + "\n";
    struct Case {
        // A std::string and not a plain pointer, because one row holds a NUL byte. That row gives
        // the length 14 explicitly: twelve characters, the NUL and the newline.
        std::string text;   // the file's text; "-" for no file
        // Null means unset. An empty value leaves the choice to the file, as a blank one does.
        const char* value;  // OCTASCOPE_GENTLE
        Args args;          // the saver's options
        bool gentle;
        uint64_t speed;
        std::optional<uint16_t> seed;
        // Compared as a beginning only, so a row may stop early, as ":1: speed takes" does. The
        // number is the line in the file, counting blank lines: colour after two empty lines is
        // reported as :3:.
        std::string warning;  // what the one line of warning says after the file's name; "": none
    } const cases[] = {
        {"-", nullptr, {}, false, show_speed, std::nullopt, ""},
        {"", nullptr, {}, false, show_speed, std::nullopt, ""},
        {"gentle = on\n", nullptr, {}, true, show_speed, std::nullopt, ""},
        {"# mine\n\n  gentle=Yes   # for my eyes\r\nspeed = 500\n\tseed\t=\t7\n",
         nullptr,
         {},
         true,
         500,
         7,
         ""},
        {"\xef\xbb\xbfseed = 65535", nullptr, {}, false, show_speed, 65535, ""},
        {"gentle = off\nspeed = 2000000\nseed = 0\n", nullptr, {}, false, max_speed, 0, ""},
        {"gentle =\n", nullptr, {}, false, show_speed, std::nullopt, ""},
        // The environment over the file, an option over both.
        {"gentle = on\n", "0", {}, false, show_speed, std::nullopt, ""},
        {"gentle = off\n", "yes", {}, true, show_speed, std::nullopt, ""},
        {"gentle = off\n", "", {}, false, show_speed, std::nullopt, ""},
        {"gentle = on\n", "no", {"-gentle"}, true, show_speed, std::nullopt, ""},
        {"gentle = on\n", "on", {"-no-gentle"}, false, show_speed, std::nullopt, ""},
        {"speed = 500\nseed = 7\n", nullptr, {"--speed", "9", "-seed", "3"}, false, 9, 3, ""},
        // A line that is not a setting: the file is gentle on, and nothing else of it is taken.
        {"speed = 500\ngentle = maybe\n",
         nullptr,
         {},
         true,
         show_speed,
         std::nullopt,
         ":2: gentle takes 1, yes, true, on or 0, no, false, off, not 'maybe'"},
        {"speed = 0\n",
         nullptr,
         {},
         true,
         show_speed,
         std::nullopt,
         ":1: speed takes a whole number from 1 to 2000000, not '0'"},
        {"speed = 2000001\n", nullptr, {}, true, show_speed, std::nullopt, ":1: speed takes"},
        {"speed = fast\n", nullptr, {}, true, show_speed, std::nullopt, ":1: speed takes"},
        {"seed = 65536\n",
         nullptr,
         {},
         true,
         show_speed,
         std::nullopt,
         ":1: seed takes a whole number from 0 to 65535, not '65536'"},
        {"seed = -1\n", nullptr, {}, true, show_speed, std::nullopt, ":1: seed takes"},
        {"seed = 0x10\n", nullptr, {}, true, show_speed, std::nullopt, ":1: seed takes"},
        {"\n\ncolour = red\n",
         nullptr,
         {},
         true,
         show_speed,
         std::nullopt,
         ":3: unknown setting 'colour' (gentle, speed or seed)"},
        {"gentel = on\n",
         nullptr,
         {},
         true,
         show_speed,
         std::nullopt,
         ":1: unknown setting 'gentel'; did you mean gentle?"},
        {"gentle on\n",
         nullptr,
         {},
         true,
         show_speed,
         std::nullopt,
         ":1: 'gentle on' is not key = value"},
        {"gentle = off\ngentle = off\n",
         nullptr,
         {},
         true,
         show_speed,
         std::nullopt,
         ":2: gentle is given twice"},
        {"seed = 1\n" + long_line,
         nullptr,
         {},
         true,
         show_speed,
         std::nullopt,
         ":2: is longer than 1024 characters"},
        {std::string("gentle = off\0\n", 14),
         nullptr,
         {},
         true,
         show_speed,
         std::nullopt,
         ":1: holds a NUL byte"},
        {"\x1b]0;title\x07 = 1\n",
         nullptr,
         {},
         true,
         show_speed,
         std::nullopt,
         ":1: unknown setting '\\x1b]0;title\\x07'"},
        // The environment and the options still win over a file that is refused.
        {"gentle = maybe\n", "off", {}, false, show_speed, std::nullopt, ":1: gentle takes"},
        {"gentle = maybe\n",
         nullptr,
         {"-no-gentle"},
         false,
         show_speed,
         std::nullopt,
         ":1: gentle takes"},
        // Too large to be settings, though every line is a comment.
        {std::string(settings_max_bytes / 2, '\n') + std::string(settings_max_bytes / 2 + 1, '#'),
         nullptr,
         {},
         true,
         show_speed,
         std::nullopt,
         ": is larger than 65536 bytes"},
    };
    // Each case gets a fresh folder, so no file is left over from the case before.
    for (const Case& c : cases) {
        const SettingsFolder folder;
        // "-" leaves the file missing, while an empty text writes an empty file; both must give
        // the defaults without a warning.
        if (c.text != "-") folder.write(c.text);
        const std::string where = shown_value(c.text);
        std::string warnings;
        const SaverOptions o = saver(c.value, folder, c.args, warnings);
        EXPECT_EQ(o.gentle, c.gentle) << where;
        EXPECT_EQ(o.speed, static_cast<double>(c.speed)) << where;
        EXPECT_EQ(o.seed, c.seed) << where;
        std::string show_warnings;
        // The show takes no saver options, so it is compared only where the row has none and both
        // programs should agree.
        if (c.args.empty()) {
            EXPECT_EQ(show_gentle(c.value, folder, show_warnings), c.gentle) << where;
        }
        if (c.warning.empty()) {
            EXPECT_EQ(warnings, "") << where;
            continue;
        }
        // The largest row is 32768 newlines and 32769 # characters, 65537 bytes in all, one over
        // the limit. Its last line is too long as well, but the size is what is reported, with no
        // line number after the file's name.
        const std::string expected = "octascope-saver: " + folder.file().string() + c.warning;
        EXPECT_TRUE(warnings.starts_with(expected)) << where << "\n" << warnings;
        EXPECT_EQ(lines(warnings), 1u) << where << "\n" << warnings;
        // With the start, the single newline and this ending all checked, a refused file gives one
        // whole line that also says what was done instead.
        EXPECT_TRUE(warnings.ends_with("; the file is read as gentle = on alone\n")) << warnings;
    }
}

// Whatever stands in the file's place, the reading ends at once, with gentle on and one line.
TEST(SettingsFile, RefusesWhatIsNotAFile) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing. They return
        // nothing, which the ASSERT in the second one needs.
        void (*make)(const fs::path&);
    } const cases[] = {
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        const SettingsFolder folder;
        // The folder's constructor made only the parent, so the path is still free for a folder or
        // a FIFO.
        c.make(folder.file());
        std::string warnings;
        // Opening a FIFO for reading normally waits until someone opens it for writing. Nobody
        // does here, so a reader that waited would hang the test.
        EXPECT_TRUE(show_gentle(nullptr, folder, warnings)) << c.what;
        EXPECT_EQ(warnings, "octascope: " + folder.file().string() +
                                ": is not a file; the file is read as gentle = on alone\n")
            << c.what;
    }
}

// A configuration folder that is unset, empty or relative is passed over for .config in the home
// folder. The home folder must be absolute too; when neither can be used there is no path, and so
// no file to read.
TEST(SettingsFile, IsFoundByTheConfigurationFolder) {
    struct Case {
        const char* config_home;
        const char* home;
        std::optional<std::string> path;
    } const cases[] = {
        {"/c", "/h", "/c/octascope/octascope.conf"},
        {nullptr, "/h", "/h/.config/octascope/octascope.conf"},
        {"", "/h", "/h/.config/octascope/octascope.conf"},
        {"relative", "/h", "/h/.config/octascope/octascope.conf"},
        {nullptr, nullptr, std::nullopt},
        {"relative", "also", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(settings_path(c.config_home, c.home), c.path)
            << (c.config_home ? c.config_home : "unset") << " " << (c.home ? c.home : "unset");
    }
}

}  // namespace
}  // namespace octascope
