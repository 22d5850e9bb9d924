// The animation: one turn of run_frames is one frame. Each turn it stops if a key is waiting, lets
// the scheduler hand the pen to a new generator when the run is over, steps the generator, clamps
// the pen, counts the palette timer down and plots the pen eight times about the centre.
//
// The host is a template parameter so that its once-a-turn key test inlines. Besides
// `bool key_waiting()` a host may have observers, called only if it declares them:
//   int16_t choose_row(int16_t drawn_row)   the row to run in place of the one drawn
//   void on_pick(int16_t row, int16_t run_duration, bool clear)
//   void on_frame(const Show&)              after the clamp and timer, before the plots
#pragma once

#include <cstdint>

#include "control/pattern_table.h"
#include "core/show.h"
#include "palette/palette.h"

namespace octascope {

template <class Host>
void run_frames(Show& s, Host& host) {
    mutate_palette_entry(s);
    s.pen_x = 0;
    s.pen_y = 0;
    s.palette_timer = 0;
    int16_t frame_counter = 100;
    int16_t run_duration = 10;
    Generator current_generator = nullptr;  // set by the first turn's pick, which always happens

    for (;;) {
        if (host.key_waiting()) return;

        if (post_increment(frame_counter) > run_duration) {
            int16_t row = random_below(s, pattern_rows);
            if constexpr (requires { host.choose_row(row); }) row = host.choose_row(row);
            const PatternRow& picked = pattern_table[static_cast<size_t>(row)];
            frame_counter = 0;
            if (picked.weight < 0) {
                run_duration = random_below(s, neg16(picked.weight));
            } else {
                run_duration = mul16(random_below(s, picked.weight), 2);
            }
            const bool clear = random_below(s, 5) == 0;
            if (clear) {
                set_svga_mode(s.display);
                generate_palette(s);
                mutate_palette_entry(s);
            }
            if constexpr (requires { host.on_pick(row, run_duration, clear); }) {
                host.on_pick(row, run_duration, clear);
            }
            current_generator = picked.generator;
            current_generator(s, 1);
        }
        current_generator(s, 0);

        const int16_t h = half_height(s);
        if (s.pen_y > h) s.pen_y = h;
        if (s.pen_x > h) s.pen_x = h;

        if (post_decrement(s.palette_timer) <= 0) cycle_palette(s);

        if constexpr (requires { host.on_frame(s); }) host.on_frame(s);

        // The eight plot_pixel calls, with the screen's size read once: a byte store may alias
        // anything, so the compiler would otherwise reload it after every plot.
        uint8_t* const frame = s.display.frame.data();
        const int16_t width = s.display.screen_width;
        const int16_t height = s.display.screen_height;
        const int16_t cx = div16(width, 2);
        const int16_t cy = h;
        const int16_t x = s.pen_x;
        const int16_t y = s.pen_y;
        const int16_t c = s.pen_colour;
        store_pixel(frame, width, height, add16(cx, x), add16(cy, y), c);
        store_pixel(frame, width, height, add16(cx, x), sub16(cy, y), c);
        store_pixel(frame, width, height, sub16(cx, x), add16(cy, y), c);
        store_pixel(frame, width, height, sub16(cx, x), sub16(cy, y), c);
        store_pixel(frame, width, height, add16(cx, y), add16(cy, x), c);
        store_pixel(frame, width, height, add16(cx, y), sub16(cy, x), c);
        store_pixel(frame, width, height, sub16(cx, y), add16(cy, x), c);
        store_pixel(frame, width, height, sub16(cx, y), sub16(cy, x), c);
    }
}

}  // namespace octascope
