// The renderer's host: a headless host that can force one pattern row, print the run frame by
// frame, record a video frame every so many frames and keep a progress line going.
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

#include "host/headless/headless_host.h"
#include "host/headless/progress.h"
#include "host/headless/video.h"
#include "host/rgb.h"
#include "state/show.h"

namespace octascope {

// " <v>" for the small numbers most trace fields hold, ready to copy: text, then its length.
struct TraceNumber {
    char text[7];
    uint8_t length;
};
inline constexpr int trace_table_low = -512, trace_table_high = 512;
constexpr std::array<TraceNumber, trace_table_high - trace_table_low> make_trace_numbers() {
    std::array<TraceNumber, trace_table_high - trace_table_low> table{};
    for (int v = trace_table_low; v < trace_table_high; ++v) {
        TraceNumber& s = table[static_cast<size_t>(v - trace_table_low)];
        char digits[6] = {};
        int count = 0;
        for (int a = v < 0 ? -v : v; count == 0 || a > 0; a /= 10) {
            digits[count++] = static_cast<char>('0' + a % 10);
        }
        s.text[s.length++] = ' ';
        if (v < 0) s.text[s.length++] = '-';
        while (count > 0) s.text[s.length++] = digits[--count];
    }
    return table;
}
inline constexpr auto trace_numbers = make_trace_numbers();

// The trace's lines on standard output, fast enough for millions of frames: fixed words are
// copied whole, small numbers come ready-made from a table, and the frame number, which goes up
// by one a line, is counted up as text. Every write is checked.
class TraceWriter {
  public:
    TraceWriter() { set_counter(0); }

    // " <n>" for the frame number n.
    void frame_number(uint64_t n) {
        if (n != counter_) {
            if (n == counter_ + 1) {
                count_up();
            } else {
                set_counter(n);
            }
        }
        buf_[used_++] = ' ';
        std::memcpy(&buf_[used_], counter_text_.data(), counter_length_);
        used_ += counter_length_;
    }
    template <size_t n>
    void word(const char (&w)[n]) {
        std::memcpy(&buf_[used_], w, n - 1);
        used_ += n - 1;
    }
    // " <v>".
    void number(int64_t v) {
        if (v >= trace_table_low && v < trace_table_high) {
            const TraceNumber& s = trace_numbers[static_cast<size_t>(v - trace_table_low)];
            std::memcpy(&buf_[used_], s.text, sizeof s.text);
            used_ += s.length;
            return;
        }
        buf_[used_++] = ' ';
        char* const begin = buf_.get();
        used_ = static_cast<size_t>(std::to_chars(begin + used_, begin + size, v).ptr - begin);
    }
    // Ends the line; false once a write has failed.
    bool end_line() {
        buf_[used_++] = '\n';
        return used_ <= size - line_room || flush();
    }
    bool flush() {
        for (size_t done = 0; done < used_ && failure_ == 0;) {
            const ssize_t n = ::write(STDOUT_FILENO, buf_.get() + done, used_ - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
            } else if (!(n < 0 && errno == EINTR)) {
                failure_ = n < 0 ? errno : EIO;
            }
        }
        used_ = 0;
        return failure_ == 0;
    }
    // The errno of the failed write, or 0.
    int failure() const { return failure_; }

  private:
    static constexpr size_t size = 1 << 16;
    static constexpr size_t line_room = 256;  // more than the longest line
    void set_counter(uint64_t n) {
        counter_ = n;
        counter_length_ = static_cast<size_t>(
            std::to_chars(counter_text_.data(), counter_text_.data() + counter_text_.size(), n)
                .ptr -
            counter_text_.data());
    }
    void count_up() {
        ++counter_;
        size_t i = counter_length_;
        while (i > 0 && counter_text_[i - 1] == '9') counter_text_[--i] = '0';
        if (i > 0) {
            ++counter_text_[i - 1];
        } else {
            std::memmove(&counter_text_[1], &counter_text_[0], counter_length_++);
            counter_text_[0] = '1';
        }
    }

