// Striped wedges at random places, a random walk that turns back at the quadrant's edges, and
// 8x8 glyph tiles drawn cell by cell.
#include "palette/palette.h"
#include "patterns/pattern_loop.h"
#include "patterns/patterns.h"

namespace octascope {

namespace {

// Four 8x8 glyphs of two crossing bands; byte 64 * g + 8 * r + j is cell j of row r of glyph g.
constexpr uint8_t glyph_table[256] = {
    // glyph 0
    0, 0, 0, 1, 1, 0, 0, 0,  //
    0, 0, 0, 1, 1, 0, 0, 0,  //
    0, 0, 0, 0, 1, 1, 0, 0,  //
    1, 1, 0, 0, 0, 1, 1, 1,  //
    1, 1, 1, 0, 0, 0, 1, 1,  //
    0, 0, 1, 1, 0, 0, 0, 0,  //
    0, 0, 0, 1, 1, 0, 0, 0,  //
    0, 0, 0, 1, 1, 0, 0, 0,  //
    // glyph 1
    0, 0, 0, 1, 1, 0, 0, 0,  //
    0, 0, 0, 1, 1, 0, 0, 0,  //
    0, 0, 1, 1, 0, 0, 0, 0,  //
    1, 1, 1, 0, 0, 0, 1, 1,  //
    1, 1, 0, 0, 0, 1, 1, 1,  //
    0, 0, 0, 0, 1, 1, 0, 0,  //
    0, 0, 0, 1, 1, 0, 0, 0,  //
    0, 0, 0, 1, 1, 0, 0, 0,  //
    // glyph 2
    0, 0, 0, 1, 1, 0, 0, 0,  //
    0, 0, 0, 1, 1, 0, 0, 0,  //
    0, 0, 0, 1, 1, 0, 0, 0,  //
    1, 1, 0, 1, 1, 0, 1, 1,  //
    1, 1, 0, 1, 1, 0, 1, 1,  //
    0, 0, 0, 1, 1, 0, 0, 0,  //
    0, 0, 0, 1, 1, 0, 0, 0,  //
    0, 0, 0, 1, 1, 0, 0, 0,  //
    // glyph 3
    0, 0, 0, 1, 1, 0, 0, 0,  //
    0, 0, 0, 1, 1, 0, 0, 0,  //
    0, 0, 0, 0, 0, 0, 0, 0,  //
    1, 1, 1, 1, 1, 1, 1, 1,  //
    1, 1, 1, 1, 1, 1, 1, 1,  //
    0, 0, 0, 0, 0, 0, 0, 0,  //
    0, 0, 0, 1, 1, 0, 0, 0,  //
    0, 0, 0, 1, 1, 0, 0, 0,  //
};

}  // namespace

void pattern_wedges(Show& s, int16_t flag) noexcept {
    const int16_t h = half_height(s);
    if (flag == 1) s.wedge_active = 0;
    if (s.wedge_active != 0) {
        s.pen_y = add16(s.pen_y, 1);
        if (s.pen_y > s.wedge_last_y) {  // the stroke is finished
            advance_colour(s);
            s.wedge_first_y = add16(s.wedge_first_y, 1);
            s.wedge_last_y = sub16(s.wedge_last_y, 1);
            if (s.wedge_first_y >= s.wedge_last_y) {
                s.wedge_active = 0;
            } else {
                s.pen_y = s.wedge_first_y;
                s.pen_x = add16(s.pen_x, 1);
                if (s.pen_x > h) s.wedge_active = 0;
            }
        }
    }
    if (s.wedge_active == 0) {  // a new wedge begins in this same call
        s.wedge_active = 1;
        const int16_t span = stroke_span(s);
        s.wedge_first_y = random_below(s, span);
        s.pen_y = s.wedge_first_y;
        s.wedge_last_y = add16(add16(random_below(s, span), s.wedge_first_y), 8);
        if (s.wedge_last_y > h) s.wedge_last_y = h;
        s.pen_x = random_below(s, add16(h, 1));
        mutate_palette_entry(s);
    }
}

namespace {

// The walk's step on a loop's locals, with the walk's own variables.
struct WalkTurn : TurnLocals {
    int16_t hold;
    int16_t step_y;
    int16_t step_x;

    explicit WalkTurn(const Show& s) noexcept
        : TurnLocals(s), hold(s.walk_hold), step_y(s.walk_step_y), step_x(s.walk_step_x) {}
    void store(Show& s) const noexcept {
        TurnLocals::store(s);
        s.walk_hold = hold;
        s.walk_step_y = step_y;
        s.walk_step_x = step_x;
    }

    template <class H>
    void step(Show& s, H h) noexcept {
        if (post_decrement(hold) <= 0) {
            // The two steps, the hold and the drift's two values, drawn together.
            const auto r = next_randoms<5>(random);
            step_y = sub16(rem16(r[0], 3), 1);
            step_x = sub16(rem16(r[1], 3), 1);
            hold = rem16(r[2], 15);
            drift_palette_entry(s, r[3], r[4]);
        }
        pen_y = add16(pen_y, step_y);
        pen_x = add16(pen_x, step_x);
        if (pen_y <= 0 || pen_y >= h) step_y = neg16(step_y);
        if (pen_x <= 0 || pen_x >= h) step_x = neg16(step_x);
    }
};

}  // namespace

template <>
struct LocalStep<pattern_bouncing_walk> {
    using type = WalkTurn;
};

void pattern_bouncing_walk(Show& s, int16_t flag) noexcept {
    if (flag == 1) s.walk_hold = -1;
    with_half_height(s, [&s](auto h) {
        WalkTurn t(s);
        t.step(s, h);
        t.store(s);
    });
}

void pattern_glyph_tiles(Show& s, int16_t flag) noexcept {
    const int16_t h = half_height(s);
    if ((s.glyph_cursor & 63) == 0 || flag == 1) {  // a new tile
        const int16_t glyph = random_below(s, 4);
        s.pen_y = random_below(s, sub16(h, 11));
        s.glyph_first_y = s.pen_y;
        s.glyph_last_y = add16(s.pen_y, 7);
        s.pen_x = random_below(s, sub16(h, 11));
        s.glyph_cursor = mul16(glyph, 64);
        if (random_below(s, 25) == 0) {
            mutate_palette_entry(s);
            s.glyph_colour = add16(random_below(s, div16(h, 4)), 5);
        }
        s.pen_y = sub16(s.pen_y, 1);  // the step below brings it back to the corner
    }
    s.pen_y = add16(s.pen_y, 1);
    if (s.pen_y > s.glyph_last_y) {
        s.pen_y = s.glyph_first_y;
        s.pen_x = add16(s.pen_x, 1);
    }
    // The cursor never leaves 0 to 255: a tile's last cell leaves it on a multiple of 64, and the
    // next call begins a new tile.
    const uint8_t cell = glyph_table[static_cast<uint16_t>(s.glyph_cursor) & 255];
    s.glyph_cursor = add16(s.glyph_cursor, 1);
    // Stored directly, so a clear cell is index 0, black.
    s.pen_colour = cell != 0 ? s.glyph_colour : 0;
}

// The frame loop's turns for each generator of this file, with the generator inlined.
template void run_pattern<pattern_wedges>(Show&, uint8_t*, int) noexcept;
template void run_pattern<pattern_bouncing_walk>(Show&, uint8_t*, int) noexcept;
template void run_pattern<pattern_glyph_tiles>(Show&, uint8_t*, int) noexcept;

}  // namespace octascope
