// Rays, dots and the parabola field: a square filled ring by ring in colours from a wrapped
// parabola, a fan of straight rays from the centre, and random dots coloured by the ratio of
// their offsets.
#include <array>
#include <type_traits>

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

namespace {

// y / x for offsets from 1 to 240 as a multiplication: (y * ratio_reciprocals[x]) >> 16.
constexpr std::array<uint32_t, show_half_height + 1> ratio_reciprocals = [] {
    std::array<uint32_t, show_half_height + 1> r{};
    for (uint32_t x = 1; x <= show_half_height; ++x) r[x] = 65536 / x + 1;
    return r;
}();

constexpr bool reciprocals_are_exact() {
    for (uint32_t x = 1; x <= show_half_height; ++x) {
        for (uint32_t y = 1; y <= show_half_height; ++y) {
            if ((y * ratio_reciprocals[x]) >> 16 != y / x) return false;
        }
    }
    return true;
}
static_assert(reciprocals_are_exact());

}  // namespace

void pattern_ratio_dots(Show& s, int16_t) noexcept {
    with_half_height(s, [&s](auto h) {
        const auto r = next_randoms<2>(s.random);
        s.pen_y = add16(rem16(r[0], h), 1);
        s.pen_x = add16(rem16(r[1], h), 1);
        if constexpr (std::is_same_v<decltype(h), int16_t>) {
            set_colour(s, div16(s.pen_y, s.pen_x));
        } else {
            const uint32_t y = static_cast<uint16_t>(s.pen_y);
            set_colour(s, static_cast<int16_t>(
                              (y * ratio_reciprocals[static_cast<uint16_t>(s.pen_x)]) >> 16));
        }
    });
}

// The frame loop's turns for each generator of this file, with the generator inlined.
template void run_pattern<pattern_parabola_field>(Show&, uint8_t*, int) noexcept;
template void run_pattern<pattern_ray_fan>(Show&, uint8_t*, int) noexcept;
template void run_pattern<pattern_ratio_dots>(Show&, uint8_t*, int) noexcept;

}  // namespace octascope
