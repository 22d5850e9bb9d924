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

namespace {

// The wedges' step on a loop's locals, with the wedge's state and rows.
struct WedgeTurn : TurnLocals {
    int16_t active;
    int16_t first_y;
    int16_t last_y;

    explicit WedgeTurn(const Show& s) noexcept
        : TurnLocals(s), active(s.wedge_active), first_y(s.wedge_first_y), last_y(s.wedge_last_y) {}
    void store(Show& s) const noexcept {
        TurnLocals::store(s);
        s.wedge_active = active;
        s.wedge_first_y = first_y;
        s.wedge_last_y = last_y;
    }

    template <class H>
    void step(Show& s, H h, int16_t flag = 0) noexcept {
        if (flag == 1) active = 0;
        if (active != 0) {
            pen_y = add16(pen_y, 1);
            if (pen_y > last_y) {  // the stroke is finished
                advance_colour(pen_colour);
                first_y = add16(first_y, 1);
                last_y = sub16(last_y, 1);
                if (first_y >= last_y) {
                    active = 0;
                } else {
                    pen_y = first_y;
                    pen_x = add16(pen_x, 1);
                    if (pen_x > h) active = 0;
                }
            }
        }
        if (active == 0) {  // a new wedge begins in this same call
            active = 1;
            const int16_t span = stroke_span(s);
            // The rows, the column and the drift's two values (mutate_palette_entry), drawn
            // together.
            const auto r = next_randoms<5>(random);
            first_y = rem16(r[0], span);
            pen_y = first_y;
            last_y = add16(add16(rem16(r[1], span), first_y), 8);
            if (last_y > h) last_y = h;
            pen_x = rem16(r[2], add16(h, 1));
            drift_palette_entry(s, r[3], r[4]);
        }
    }
};

}  // namespace

template <>
struct LocalStep<pattern_wedges> {
    using type = WedgeTurn;
};

void pattern_wedges(Show& s, int16_t flag) noexcept {
    step_on_locals<WedgeTurn>(s, flag);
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
    step_on_locals<WalkTurn>(s, flag);
}

namespace {

// The tiles' step on a loop's locals, with the tile's cursor, rows and colour.
struct GlyphTurn : TurnLocals {
    int16_t cursor;
    int16_t first_y;
    int16_t last_y;
    int16_t colour;

    explicit GlyphTurn(const Show& s) noexcept
        : TurnLocals(s),
          cursor(s.glyph_cursor),
          first_y(s.glyph_first_y),
          last_y(s.glyph_last_y),
          colour(s.glyph_colour) {}
    void store(Show& s) const noexcept {
        TurnLocals::store(s);
        s.glyph_cursor = cursor;
        s.glyph_first_y = first_y;
        s.glyph_last_y = last_y;
        s.glyph_colour = colour;
    }

    template <class H>
    void step(Show& s, H h, int16_t flag = 0) noexcept {
        if ((cursor & 63) == 0 || flag == 1) {  // a new tile
            // The glyph, the corner and the chance of a new colour, drawn together.
            const auto r = next_randoms<4>(random);
            const int16_t glyph = rem16(r[0], 4);
            pen_y = rem16(r[1], sub16(h, 11));
            first_y = pen_y;
            last_y = add16(pen_y, 7);
            pen_x = rem16(r[2], sub16(h, 11));
            cursor = mul16(glyph, 64);
            if (rem16(r[3], 25) == 0) {  // mutate_palette_entry, then the colour
                const auto m = next_randoms<3>(random);
                drift_palette_entry(s, m[0], m[1]);
                colour = add16(rem16(m[2], div16(h, 4)), 5);
            }
            pen_y = sub16(pen_y, 1);  // the step below brings it back to the corner
        }
        pen_y = add16(pen_y, 1);
        if (pen_y > last_y) {
            pen_y = first_y;
            pen_x = add16(pen_x, 1);
        }
        // The cursor never leaves 0 to 255: a tile's last cell leaves it on a multiple of 64, and
        // the next call begins a new tile.
        const uint8_t cell = glyph_table[static_cast<uint16_t>(cursor) & 255];
        cursor = add16(cursor, 1);
        // Stored directly, so a clear cell is index 0, black.
        pen_colour = cell != 0 ? colour : int16_t{0};
    }
};

}  // namespace

template <>
struct LocalStep<pattern_glyph_tiles> {
    using type = GlyphTurn;
};

void pattern_glyph_tiles(Show& s, int16_t flag) noexcept {
    step_on_locals<GlyphTurn>(s, flag);
}

// The frame loop's turns for each generator of this file, with the generator inlined.
template void run_pattern<pattern_wedges>(Show&, uint8_t*, int) noexcept;
template void run_pattern<pattern_bouncing_walk>(Show&, uint8_t*, int) noexcept;
template void run_pattern<pattern_glyph_tiles>(Show&, uint8_t*, int) noexcept;

}  // namespace octascope
