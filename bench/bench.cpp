// Frames per second of the show's core with no host pacing: the mixed show for a fixed seed, each
// pattern row alone, and for scale two loops doing row 10's per-frame work: one written out by
// hand, and a minimal one with the calls a show's loop makes (key test, generator, timer); and row
// 8's walk written out by hand beside the row, for its plots with the pen off the screen. Each
// row's figure is also given as a ratio to the hand-written loop measured in the same rounds, and
// in cycles a frame at the clock rate a chain of dependent additions measures, beside the cycles of
// its eight plots alone: the pen positions of the same frames, recorded, replayed through the
// plots with nothing else, which is how near the row comes to the cost of its stores.
// (That the frame loop allocates nothing is a test: tests/alloc_tests.cpp.)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "control/forced_row.h"
#include "control/frame_loop.h"
#include "control/startup.h"
#include "host/headless/headless_host.h"

namespace {

using namespace octascope;
using Clock = std::chrono::steady_clock;

class BenchHost : public HeadlessHost {
  public:
    static constexpr FrameHooks frame_hooks{.choose_row = true};

    BenchHost(uint64_t frames, int row)
        : HeadlessHost(frames, 1, frames), forced_(ForcedRow::of(row)) {}
    int16_t choose_row(int16_t drawn) const { return forced_.choose_row(drawn); }

  private:
    ForcedRow forced_;
};

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The show's start-up as the headless tool runs it, then the timed frame loop.
double core_fps(uint64_t frames, int row, uint16_t seed) {
    auto show = std::make_unique<Show>();
    BenchHost host(frames, row);
    start_show(*show, seed);
    const auto start = Clock::now();
    run_frames(*show, host);
    const double elapsed = seconds_since(start);
    return static_cast<double>(frames) / elapsed;
}

// The pen of each frame as the plots take it, from the show's start-up as core_fps runs it.
struct PlottedPen {
    int16_t x, y, colour;
};

class RecordingHost : public BenchHost {
  public:
    static constexpr FrameHooks frame_hooks{.choose_row = true, .on_frame = true};

    RecordingHost(uint64_t frames, int row, std::vector<PlottedPen>& pens)
        : BenchHost(frames, row), pens_(pens) {}
    void on_frame(const Show& s) { pens_.push_back({s.pen_x, s.pen_y, s.pen_colour}); }

