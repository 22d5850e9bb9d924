// The screensaver's command line as Windows passes it, and its settings through the registry of
// the test run's wine prefix.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "saver_options.h"

namespace octascope {
namespace {

using Mode = SaverCommand::Mode;

std::optional<SaverCommand> parse(std::vector<std::string_view> args,
                                  std::string* error = nullptr) {
    std::string e;
    auto command = parse_saver_command(args, e);
    if (error != nullptr) *error = e;
    return command;
}

TEST(SaverCommand, TakesWhatWindowsPasses) {
    struct Case {
        std::vector<std::string_view> args;
        Mode mode;
        uintptr_t window;
    };
    const Case cases[] = {
        {{}, Mode::settings, 0},
        {{"/s"}, Mode::full_screen, 0},
        {{"/S"}, Mode::full_screen, 0},
        {{"-s"}, Mode::full_screen, 0},
        {{"/p", "1234"}, Mode::preview, 1234},
        {{"/P:66798"}, Mode::preview, 66798},
        {{"-p", "4294967295"}, Mode::preview, 4294967295u},
        {{"/c"}, Mode::settings, 0},
        {{"/C:3211"}, Mode::settings, 3211},
        {{"/c", "77"}, Mode::settings, 77},
        {{"/?"}, Mode::help, 0},
    };
    for (const Case& c : cases) {
        const auto command = parse(c.args);
        ASSERT_TRUE(command) << (c.args.empty() ? "(none)" : c.args[0]);
        EXPECT_EQ(command->mode, c.mode) << c.args[0];
        EXPECT_EQ(command->window, c.window) << c.args[0];
    }
}

// Each mistake is one line naming the argument that is wrong, as written and shown safely.
TEST(SaverCommand, RefusesWhatIsNotAnOptionInOneLineNamingIt) {
    struct Case {
        std::vector<std::string_view> args;
        std::string_view error;
    };
    const Case cases[] = {
        {{"s"}, "unknown argument 's' (see /?)"},
        {{"/x"}, "unknown argument '/x' (see /?)"},
        {{"/"}, "unknown argument '/' (see /?)"},
        {{"/ss"}, "unknown argument '/ss' (see /?)"},
        {{"/\x1f"}, "unknown argument '/\\x1f' (see /?)"},
        {{"/s", "-p"}, "unexpected argument '-p' after /s"},
        {{"-s", "/p", "12"}, "unexpected argument '/p' after -s"},
        {{"/s", "12"}, "unexpected argument '12' after /s"},
        {{"/s:1"}, "/s takes no window: '/s:1'"},
        {{"/p"}, "/p needs the preview's window (a number)"},
        {{"/p", "-s"}, "/p needs the preview's window (a number)"},
        {{"/p", "0"}, "/p: '0' is not a window (1 to 4294967295)"},
        {{"/p", "abc"}, "/p: 'abc' is not a window (1 to 4294967295)"},
        {{"/P", "12a"}, "/P: '12a' is not a window (1 to 4294967295)"},
        {{"/p:"}, "/p: '' is not a window (1 to 4294967295)"},
        {{"/p:-5"}, "/p: '-5' is not a window (1 to 4294967295)"},
        {{"/p", "4294967296"}, "/p: '4294967296' is not a window (1 to 4294967295)"},
        {{"/p", "1\n2"}, "/p: '1\\n2' is not a window (1 to 4294967295)"},
        {{"/c:1", "2"}, "unexpected argument '2' after /c"},
        {{"/c", "/s"}, "unexpected argument '/s' after /c"},
        {{"/p", "1", "2"}, "unexpected argument '2' after /p"},
        {{"/x\x1b[31m"}, "unknown argument '/x\\x1b[31m' (see /?)"},
        {{"/p", "1\u202e2"}, "/p: '1\\u202e2' is not a window (1 to 4294967295)"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parse(c.args, &error)) << c.args[0];
        EXPECT_EQ(error, c.error) << c.args[0];
    }
}

TEST(SaverSettings, ParsesOnlyWholeNumbersInRange) {
    EXPECT_EQ(parse_setting("1", 1, 2000000), 1u);
    EXPECT_EQ(parse_setting("2000000", 1, 2000000), 2000000u);
    EXPECT_EQ(parse_setting("00042", 0, 65535), 42u);
    for (std::string_view bad :
         {"", "0", "2000001", "-1", "+5", " 5", "5 ", "1e3", "99999999999"}) {
        EXPECT_FALSE(parse_setting(bad, 1, 2000000)) << bad;
    }
}

// In the test run's own prefix: the key is removed before and after.
class Registry : public ::testing::Test {
  protected:
    void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, settings_key); }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, settings_key); }

    static void write(const wchar_t* name, DWORD value) {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, settings_key, 0, nullptr, 0, KEY_WRITE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof value);
        RegCloseKey(key);
    }
};

TEST_F(Registry, DefaultsWithoutTheKey) {
    EXPECT_EQ(load_settings(), SaverSettings{});
    EXPECT_EQ(load_settings().speed, 20000u);
    EXPECT_TRUE(load_settings().seed_from_clock);
}

TEST_F(Registry, SavedSettingsComeBack) {
    const SaverSettings saved{12345, false, 4321, true};
    ASSERT_TRUE(save_settings(saved));
    EXPECT_EQ(load_settings(), saved);
}

TEST_F(Registry, AValueOutOfRangeKeepsItsDefault) {
    write(speed_value, 0);
    write(seed_from_clock_value, 7);
    write(seed_value, 70000);
    write(gentle_value, 2);
    EXPECT_EQ(load_settings(), SaverSettings{});
    write(speed_value, 3000000);
    write(seed_value, 65535);
    EXPECT_EQ(load_settings().speed, 20000u);
    EXPECT_EQ(load_settings().seed, 65535);
}

}  // namespace
}  // namespace octascope
