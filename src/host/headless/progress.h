// A single progress line on stderr for long work, rewritten in place a few times a second; nothing
// at all when stderr is not a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace octascope {

// Seconds as M:SS, or H:MM:SS from an hour on; a dash when there is no meaningful estimate
// (negative, not finite, or beyond a million hours).
std::string time_left_text(double seconds);

class Progress {
  public:
    // `what` names the work, `total` the frames it will take.
    Progress(std::string what, uint64_t total);
    ~Progress() { finish(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Frames done so far; prints when a quarter second has passed since the last line.
    void update(uint64_t done);
    // Clears the line.
    void finish();

  private:
    using Clock = std::chrono::steady_clock;
    std::string what_;
    uint64_t total_;
    bool enabled_;
    bool shown_ = false;
    Clock::time_point start_ = Clock::now();
    Clock::time_point last_ = start_;
};

}  // namespace octascope
