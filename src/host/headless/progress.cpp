// The progress line of a long render on a terminal.
#include "host/headless/progress.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace octascope {

// Turns counts of finished frames into a one-line status on stderr. The three text functions are
// pure formatters, and progress_text joins the other two into the line. Progress throttles calls
// to update, keeps a ring of recent samples and derives rate and remaining time from the oldest
// one. A call to finish erases whatever line is showing.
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

std::string rate_text(double per_second) {
    double v = per_second;
    const char* unit = "";
    // Each pass divides by 1000 and moves up a unit, so 41234 becomes 41.234 with "k" and prints
    // as "41.2k". Past "G" the number just grows.
    for (const char* larger : {"k", "M", "G"}) {
        if (!(v >= 1000)) break;
        v /= 1000;
        unit = larger;
    }
    const char* format = *unit == 0 ? "%.0f%s" : v < 10 ? "%.2f%s" : v < 100 ? "%.1f%s" : "%.0f%s";
    char text[32];
    std::snprintf(text, sizeof text, format, v, unit);
    return text;
}

std::string progress_text(const std::string& what, uint64_t done, uint64_t total, double rate,
                          double seconds_left) {
    char text[160];
    // Zero total counts as complete, which avoids dividing by zero. The cast below truncates, so
    // 199999 of 200000 shows 99%, not 100%.
    const double share = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1;
    std::snprintf(text, sizeof text, "%s: %llu of %llu frames (%d%%), %s frames/s, %s left",
                  what.c_str(), static_cast<unsigned long long>(done),
                  static_cast<unsigned long long>(total), static_cast<int>(share * 100),
                  rate_text(rate).c_str(), time_left_text(seconds_left).c_str());
    return text;
}

Progress::Progress(std::string what, uint64_t total)
    : what_(std::move(what)), total_(total), enabled_(isatty(STDERR_FILENO) == 1) {
    // The start is the first sample, so even the first line has something to measure from.
    recent_[0] = {start_, 0};
    taken_ = 1;
}

void Progress::update(uint64_t done) {
    if (!enabled_) return;
    const Clock::time_point now = Clock::now();
    if (now < next_) return;
    next_ = now + std::chrono::milliseconds(250);
    // The oldest of the last `samples` lines, four seconds back at most.
    const Sample& since = recent_[taken_ < samples ? 0 : taken_ % samples];
    const double seconds = std::chrono::duration<double>(now - since.time).count();
    const double rate =
        seconds > 0 && done >= since.done ? static_cast<double>(done - since.done) / seconds : 0;
    const double left = rate > 0 ? static_cast<double>(total_ - done) / rate : -1;
    // This overwrites the slot `since` refers to once the ring is full, so the rate must be worked
    // out first.
    recent_[taken_++ % samples] = {now, done};
    std::fprintf(stderr, "\r%s\x1b[K", progress_text(what_, done, total_, rate, left).c_str());
    shown_ = true;
}

void Progress::finish() {
    if (shown_) std::fputs("\r\x1b[K", stderr);
    shown_ = false;
}

}  // namespace octascope
