// When the show's follower of an X desktop acts: mapping its window until it is mapped, holding the
// keyboard while the window is settling without the focus, and asking the window manager for the
// full screen and the focus. A pure class of times in seconds on the steady clock, so that every
// decision is a number a test can pin; X11Desk (host/xlib/x11_desk.h) carries them out.
//
// The keyboard is held only for as long as the show must to be sure of its keys: from the moment
// its window is mapped until the focus is the window's, within the settling time after the window
// was mapped, unmapped or taken over, or the manager changed. The focus counts as the window's once
// it has stayed there for a moment: a manager that is starting passes it about just after giving
// it, and a key typed then would go astray. Once the focus is the window's, or the settling time
// is over, the keyboard is let go, and a grab another client already holds (a locker's) is left to
// it until the next settling.
#pragma once

namespace octascope {

class DeskSchedule {
  public:
    // A map request is made again this long after the last one until the window is mapped: a
    // window manager that is starting may drop it.
    static constexpr double map_period_seconds = 0.5;
    // How long after a manager came, or took the window over, the show follows it: a manager that
    // is starting takes the window over some moments after it names itself, and ignores what it
    // is asked before that.
    static constexpr double settle_seconds = 2;
    // How often the manager is asked while settling, on the phase of the settling's start.
    static constexpr double ask_period_seconds = 0.125;
    // How long the focus must stay with the window before it counts as given.
    static constexpr double focus_hold_seconds = 0.5;

    // The outcome of a grab of the keyboard: held, held by another client, or refused for now
    // (another reason), to be tried again at the next frame.
    enum class Grab { held, taken, not_yet };

    // The window was asked to be mapped.
    void map_asked(double now) noexcept { next_map_ = now + map_period_seconds; }
    bool map_due(double now) const noexcept { return !mapped_once_ && now >= next_map_; }

    // The following starts now: the window was just made, or a window manager came or went.
    void settle(double now) noexcept {
        settle_until_ = now + settle_seconds;
        next_ask_ = now;
        grab_refused_ = false;
    }
    // The window was mapped. The grab is asked for anew, as after an unmapping.
    void mapped(double now) noexcept {
        mapped_once_ = true;
        held_ = false;
        focused_since_ = -1;
        settle(now);
    }
    // The window was unmapped, or taken over (reparented) by a window manager, which unmaps it
    // and maps it again in its frame: the focus may be elsewhere when it is back, and the grab is
    // asked for anew. (SDL keeps the remapping of a takeover to itself.)
    void unmapped(double now) noexcept {
        held_ = false;
        focused_since_ = -1;
        settle(now);
    }
    bool settling(double now) const noexcept { return now < settle_until_; }
    bool keyboard_held() const noexcept { return held_; }

    // Whether the window has the focus now, as seen at each frame while settling or holding.
    void saw_focus(double now, bool focused) noexcept {
        if (!focused) {
            focused_since_ = -1;
        } else if (focused_since_ < 0) {
            focused_since_ = now;
        }
    }
    // Whether the focus has stayed with the window long enough to count as given.
    bool focus_given(double now) const noexcept {
        return focused_since_ >= 0 && now - focused_since_ >= focus_hold_seconds;
    }

    // Whether to grab the keyboard now.
    bool grab_due(double now) const noexcept {
        return mapped_once_ && !held_ && !grab_refused_ && settling(now) && !focus_given(now);
    }
    void grabbed(Grab outcome) noexcept {
        held_ = outcome == Grab::held;
        // Another client holds the keyboard: not taken from it, nor asked for again until the
        // next settling.
        grab_refused_ = outcome == Grab::taken;
    }
    // Whether to let the keyboard go now: the focus is given, or the settling is over.
    bool release_due(double now) const noexcept {
        return held_ && (focus_given(now) || !settling(now));
    }
    void released() noexcept { held_ = false; }

    // Whether to ask the manager (or, without one, to take the focus) now.
    bool ask_due(double now) const noexcept { return settling(now) && now >= next_ask_; }
    // Asked at now: the next time is a period after the last one, or the first such time after
    // now where a slow frame has passed several.
    void asked(double now) noexcept {
        next_ask_ += ask_period_seconds;
        while (next_ask_ <= now) next_ask_ += ask_period_seconds;
    }

  private:
    bool mapped_once_ = false;
    bool held_ = false;
    bool grab_refused_ = false;
    double next_map_ = 0;
    double settle_until_ = 0;
    double next_ask_ = 0;
    double focused_since_ = -1;  // since when the window has had the focus; -1 while it has not
};

}  // namespace octascope
