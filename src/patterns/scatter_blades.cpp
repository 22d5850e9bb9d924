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

void pattern_scatter(Show& s, int16_t flag) noexcept {
    step_on_locals<ScatterTurn>(s, flag);
}

namespace {

// The blades' own variables, of the plain or the striped blades, in the show.
template <bool striped>
struct BladeFields {
    static int16_t& length(Show& s) { return striped ? s.striped_blades_length : s.blades_length; }
    static int16_t& counter(Show& s) {
        return striped ? s.striped_blades_counter : s.blades_counter;
    }
    static int16_t& limit(Show& s) { return striped ? s.striped_blades_limit : s.blades_limit; }
};

// The blades' step on a loop's locals, with the blades' own variables.
template <bool striped>
struct BladesTurn : TurnLocals {
    using Fields = BladeFields<striped>;
    int16_t length;
    int16_t counter;
    int16_t limit;

    explicit BladesTurn(Show& s) noexcept
        : TurnLocals(s),
          length(Fields::length(s)),
          counter(Fields::counter(s)),
          limit(Fields::limit(s)) {}
    void store(Show& s) const noexcept {
        TurnLocals::store(s);
        Fields::length(s) = length;
        Fields::counter(s) = counter;
        Fields::limit(s) = limit;
    }

    template <class H>
    void step(Show& s, H h) noexcept {
        if (post_increment(counter) > length) {  // the stroke ends
            pen_y = sub16(pen_y, length);
            counter = 0;
            length = add16(length, 1);
            if (length > limit) {  // the cycle ends
                length = 0;
                limit = add16(limit, rem16(next_random(random), 4));
                if (limit > div16(h, 2)) limit = 0;
            }
            if (striped) advance_colour(pen_colour);
            if (post_increment(pen_x) >= h) pen_x = 0;
        }
        if (post_increment(pen_y) >= h) pen_y = 0;
        if (rem16(next_random(random), 1000) == 0) {  // mutate_palette_entry, on the locals
            const auto r = next_randoms<2>(random);
            drift_palette_entry(s, r[0], r[1]);
        }
    }
};

template <bool striped>
void step_blades(Show& s, int16_t flag) noexcept {
    using Fields = BladeFields<striped>;
    with_half_height(s, [&s, flag](auto h) {
        if (flag != 0) {
            Fields::length(s) = 0;
            Fields::counter(s) = 0;
            Fields::limit(s) = div16(h, 4);
        }
        BladesTurn<striped> t(s);
        t.step(s, h);
        t.store(s);
    });
}

}  // namespace

template <>
struct LocalStep<pattern_blades> {
    using type = BladesTurn<false>;
};

template <>
struct LocalStep<pattern_striped_blades> {
    using type = BladesTurn<true>;
};

void pattern_blades(Show& s, int16_t flag) noexcept {
    step_blades<false>(s, flag);
}

void pattern_striped_blades(Show& s, int16_t flag) noexcept {
    step_blades<true>(s, flag);
}

// The frame loop's turns for each generator of this file, with the generator inlined.
template void run_pattern<pattern_scatter>(Show&, uint8_t*, int) noexcept;
template void run_pattern<pattern_blades>(Show&, uint8_t*, int) noexcept;
template void run_pattern<pattern_striped_blades>(Show&, uint8_t*, int) noexcept;

}  // namespace octascope
