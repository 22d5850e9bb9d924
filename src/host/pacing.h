// Real-time pacing of the frame loop: how many frames are due before the next present, so that the
// show keeps a steady speed whatever the display's refresh and however long a present takes. Which
// frames are drawn never depends on it, only when they are seen.
#pragma once

#include <algorithm>
#include <cstdint>

namespace octascope {

class FramePacer {
  public:
    // speed in frames per second; a show that falls behind by more than max_lag seconds (a
    // stalled desktop, a suspended machine) slows down for that while rather than rushing.
    explicit FramePacer(double speed, double max_lag = 0.25) : speed_(speed), max_lag_(max_lag) {}

    void start(double now) {
        start_ = now;
        frames_ = 0;
    }

    // The frames to run from now until the next present; at least one, so the show always moves.
    uint64_t frames_due(double now) {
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
    double speed_;
    double max_lag_;
    double start_ = 0;
    uint64_t frames_ = 0;
};

// Where the 640x480 picture goes in an output of the given size: enlarged by the largest whole
// factor that fits, or, on an output smaller than the picture, shrunk as far as needed keeping 4:3;
// centred either way.
struct FitRect {
    int x, y, w, h;
};

constexpr FitRect fit_picture(int out_w, int out_h, int pic_w = 640, int pic_h = 480) {
    const int k = std::min(out_w / pic_w, out_h / pic_h);
    int w, h;
    if (k >= 1) {
        w = pic_w * k;
        h = pic_h * k;
    } else if (out_w * pic_h <= out_h * pic_w) {
        w = out_w;
        h = out_w * pic_h / pic_w;
    } else {
        h = out_h;
        w = out_h * pic_w / pic_h;
    }
    return {(out_w - w) / 2, (out_h - h) / 2, w, h};
}

}  // namespace octascope