  private:
    std::vector<PlottedPen>& pens_;
};

[[gnu::noinline]] void replay_plots(const PlotArea& area, const std::vector<PlottedPen>& pens) {
    for (const PlottedPen& p : pens) plot_eightfold(area, p.x, p.y, p.colour);
}

// Frames a second of the plots alone, over the frames of `frames` recorded (at most four million,
// so that the record stays small beside the frame buffer's traffic).
double plots_fps(uint64_t frames, int row, uint16_t seed) {
    frames = std::min<uint64_t>(frames, 4'000'000);
    std::vector<PlottedPen> pens;
    pens.reserve(frames);
    auto show = std::make_unique<Show>();
    RecordingHost host(frames, row, pens);
    start_show(*show, seed);
    run_frames(*show, host);
    const PlotArea area = plot_area(*show);
    const auto start = Clock::now();
    replay_plots(area, pens);
    const double elapsed = seconds_since(start);
    return static_cast<double>(pens.size()) / elapsed;
}

// The eight mirrored plots of the two hand-written loops, through their own clipped store.
template <class Plot>
inline void plot_eight(Plot& plot, int16_t cx, int16_t cy, int16_t x, int16_t y) {
    plot(add16(cx, x), add16(cy, y));
    plot(add16(cx, x), sub16(cy, y));
    plot(sub16(cx, x), add16(cy, y));
    plot(sub16(cx, x), sub16(cy, y));
    plot(add16(cx, y), add16(cy, x));
    plot(add16(cx, y), sub16(cy, x));
    plot(sub16(cx, y), add16(cy, x));
    plot(sub16(cx, y), sub16(cy, x));
}

// Reads the picture, so that the stores cannot be left out.
void use_picture(const uint8_t* frame) {
    unsigned sum = 0;
    for (int i = 0; i < frame_width * frame_height; ++i) sum += frame[i];
    if (sum == 1) std::puts("");
}

// Row 10's movement written out by hand: one step, the clamp, the timer countdown and eight
// clipped byte stores a frame.
double reference_fps(uint64_t frames) {
    auto frame = std::make_unique<uint8_t[]>(frame_width * frame_height);
    volatile int16_t height_source = frame_height;
    const int16_t width = frame_width, height = height_source;
    const int16_t cx = width / 2, h = height / 2;
    int16_t x = 0, y = 0, colour = 256, timer = 0;
    auto plot = [&](int16_t px, int16_t py) {
        if (static_cast<uint16_t>(px) < static_cast<uint16_t>(width) &&
            static_cast<uint16_t>(py) < static_cast<uint16_t>(height)) {
            frame[static_cast<size_t>(py) * frame_width + static_cast<size_t>(px)] =
                static_cast<uint8_t>(colour);
        }
    };
    volatile uint64_t limit = frames;
    const auto start = Clock::now();
    for (uint64_t n = 0; n != limit; ++n) {
        x = sub16(x, 1);
        if (post_increment(y) > h - 1) {
            y = 0;
            x = add16(x, 1);
            colour = add16(colour, 1);
            if (colour > 255) colour = 1;
        }
        if (x < 0) x = h;
        if (y > h) y = h;
        if (x > h) x = h;
        if (post_decrement(timer) <= 0) timer = 100;
        plot_eight(plot, cx, h, x, y);
    }
    const double elapsed = seconds_since(start);
    use_picture(frame.get());
    return static_cast<double>(frames) / elapsed;
}

// Row 8's walk written out by hand on locals, from the show's start-up as core_fps runs it: the
// step with its draws and the palette's drift, the bounce, the clamp, the palette timer and eight
// clipped byte stores a frame, one by one.
double hand_walk_fps(uint64_t frames, uint16_t seed) {
    auto show = std::make_unique<Show>();
    start_show(*show, seed);
    Show& s = *show;
    uint8_t* const frame = s.adapter.frame.data();
    volatile int16_t height_source = frame_height;
    const int16_t width = frame_width, height = height_source;
    const int16_t cx = width / 2, h = height / 2;
    RandomSource random = s.random;
    int16_t x = s.pen_x, y = s.pen_y, colour = s.pen_colour, timer = s.palette_timer;
    int16_t hold = -1, step_x = 0, step_y = 0;
    auto plot = [&](int16_t px, int16_t py) {
        if (static_cast<uint16_t>(px) < static_cast<uint16_t>(width) &&
            static_cast<uint16_t>(py) < static_cast<uint16_t>(height)) {
            frame[static_cast<size_t>(py) * frame_width + static_cast<size_t>(px)] =
                static_cast<uint8_t>(colour);
        }
    };
    volatile uint64_t limit = frames;
    const auto start = Clock::now();
    for (uint64_t n = 0; n != limit; ++n) {
        if (post_decrement(hold) <= 0) {
            const auto r = next_randoms<5>(random);
            step_y = sub16(rem16(r[0], 3), 1);
            step_x = sub16(rem16(r[1], 3), 1);
            hold = rem16(r[2], 15);
            drift_palette_entry(s, r[3], r[4]);
        }
        y = add16(y, step_y);
        x = add16(x, step_x);
        if (y <= 0 || y >= h) step_y = neg16(step_y);
        if (x <= 0 || x >= h) step_x = neg16(step_x);
        if (y > h) y = h;
        if (x > h) x = h;
        if (post_decrement(timer) <= 0) {
            cycle_palette_lazily(s);
            timer = s.palette_timer;
        }
        plot_eight(plot, cx, h, x, y);
    }
    const double elapsed = seconds_since(start);
    use_picture(frame);
    return static_cast<double>(frames) / elapsed;
}

// Row 10's work as a plain loop with the calls a show's loop cannot do without: a key test call
// a frame, the generator called through a pointer, the palette timer and eight clipped stores.
struct MinimalPen {
    int16_t x = 0, y = 0, colour = 256, h = 0;
};

[[gnu::noinline]] bool minimal_key_waiting(uint64_t& frames_left) {
    return frames_left-- == 0;
}

[[gnu::noinline]] void minimal_row10_step(MinimalPen& p) noexcept {
    p.x = sub16(p.x, 1);
    if (post_increment(p.y) > sub16(p.h, 1)) {
        p.y = 0;
        p.x = add16(p.x, 1);
        p.colour = add16(p.colour, 1);
        if (p.colour > 255) p.colour = 1;
    }
    if (p.x < 0) p.x = p.h;
}

double minimal_loop_fps(uint64_t frames) {
    auto frame = std::make_unique<uint8_t[]>(frame_width * frame_height);
    volatile int16_t height_source = frame_height;
    const int16_t width = frame_width, height = height_source;
    const int16_t cx = width / 2;
    MinimalPen pen;
    pen.h = height / 2;
    int16_t timer = 0;
    void (*volatile step_source)(MinimalPen&) noexcept = minimal_row10_step;
    void (*const step)(MinimalPen&) noexcept = step_source;
    auto plot = [&](int16_t px, int16_t py) {
        if (static_cast<uint16_t>(px) < static_cast<uint16_t>(width) &&
            static_cast<uint16_t>(py) < static_cast<uint16_t>(height)) {
            frame[static_cast<size_t>(py) * frame_width + static_cast<size_t>(px)] =
                static_cast<uint8_t>(pen.colour);
        }
    };
    uint64_t frames_left = frames;
    const auto start = Clock::now();
    while (!minimal_key_waiting(frames_left)) {
        step(pen);
        const int16_t h = pen.h;
        if (pen.y > h) pen.y = h;
        if (pen.x > h) pen.x = h;
        if (post_decrement(timer) <= 0) timer = 100;
        const int16_t x = pen.x, y = pen.y;
        plot_eight(plot, cx, h, x, y);
    }
    const double elapsed = seconds_since(start);
    use_picture(frame.get());
    return static_cast<double>(frames) / elapsed;
}

// The core's clock rate: a chain of dependent additions, one a cycle on every current processor.
// The empty statements with the value as an operand keep the compiler from folding the chain.
double clock_hz() {
    constexpr uint64_t steps = 200'000'000;
    uint64_t v = 0;
    const auto start = Clock::now();
    for (uint64_t n = 0; n < steps / 8; ++n) {
        for (int i = 0; i < 8; ++i) {
            v += 1;
            asm volatile("" : "+r"(v));
        }
    }
    const double elapsed = seconds_since(start);
    if (v != steps) std::puts("");
    return static_cast<double>(steps) / elapsed;
}

}  // namespace

