// octascope.exe's settings and its place among Windows' idle rules: its variables' on/off words
// over the screensaver's saved Gentle, which system commands each kind of window
// refuses, and the display kept on only when asked, read back from the thread's execution state.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "host/win32/win32_host.h"
#include "show_settings.h"

namespace octascope {
namespace {

TEST(ShowSettings, TheGentleVariableWinsOverTheSavedGentle) {
    struct Case {
        const char* gentle;      // OCTASCOPE_GENTLE, null where unset
        bool saved;              // the dialog's Gentle
        const char* keep_awake;  // OCTASCOPE_KEEP_AWAKE
        ShowSettings settings;
        bool warned;
    } const cases[] = {
        {nullptr, false, nullptr, {false, false}, false},
        {nullptr, true, nullptr, {true, false}, false},
        {"", true, nullptr, {true, false}, false},  // empty: as unset
        {"1", false, nullptr, {true, false}, false},
        {"On", false, nullptr, {true, false}, false},
        {"0", true, nullptr, {false, false}, false},
        {"off", true, nullptr, {false, false}, false},
        // A word not understood fails safe, and says so.
        {"2", false, nullptr, {true, false}, true},
        {"gentle", false, nullptr, {true, false}, true},
        // Kept awake only when its variable says on.
        {nullptr, false, "1", {false, true}, false},
        {nullptr, false, "yes", {false, true}, false},
        {nullptr, false, "0", {false, false}, false},
        {nullptr, false, "", {false, false}, false},
        {nullptr, false, "awake", {false, false}, false},
        {"0", true, "on", {false, true}, false},
    };
    for (const Case& c : cases) {
        SaverSettings saved;
        saved.gentle = c.saved;
        std::string warning;
        EXPECT_EQ(show_settings(c.gentle, c.keep_awake, saved, warning), c.settings)
            << (c.gentle ? c.gentle : "(unset)") << " " << c.saved << " "
            << (c.keep_awake ? c.keep_awake : "(unset)");
        EXPECT_EQ(!warning.empty(), c.warned) << warning;
    }
}

TEST(IdleRules, OnlyAWindowKeptAwakeRefusesTheScreensaverAndTheMonitorsSleep) {
    struct Case {
        InputRule rule;
        bool keep_awake;
        unsigned command;
        bool refused;
    } const cases[] = {
        {InputRule::keys, false, SC_SCREENSAVE, false},
        {InputRule::keys, false, SC_MONITORPOWER, false},
        {InputRule::keys, true, SC_SCREENSAVE, true},
        {InputRule::keys, true, SC_MONITORPOWER, true},
        {InputRule::keys, true, SC_MONITORPOWER | 2, true},  // the low bits are Windows' own
        {InputRule::keys, true, SC_CLOSE, false},
        // A running saver is not started again, and the monitor may sleep under it.
        {InputRule::saver, false, SC_SCREENSAVE, true},
        {InputRule::saver, false, SC_MONITORPOWER, false},
        {InputRule::preview, true, SC_SCREENSAVE, false},
        {InputRule::preview, false, SC_MONITORPOWER, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refuses_system_command(c.rule, c.keep_awake, c.command), c.refused)
            << static_cast<int>(c.rule) << " " << c.keep_awake << " " << std::hex << c.command;
    }
}

// The execution state the show's host leaves while its window is open: the previous state that
// the next call returns.
EXECUTION_STATE state_while_open(bool keep_awake) {
    SetThreadExecutionState(ES_CONTINUOUS);
    Win32Host host;
    host.set_keep_awake(keep_awake);
    EXPECT_TRUE(host.open_display());
    const EXECUTION_STATE open = SetThreadExecutionState(ES_CONTINUOUS);
    SetThreadExecutionState(open);
    host.set_text_mode();
    return open;
}

TEST(IdleRules, TheShowKeepsTheDisplayOnOnlyWhenAsked) {
    EXPECT_EQ(state_while_open(false), static_cast<EXECUTION_STATE>(ES_CONTINUOUS));
    EXPECT_EQ(state_while_open(true),
              static_cast<EXECUTION_STATE>(ES_CONTINUOUS | ES_DISPLAY_REQUIRED));
    // And lets it go at the end.
    EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), static_cast<EXECUTION_STATE>(ES_CONTINUOUS));
}

}  // namespace
}  // namespace octascope
