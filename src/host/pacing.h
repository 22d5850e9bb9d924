// Real-time pacing of the frame loop: how many frames are due before the next present, so that the
// show keeps a steady speed whatever the display's refresh and however long a present takes. Which
// frames are drawn never depends on it, only when they are seen.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace octascope {

// Seconds on the steady clock, the time the pacers of the hosts run on.
inline double monotonic_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class FramePacer {
  public:
    // A show that falls behind by more than max_lag_seconds (a stalled desktop, a suspended
    // machine) slows down for that while rather than rushing.
    explicit FramePacer(double frames_per_second, double max_lag_seconds = 0.25)
        : speed_(frames_per_second), max_lag_(max_lag_seconds) {}

    void start(double now_seconds) {
        start_ = now_seconds;
        frames_ = 0;
    }

    // The frames to run from now until the next present; at least one, so the show always moves.
    uint64_t frames_due(double now_seconds) {
        const double now = now_seconds;
        double target = (now - start_) * speed_;
        if (target - static_cast<double>(frames_) > max_lag_ * speed_) {
            start_ = now - (static_cast<double>(frames_) + max_lag_ * speed_) / speed_;
            target = (now - start_) * speed_;
        }
        const uint64_t due = std::max<uint64_t>(
            1, target > static_cast<double>(frames_) ? static_cast<uint64_t>(target) - frames_ : 0);
        frames_ += due;
        return due;
    }

  private:
    double speed_;    // frames per second
    double max_lag_;  // seconds
    double start_ = 0;
    uint64_t frames_ = 0;
};

}  // namespace octascope
