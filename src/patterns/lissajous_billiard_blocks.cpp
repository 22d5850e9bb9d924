// The Lissajous figure drawn as a chain of short strokes, a ball bouncing in the quadrant drawn as
// dashes, and striped blocks of adjacent strokes at random places.
#include <cmath>

#include "palette/palette.h"
#include "patterns/pattern_loop.h"
#include "patterns/patterns.h"

namespace octascope {

namespace {

// A point of the curve: 118 + 118 sin(phase * 0.0005), truncated toward zero.
int16_t lissajous_coordinate(const Show& s, int16_t phase) noexcept {
    const int16_t amplitude = sub16(div16(half_height(s), 2), 2);
    const double angle = static_cast<double>(phase) * 0.0005;
    const double t = std::sin(angle) * static_cast<double>(amplitude);
    return add16(static_cast<int16_t>(t), amplitude);
}

}  // namespace

void pattern_lissajous(Show& s, int16_t flag) noexcept {
    if (flag != 0) {
        s.lissajous_tick = 0;
        s.lissajous_phase_x = 0;
        s.lissajous_phase_y = 0;
        s.lissajous_step_y = add16(random_below(s, 64), 20);
        s.lissajous_step_x = add16(random_below(s, 64), 20);
        mutate_palette_entry(s);
    }
    s.lissajous_tick = add16(s.lissajous_tick, 1) & 15;
    if (s.lissajous_tick != 0) {
        s.pen_y = add16(s.pen_y, 1);
        return;
    }
    s.pen_y = lissajous_coordinate(s, s.lissajous_phase_y);
    s.pen_x = lissajous_coordinate(s, s.lissajous_phase_x);
    s.lissajous_phase_y = add16(s.lissajous_phase_y, s.lissajous_step_y);
    s.lissajous_phase_x = add16(s.lissajous_phase_x, s.lissajous_step_x);
    if (s.lissajous_phase_y > 32000) s.lissajous_phase_y = 0;
    if (s.lissajous_phase_x > 32000) s.lissajous_phase_x = 0;
    advance_colour(s);
}

void pattern_billiard(Show& s, int16_t flag) noexcept {
    if (flag != 0) {
        s.billiard_track = 0;
        s.billiard_tick = 0;
        s.billiard_track_step = 1;
        s.billiard_y_step = 1;
    }
    s.billiard_tick = add16(s.billiard_tick, 1) & 3;
    if (s.billiard_tick != 0) {
        s.pen_x = add16(s.pen_x, 1);
        return;
    }
    const int16_t h = half_height(s);
    s.pen_y = add16(s.pen_y, s.billiard_y_step);
    s.billiard_track = add16(s.billiard_track, s.billiard_track_step);
    if (s.pen_y < 0) {
        s.billiard_y_step = 1;
        s.pen_y = 0;
        if (random_below(s, 3) == 0) mutate_palette_entry(s);
    }
    if (s.billiard_track < 0) {
        s.billiard_track_step = add16(random_below(s, 4), 1);
        s.billiard_track = 0;
    }
    if (s.pen_y >= add16(h, 1)) {
        s.billiard_y_step = -1;
        s.pen_y = h;
    }
    if (s.billiard_track >= sub16(h, 2)) {
        s.billiard_track_step = neg16(add16(random_below(s, 4), 1));
        s.billiard_track = sub16(h, 3);
    }
    s.pen_x = s.billiard_track;
}

void pattern_blocks(Show& s, int16_t flag) noexcept {
    const int16_t h = half_height(s);
    if (flag != 0) s.blocks_strokes_left = 0;
    if (s.blocks_strokes_left != 0) {
        s.pen_y = add16(s.pen_y, 1);
        if (s.pen_y > s.blocks_last_y) {  // the stroke ends
            s.pen_y = s.blocks_first_y;
            s.pen_x = add16(s.pen_x, 1);
            s.blocks_strokes_left = sub16(s.blocks_strokes_left, 1);
            if (s.pen_x > h) s.blocks_strokes_left = 0;
            advance_colour(s);
        }
    }
    if (s.blocks_strokes_left == 0) {  // a new block
        const int16_t span = stroke_span(s);
        s.blocks_strokes_left = add16(random_below(s, 10), 8);
        s.blocks_first_y = random_below(s, span);
        s.pen_y = s.blocks_first_y;
        s.blocks_last_y = add16(add16(random_below(s, span), s.blocks_first_y), 8);
        if (s.blocks_last_y > h) s.blocks_last_y = h;
        do {
            s.pen_x = random_below(s, add16(h, div16(h, 4)));
        } while (s.pen_x > h);
        mutate_palette_entry(s);
    }
}

// The frame loop's turns for each generator of this file, with the generator inlined.
template void run_pattern<pattern_lissajous>(Show&, uint8_t*, int) noexcept;
template void run_pattern<pattern_billiard>(Show&, uint8_t*, int) noexcept;
template void run_pattern<pattern_blocks>(Show&, uint8_t*, int) noexcept;

}  // namespace octascope
