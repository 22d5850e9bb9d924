// The renderer's host: a headless host of a stretch of the run that can force one pattern row,
// print the stretch frame by frame, record its video frames and keep a progress line going.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "control/forced_row.h"
#include "host/headless/headless_host.h"
#include "host/headless/progress.h"
#include "host/headless/video.h"
#include "host/trace.h"
#include "state/show.h"

namespace octascope {

// Where the frames a run presents go (a video, a flash count): frame k (from 0) of `count`, shown
// at (k + 1) / fps seconds into the stretch. False ends the run; the sink keeps the reason.
class PresentSink {
  public:
    virtual ~PresentSink() = default;
    virtual bool present(const Adapter& a, uint64_t k) = 0;
};

// The show's loop from where it stands: start_frames and the first frames are behind it.
template <FrameHost Host>
void continue_frames(Show& s, Host& host) {
    while (uint64_t turns = host.frames_before_key_test()) run_turns(s, host, turns);
}

// A stretch of a run: `frames` frames after the `first_frame` frames before it, which are behind
// the show. Trace: whether the stretch is printed frame by frame; a stretch that is not watches no
// single frame, so the frame loop runs each run's turns in its pattern's own loop.
template <bool Trace>
class RenderHost {
  public:
    static constexpr FrameHooks frame_hooks{
        .choose_row = true, .on_pick = Trace, .on_frame = Trace};

    RenderHost(uint64_t frames, int row, uint64_t first_frame = 0)
        : budget_(frames),
          frames_(frames),
          first_frame_(first_frame),
          forced_(ForcedRow::of(row)),
          traced_frames_(first_frame) {
        if constexpr (Trace) out_.header();
    }

    // The stretch's presents, by video_frame_at: the first is the screen a present's time after
    // the stretch begins, the last the screen at its end.
    void record(PresentSink& sink, const Adapter& adapter, uint64_t speed, int fps) {
        sink_ = &sink;
        adapter_ = &adapter;
        speed_ = speed;
        fps_ = fps;
        video_frames_ = video_frame_count(frames_, speed_, fps_);
        next_capture_ = video_frame_at(0, frames_, speed_, fps_);
        plan_next_stop();
    }

    void show_progress(Progress& progress) {
        progress_ = &progress;
        next_progress_ = 0;
        plan_next_stop();
    }

    // The turns up to the next video frame or progress line; for a trace at most a short stretch,
    // so that a failed write ends the run soon.
    uint64_t frames_before_key_test() {
        if (frames_drawn() == next_stop_) stop_here();
        const uint64_t turns = next_stop_ - frames_drawn();
        return budget_.frames_before_key_test(Trace ? std::min(turns, trace_stretch) : turns);
    }

    uint64_t frames_drawn() const { return budget_.frames_drawn(); }

    int16_t choose_row(int16_t drawn_row) const { return forced_.choose_row(drawn_row); }

    void on_pick(int16_t row, int16_t run_duration, bool clear) requires Trace {
        // The turn under way; standard output failed: nothing more to say.
        if (!out_.pick(traced_frames_ + 1, row, run_duration, clear)) budget_.end_now();
    }

    void on_frame(const Show& s) requires Trace {
        if (!out_.frame(++traced_frames_, s)) budget_.end_now();
    }

    // The trace's last line and the final flush; the errno of a failed trace write, or 0.
    int finish(const Show& s) {
        if constexpr (Trace) {
            out_.rng(s.random.state);
            out_.flush();
            return out_.sink().failure();
        } else {
            return 0;
        }
    }

  private:
    static constexpr uint64_t never = std::numeric_limits<uint64_t>::max();
    // Frames between two looks at the clock for the progress line: a few milliseconds' worth at
    // the slowest, a pattern loop's turns with a video frame each.
    static constexpr uint64_t progress_interval = 1 << 16;
    static constexpr uint64_t trace_stretch = 4096;

    void stop_here() {
        const uint64_t n = frames_drawn();
        bool captured = false;
        while (sink_ != nullptr && n == next_capture_ && captured_ < video_frames_) {
            captured = true;
            if (!sink_->present(*adapter_, captured_)) {  // the sink keeps the reason
                sink_ = nullptr;
                budget_.end_now();
                break;
            }
            ++captured_;
            next_capture_ = captured_ < video_frames_
                                ? video_frame_at(captured_, frames_, speed_, fps_)
                                : never;
        }
        if (progress_ != nullptr && (n >= next_progress_ || captured)) {
            progress_->update(first_frame_ + n);
            next_progress_ = n + progress_interval;
        }
        plan_next_stop();
    }

    void plan_next_stop() {
        next_stop_ = std::min(sink_ ? next_capture_ : never, progress_ ? next_progress_ : never);
    }

    FrameBudget budget_;
    uint64_t frames_;
    uint64_t first_frame_;
    ForcedRow forced_;
    TraceWriter<TraceToFd> out_{TraceToFd(STDOUT_FILENO)};
    uint64_t traced_frames_;  // the last frame with a line: the trace counts its own turns
    uint64_t next_stop_ = never;
    PresentSink* sink_ = nullptr;
    const Adapter* adapter_ = nullptr;
    uint64_t speed_ = 1;
    int fps_ = 1;
    uint64_t video_frames_ = 0, captured_ = 0, next_capture_ = never;
    Progress* progress_ = nullptr;
    uint64_t next_progress_ = never;
};

}  // namespace octascope
