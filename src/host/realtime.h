// The show in real time, for every host with a screen: the show, its pacing and its keyboard
// buffer in one object, stepped once a display refresh. A host presents the picture, reads its
// events into keys(), and calls refresh() with the time; refresh takes the show through its own
// start-up order (the banner, its key, the frames, the ending key) and runs the frames that are
// due. The key is tested before every turn, answered for the stretch between two refreshes, in
// which no key can arrive. run_realtime is that loop, for one show or several side by side.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "control/detect.h"
#include "control/frame_loop.h"
#include "control/startup.h"
#include "display/adapter.h"
#include "host/keyboard.h"
#include "host/pacing.h"
#include "host/speed.h"
#include "state/show.h"

namespace octascope {

// Where the seed comes from when the banner's key is taken: the calendar clock's seconds, of which
// the show keeps the low 16 bits. A function and what it reads, so that no host's clock is global.
struct SeedClock {
    uint16_t (*read)(const void* context) = nullptr;
    const void* context = nullptr;

    uint16_t operator()() const noexcept { return read != nullptr ? read(context) : 0; }

    // The calendar_time() of a host.
    template <class Host>
    static SeedClock of(const Host& host) noexcept {
        return {[](const void* h) {
                    return static_cast<uint16_t>(static_cast<const Host*>(h)->calendar_time());
                },
                &host};
    }
};

class RealtimeShow {
  public:
    enum class Phase {
        idle,     // nothing shown yet
        banner,   // the banner is up, waiting for its key
        running,  // the frames run
        ended,    // a key ended the show, and was taken
    };

    // A host that presents less often than max_lag_seconds passes a longer lag, so that the show
    // keeps its speed between presents.
    explicit RealtimeShow(double frames_per_second = show_speed, double max_lag_seconds = 0.25)
        : pacer_(frames_per_second, max_lag_seconds) {}

    // The start-up up to the banner's key: the mode set and the banner's text. The banner's key
    // seeds the show from `seed`, read at that moment.
    void open_banner(SeedClock seed) noexcept {
        enter_banner(show_);
        seed_ = seed;
        phase_ = Phase::banner;
    }

    // A show with no banner and no key to start it (a screensaver): seeded and started at once,
    // paced from now.
    void begin(uint16_t seed, double now_seconds) noexcept {
        start_show(show_, seed);
        start_running(now_seconds);
    }

    // One refresh, after the host has read its events. At the banner a waiting key is taken and
    // the show leaves the banner, seeded from the clock; the first frames come at the next
    // refresh, after the cleared screen has been seen. While running, a waiting key is taken and
    // ends the show; else the frames due by now run, unless the show is paused. Returns the phase
    // after the refresh.
    Phase refresh(double now_seconds) noexcept {
        switch (phase_) {
            case Phase::banner:
                if (keys_.key_waiting()) {
                    keys_.take();
                    leave_banner(show_, seed_());
                    start_running(now_seconds);
                }
                break;
            case Phase::running:
                if (keys_.key_waiting()) {
                    keys_.take();
                    phase_ = Phase::ended;
                } else if (!paused_) {
                    const uint64_t due = pacer_.frames_due(now_seconds);
                    run_turns(show_, due);
                    frames_run_ += due;
                }
                break;
            case Phase::idle:
            case Phase::ended:
                break;
        }
        return phase_;
    }

    // A paused show runs no frames and holds its picture (a still held on a screen); a key still
    // ends it. After a pause, or a time without refreshes (a hidden page), the show goes on from
    // the frame where it stopped, paced from now.
    void pause() noexcept { paused_ = true; }
    void resume(double now_seconds) noexcept {
        paused_ = false;
        pacer_.start(now_seconds);
    }
    bool paused() const noexcept { return paused_; }

    Phase phase() const noexcept { return phase_; }
    bool ended() const noexcept { return phase_ == Phase::ended; }
    // Frames run since the show left its banner.
    uint64_t frames_run() const noexcept { return frames_run_; }

    KeyboardBuffer& keys() noexcept { return keys_; }
    const Adapter& adapter() const noexcept { return show_.adapter; }
    Show& show() noexcept { return show_; }
    const Show& show() const noexcept { return show_; }

  private:
    void start_running(double now_seconds) noexcept {
        start_frames(show_);
        pacer_.start(now_seconds);
        frames_run_ = 0;
        phase_ = Phase::running;
    }

    Show show_{};
    FramePacer pacer_;
    KeyboardBuffer keys_;
    SeedClock seed_{};
    Phase phase_ = Phase::idle;
    bool paused_ = false;
    uint64_t frames_run_ = 0;
};

// A host with a screen that runs a loop of its own: it shows the picture at the display's next
// refresh, and reads the events since the last refresh into the keyboard buffer (a closed window
// or an ending signal closes the buffer), waiting out the refresh where presenting did not.
template <class H>
concept RealtimeHost = requires(H& h, const Adapter& a, KeyboardBuffer& keys) {
    { h.present(a) } -> std::same_as<void>;
    { h.read_events(keys) } -> std::same_as<double>;  // seconds on the steady clock, now
};

// The refreshes of a show from where it is until it ends.
template <RealtimeHost Host>
void run_realtime(RealtimeShow& rt, Host& host) {
    while (!rt.ended()) {
        host.present(rt.adapter());
        rt.refresh(host.read_events(rt.keys()));
    }
}

// Several shows on one refresh clock, each on a screen of its own (a saver on every monitor):
// screen i presents show i, then one wait for the refresh reads every screen's events into its
// show's keyboard buffer.
template <class H>
concept RealtimeScreens = requires(H& h, size_t i, const Adapter& a,
                                   std::span<RealtimeShow* const> shows) {
    { h.present(i, a) } -> std::same_as<void>;
    { h.read_events(shows) } -> std::same_as<double>;  // seconds on the steady clock, now
};

// The refreshes of every show until any one ends.
template <RealtimeScreens Screens>
void run_realtime(std::span<RealtimeShow* const> shows, Screens& screens) {
    for (;;) {
        for (size_t i = 0; i < shows.size(); ++i) screens.present(i, shows[i]->adapter());
        const double now = screens.read_events(shows);
        bool ended = false;
        for (RealtimeShow* rt : shows) ended |= rt->refresh(now) == RealtimeShow::Phase::ended;
        if (ended) return;
    }
}

// The platform services of a host that runs the whole show in real time.
template <class H>
concept RealtimeShowHost = RealtimeHost<H> && requires(H& h, const H& c, std::string_view text) {
    { h.open_display() } -> std::same_as<bool>;      // can the adapter be shown at all
    { h.set_text_mode() } -> std::same_as<void>;     // leave the graphics mode
    { c.calendar_time() } -> std::same_as<int64_t>;  // seconds since the epoch
    { h.write_stdout(text) } -> std::same_as<void>;
};

// The show from start to end in real time, in the order of run_main; returns the exit status.
template <RealtimeShowHost Host>
int run_show(RealtimeShow& rt, Host& host) {
    if (detect_card(host) == 0) {
        host.write_stdout(no_adapter_message);
        return exit_no_adapter;
    }
    rt.open_banner(SeedClock::of(host));
    run_realtime(rt, host);
    host.set_text_mode();
    return 0;
}

}  // namespace octascope
