// Walks of one pixel a step from a random point, in runs that turn by a small step table and grow
// as the walk goes on: a square spiral, concentric diamond rings, a staircase.
#include "palette/palette.h"
#include "patterns/pattern_loop.h"
#include "patterns/patterns.h"

namespace octascope {

namespace {

constexpr int16_t spiral_y_steps[4] = {0, 1, 0, -1};
constexpr int16_t spiral_x_steps[4] = {1, 0, -1, 0};
constexpr int16_t diamond_y_steps[4] = {1, 1, -1, -1};
constexpr int16_t diamond_x_steps[4] = {1, -1, -1, 1};
constexpr int16_t stair_y_steps[2] = {0, 1};
constexpr int16_t stair_x_steps[2] = {1, 0};

// A walk begins again on the start call and whenever the pen has reached the quadrant's bound.
bool walk_must_restart(const Show& s, int16_t flag) noexcept {
    const int16_t h = half_height(s);
    return flag != 0 || s.pen_y >= h || s.pen_x >= h;
}

// The pen at a random point of the quadrant, y drawn first.
void place_pen_at_random(Show& s) noexcept {
    const int16_t h = half_height(s);
    s.pen_y = random_below(s, h);
    s.pen_x = random_below(s, h);
}

}  // namespace

namespace {

// The square spiral's step on a loop's locals, with the spiral's own variables.
struct SpiralTurn : TurnLocals {
    int16_t run_pos;
    int16_t run_length;
    int16_t direction;
    int16_t step_y;
    int16_t step_x;
    int16_t tick;

    explicit SpiralTurn(const Show& s) noexcept
        : TurnLocals(s),
          run_pos(s.spiral_run_pos),
          run_length(s.spiral_run_length),
          direction(s.spiral_direction),
          step_y(s.spiral_step_y),
          step_x(s.spiral_step_x),
          tick(s.spiral_tick) {}
    void store(Show& s) const noexcept {
        TurnLocals::store(s);
        s.spiral_run_pos = run_pos;
        s.spiral_run_length = run_length;
        s.spiral_direction = direction;
        s.spiral_step_y = step_y;
        s.spiral_step_x = step_x;
        s.spiral_tick = tick;
    }

    template <class H>
    void step(Show&, H h, int16_t flag = 0) noexcept {
        if (flag != 0 || pen_y >= h || pen_x >= h) {  // walk_must_restart
            run_pos = h;
            run_length = 0;
            direction = 0;
            pen_y = rem16(next_random(random), h);  // place_pen_at_random
            pen_x = rem16(next_random(random), h);
            tick = 0;
        }
        if (post_increment(run_pos) >= run_length) {
            run_pos = 0;
            direction = add16(direction, 1) & 3;
            if ((direction & 1) == 0) run_length = add16(run_length, 1);
            step_y = spiral_y_steps[direction];
            step_x = spiral_x_steps[direction];
        }
        pen_y = add16(pen_y, step_y);
        pen_x = add16(pen_x, step_x);
        if ((post_increment(tick) & 3) == 0) advance_colour(pen_colour);
    }
};

}  // namespace

template <>
struct LocalStep<pattern_square_spiral> {
    using type = SpiralTurn;
};

void pattern_square_spiral(Show& s, int16_t flag) noexcept {
    step_on_locals<SpiralTurn>(s, flag);
}

void pattern_diamond_rings(Show& s, int16_t flag) noexcept {
    if (walk_must_restart(s, flag) || s.diamond_run_length >= s.diamond_ring_limit) {
        s.diamond_run_pos = half_height(s);
        s.diamond_run_length = 0;
        s.diamond_direction = 0;
        place_pen_at_random(s);
        // 7 * screen_height / 2 / 10, each division truncating: 168 at a height of 480.
        s.diamond_ring_limit =
            random_below(s, div16(div16(mul16(7, s.adapter.screen_height), 2), 10));
    }
    if (post_increment(s.diamond_run_pos) >= s.diamond_run_length) {
        s.diamond_run_pos = 0;
        s.diamond_direction = add16(s.diamond_direction, 1);
        if (s.diamond_direction > 3) {  // a ring is finished: up onto the next ring's top corner
            s.diamond_run_length = add16(s.diamond_run_length, 1);
            s.pen_y = sub16(s.pen_y, 1);
            s.diamond_direction = 0;
            advance_colour(s);
        }
        // The run above keeps the direction in 0..3; the mask keeps the read in the table from any
        // state.
        const unsigned d = static_cast<uint16_t>(s.diamond_direction) & 3;
        s.diamond_step_y = diamond_y_steps[d];
        s.diamond_step_x = diamond_x_steps[d];
    }
    s.pen_y = add16(s.pen_y, s.diamond_step_y);
    s.pen_x = add16(s.pen_x, s.diamond_step_x);
}

void pattern_staircase(Show& s, int16_t flag) noexcept {
    if (walk_must_restart(s, flag)) {
        s.stair_run_pos = half_height(s);
        s.stair_run_length = 0;
        s.stair_direction = 0;
        place_pen_at_random(s);
        s.stair_tick = 0;
        set_colour(s, 4);
    }
    if (post_increment(s.stair_run_pos) >= s.stair_run_length) {
        s.stair_run_pos = 0;
        s.stair_direction = add16(s.stair_direction, 1);
        if ((s.stair_direction & 1) == 0) {
            s.stair_run_length = add16(s.stair_run_length, 1);
            s.stair_direction = 0;
        }
        // The run above keeps the direction at 0 or 1; the mask keeps the read in the table from
        // any state.
        const unsigned d = static_cast<uint16_t>(s.stair_direction) & 1;
        s.stair_step_y = stair_y_steps[d];
        s.stair_step_x = stair_x_steps[d];
    }
    s.pen_y = add16(s.pen_y, s.stair_step_y);
    s.pen_x = add16(s.pen_x, s.stair_step_x);
    if ((post_increment(s.stair_tick) & 3) == 0) advance_colour(s);
}

// The frame loop's turns for each generator of this file, with the generator inlined.
template void run_pattern<pattern_square_spiral>(Show&, uint8_t*, int) noexcept;
template void run_pattern<pattern_diamond_rings>(Show&, uint8_t*, int) noexcept;
template void run_pattern<pattern_staircase>(Show&, uint8_t*, int) noexcept;

}  // namespace octascope
