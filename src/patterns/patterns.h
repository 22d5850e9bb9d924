// The nineteen pattern generators. Each moves the pen, may change its colour and may drift a
// palette entry; flag is 1 on the call that starts a run and 0 on every step.
#pragma once

#include <cstdint>
#include <type_traits>

#include "state/show.h"

namespace octascope {

// The rows a block or a wedge starts within, and the most it spans beyond that:
// screen_height * 16 / 2 / 25, each division truncating: 153 at a height of 480.
inline int16_t stroke_span(const Show& s) noexcept {
    return div16(div16(mul16(s.adapter.screen_height, 16), 2), 25);
}

// Half the height of the show's 640x480 mode.
inline constexpr int16_t show_half_height = frame_height / 2;

// Calls step(h) with h = half_height(s): in the show's mode as a constant, so that the divisions
// by it compile to multiplications, and in any other as the value it is.
template <class Step>
inline void with_half_height(const Show& s, Step step) noexcept {
    const int16_t h = half_height(s);
    if (h == show_half_height) {
        step(std::integral_constant<int16_t, show_half_height>{});
    } else {
        step(h);
    }
}

// Rays, dots and the parabola field
void pattern_parabola_field(Show& s, int16_t flag) noexcept;
void pattern_ray_fan(Show& s, int16_t flag) noexcept;
void pattern_ratio_dots(Show& s, int16_t flag) noexcept;

// Scatter and blades
void pattern_scatter(Show& s, int16_t flag) noexcept;
void pattern_blades(Show& s, int16_t flag) noexcept;
void pattern_striped_blades(Show& s, int16_t flag) noexcept;

// Lissajous figure, billiard and blocks
void pattern_lissajous(Show& s, int16_t flag) noexcept;
void pattern_billiard(Show& s, int16_t flag) noexcept;
void pattern_blocks(Show& s, int16_t flag) noexcept;

// Wedges, bouncing walk and glyph tiles
void pattern_wedges(Show& s, int16_t flag) noexcept;
void pattern_bouncing_walk(Show& s, int16_t flag) noexcept;
void pattern_glyph_tiles(Show& s, int16_t flag) noexcept;

// Diagonal sweeps
void pattern_antidiagonal_stripes(Show& s, int16_t flag) noexcept;
void pattern_diagonal_stripes(Show& s, int16_t flag) noexcept;
void pattern_banded_diagonals(Show& s, int16_t flag) noexcept;
void pattern_product_moire(Show& s, int16_t flag) noexcept;

// Square spiral, diamond rings and staircase
void pattern_square_spiral(Show& s, int16_t flag) noexcept;
void pattern_diamond_rings(Show& s, int16_t flag) noexcept;
void pattern_staircase(Show& s, int16_t flag) noexcept;

// `turns` turns of the frame loop after a pick with `step` as the generator, plotting into
// `frame`, the show's frame buffer (pattern_loop.h). Instantiated in each generator's file, so
// that the generator inlines into its loop.
template <Generator step>
void run_pattern(Show& s, uint8_t* frame, int turns) noexcept;

}  // namespace octascope