// octascope-bench [FRAMES [ROW]]
int main(int argc, char** argv) {
    const uint64_t frames = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10'000'000;
    // A second argument names the only row to measure, beside the loops and the mixed show.
    const int only_row = argc > 2 ? std::atoi(argv[2]) : -1;
    std::printf("frames per run: %llu, best of three rounds\n",
                static_cast<unsigned long long>(frames));

    // Every figure is measured once a round and the best round kept, so that a change in the
    // machine's load touches all of them alike.
    double hz = 0, mixed = 0, row10 = 0, reference = 0, minimal = 0, row8 = 0, walk = 0;
    double rows[pattern_rows] = {}, row_plots[pattern_rows] = {}, mixed_plots = 0;
    for (int round = 0; round < 3; ++round) {
        hz = std::max(hz, clock_hz());
        reference = std::max(reference, reference_fps(frames));
        minimal = std::max(minimal, minimal_loop_fps(frames));
        for (int row = 0; row < pattern_rows; ++row) {
            if (only_row < 0 || row == only_row) {
                rows[row] = std::max(rows[row], core_fps(frames, row, 1));
                row_plots[row] = std::max(row_plots[row], plots_fps(frames, row, 1));
            }
        }
        mixed = std::max(mixed, core_fps(frames, -1, 1));
        mixed_plots = std::max(mixed_plots, plots_fps(frames, -1, 1));
        row10 = std::max(row10, core_fps(frames, 10, 1));
        row8 = std::max(row8, core_fps(frames, 8, 1));
        walk = std::max(walk, hand_walk_fps(frames, 1));
    }
    std::printf("clock: %.2f GHz (dependent additions)\n", hz / 1e9);
    std::printf("%-28s %8s %7s %8s %8s\n", "", "Mframes/s", "x hand", "cycles", "plots");
    // The last column is the cycles of the plots alone, where they were measured.
    const auto line = [&](const std::string& label, double fps, double plots = 0) {
        std::printf("%-28s %8.1f %7.2f %8.1f", label.c_str(), fps / 1e6, fps / reference, hz / fps);
        if (plots > 0) std::printf(" %8.1f", hz / plots);
        std::printf("\n");
    };
    for (int row = 0; row < pattern_rows; ++row) {
        if (rows[row] == 0) continue;
        line("row " + std::to_string(row) + " " + std::string(pattern_table[row].name), rows[row],
             row_plots[row]);
    }
    line("mixed show, seed 1", mixed, mixed_plots);
    line("row 10, beside the loops", row10);
    line("hand-written row 10 loop", reference);
    line("minimal row 10 loop", minimal);
    line("row 8, beside its loop", row8);
    line("hand-written row 8 loop", walk);
    std::printf("mixed show / minimal loop:   %.2f\n", mixed / minimal);
    std::printf("mixed show / hand-written:   %.2f\n", mixed / reference);
    std::printf("row 10 core / hand-written:  %.2f\n", row10 / reference);
    std::printf("row 8 cycles / its loop's:   %.2f\n", walk / row8);
    return 0;
}