    std::unique_ptr<char[]> buf_ = std::make_unique<char[]>(size);
    size_t used_ = 0;
    uint64_t counter_ = 0;
    std::array<char, 24> counter_text_{};
    size_t counter_length_ = 0;
    int failure_ = 0;
};

// Trace: whether the run is printed frame by frame. A run that is not watches no single frame, so
// the frame loop runs each run's turns in its pattern's own loop.
template <bool Trace>
class RenderHost : public HeadlessPlatform {
  public:
    static constexpr FrameHooks frame_hooks{
        .choose_row = true, .on_pick = Trace, .on_frame = Trace};

    RenderHost(uint64_t frames, std::optional<uint16_t> seed, int row)
        : HeadlessPlatform(seed), budget_(frames), frames_(frames), forced_row_(row) {}

    // Video frame k (from 0) is the screen after k * speed / fps frames: the first is the screen
    // before the first frame, so that even a run of no frames has a picture.
    void record(VideoEncoder& video, const Adapter& adapter, int scale, uint64_t speed, int fps) {
        video_ = &video;
        adapter_ = &adapter;
        scale_ = scale;
        speed_ = speed;
        fps_ = static_cast<uint64_t>(fps);
        rgb_.resize(static_cast<size_t>(frame_width) * frame_height * 3 * scale * scale);
        next_capture_ = 0;
        // The last video frame is the last whose time, k / fps seconds, is within the run's
        // frames / speed: at a speed below the frame rate, several video frames share a show frame,
        // and none may fall after the run's end.
        last_capture_ =
            static_cast<uint64_t>(static_cast<unsigned __int128>(frames_) * fps_ / speed_);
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

    int16_t choose_row(int16_t drawn_row) const { return forced_row(drawn_row, forced_row_); }

    void on_pick(int16_t row, int16_t run_duration, bool clear) requires Trace {
        out_.word("pick");
        out_.frame_number(traced_frames_ + 1);  // the turn under way
        out_.number(row);
        out_.number(run_duration);
        out_.number(clear ? 1 : 0);
        end_line();
    }

    void on_frame(const Show& s) requires Trace {
        out_.word("frame");
        out_.frame_number(++traced_frames_);
        out_.number(s.pen_x);
        out_.number(s.pen_y);
        out_.number(s.pen_colour);
        end_line();
    }

    // The trace's last line and the final flush; the errno of a failed trace write, or 0.
    int finish(const Show& s) {
        if constexpr (Trace) {
            out_.word("rng");
            out_.number(s.random.state);
            out_.end_line();
            out_.flush();
            return out_.failure();
        } else {
            return 0;
        }
    }

  private:
    static constexpr uint64_t never = std::numeric_limits<uint64_t>::max();
    static constexpr uint64_t progress_interval = 1 << 16;
    static constexpr uint64_t trace_stretch = 4096;

    void end_line() {
        if (!out_.end_line()) budget_.end_now();  // standard output failed: nothing more to say
    }

    void stop_here() {
        const uint64_t n = frames_drawn();
        while (video_ != nullptr && n == next_capture_ && captured_ <= last_capture_) {
            convert_to_rgb(*adapter_, scale_, rgb_.data());
            if (!video_->write_frame(rgb_.data())) {  // the encoder keeps the reason
                video_ = nullptr;
                budget_.end_now();
                break;
            }
            ++captured_;
            // captured * speed / fps without overflow for any run length
            const uint64_t whole = captured_ / fps_;
            next_capture_ = whole > never / speed_ - 1
                                ? never
                                : whole * speed_ + captured_ % fps_ * speed_ / fps_;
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
    uint64_t frames_;
    int forced_row_;
    TraceWriter out_;
    uint64_t traced_frames_ = 0;  // frame lines written: the trace counts its own turns
    uint64_t next_stop_ = never;
    VideoEncoder* video_ = nullptr;
    const Adapter* adapter_ = nullptr;
    int scale_ = 1;
    uint64_t speed_ = 1, fps_ = 1, captured_ = 0, next_capture_ = never, last_capture_ = never;
    std::vector<uint8_t> rgb_;
    Progress* progress_ = nullptr;
    uint64_t next_progress_ = never;
};

}  // namespace octascope
