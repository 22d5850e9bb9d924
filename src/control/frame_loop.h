// The animation, one frame a turn. start_frames sets the scheduler up; each run_frame lets the
// scheduler hand the pen to a new generator when the run is over, steps the generator, clamps the
// pen, counts the palette timer down and plots the pen eight times about the centre. run_frames is
// the show's loop over them: a key test before every turn, and it returns on a key.
//
// The whole loop state lives in Show, so a host that owns its event loop (a browser's animation
// callback, a screensaver) steps the show itself with run_frame.
#pragma once

#include <concepts>
#include <cstdint>

#include "control/pattern_table.h"
#include "palette/palette.h"
#include "state/show.h"

namespace octascope {

// The observers a host of the frame loop may have. A host lists the ones it has in
// `static constexpr FrameHooks frame_hooks`, and each listed one must have its signature:
//   int16_t choose_row(int16_t drawn_row)   the row to run in place of the one drawn
//   void on_run_end(const Show&)            a pick begins: the screen is as the last run left it
//   void on_pick(int16_t row, int16_t run_duration, bool clear)
//   void on_frame(const Show&)              after the clamp and timer, before the plots
// A hook with a wrong signature, or one the host has but does not list, does not compile.
struct FrameHooks {
    bool choose_row = false;
    bool on_run_end = false;
    bool on_pick = false;
    bool on_frame = false;
};

template <class H>
concept FrameObserver = requires {
    { H::frame_hooks } -> std::convertible_to<FrameHooks>;
}
&&(H::frame_hooks.choose_row ==
   requires(H & h, int16_t row) {
       { h.choose_row(row) } -> std::same_as<int16_t>;
   }) &&
    (H::frame_hooks.on_run_end ==
     requires(H & h, const Show& s) {
         { h.on_run_end(s) } -> std::same_as<void>;
     }) &&
    (H::frame_hooks.on_pick ==
     requires(H & h, int16_t row, int16_t run_duration, bool clear) {
         { h.on_pick(row, run_duration, clear) } -> std::same_as<void>;
     }) &&
    (H::frame_hooks.on_frame == requires(H & h, const Show& s) {
        { h.on_frame(s) } -> std::same_as<void>;
    });

// A host that runs the whole loop. The key is tested before every turn, and the host answers for a
// stretch of turns at once: `uint64_t frames_before_key_test()` is how many turns run before it is
// asked again, 0 when a key is waiting. A real-time host presents and reads its events there, and
// answers with the frames due until the next present; no key can arrive in between.
template <class H>
concept FrameHost = FrameObserver<H> && requires(H& h) {
    { h.frames_before_key_test() } -> std::same_as<uint64_t>;
};

// A host with no observers, for stepping the show on its own.
struct NoObservers {
    static constexpr FrameHooks frame_hooks{};
};

// The set-up before the first turn: the first turn always picks a run.
inline void start_frames(Show& s) noexcept {
    mutate_palette_entry(s);
    s.pen_x = 0;
    s.pen_y = 0;
    s.palette_timer = 0;
    s.frame_counter = 100;
    s.run_duration = 10;
    s.current_generator = nullptr;
}

// The scheduler's pick: a row, the run's length, perhaps a cleared screen with a new palette, and
// the generator's start.
template <FrameObserver Host>
void pick_run(Show& s, Host& host) {
    if constexpr (Host::frame_hooks.on_run_end) {
        if (s.current_generator != nullptr) host.on_run_end(s);
    }
    int16_t row = random_below(s, pattern_rows);
    if constexpr (Host::frame_hooks.choose_row) row = host.choose_row(row);
    const PatternRow& picked = pattern_table[static_cast<size_t>(row)];
    s.frame_counter = 0;
    if (picked.weight < 0) {
        s.run_duration = random_below(s, neg16(picked.weight));
    } else {
        s.run_duration = mul16(random_below(s, picked.weight), 2);
    }
    const bool clear = random_below(s, 5) == 0;
    if (clear) {
        set_svga_mode(s.adapter);
        generate_palette(s);
        mutate_palette_entry(s);
    }
    if constexpr (Host::frame_hooks.on_pick) host.on_pick(row, s.run_duration, clear);
    s.current_generator = picked.generator;
    s.current_generator(s, 1);
}

// One turn of the loop, after its key test.
template <FrameObserver Host>
inline void run_frame(Show& s, Host& host) {
    if (post_increment(s.frame_counter) > s.run_duration) pick_run(s, host);
    s.current_generator(s, 0);

    const int16_t h = half_height(s);
    if (s.pen_y > h) s.pen_y = h;
    if (s.pen_x > h) s.pen_x = h;

    if (post_decrement(s.palette_timer) <= 0) cycle_palette(s);

    if constexpr (Host::frame_hooks.on_frame) host.on_frame(s);

    // The eight plot_pixel calls, with the screen's size read once: a byte store may alias
    // anything, so the compiler would otherwise reload it after every plot.
    uint8_t* const frame = s.adapter.frame.data();
    const int16_t width = s.adapter.screen_width;
    const int16_t height = s.adapter.screen_height;
    const int16_t cx = div16(width, 2);
    const int16_t cy = h;
    const int16_t x = s.pen_x;
    const int16_t y = s.pen_y;
    const int16_t c = s.pen_colour;
    store_pixel(frame, width, height, add16(cx, x), add16(cy, y), c);
    store_pixel(frame, width, height, add16(cx, x), sub16(cy, y), c);
    store_pixel(frame, width, height, sub16(cx, x), add16(cy, y), c);
    store_pixel(frame, width, height, sub16(cx, x), sub16(cy, y), c);
    store_pixel(frame, width, height, add16(cx, y), add16(cy, x), c);
    store_pixel(frame, width, height, add16(cx, y), sub16(cy, x), c);
    store_pixel(frame, width, height, sub16(cx, y), add16(cy, x), c);
    store_pixel(frame, width, height, sub16(cx, y), sub16(cy, x), c);
}

inline void run_frame(Show& s) {
    NoObservers none;
    run_frame(s, none);
}

// The show's loop: a turn a frame until a key is waiting.
template <FrameHost Host>
void run_frames(Show& s, Host& host) {
    start_frames(s);
    while (uint64_t turns = host.frames_before_key_test()) {
        for (; turns > 0; --turns) run_frame(s, host);
    }
}

}  // namespace octascope
