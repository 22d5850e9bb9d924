// The progress line of a long render on a terminal.
#include "host/headless/progress.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace octascope {

std::string time_left_text(double seconds) {
    // Beyond a million hours an estimate says nothing, and it would not fit the integer below.
    if (!(seconds >= 0 && seconds < 3.6e9)) return "\u2014";
    const auto whole = static_cast<unsigned long long>(std::llround(seconds));
    char text[32];
    if (whole < 3600) {
        std::snprintf(text, sizeof text, "%llu:%02llu", whole / 60, whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", whole / 3600, whole / 60 % 60,
                      whole % 60);
    }
    return text;
}

Progress::Progress(std::string what, uint64_t total)
    : what_(std::move(what)), total_(total), enabled_(isatty(STDERR_FILENO) == 1) {}

void Progress::update(uint64_t done) {
    if (!enabled_) return;
    const Clock::time_point now = Clock::now();
    if (now - last_ < std::chrono::milliseconds(250)) return;
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    const double left = rate > 0 ? static_cast<double>(total_ - done) / rate : -1;
    std::fprintf(stderr, "\r%s: %llu of %llu frames, %.1fM frames/s, %s left\x1b[K", what_.c_str(),
                 static_cast<unsigned long long>(done), static_cast<unsigned long long>(total_),
                 rate / 1e6, time_left_text(left).c_str());
    shown_ = true;
}

void Progress::finish() {
    if (shown_) std::fputs("\r\x1b[K", stderr);
    shown_ = false;
}

}  // namespace octascope
