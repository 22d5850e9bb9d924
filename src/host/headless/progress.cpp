#include "host/headless/progress.h"

#include <unistd.h>

#include <cstdio>

namespace octascope {

Progress::Progress(std::string what, uint64_t total)
    : what_(std::move(what)), total_(total), enabled_(isatty(STDERR_FILENO) == 1) {}

void Progress::update(uint64_t done) {
    if (!enabled_) return;
    const Clock::time_point now = Clock::now();
    if (now - last_ < std::chrono::milliseconds(250)) return;
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    const double left = rate > 0 ? static_cast<double>(total_ - done) / rate : 0;
    std::fprintf(stderr, "\r%s: %llu of %llu frames, %.1fM frames/s, %d:%02d left\x1b[K",
                 what_.c_str(), static_cast<unsigned long long>(done),
                 static_cast<unsigned long long>(total_), rate / 1e6, static_cast<int>(left) / 60,
                 static_cast<int>(left) % 60);
    shown_ = true;
}

void Progress::finish() {
    if (shown_) std::fputs("\r\x1b[K", stderr);
    shown_ = false;
}

}  // namespace octascope
