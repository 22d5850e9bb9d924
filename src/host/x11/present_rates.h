// The saver's frame-rate caption: how many pictures it presented a second and how many frames of
// the show it ran a second, over the last whole second, as a line each.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace octascope {

class PresentRates {
  public:
    // One present at `now` (seconds on the steady clock), when the show has run `frames` frames
    // in all. True when the text has changed: once a second, the first a second after the first
    // present.
    bool count(double now, uint64_t frames) noexcept {
        if (presents_ < 0) {
            start_ = now;
            start_frames_ = frames;
            presents_ = 0;
        }
        ++presents_;
        const double elapsed = now - start_;
        if (elapsed < 1) return false;
        const int n = std::snprintf(text_, sizeof text_, "%.1f presents/s\n%.0f frames/s",
                                    (presents_ - 1) / elapsed,
                                    static_cast<double>(frames - start_frames_) / elapsed);
        length_ = n < 0 ? 0 : std::min(static_cast<size_t>(n), sizeof text_ - 1);
        start_ = now;
        start_frames_ = frames;
        presents_ = 1;
        return true;
    }

    // Empty until the first second is over.
    std::string_view text() const noexcept { return {text_, length_}; }

  private:
    double start_ = 0;
    uint64_t start_frames_ = 0;
    long presents_ = -1;  // since start_, counting the one at start_; -1 before the first
    char text_[64] = {};
    size_t length_ = 0;
};

}  // namespace octascope
