// The animation, one frame a turn. Five names run turns, from the outside in:
//   run_frames   the show's loop for a FrameHost: start_frames, then a key test before every turn
//                (answered for a stretch) until a key is waiting.
//   run_turns    a given number of turns, for a host that steps the show from its own loop;
//                turn by turn for a host that watches frames, else each run's turns in one call
//                of its pattern's loop.
//   run_frame    one turn: a pick when the run is over, then frame_turn, seen by the host's hooks.
//   run_pattern  a run's turns with one generator inlined, no pick among them (pattern_loop.h).
//   frame_turn   the turn itself, which both of the last two run: the generator's step, the clamp,
//                the palette timer and the eight plots (frame_turn.h).
// The palette's rotations are only counted in the turns, and applied where the loop hands the show
// out: on entry of a pick (its hooks, the new palette) and on exit of run_frame and run_turns.
// The whole loop state lives in Show, so a copy taken between two turns runs on as the original.
#pragma once

#include <algorithm>
#include <cassert>
#include <concepts>
#include <cstdint>

#include "control/pattern_table.h"
#include "palette/palette.h"
#include "patterns/frame_turn.h"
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
    s.current_loop = nullptr;
}

// The scheduler's pick: a row, the run's length, perhaps a cleared screen with a new palette, and
// the generator's start. The rotations counted so far are applied first: a host's hooks and the
// new palette see the table up to date.
template <FrameObserver Host>
void pick_run(Show& s, Host& host) {
    update_palette(s);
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
    s.current_loop = picked.loop;
    s.current_generator(s, 1);
}

// One turn of the loop, after its key test. The palette is brought up to date before on_frame:
// the plots after it do not touch the palette, so the turn also leaves it up to date.
// start_frames comes first: before it the show has no generator to step.
template <FrameObserver Host>
inline void run_frame(Show& s, Host& host) {
    if (post_increment(s.frame_counter) > s.run_duration) pick_run(s, host);
    assert(s.current_generator != nullptr);
    frame_turn(
        s, plot_area(s), [](Show& show) { show.current_generator(show, 0); },
        [&](Show& show) {
            update_palette(show);
            if constexpr (Host::frame_hooks.on_frame) host.on_frame(show);
        });
}

inline void run_frame(Show& s) {
    NoObservers none;
    run_frame(s, none);
}

// Stretches shorter than this run turn by turn: a pattern loop's set-up costs about two turns.
inline constexpr uint64_t short_stretch = 8;

// `turns` turns of the loop. For a host that watches no single frame, each run's turns go to its
// pattern's loop in one call, and the palette is brought up to date at the end.
template <FrameObserver Host>
void run_turns(Show& s, Host& host, uint64_t turns) {
    if (Host::frame_hooks.on_frame || turns < short_stretch) {
        for (; turns > 0; --turns) run_frame(s, host);
    } else {
        while (turns > 0) {
            assert(s.current_loop != nullptr || s.frame_counter > s.run_duration);
            if (s.frame_counter > s.run_duration) {  // this turn picks
                post_increment(s.frame_counter);
                pick_run(s, host);
                s.current_loop(s, s.adapter.frame.data(), 1);
                --turns;
                continue;
            }
            // The turns up to the one that finds the counter past the run's length.
            const auto run =
                static_cast<int>(std::min<uint64_t>(turns, s.run_duration - s.frame_counter + 1));
            s.frame_counter = wrap16(s.frame_counter + run);
            s.current_loop(s, s.adapter.frame.data(), run);
            turns -= static_cast<uint64_t>(run);
        }
        update_palette(s);
    }
}

// `turns` turns of a show that a host steps from its own event loop, the fast way.
inline void run_turns(Show& s, uint64_t turns) {
    NoObservers none;
    run_turns(s, none, turns);
}

// The show's loop: a turn a frame until a key is waiting.
template <FrameHost Host>
void run_frames(Show& s, Host& host) {
    start_frames(s);
    while (uint64_t turns = host.frames_before_key_test()) run_turns(s, host, turns);
}

}  // namespace octascope
