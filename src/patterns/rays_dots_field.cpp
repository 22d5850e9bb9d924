// Rays, dots and the parabola field: a square filled ring by ring in colours from a wrapped
// parabola, a fan of straight rays from the centre, and random dots coloured by the ratio of
// their offsets.
#include "palette/palette.h"
#include "patterns/pattern_loop.h"
#include "patterns/patterns.h"

namespace octascope {

void pattern_parabola_field(Show& s, int16_t flag) noexcept {
    // The second condition cannot hold between calls, since the frame loop clamps pen_y to the
    // bound; it is kept as the walk's own rule. A full field is not started over: the pen stays
    // on its corner until the run ends.
    if (flag != 0 || s.pen_y > half_height(s)) {
        s.pen_y = 0;
        s.pen_x = -1;
        s.field_row_shift = add16(random_below(s, 2), 1);
        s.field_multiplier = add16(random_below(s, 3), 1);
        s.field_colour_shift = add16(random_below(s, 4), 2);
    }
    if (post_increment(s.pen_x) > s.pen_y) {
        s.pen_y = add16(s.pen_y, 1);
        s.pen_x = 0;
    }
    const int16_t p = mul16(mul16(s.pen_x, s.pen_x), s.field_multiplier);
    const int16_t q = shl16(s.pen_y, s.field_row_shift);
    set_colour(s, sar16(sub16(p, q), s.field_colour_shift));
}

void pattern_ray_fan(Show& s, int16_t flag) noexcept {
    if (flag != 0 || s.fan_stretch > add16(div16(half_height(s), 2), 7)) {
        s.pen_x = 0;
        s.pen_y = 0;
        s.fan_step_count = 0;
        s.fan_stretch = 0;
    }
    if (post_increment(s.fan_step_count) > s.fan_stretch) {
        s.pen_x = add16(s.pen_x, 1);
        s.fan_step_count = 0;
    }
    if (post_increment(s.pen_y) >= half_height(s)) {
        advance_colour(s);
        s.fan_stretch = add16(s.fan_stretch, 1);
        s.pen_x = 0;
        s.pen_y = 0;
    }
}

void pattern_ratio_dots(Show& s, int16_t) noexcept {
    const int16_t h = half_height(s);
    s.pen_y = add16(random_below(s, h), 1);
    s.pen_x = add16(random_below(s, h), 1);
    set_colour(s, div16(s.pen_y, s.pen_x));
}

// The frame loop's turns for each generator of this file, with the generator inlined.
template void run_pattern<pattern_parabola_field>(Show&, uint8_t*, int) noexcept;
template void run_pattern<pattern_ray_fan>(Show&, uint8_t*, int) noexcept;
template void run_pattern<pattern_ratio_dots>(Show&, uint8_t*, int) noexcept;

}  // namespace octascope
