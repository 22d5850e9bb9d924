// The frame loop's turns for one generator, with the generator a template argument so that it
// inlines into its loop. Each pattern file instantiates it for its own generators; the pattern
// table holds the instantiations, and the frame loop runs a run's turns through them.
#pragma once

#include <type_traits>

#include "patterns/frame_turn.h"
#include "patterns/patterns.h"

namespace octascope {

// The fields of a show that a turn reads and writes every time: the random source and the pen.
// A byte store to the frame or the palette may alias any field of the show, so a loop that keeps
// them in the show loads and stores each of them around every turn's stores; a loop with them in
// locals keeps them in registers. A generator whose step can run on such a copy derives its own
// locals from these, with its variables added, and names them in LocalStep.
struct TurnLocals {
    RandomSource random;
    int16_t pen_x;
    int16_t pen_y;
    int16_t pen_colour;

    explicit TurnLocals(const Show& s) noexcept
        : random(s.random), pen_x(s.pen_x), pen_y(s.pen_y), pen_colour(s.pen_colour) {}
    void store(Show& s) const noexcept {
        s.random = random;
        s.pen_x = pen_x;
        s.pen_y = pen_y;
        s.pen_colour = pen_colour;
    }
};

// For a generator with a step on locals: `using type = L;` with L derived from TurnLocals, having
// `explicit L(const Show&)`, `void store(Show&) const` and `void step(Show&, h)`, perhaps with a
// flag after h (0 when left out), h the half height; the show itself is left to the palette's
// drift.
template <Generator step>
struct LocalStep {};

// A generator's own call, for a step on locals: the step on a copy of the show's fields (with
// the flag, for a step that takes it), stored back.
template <class Locals>
inline void step_on_locals(Show& s, int16_t flag) noexcept {
    with_half_height(s, [&s, flag](auto h) {
        Locals l(s);
        if constexpr (requires { l.step(s, h, flag); }) {
            l.step(s, h, flag);
        } else {
            l.step(s, h);
        }
        l.store(s);
    });
}

// The turns of frame_turn with the step on locals; the palette timer is a local too. The
// rotation at its expiry is counted in the show as frame_turn counts it.
template <class Locals, class H, class Area>
inline void run_local_turns(Show& s, const Area& area, int turns, H h) noexcept {
    Locals l(s);
    int16_t timer = s.palette_timer;
    for (; turns > 0; --turns) {
        l.step(s, h);
        clamp_pen(l, h);
        if (post_decrement(timer) <= 0) {
            cycle_palette_lazily(s);
            timer = s.palette_timer;
        }
        plot_eightfold(area, l.pen_x, l.pen_y, l.pen_colour);
    }
    s.palette_timer = timer;
    l.store(s);
}

// The turns of frame_turn on a screen of any size, the generator called as it is: one loop for
// every row, for the WebAssembly build's modes other than the show's own.
[[gnu::noinline]] inline void run_plain_turns(Show& s, uint8_t* frame, int turns,
                                              Generator step) noexcept {
    const PlotArea area = plot_area(s, frame);
    for (; turns > 0; --turns) {
        frame_turn(
            s, area, [step](Show& show) { step(show, 0); }, [](Show&) {});
    }
}

// The frame buffer comes as a restrict parameter: the plots store to nothing that the turns read,
// and saying so lets the pen and the counters stay in registers from one turn to the next. Out of
// line, since the compiler keeps that promise for a function's own parameters only.
// The WebAssembly build runs the show's own mode with the screen's sizes as constants, which
// makes its show about 6 % faster there (natively the loops come out slower so), and any other
// mode through run_plain_turns.
template <Generator step>
[[gnu::noinline]] void run_pattern(Show& s, uint8_t* __restrict frame, int turns) noexcept {
#if defined(__wasm__)
    if (s.adapter.screen_width != frame_width || s.adapter.screen_height != frame_height) {
        run_plain_turns(s, frame, turns, step);
        return;
    }
    const ShowModeArea area{frame};
    const auto with_h = [](const Show&, auto run) {
        run(std::integral_constant<int16_t, show_half_height>{});
    };
#else
    const PlotArea area = plot_area(s, frame);
    const auto with_h = [](const Show& show, auto run) { with_half_height(show, run); };
#endif
    if constexpr (requires { typename LocalStep<step>::type; }) {
        with_h(s,
               [&](auto h) { run_local_turns<typename LocalStep<step>::type>(s, area, turns, h); });
    } else {
        for (; turns > 0; --turns) {
            frame_turn(
                s, area, [](Show& show) { step(show, 0); }, [](Show&) {});
        }
    }
}

}  // namespace octascope
