// The frame loop's turns for one generator, with the generator a template argument so that it
// inlines into its loop. Each pattern file instantiates it for its own generators; the pattern
// table holds the instantiations, and the frame loop runs a run's turns through them.
#pragma once

#include "patterns/frame_turn.h"
#include "patterns/patterns.h"

namespace octascope {

namespace detail {

// The frame buffer comes as a restrict pointer: the plots store to nothing that the turns read,
// so the pen and the counters can stay in registers from one turn to the next.
template <Generator step>
[[gnu::noinline]] void run_pattern_on(Show& s, uint8_t* __restrict frame, PlotArea area,
                                      int turns) noexcept {
    area.frame = frame;
    for (; turns > 0; --turns) {
        frame_turn(
            s, area, [](Show& show) { step(show, 0); }, [](Show&) {});
    }
}

}  // namespace detail

template <Generator step>
void run_pattern(Show& s, int turns) noexcept {
    const PlotArea area = plot_area(s);
    detail::run_pattern_on<step>(s, area.frame, area, turns);
}

}  // namespace octascope
