// The Lissajous figure drawn as a chain of short strokes, a ball bouncing in the quadrant drawn as
// dashes, and striped blocks of adjacent strokes at random places.
#include <cmath>
#include <type_traits>

#include "palette/palette.h"
#include "patterns/pattern_loop.h"
#include "patterns/patterns.h"

namespace octascope {

namespace {

// The multiple k of pi/2 nearest to phase * 0.0005, from the phase in integer arithmetic:
// (phase * 42723 + 1543503869) / 2^27 - 11, without wrapping in 32 unsigned bits.
constexpr int quarter_turns(int16_t phase) noexcept {
    const uint32_t u = static_cast<uint32_t>(int32_t{phase} * 42723) + 1543503869u;
    return static_cast<int>(u >> 27) - 11;
}

// sin(phase * 0.0005) for any 16-bit phase, within about an ulp, inline and without a call: the
// angle less k pi/2 (of pi/2's leading 33 bits, exact, then its remaining bits), then the sine or
// the cosine of the rest r, |r| <= pi/4, as a polynomial in r^2 evaluated in parallel parts, so
// that the loop waits less for it. A point of the curve truncates 118 times it just as it
// truncates std::sin's; a test checks that for every phase.
constexpr double phase_sine(int16_t phase) noexcept {
    constexpr double pi_over_2_head = 1.57079632673412561417e+00;  // 33 bits
    constexpr double pi_over_2_tail = 6.07710050650619224932e-11;
    const double angle = static_cast<double>(phase) * 0.0005;
    const int k = quarter_turns(phase);
    const double fk = k;
    const double r = (angle - fk * pi_over_2_head) - fk * pi_over_2_tail;
    const double z = r * r;
    const double z2 = z * z;
    const double z4 = z2 * z2;
    double v;
    if ((k & 1) == 0) {
        const double a = -1.66666666666666324348e-01 + z * 8.33333333332248946124e-03;
        const double b = -1.98412698298579493134e-04 + z * 2.75573137070700676789e-06;
        const double c = -2.50507602534068634195e-08 + z * 1.58969099521155010221e-10;
        v = r + (r * z) * ((a + z2 * b) + z4 * c);
    } else {
        const double a = 4.16666666666666019037e-02 + z * -1.38888888888741095749e-03;
        const double b = 2.48015872894767294178e-05 + z * -2.75573143513906633035e-07;
        const double c = 2.08757232129817482790e-09 + z * -1.13596475577881948265e-11;
        const double half_z = 0.5 * z;
        const double w = 1.0 - half_z;
        v = w + (((1.0 - w) - half_z) + z2 * ((a + z2 * b) + z4 * c));
    }
    return (k & 2) == 0 ? v : -v;
}

// The reduction leaves at most pi/4 for every phase.
constexpr bool quarter_turns_are_nearest() noexcept {
    for (int p = INT16_MIN; p <= INT16_MAX; ++p) {
        const double rest = static_cast<double>(p) * 0.0005 -
                            quarter_turns(static_cast<int16_t>(p)) * 1.5707963267948966;
        if (rest > 0.7853981634 || rest < -0.7853981634) return false;
    }
    return true;
}
static_assert(quarter_turns_are_nearest());

// A point of the curve: amplitude + amplitude sin(phase * 0.0005), truncated toward zero. The
// amplitude is 118 in the show's mode, where the sine is phase_sine; in any other the library's.
template <class H>
int16_t lissajous_coordinate(H h, int16_t phase) noexcept {
    const int16_t amplitude = sub16(div16(h, 2), 2);
    double sine;
    if constexpr (std::is_same_v<H, int16_t>) {
        sine = std::sin(static_cast<double>(phase) * 0.0005);
    } else {
        static_assert(H::value == show_half_height);
        sine = phase_sine(phase);
    }
    const double t = sine * static_cast<double>(amplitude);
    return add16(static_cast<int16_t>(t), amplitude);
}

// The figure's step on a loop's locals, with its tick and its two phases and steps.
struct LissajousTurn : TurnLocals {
    int16_t tick;
    int16_t phase_y;
    int16_t phase_x;
    int16_t step_y;
    int16_t step_x;

    explicit LissajousTurn(const Show& s) noexcept
        : TurnLocals(s),
          tick(s.lissajous_tick),
          phase_y(s.lissajous_phase_y),
          phase_x(s.lissajous_phase_x),
          step_y(s.lissajous_step_y),
          step_x(s.lissajous_step_x) {}
    void store(Show& s) const noexcept {
        TurnLocals::store(s);
        s.lissajous_tick = tick;
        s.lissajous_phase_y = phase_y;
        s.lissajous_phase_x = phase_x;
        s.lissajous_step_y = step_y;
        s.lissajous_step_x = step_x;
    }

