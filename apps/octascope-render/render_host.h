// The renderer's host: a headless host that can force one pattern row and print the run frame by
// frame.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdio>

#include "core/show.h"
#include "host/headless/headless_host.h"

namespace octascope {

// Buffered decimal lines on stdout, fast enough for millions of frames.
class TraceWriter {
  public:
    ~TraceWriter() { flush(); }
    void word(const char* w) {
        while (*w) buf_[used_++] = *w++;
    }
    void number(int64_t v) {
        buf_[used_++] = ' ';
        used_ = static_cast<size_t>(std::to_chars(buf_ + used_, buf_ + sizeof buf_, v).ptr - buf_);
    }
    void end_line() {
        buf_[used_++] = '\n';
        if (used_ > sizeof buf_ - 256) flush();
    }
    void flush() {
        std::fwrite(buf_, 1, used_, stdout);
        used_ = 0;
    }

  private:
    char buf_[1 << 16];
    size_t used_ = 0;
};

class RenderHost : public HeadlessHost {
  public:
    RenderHost(uint64_t frames, std::optional<uint16_t> seed, int forced_row, bool trace)
        : HeadlessHost(frames, seed), forced_row_(forced_row), trace_(trace) {}

    int16_t choose_row(int16_t drawn_row) const {
        return forced_row_ < 0 ? drawn_row : static_cast<int16_t>(forced_row_);
    }

    void on_pick(int16_t row, int16_t run_duration, bool clear) {
        if (!trace_) return;
        out_.word("pick");
        out_.number(static_cast<int64_t>(frames_drawn()));
        out_.number(row);
        out_.number(run_duration);
        out_.number(clear ? 1 : 0);
        out_.end_line();
    }

    void on_frame(const Show& s) {
        if (!trace_) return;
        out_.word("frame");
        out_.number(static_cast<int64_t>(frames_drawn()));
        out_.number(s.pen_x);
        out_.number(s.pen_y);
        out_.number(s.pen_colour);
        out_.end_line();
    }

    void finish(const Show& s) {
        if (!trace_) return;
        out_.word("rng");
        out_.number(s.random.state);
        out_.end_line();
        out_.flush();
    }

  private:
    int forced_row_;
    bool trace_;
    TraceWriter out_;
};

}  // namespace octascope
