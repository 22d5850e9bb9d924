// The host of a run without a screen: the adapter always "exists", the banner's key wait returns
// at once, and the frame loop's key test reports a key once the requested number of frames has
// been drawn. The calendar time can be fixed, which fixes the seed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string_view>

#include "control/frame_loop.h"

namespace octascope {

// The platform services of a run without a screen.
class HeadlessPlatform {
  public:
    explicit HeadlessPlatform(std::optional<uint16_t> seed) : seed_(seed) {}

    bool open_display() const { return true; }
    void wait_key() {}
    void set_text_mode() {}
    int64_t calendar_time() const {
        return seed_ ? int64_t{*seed_} : static_cast<int64_t>(std::time(nullptr));
    }
    void write_stdout(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

  private:
    std::optional<uint16_t> seed_;
};

// The key test of a run of a given number of frames, answered for at most `stretch` turns at a
// time. With a stretch of 1 (for a host whose observers need each turn's number) frames_drawn()
// counts the turn being drawn.
class FrameBudget {
  public:
    explicit FrameBudget(uint64_t frames, uint64_t stretch = 1)
        : frames_(frames), stretch_(stretch) {}

    uint64_t frames_before_key_test() { return frames_before_key_test(stretch_); }
    uint64_t frames_before_key_test(uint64_t at_most) {
        const uint64_t turns = std::min(frames_ - frames_drawn_, at_most);
        frames_drawn_ += turns;
        return turns;
    }
    // Frames drawn, with those of the stretch under way.
    uint64_t frames_drawn() const { return frames_drawn_; }
    // Reports a key at the next test: the run ends with the stretch under way.
    void end_now() { frames_ = frames_drawn_; }

  private:
    uint64_t frames_;
    uint64_t stretch_;
    uint64_t frames_drawn_ = 0;
};

class HeadlessHost : public HeadlessPlatform, public FrameBudget {
  public:
    static constexpr FrameHooks frame_hooks{};

    HeadlessHost(uint64_t frames, std::optional<uint16_t> seed, uint64_t stretch = 1)
        : HeadlessPlatform(seed), FrameBudget(frames, stretch) {}
};

}  // namespace octascope