    template <class H>
    void step(Show& s, H h, int16_t flag = 0) noexcept {
        if (flag != 0) {
            tick = 0;
            phase_x = 0;
            phase_y = 0;
            // The two steps and the drift's two values (mutate_palette_entry), drawn together.
            const auto r = next_randoms<4>(random);
            step_y = add16(rem16(r[0], 64), 20);
            step_x = add16(rem16(r[1], 64), 20);
            drift_palette_entry(s, r[2], r[3]);
        }
        tick = add16(tick, 1) & 15;
        if (tick != 0) {
            pen_y = add16(pen_y, 1);
            return;
        }
        pen_y = lissajous_coordinate(h, phase_y);
        pen_x = lissajous_coordinate(h, phase_x);
        phase_y = add16(phase_y, step_y);
        phase_x = add16(phase_x, step_x);
        if (phase_y > 32000) phase_y = 0;
        if (phase_x > 32000) phase_x = 0;
        advance_colour(pen_colour);
    }
};

}  // namespace

template <>
struct LocalStep<pattern_lissajous> {
    using type = LissajousTurn;
};

void pattern_lissajous(Show& s, int16_t flag) noexcept {
    step_on_locals<LissajousTurn>(s, flag);
}

namespace {

// The billiard's step on a loop's locals, with its tick, track and steps.
struct BilliardTurn : TurnLocals {
    int16_t track;
    int16_t tick;
    int16_t track_step;
    int16_t y_step;

    explicit BilliardTurn(const Show& s) noexcept
        : TurnLocals(s),
          track(s.billiard_track),
          tick(s.billiard_tick),
          track_step(s.billiard_track_step),
          y_step(s.billiard_y_step) {}
    void store(Show& s) const noexcept {
        TurnLocals::store(s);
        s.billiard_track = track;
        s.billiard_tick = tick;
        s.billiard_track_step = track_step;
        s.billiard_y_step = y_step;
    }

    template <class H>
    void step(Show& s, H h, int16_t flag = 0) noexcept {
        if (flag != 0) {
            track = 0;
            tick = 0;
            track_step = 1;
            y_step = 1;
        }
        tick = add16(tick, 1) & 3;
        if (tick != 0) {
            pen_x = add16(pen_x, 1);
            return;
        }
        pen_y = add16(pen_y, y_step);
        track = add16(track, track_step);
        if (pen_y < 0) {
            y_step = 1;
            pen_y = 0;
            if (rem16(next_random(random), 3) == 0) {  // mutate_palette_entry
                const auto d = next_randoms<2>(random);
                drift_palette_entry(s, d[0], d[1]);
            }
        }
        if (track < 0) {
            track_step = add16(rem16(next_random(random), 4), 1);
            track = 0;
        }
        if (pen_y >= add16(h, 1)) {
            y_step = -1;
            pen_y = h;
        }
        if (track >= sub16(h, 2)) {
            track_step = neg16(add16(rem16(next_random(random), 4), 1));
            track = sub16(h, 3);
        }
        pen_x = track;
    }
};

}  // namespace

template <>
struct LocalStep<pattern_billiard> {
    using type = BilliardTurn;
};

void pattern_billiard(Show& s, int16_t flag) noexcept {
    step_on_locals<BilliardTurn>(s, flag);
}

namespace {

// The blocks' step on a loop's locals, with the block's strokes and rows.
struct BlocksTurn : TurnLocals {
    int16_t strokes_left;
    int16_t first_y;
    int16_t last_y;

    explicit BlocksTurn(const Show& s) noexcept
        : TurnLocals(s),
          strokes_left(s.blocks_strokes_left),
          first_y(s.blocks_first_y),
          last_y(s.blocks_last_y) {}
    void store(Show& s) const noexcept {
        TurnLocals::store(s);
        s.blocks_strokes_left = strokes_left;
        s.blocks_first_y = first_y;
        s.blocks_last_y = last_y;
    }

    template <class H>
    void step(Show& s, H h, int16_t flag = 0) noexcept {
        if (flag != 0) strokes_left = 0;
        if (strokes_left != 0) {
            pen_y = add16(pen_y, 1);
            if (pen_y > last_y) {  // the stroke ends
                pen_y = first_y;
                pen_x = add16(pen_x, 1);
                strokes_left = sub16(strokes_left, 1);
                if (pen_x > h) strokes_left = 0;
                advance_colour(pen_colour);
            }
        }
        if (strokes_left == 0) {  // a new block
            const int16_t span = stroke_span(s);
            const auto r = next_randoms<3>(random);  // the strokes and the two rows
            strokes_left = add16(rem16(r[0], 10), 8);
            first_y = rem16(r[1], span);
            pen_y = first_y;
            last_y = add16(add16(rem16(r[2], span), first_y), 8);
            if (last_y > h) last_y = h;
            do {
                pen_x = rem16(next_random(random), add16(h, div16(h, 4)));
            } while (pen_x > h);
            const auto d = next_randoms<2>(random);  // mutate_palette_entry
            drift_palette_entry(s, d[0], d[1]);
        }
    }
};

}  // namespace

template <>
struct LocalStep<pattern_blocks> {
    using type = BlocksTurn;
};

void pattern_blocks(Show& s, int16_t flag) noexcept {
    step_on_locals<BlocksTurn>(s, flag);
}

// The frame loop's turns for each generator of this file, with the generator inlined.
template void run_pattern<pattern_lissajous>(Show&, uint8_t*, int) noexcept;
template void run_pattern<pattern_billiard>(Show&, uint8_t*, int) noexcept;
template void run_pattern<pattern_blocks>(Show&, uint8_t*, int) noexcept;

}  // namespace octascope
