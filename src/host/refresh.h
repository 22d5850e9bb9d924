// When a real-time host presents: once a display refresh, or once a longer interval where one is
// asked for (a saver's -delay), on the refresh's own phase. One rule for every host, whether its
// present waits for the refresh itself (vsync, a compositor's flush) or not.
#pragma once

#include <algorithm>
#include <cmath>

namespace octascope {

class RefreshDeadline {
  public:
    // Presents every period_seconds, but never more often than the display's refresh allows.
    explicit RefreshDeadline(double refresh_rate = 60, double period_seconds = 0) {
        set_refresh_rate(refresh_rate);
        set_period(period_seconds);
    }

    // The display's rate in presents a second; not known (0 or less) is 60.
    void set_refresh_rate(double refresh_rate) noexcept {
        refresh_ = 1.0 / (refresh_rate > 0 ? refresh_rate : 60.0);
        period_ = std::max(asked_, refresh_);
    }
    // The time asked between presents, floored at one refresh.
    void set_period(double seconds) noexcept {
        asked_ = seconds;
        period_ = std::max(asked_, refresh_);
    }
    double period() const noexcept { return period_; }
    double refresh_period() const noexcept { return refresh_; }

    // The first present is due at once.
    void start(double now_seconds) noexcept { due_ = now_seconds; }

    // When the next present is due, on the steady clock.
    double due() const noexcept { return due_; }

    // The order for every host, after each present: advance(now), then wait while
    // wait_seconds(now) says so, then present again.

    // After a present: the next one is due a period after the last deadline. A host that has
    // fallen behind by more than a refresh (a slow present, a stalled desktop) skips to the first
    // deadline after now instead of catching up in a burst; one behind by less keeps its phase.
    void advance(double now_seconds) noexcept {
        due_ += period_;
        if (due_ < now_seconds - refresh_) {
            const double missed = std::floor((now_seconds - due_) / period_);
            due_ += (missed + 1) * period_;
        }
    }

    // Seconds to wait from now until the present is due. A present that comes a little early,
    // within a quarter of a refresh (a vsync in the present will have waited it out), counts as
    // on time: no wait.
    double wait_seconds(double now_seconds) const noexcept {
        const double left = due_ - now_seconds;
        return left > refresh_ / 4 ? left : 0;
    }

    // A pass of the display's own (a compositor's) at now_seconds, at which the present goes:
    // when it comes at or just before the deadline (within an eighth of a refresh), the deadlines
    // after it take its phase, so that the presents follow the passes without drifting; a pass
    // well before it (a compositor faster than the display's rate) leaves them as they are.
    void follow_pass(double now_seconds) noexcept {
        if (now_seconds > due_ - refresh_ / 8) due_ = now_seconds;
    }

  private:
    double refresh_ = 1.0 / 60;  // seconds
    double asked_ = 0;
    double period_ = 1.0 / 60;
    double due_ = 0;
};

}  // namespace octascope
