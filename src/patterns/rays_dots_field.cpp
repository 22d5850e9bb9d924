// Rays, dots and the parabola field: a square filled ring by ring in colours from a wrapped
// parabola, a fan of straight rays from the centre, and random dots coloured by the ratio of
// their offsets.
#include <array>
#include <type_traits>

#include "palette/palette.h"
#include "patterns/pattern_loop.h"
#include "patterns/patterns.h"

namespace octascope {

namespace {

// The field's step on a loop's locals, with the field's three shifts and multiplier.
struct FieldTurn : TurnLocals {
    int16_t row_shift;
    int16_t multiplier;
    int16_t colour_shift;
    uint32_t row_scale;  // 2^row_shift: the row's shift as a product, with no shift count to load

    explicit FieldTurn(const Show& s) noexcept
        : TurnLocals(s),
          row_shift(s.field_row_shift),
          multiplier(s.field_multiplier),
          colour_shift(s.field_colour_shift),
          row_scale(scale_of(row_shift)) {}

    static uint32_t scale_of(int16_t shift) noexcept { return uint32_t{1} << (shift & 15); }

    void store(Show& s) const noexcept {
        TurnLocals::store(s);
        s.field_row_shift = row_shift;
        s.field_multiplier = multiplier;
        s.field_colour_shift = colour_shift;
    }

    template <class H>
    void step(Show&, H h, int16_t flag = 0) noexcept {
        // The second condition cannot hold between calls, since the frame loop clamps pen_y to
        // the bound; it is kept as the walk's own rule. A full field is not started over: the pen
        // stays on its corner until the run ends.
        if (flag != 0 || pen_y > h) {
            pen_y = 0;
            pen_x = -1;
            const auto r = next_randoms<3>(random);
            row_shift = add16(rem16(r[0], 2), 1);
            multiplier = add16(rem16(r[1], 3), 1);
            colour_shift = add16(rem16(r[2], 4), 2);
            row_scale = scale_of(row_shift);
        }
        if (post_increment(pen_x) > pen_y) {
            pen_y = add16(pen_y, 1);
            pen_x = 0;
        }
        // x * x * multiplier - (y << row_shift) wrapped once: the low 16 bits of 32-bit products
        // and their difference are those of the 16-bit ones.
        const uint32_t p = static_cast<uint32_t>(int32_t{pen_x} * pen_x) *
                           static_cast<uint32_t>(int32_t{multiplier});
        const uint32_t q = static_cast<uint32_t>(int32_t{pen_y}) * row_scale;
        set_colour(pen_colour, sar16(wrap16(static_cast<int32_t>(p - q)), colour_shift));
    }
};

}  // namespace

template <>
struct LocalStep<pattern_parabola_field> {
    using type = FieldTurn;
};

void pattern_parabola_field(Show& s, int16_t flag) noexcept {
    step_on_locals<FieldTurn>(s, flag);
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

// The dots' step on a loop's locals.
struct RatioTurn : TurnLocals {
    using TurnLocals::TurnLocals;

    template <class H>
    void step(Show&, H h) noexcept {
        const auto r = next_randoms<2>(random);
        int16_t c;
        if constexpr (std::is_same_v<H, int16_t>) {
            pen_y = add16(rem16(r[0], h), 1);
            pen_x = add16(rem16(r[1], h), 1);
            c = div16(pen_y, pen_x);
        } else {
            // In unsigned arithmetic: the values are 0 to 32767, the offsets 1 to 240.
            const uint32_t y = static_cast<uint32_t>(r[0]) % h + 1;
            const uint32_t x = static_cast<uint32_t>(r[1]) % h + 1;
            pen_y = static_cast<int16_t>(y);
            pen_x = static_cast<int16_t>(x);
            c = static_cast<int16_t>((y * ratio_reciprocals[x]) >> 16);
        }
        set_colour(pen_colour, c);
    }
};

}  // namespace

template <>
struct LocalStep<pattern_ratio_dots> {
    using type = RatioTurn;
};

void pattern_ratio_dots(Show& s, int16_t flag) noexcept {
    step_on_locals<RatioTurn>(s, flag);
}

// The frame loop's turns for each generator of this file, with the generator inlined.
template void run_pattern<pattern_parabola_field>(Show&, uint8_t*, int) noexcept;
template void run_pattern<pattern_ray_fan>(Show&, uint8_t*, int) noexcept;
template void run_pattern<pattern_ratio_dots>(Show&, uint8_t*, int) noexcept;

}  // namespace octascope
