// The whole state of one show: the pen, the palette and its timer, the random source, the
// scheduler, every pattern generator's private variables, and the adapter the show draws on.
// Value-initialise it (`Show show{};`) and every field starts as the show starts: zero, but for the
// random source's unseeded state and the adapter's power-on colours. Nothing else is mutable, so
// several shows can run side by side, and a copy taken between two frames runs on as the original.
#pragma once

#include <array>
#include <cstdint>

#include "core/int16.h"
#include "core/random.h"
#include "display/adapter.h"

namespace octascope {

struct Show;

// A pattern generator: moves the pen of the show; flag is 1 on the call that starts a run.
using Generator = void (*)(Show&, int16_t flag) noexcept;

// A number of turns of the frame loop with one generator and no pick among them; `frame` is the
// show's own frame buffer, passed apart so that the loop may take it as a restrict pointer.
using PatternLoop = void (*)(Show&, uint8_t* frame, int turns) noexcept;

struct Show {
    // The pen: offsets from the centre of the screen and the palette index of all eight plots.
    int16_t pen_x = 0;
    int16_t pen_y = 0;
    int16_t pen_colour = 0;

    // 256 entries of red, green and blue in the DAC's 6-bit scale.
    std::array<uint8_t, dac_bytes> palette{};
    int16_t palette_timer = 0;  // frames until the next rotation
    // Rotations the frame loop has counted but not yet applied: while dac_stale, entries 1 to 255
    // of `palette` are still to move on by palette_shift (0 when nothing is pending), and the DAC
    // is to take the table as the last rotation left it. That is `palette` itself until an entry
    // drifts after the rotation; the first such drift keeps the table in dac_table first
    // (dac_table_kept), moved on by palette_shift as well. update_palette applies all of it and
    // leaves dac_table zero; whenever the loop hands the show back, nothing is pending.
    int16_t palette_shift = 0;
    bool dac_stale = false;
    bool dac_table_kept = false;
    std::array<uint8_t, dac_bytes> dac_table{};

    RandomSource random;
    Adapter adapter;

    // The scheduler: frames of the current run so far, its length, its generator, and the loop
    // that runs the generator's turns.
    int16_t frame_counter = 0;
    int16_t run_duration = 0;
    Generator current_generator = nullptr;
    PatternLoop current_loop = nullptr;

    // pattern_scatter, pattern_blades, pattern_striped_blades
    int16_t blades_length = 0;
    int16_t blades_counter = 0;
    int16_t blades_limit = 0;
    int16_t striped_blades_length = 0;
    int16_t striped_blades_counter = 0;
    int16_t striped_blades_limit = 0;

    // pattern_lissajous, pattern_billiard, pattern_blocks
    int16_t lissajous_tick = 0;
    int16_t lissajous_phase_y = 0;
    int16_t lissajous_phase_x = 0;
    int16_t lissajous_step_y = 0;
    int16_t lissajous_step_x = 0;
    int16_t billiard_tick = 0;
    int16_t billiard_track = 0;
    int16_t billiard_track_step = 0;
    int16_t billiard_y_step = 0;
    int16_t blocks_strokes_left = 0;
    int16_t blocks_first_y = 0;
    int16_t blocks_last_y = 0;

    // pattern_wedges, pattern_bouncing_walk, pattern_glyph_tiles
    int16_t wedge_active = 0;
    int16_t wedge_first_y = 0;
    int16_t wedge_last_y = 0;
    int16_t walk_hold = 0;
    int16_t walk_step_y = 0;
    int16_t walk_step_x = 0;
    int16_t glyph_cursor = 0;
    int16_t glyph_first_y = 0;
    int16_t glyph_last_y = 0;
    int16_t glyph_colour = 0;

    // pattern_banded_diagonals
    int16_t diag_band_width = 0;
    int16_t diag_band_count = 0;

    // pattern_parabola_field, pattern_ray_fan
    int16_t field_row_shift = 0;
    int16_t field_multiplier = 0;
    int16_t field_colour_shift = 0;
    int16_t fan_step_count = 0;
    int16_t fan_stretch = 0;

    // pattern_square_spiral, pattern_diamond_rings, pattern_staircase
    int16_t spiral_run_pos = 0;
    int16_t spiral_run_length = 0;
    int16_t spiral_direction = 0;
    int16_t spiral_step_y = 0;
    int16_t spiral_step_x = 0;
    int16_t spiral_tick = 0;
    int16_t diamond_run_pos = 0;
    int16_t diamond_run_length = 0;
    int16_t diamond_direction = 0;
    int16_t diamond_step_y = 0;
    int16_t diamond_step_x = 0;
    int16_t diamond_ring_limit = 0;
    int16_t stair_run_pos = 0;
    int16_t stair_run_length = 0;
    int16_t stair_direction = 0;
    int16_t stair_step_y = 0;
    int16_t stair_step_x = 0;
    int16_t stair_tick = 0;
};

inline int16_t next_random(Show& s) noexcept {
    return next_random(s.random);
}

// next_random() % n for a positive n: 0 to n - 1.
inline int16_t random_below(Show& s, int16_t n) noexcept {
    return rem16(next_random(s), n);
}

// screen_height / 2, the bound of the pen's offsets (240 in the show's mode).
inline int16_t half_height(const Show& s) noexcept {
    return div16(s.adapter.screen_height, 2);
}

}  // namespace octascope
