// The renderer's host: a headless host that can force one pattern row, print the run frame by
// frame, record a video frame every so many frames and keep a progress line going.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

#include "host/headless/headless_host.h"
#include "host/headless/progress.h"
#include "host/headless/video.h"
#include "host/rgb.h"
#include "state/show.h"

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
        char* const begin = buf_.get();
        used_ = static_cast<size_t>(std::to_chars(begin + used_, begin + size, v).ptr - begin);
    }
    void end_line() {
        buf_[used_++] = '\n';
        if (used_ > size - 256) flush();
    }
    void flush() {
        std::fwrite(buf_.get(), 1, used_, stdout);
        used_ = 0;
    }

  private:
    static constexpr size_t size = 1 << 16;
    std::unique_ptr<char[]> buf_ = std::make_unique<char[]>(size);
    size_t used_ = 0;
};

class RenderHost : public HeadlessPlatform {
  public:
    static constexpr FrameHooks frame_hooks{.choose_row = true, .on_pick = true, .on_frame = true};

    RenderHost(uint64_t frames, std::optional<uint16_t> seed, int row, bool trace)
        : HeadlessPlatform(seed), budget_(frames), forced_row_(row), trace_(trace) {}

    // Video frame k (from 1) is the screen after k * speed / fps frames.
    void record(VideoEncoder& video, const Adapter& adapter, int scale, uint64_t speed, int fps) {
        video_ = &video;
        adapter_ = &adapter;
        scale_ = scale;
        speed_ = speed;
        fps_ = static_cast<uint64_t>(fps);
        rgb_.resize(static_cast<size_t>(frame_width) * frame_height * 3 * scale * scale);
        next_capture_ = speed_ / fps_;
        plan_next_stop();
    }

    void show_progress(Progress& progress) {
        progress_ = &progress;
        next_progress_ = 0;
        plan_next_stop();
    }

    // The turns up to the next video frame or progress line; one at a time for a trace, whose
    // lines carry each turn's number.
    uint64_t frames_before_key_test() {
        if (frames_drawn() == next_stop_) stop_here();
        return budget_.frames_before_key_test(trace_ ? 1 : next_stop_ - frames_drawn());
    }

    uint64_t frames_drawn() const { return budget_.frames_drawn(); }

    int16_t choose_row(int16_t drawn_row) const { return forced_row(drawn_row, forced_row_); }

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
    static constexpr uint64_t never = std::numeric_limits<uint64_t>::max();
    static constexpr uint64_t progress_interval = 1 << 16;

    void stop_here() {
        const uint64_t n = frames_drawn();
        while (video_ != nullptr && n == next_capture_) {
            convert_to_rgb(*adapter_, scale_, rgb_.data());
            if (!video_->write_frame(rgb_.data())) {  // the encoder keeps the reason
                video_ = nullptr;
                budget_.end_now();
                break;
            }
            next_capture_ = (++captured_ + 1) * speed_ / fps_;
        }
        if (progress_ != nullptr && n >= next_progress_) {
            progress_->update(n);
            next_progress_ = n + progress_interval;
        }
        plan_next_stop();
    }

    void plan_next_stop() {
        next_stop_ = std::min(video_ ? next_capture_ : never, progress_ ? next_progress_ : never);
    }

    FrameBudget budget_;
    int forced_row_;
    bool trace_;
    TraceWriter out_;
    uint64_t next_stop_ = never;
    VideoEncoder* video_ = nullptr;
    const Adapter* adapter_ = nullptr;
    int scale_ = 1;
    uint64_t speed_ = 1, fps_ = 1, captured_ = 0, next_capture_ = never;
    std::vector<uint8_t> rgb_;
    Progress* progress_ = nullptr;
    uint64_t next_progress_ = never;
};

}  // namespace octascope
