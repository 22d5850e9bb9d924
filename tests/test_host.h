// Helpers for driving the show in tests: a show set up as the start-up leaves it, and a host
// that records the picks and frames of a run.
#pragma once

#include <memory>
#include <vector>

#include "control/forced_row.h"
#include "control/frame_loop.h"
#include "control/startup.h"
#include "host/headless/headless_host.h"
#include "state/show.h"

namespace octascope::testing {

// A show as main leaves it just before the frame loop.
inline std::unique_ptr<Show> started_show(uint16_t seed) {
    auto s = std::make_unique<Show>();
    start_show(*s, seed);
    return s;
}

struct Pick {
    uint64_t frame;
    int16_t row;
    int16_t run_duration;
    bool clear;
};

struct Frame {
    int16_t pen_x, pen_y, pen_colour;
};

// Runs a given number of frames, optionally forcing one row, and keeps every pick and frame.
class RecordingHost : public HeadlessHost, public ForcedRow {
  public:
    static constexpr FrameHooks frame_hooks{.choose_row = true, .on_pick = true, .on_frame = true};

    explicit RecordingHost(uint64_t frames, int row = -1)
        : HeadlessHost(frames, 0), ForcedRow(ForcedRow::of(row)) {}
    void on_pick(int16_t row, int16_t run_duration, bool clear) {
        picks.push_back({frames_drawn(), row, run_duration, clear});
    }
    void on_frame(const Show& s) { frames.push_back({s.pen_x, s.pen_y, s.pen_colour}); }

    std::vector<Pick> picks;
    std::vector<Frame> frames;
};

// The frames of a run of `count` frames with `row` forced at every pick.
inline std::vector<Frame> run_row(int row, uint64_t count, uint16_t seed = 1) {
    auto s = started_show(seed);
    RecordingHost host(count, row);
    run_frames(*s, host);
    return host.frames;
}

}  // namespace octascope::testing
