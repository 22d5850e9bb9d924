// The X desktop follower's timing (host/xlib/desk_schedule.h) at exact times: the map retried
// until it is done, the keyboard held only while settling until the focus has stayed, the manager
// asked on the settling's own phase.
#include <gtest/gtest.h>

#include "host/xlib/desk_schedule.h"

namespace octascope {
namespace {

using Grab = DeskSchedule::Grab;

TEST(DeskSchedule, AsksForTheMapAgainEveryHalfSecondUntilTheWindowIsMapped) {
    DeskSchedule s;
    s.map_asked(10.0);
    EXPECT_FALSE(s.map_due(10.25));
    EXPECT_TRUE(s.map_due(10.5));
    s.map_asked(10.75);
    EXPECT_FALSE(s.map_due(11.0));
    EXPECT_TRUE(s.map_due(11.25));
    s.mapped(11.3);
    EXPECT_FALSE(s.map_due(100.0));
    // Unmapped later (a manager's takeover): the manager maps it again, not the show.
    s.unmapped(12.0);
    EXPECT_FALSE(s.map_due(100.0));
}

TEST(DeskSchedule, HoldsTheKeyboardOnlyWhileSettlingUntilTheFocusHasStayedHalfASecond) {
    DeskSchedule s;
    s.settle(8.0);
    EXPECT_FALSE(s.grab_due(8.0)) << "not before the window is mapped";
    s.mapped(8.0);
    ASSERT_TRUE(s.grab_due(8.0));
    s.grabbed(Grab::not_yet);
    EXPECT_TRUE(s.grab_due(8.02)) << "tried again at the next frame";
    s.grabbed(Grab::held);
    EXPECT_TRUE(s.keyboard_held());
    EXPECT_FALSE(s.grab_due(8.04));
    // The focus comes, goes (a manager passing it about) and comes back: it counts from its
    // return, half a second on.
    s.saw_focus(8.25, true);
    s.saw_focus(8.5, false);
    s.saw_focus(8.625, true);
    s.saw_focus(9.0, true);
    EXPECT_FALSE(s.release_due(9.0));
    s.saw_focus(9.125, true);
    EXPECT_TRUE(s.release_due(9.125));
    s.released();
    EXPECT_FALSE(s.keyboard_held());
    EXPECT_FALSE(s.grab_due(9.125)) << "nor taken again while the focus stays";
    // Lost again while settling: held again.
    s.saw_focus(9.25, false);
    EXPECT_TRUE(s.grab_due(9.25));
    s.grabbed(Grab::held);
    // Let go at the end of the settling, 2 s after the mapping, focus or not.
    EXPECT_FALSE(s.release_due(9.999));
    EXPECT_TRUE(s.release_due(10.0));
    s.released();
    EXPECT_FALSE(s.grab_due(10.0)) << "nor taken again once settled";
}

TEST(DeskSchedule, AnUnmappingOrAMappingAsksForTheKeyboardAgain) {
    // The grab is asked for anew when the window is unmapped (a manager's takeover) or mapped
    // anew, and the focus must stay again.
    struct Case {
        const char* what;
        void (*end)(DeskSchedule&);
    };
    const Case cases[] = {
        {"unmapped", [](DeskSchedule& s) { s.unmapped(20.0); }},
        {"mapped anew", [](DeskSchedule& s) { s.mapped(20.0); }},
    };
    for (const Case& c : cases) {
        DeskSchedule s;
        s.mapped(19.0);
        s.grabbed(Grab::held);
        s.saw_focus(19.75, true);  // not yet long enough to count
        c.end(s);
        EXPECT_FALSE(s.keyboard_held()) << c.what;
        EXPECT_TRUE(s.grab_due(20.0)) << c.what;
        EXPECT_FALSE(s.release_due(20.0)) << c.what << ": nothing held to let go";
    }
    // An unmapping starts the settling anew: a late takeover is followed for 2 s from it.
    DeskSchedule s;
    s.mapped(0.0);
    s.unmapped(30.0);
    EXPECT_TRUE(s.settling(31.999));
    EXPECT_FALSE(s.settling(32.0));
}

TEST(DeskSchedule, LeavesAKeyboardAnotherClientHoldsToItUntilTheNextSettling) {
    DeskSchedule s;
    s.mapped(5.0);
    s.grabbed(Grab::taken);
    EXPECT_FALSE(s.keyboard_held());
    EXPECT_FALSE(s.grab_due(5.02));
    EXPECT_FALSE(s.grab_due(6.5));
    // A manager that comes (or takes the window over) starts a new settling.
    s.settle(6.5);
    EXPECT_TRUE(s.grab_due(6.5));
}

TEST(DeskSchedule, AsksTheManagerOnTheSettlingsPhaseWhileItLasts) {
    DeskSchedule s;
    EXPECT_FALSE(s.ask_due(0.0)) << "nothing to follow before the first settling";
    s.settle(8.0);
    ASSERT_TRUE(s.ask_due(8.0));
    s.asked(8.0);
    EXPECT_FALSE(s.ask_due(8.1));
    ASSERT_TRUE(s.ask_due(8.125));
    // A frame late: the next time stays on the phase, not a period after the late frame.
    s.asked(8.2);
    EXPECT_TRUE(s.ask_due(8.25));
    s.asked(8.25);
    // Several periods missed (a stalled frame): the first time on the phase after now.
    s.asked(8.7);
    EXPECT_FALSE(s.ask_due(8.74));
    EXPECT_TRUE(s.ask_due(8.75));
    // Nothing is asked once the settling is over, 2 s after it began.
    s.asked(9.875);
    EXPECT_FALSE(s.ask_due(10.0));
    EXPECT_FALSE(s.ask_due(50.0));
    // A manager that comes later is followed from its coming, at once.
    s.settle(60.0);
    EXPECT_TRUE(s.ask_due(60.0));
    EXPECT_TRUE(s.settling(61.999));
    EXPECT_FALSE(s.settling(62.0));
}

}  // namespace
}  // namespace octascope
