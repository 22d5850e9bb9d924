// One turn of the frame loop after its pick, written once: the generator's step, the clamp, the
// palette timer and the pen plotted eight times about the centre. The frame loop's single turn
// and every pattern's own loop (pattern_loop.h) are this template with a different step.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "palette/palette.h"
#include "state/show.h"

namespace octascope {

// The screen as the plots see it. Only a mode set changes it, and that happens at a pick only,
// so a loop reads it once: a byte store may alias anything, and the compiler would otherwise
// reload the adapter's fields after every plot.
struct PlotArea {
    uint8_t* frame;
    int16_t width;
    int16_t height;
    int16_t centre_x;
    int16_t centre_y;  // also the bound of the pen's offsets, half_height
    // Offsets from 0 to inner - 1 on both axes put all eight plots on the screen.
    uint16_t inner;
    // The offsets' magnitudes that may still put a plot on the screen (none_can_land): below
    // reach_short for the smaller of the two and below reach_long for the larger.
    uint16_t reach_short;
    uint16_t reach_long;
};

// On one axis of extent n about the centre c = n / 2 (0 <= c <= n <= 32767), the magnitude at
// and past which neither c + v nor c - v lands in 0 to n - 1, in 16-bit wrapping arithmetic.
// Proof: with m = |v| (0 to 32768; 32768 for v = -32768), c + v and c - v are c + m and c - m
// modulo 65536. c - m lies in c - 32768 to c, which is within the 16-bit range, so it does not
// wrap, and it is below 0 once m >= c + 1. c + m is at least n once m >= n - c; past 32767 it
// wraps to c + m - 65536, at most c - 32768, below 0. Either way the unsigned compare of the
// clip (uint16_t of a value below 0 is at least 32768 > n) rejects it. Below the reach one of
// the two lands: c + m < n, or 0 <= c - m. An empty axis (n = 0, before the first mode set) lands
// none at all.
constexpr uint16_t axis_reach(int centre, int extent) noexcept {
    return static_cast<uint16_t>(extent <= 0 ? 0 : std::max(extent - centre, centre + 1));
}

// The screen of s, with its stores going through `frame` (the adapter's frame buffer).
inline PlotArea plot_area(const Show& s, uint8_t* frame) noexcept {
    const int16_t width = s.adapter.screen_width;
    const int16_t height = s.adapter.screen_height;
    const int16_t cx = div16(width, 2);
    const int16_t cy = div16(height, 2);
    const int inner = std::min({width - cx, cx + 1, height - cy, cy + 1});
    const uint16_t reach_x = axis_reach(cx, width), reach_y = axis_reach(cy, height);
    return {frame,
            width,
            height,
            cx,
            cy,
            static_cast<uint16_t>(std::max(inner, 0)),
            std::min(reach_x, reach_y),
            std::max(reach_x, reach_y)};
}

inline PlotArea plot_area(Show& s) noexcept {
    return plot_area(s, s.adapter.frame.data());
}

// The screen of the show's own 640x480 mode, its sizes as constants: plot_area of that mode.
struct ShowModeArea {
    uint8_t* frame;
    static constexpr int16_t width = frame_width;
    static constexpr int16_t height = frame_height;
    static constexpr int16_t centre_x = frame_width / 2;
    static constexpr int16_t centre_y = frame_height / 2;
    static constexpr uint16_t inner = frame_height / 2;
    static constexpr uint16_t reach_short = axis_reach(centre_y, height);
    static constexpr uint16_t reach_long = axis_reach(centre_x, width);
};

// Whether no plot of offsets of magnitudes ax and ay (|x| and |y|, 0 to 32768) lands on the
// screen. Four of the eight take their column from x and their row from y, the other four the
// other way about, and each of the four takes both signs; an axis lands one of its two values
// c + v, c - v exactly while |v| is below its reach (axis_reach). So a plot lands exactly when
// (ax < reach_x and ay < reach_y) or (ay < reach_x and ax < reach_y): with the smaller reach of
// the two as reach_short and the larger as reach_long, when min(ax, ay) < reach_short and
// max(ax, ay) < reach_long (the larger below reach_short satisfies both; else only the larger
// below reach_long, with the smaller below reach_short, does).
template <class Area>
inline bool none_can_land(const Area& a, uint16_t ax, uint16_t ay) noexcept {
    return std::max(ax, ay) >= a.reach_long || std::min(ax, ay) >= a.reach_short;
}

// The eight points about the centre of offsets x and y from 0 to inner - 1, with no clip.
template <class Area>
inline void store_eightfold(const Area& a, ptrdiff_t x, ptrdiff_t y, uint8_t c) noexcept {
    const ptrdiff_t across = x, down = y * frame_width;
    const ptrdiff_t across_t = y, down_t = x * frame_width;
    uint8_t* const centre = a.frame + ptrdiff_t{a.centre_y} * frame_width + a.centre_x;
    centre[down + across] = c;
    centre[-down + across] = c;
    centre[down - across] = c;
    centre[-down - across] = c;
    centre[down_t + across_t] = c;
    centre[-down_t + across_t] = c;
    centre[down_t - across_t] = c;
    centre[-down_t - across_t] = c;
}

// The eight plot_pixel calls of a turn; one range test instead of eight when all are on the screen,
// and none when none can land (a walk's pen may stay far off the screen for a whole run).
// Natively the compiler weighs inlining it into each loop itself; clang's WebAssembly build
// would leave it out of line, with the area and the pen in linear memory on every turn (the
// module's show runs a quarter slower so).
// clang-format off
template <class Area>
#if defined(__wasm__)
[[gnu::always_inline]]
#endif
inline void plot_eightfold(const Area& a, int16_t x, int16_t y, int16_t colour) noexcept {
    // clang-format on
    const auto c = static_cast<uint8_t>(colour);
    const bool inside = std::max(static_cast<uint16_t>(x), static_cast<uint16_t>(y)) < a.inner;
#if defined(__wasm__)
    if (inside) {
#else
    // Likely, natively: else the compiler lays the clipped stores out as the way through, and
    // keeps the pen on the stack around them. (The WebAssembly module runs slower with the hint.)
    if (inside) [[likely]] {
#endif
        store_eightfold(a, x, y, c);
        return;
    }
    // The eight points are the same for -x as for x, and for -y as for y; so a pen that has
    // strayed below 0 (a walk may stay there for most of a run) stores them without the clip.
    const auto magnitude = [](int16_t v) { return static_cast<uint16_t>(v < 0 ? -v : v); };
    const uint16_t ax = magnitude(x), ay = magnitude(y);
    if (std::max(ax, ay) < a.inner) {
        store_eightfold(a, ax, ay, c);
        return;
    }
    if (none_can_land(a, ax, ay)) return;
    const int16_t cx = a.centre_x;
    const int16_t cy = a.centre_y;
    store_pixel(a.frame, a.width, a.height, add16(cx, x), add16(cy, y), colour);
    store_pixel(a.frame, a.width, a.height, add16(cx, x), sub16(cy, y), colour);
    store_pixel(a.frame, a.width, a.height, sub16(cx, x), add16(cy, y), colour);
    store_pixel(a.frame, a.width, a.height, sub16(cx, x), sub16(cy, y), colour);
    store_pixel(a.frame, a.width, a.height, add16(cx, y), add16(cy, x), colour);
    store_pixel(a.frame, a.width, a.height, add16(cx, y), sub16(cy, x), colour);
    store_pixel(a.frame, a.width, a.height, sub16(cx, y), add16(cy, x), colour);
    store_pixel(a.frame, a.width, a.height, sub16(cx, y), sub16(cy, x), colour);
}

// The clamp after each step: an offset past the quadrant's bound is held at the bound. Offsets
// below 0 are left as they are; the plots clip them. The pen is the show's, or a pattern loop's
// copy of it (patterns/pattern_loop.h); the bound may be a constant of the show's mode.
template <class Pen, class Bound>
inline void clamp_pen(Pen& p, Bound bound) noexcept {
    if (p.pen_y > bound) p.pen_y = bound;
    if (p.pen_x > bound) p.pen_x = bound;
}

// The turn: step(s) moves the pen, observe(s) sees the turn before its plots. The palette's
// rotation is only counted (update_palette applies it).
template <class Step, class Observe, class Area>
inline void frame_turn(Show& s, const Area& area, Step step, Observe observe) noexcept {
    step(s);
    clamp_pen(s, area.centre_y);
    if (post_decrement(s.palette_timer) <= 0) cycle_palette_lazily(s);
    observe(s);
    plot_eightfold(area, s.pen_x, s.pen_y, s.pen_colour);
}

}  // namespace octascope
