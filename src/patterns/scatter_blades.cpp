// Scatter and blades: random dots over a drifting palette, and thin triangular blades of ever
// longer strokes climbing along a diagonal, in one colour or striped.
#include "palette/palette.h"
#include "patterns/pattern_loop.h"
#include "patterns/patterns.h"

namespace octascope {

namespace {

// The scatter's step on a loop's locals: the pen's two values and the drift's two, drawn together.
struct ScatterTurn : TurnLocals {
    using TurnLocals::TurnLocals;
    template <class H>
    void step(Show& s, H h) noexcept {
        const int16_t span = add16(h, 1);
        const auto r = next_randoms<4>(random);
        pen_y = rem16(r[0], span);
        pen_x = rem16(r[1], span);
        drift_palette_entry(s, r[2], r[3]);
    }
};

}  // namespace

template <>
struct LocalStep<pattern_scatter> {
    using type = ScatterTurn;
};

void pattern_scatter(Show& s, int16_t) noexcept {
    with_half_height(s, [&s](auto h) {
        ScatterTurn t(s);
        t.step(s, h);
        t.store(s);
    });
}

namespace {

// The blades' own variables; the plain and the striped blades each have a set.
struct BladeState {
    int16_t& length;
    int16_t& counter;
    int16_t& limit;
};

void step_blades(Show& s, BladeState b, int16_t flag, bool striped) noexcept {
    const int16_t h = half_height(s);
    if (flag != 0) {
        b.length = 0;
        b.counter = 0;
        b.limit = div16(h, 4);
    }
    if (post_increment(b.counter) > b.length) {  // the stroke ends
        s.pen_y = sub16(s.pen_y, b.length);
        b.counter = 0;
        b.length = add16(b.length, 1);
        if (b.length > b.limit) {  // the cycle ends
            b.length = 0;
            b.limit = add16(b.limit, random_below(s, 4));
            if (b.limit > div16(h, 2)) b.limit = 0;
        }
        if (striped) advance_colour(s);
        if (post_increment(s.pen_x) >= h) s.pen_x = 0;
    }
    if (post_increment(s.pen_y) >= h) s.pen_y = 0;
    if (random_below(s, 1000) == 0) mutate_palette_entry(s);
}

}  // namespace

void pattern_blades(Show& s, int16_t flag) noexcept {
    step_blades(s, {s.blades_length, s.blades_counter, s.blades_limit}, flag, false);
}

void pattern_striped_blades(Show& s, int16_t flag) noexcept {
    step_blades(s, {s.striped_blades_length, s.striped_blades_counter, s.striped_blades_limit},
                flag, true);
}

// The frame loop's turns for each generator of this file, with the generator inlined.
template void run_pattern<pattern_scatter>(Show&, uint8_t*, int) noexcept;
template void run_pattern<pattern_blades>(Show&, uint8_t*, int) noexcept;
template void run_pattern<pattern_striped_blades>(Show&, uint8_t*, int) noexcept;

}  // namespace octascope
