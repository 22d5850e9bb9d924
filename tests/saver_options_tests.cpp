// The saver's command line: which window each daemon's way of starting it leads to, the options it
// takes and ignores, and the mistakes it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/speed.h"
#include "options.h"

namespace octascope {
namespace {

using Kind = X11Target::Kind;

std::optional<SaverOptions> parse(std::vector<const char*> args, const char* saver_window,
                                  std::string& error) {
    return parse_saver_options(args, saver_window, error);
}

TEST(SaverOptions, ChoosesTheWindowAsEachDaemonAsksForIt) {
    struct Case {
        std::vector<const char*> args;
        const char* saver_window;
        Kind kind;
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
        // The settings dialog appends the preview's id to the stock line: the id wins.
        {{"--root", "--window-id", "0x1a00003"}, "0x400007", Kind::window, 0x1a00003},
        {{"-install", "-visual", "default", "-fps", "-no-fps", "-noinstall", "-root"},
         nullptr,
         Kind::root,
         0},
    };
    for (const Case& c : cases) {
        std::string error;
        const std::optional<SaverOptions> o = parse(c.args, c.saver_window, error);
        const std::string where = c.args.empty() ? "(none)" : c.args.front();
        ASSERT_TRUE(o.has_value()) << where << ": " << error;
        EXPECT_EQ(o->target.kind, c.kind) << where;
        EXPECT_EQ(o->target.window, c.window) << where;
        EXPECT_FALSE(o->seed.has_value()) << where;
        EXPECT_EQ(o->speed, show_speed) << where;
    }
}

TEST(SaverOptions, TakesTheSeedAndTheSpeed) {
    std::string error;
    const std::optional<SaverOptions> o =
        parse({"--seed", "65535", "-speed", "1500.5", "--root"}, nullptr, error);
    ASSERT_TRUE(o.has_value()) << error;
    EXPECT_EQ(o->seed, 65535);
    EXPECT_EQ(o->speed, 1500.5);
    EXPECT_TRUE(parse({"--help"}, nullptr, error)->help);
}

TEST(SaverOptions, RefusesMistakesWithOneLineNamingThem) {
    struct Case {
        std::vector<const char*> args;
        const char* saver_window;
        const char* named;  // what the message must mention
    } const cases[] = {
        {{"--bogus"}, nullptr, "--bogus"},
        {{"--window-id"}, nullptr, "--window-id"},
        {{"--window-id", "0xzz"}, nullptr, "0xzz"},
        {{"--window-id", "12abc"}, nullptr, "12abc"},
        {{"--window-id", "0"}, nullptr, "0"},
        {{"--window-id", "0x"}, nullptr, "0x"},
        {{"--window-id", "-5"}, nullptr, "-5"},
        {{"--window-id", "99999999999"}, nullptr, "99999999999"},
        {{"--root"}, "window", "window"},
        {{"--seed", "65536"}, nullptr, "65536"},
        {{"--seed", "-1"}, nullptr, "-1"},
        {{"--seed", ""}, nullptr, "--seed"},
        {{"--seed", " 5"}, nullptr, " 5"},
        {{"--seed", "+5"}, nullptr, "+5"},
        {{"--speed", " 100"}, nullptr, " 100"},
        {{"--speed", "0"}, nullptr, "0"},
        {{"--speed", "fast"}, nullptr, "fast"},
        {{"--speed", "inf"}, nullptr, "inf"},
        {{"-visual"}, nullptr, "-visual"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parse(c.args, c.saver_window, error).has_value()) << c.args.front();
        EXPECT_NE(error.find(c.named), std::string::npos) << c.args.front() << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace octascope
