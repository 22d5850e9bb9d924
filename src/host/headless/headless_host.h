// The host of a run without a screen: the adapter always "exists", the banner's key wait returns
// at once, and the frame loop's key test reports a key once the requested number of frames has
// been drawn. The calendar time can be fixed, which fixes the seed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string_view>

namespace octascope {

class HeadlessHost {
  public:
    HeadlessHost(uint64_t frames, std::optional<uint16_t> seed) : frames_(frames), seed_(seed) {}

    bool display_available() const { return true; }
    void wait_key() {}
    void set_text_mode() {}
    int64_t calendar_time() const {
        return seed_ ? int64_t{*seed_} : static_cast<int64_t>(std::time(nullptr));
    }
    void write_stdout(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

    bool key_waiting() {
        if (frames_drawn_ == frames_) return true;
        ++frames_drawn_;
        return false;
    }

    uint64_t frames_drawn() const { return frames_drawn_; }
    // Reports a key at the next test: the run ends after the frame being drawn.
    void end_now() { frames_ = frames_drawn_; }

  private:
    uint64_t frames_;
    std::optional<uint16_t> seed_;
    uint64_t frames_drawn_ = 0;
};

}  // namespace octascope
