// A single progress line on stderr for long work, rewritten in place: first within half a second,
// then four times a second; nothing at all when stderr is not a terminal.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

namespace octascope {

// Seconds as M:SS, or H:MM:SS from an hour on; a dash when there is no meaningful estimate
// (negative, not finite, or beyond a million hours).
std::string time_left_text(double seconds);

// A rate in the unit that fits, with three figures: "950", "41.2k", "312M".
std::string rate_text(double per_second);

// The line: "video: 123456 of 200000 frames (61%), 41.2k frames/s, 0:02 left".
std::string progress_text(const std::string& what, uint64_t done, uint64_t total, double rate,
                          double seconds_left);

class Progress {
  public:
    // `what` names the work, `total` the frames it will take.
    Progress(std::string what, uint64_t total);
    ~Progress() { finish(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Frames done so far; prints when it is time for a line. Cheap enough to call often.
    void update(uint64_t done);
    // Clears the line.
    void finish();

  private:
    using Clock = std::chrono::steady_clock;
    struct Sample {
        Clock::time_point time;
        uint64_t done;
    };
    // The rate and the time left come from the last few seconds, so that they follow the work
    // as it is now (a video's encoding, after a fast start) without jumping about.
    static constexpr size_t samples = 16;

    std::string what_;
    uint64_t total_;
    bool enabled_;
    bool shown_ = false;
    Clock::time_point start_ = Clock::now();
    Clock::time_point next_ = start_ + std::chrono::milliseconds(500);
    std::array<Sample, samples> recent_{};
    size_t taken_ = 0;
};

}  // namespace octascope
