// The trace of a run, frame by frame, as octascope-render --trace prints it and the web page hands
// it out: "pick n row duration clear" before the frame n that picks a run, "frame n x y colour"
// after every frame's clamp and timer, and "rng state" after the last frame. Frames are numbered
// from 1, as in the whole run. A trace a program prints for people and other programs to read
// starts with trace_header, which names the columns of each kind of line.
#pragma once

#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "state/show.h"

namespace octascope {

inline constexpr std::string_view trace_header =
    "# pick N ROW DURATION CLEAR | frame N X Y COLOUR | rng STATE\n";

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

// Where a trace goes: a file descriptor, every write checked.
class TraceToFd {
  public:
    explicit TraceToFd(int fd) : fd_(fd) {}
    // False once a write has failed.
    bool write(std::string_view text) {
        for (size_t done = 0; done < text.size() && failure_ == 0;) {
            const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
            } else if (!(n < 0 && errno == EINTR)) {
                failure_ = n < 0 ? errno : EIO;
            }
        }
        return failure_ == 0;
    }
    // The errno of the failed write, or 0.
    int failure() const { return failure_; }

  private:
    int fd_;
    int failure_ = 0;
};

// The writer's own buffer, which its owner reads with text() and empties with clear() before it
// is full().
struct TraceToBuffer {};

// The trace's lines into a buffer, fast enough for millions of frames: fixed words are copied
// whole, small numbers come ready-made from a table, and the frame number, which goes up by one a
// line, is counted up as text. A sink other than the buffer gets the text whenever the buffer is
// nearly full, and at flush().
template <class Sink = TraceToBuffer>
class TraceWriter {
  public:
    static constexpr size_t capacity = 1 << 16;
    static constexpr size_t line_room = 64;  // more than the longest line
    static constexpr bool buffered = std::is_same_v<Sink, TraceToBuffer>;

    explicit TraceWriter(Sink sink = {}) : sink_(sink) { set_counter(0); }

    // Each line; false once the sink has failed.
    bool pick(uint64_t frame, int16_t row, int16_t run_duration, bool clear) {
        word("pick");
        frame_number(frame);
        number(row);
        number(run_duration);
        number(clear ? 1 : 0);
        return end_line();
    }
    bool frame(uint64_t frame, const Show& s) {
        word("frame");
        frame_number(frame);
        number(s.pen_x);
        number(s.pen_y);
        number(s.pen_colour);
        return end_line();
    }
    bool header() {
        std::memcpy(&buf_[used_], trace_header.data(), trace_header.size());
        used_ += trace_header.size();
        return end_line_written();
    }
    bool rng(uint32_t state) {
        word("rng");
        number(state);
        return end_line();
    }

    // The text not yet given to the sink, and whether a turn's lines (a pick and a frame) may
    // no longer fit.
    std::string_view text() const { return {buf_.data(), used_}; }
    void clear() { used_ = 0; }
    bool full() const { return used_ > capacity - 2 * line_room; }

    // Gives what is buffered to the sink; false once the sink has failed.
    bool flush() requires(!buffered) {
        const bool ok = sink_.write(text());
        used_ = 0;
        return ok;
    }
    const Sink& sink() const { return sink_; }

  private:
    template <size_t n>
    void word(const char (&w)[n]) {
        std::memcpy(&buf_[used_], w, n - 1);
        used_ += n - 1;
    }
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
    // " <v>".
    void number(int64_t v) {
        if (v >= trace_table_low && v < trace_table_high) {
            const TraceNumber& s = trace_numbers[static_cast<size_t>(v - trace_table_low)];
            std::memcpy(&buf_[used_], s.text, sizeof s.text);
            used_ += s.length;
            return;
        }
        buf_[used_++] = ' ';
        char* const begin = buf_.data();
        used_ = static_cast<size_t>(std::to_chars(begin + used_, begin + capacity, v).ptr - begin);
    }
    bool end_line() {
        buf_[used_++] = '\n';
        return end_line_written();
    }
    bool end_line_written() {
        if constexpr (buffered) {
            return true;
        } else {
            return used_ <= capacity - line_room || flush();
        }
    }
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

    Sink sink_;
    std::array<char, capacity> buf_;
    size_t used_ = 0;
    uint64_t counter_ = 0;
    std::array<char, 24> counter_text_{};
    size_t counter_length_ = 0;
};

}  // namespace octascope
