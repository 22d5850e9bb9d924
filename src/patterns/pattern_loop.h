// The frame loop's turns for one generator, with the generator a template argument so that it
// inlines into its loop. Each pattern file instantiates it for its own generators; the pattern
// table holds the instantiations, and the frame loop runs a run's turns through them.
#pragma once

#include "patterns/frame_turn.h"
#include "patterns/patterns.h"

namespace octascope {

// The frame buffer comes as a restrict parameter: the plots store to nothing that the turns read,
// and saying so lets the pen and the counters stay in registers from one turn to the next. Out of
// line, since the compiler keeps that promise for a function's own parameters only.
template <Generator step>
[[gnu::noinline]] void run_pattern(Show& s, uint8_t* __restrict frame, int turns) noexcept {
    const PlotArea area = plot_area(s, frame);
    for (; turns > 0; --turns) {
        frame_turn(
            s, area, [](Show& show) { step(show, 0); }, [](Show&) {});
    }
}

}  // namespace octascope
