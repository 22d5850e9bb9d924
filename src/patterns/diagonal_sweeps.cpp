// Diagonal sweeps: pen_y climbs from 0 to 240 a frame at a time while pen_x steps along with it,
// wrapping within 0 to 240; each sweep draws a line beside the one before. Mirrored eightfold the
// lines become diamonds, chevrons, graded chevrons and a product moire.
#include "palette/palette.h"
#include "patterns/pattern_loop.h"
#include "patterns/patterns.h"

namespace octascope {

namespace {

// Raises pen_y, of the show or of a loop's copy of its pen; true when its old value was past the
// quadrant of half height h, which ends the sweep with pen_y back at 0.
template <class Pen, class H>
bool climb_ends_sweep(Pen& p, H h) noexcept {
    if (post_increment(p.pen_y) > sub16(h, 1)) {
        p.pen_y = 0;
        return true;
    }
    return false;
}

bool climb_ends_sweep(Show& s) noexcept {
    return climb_ends_sweep(s, half_height(s));
}

}  // namespace

void pattern_antidiagonal_stripes(Show& s, int16_t) noexcept {
    s.pen_x = sub16(s.pen_x, 1);
    if (climb_ends_sweep(s)) {
        s.pen_x = add16(s.pen_x, 1);
        advance_colour(s);
    }
    if (s.pen_x < 0) s.pen_x = half_height(s);
}

void pattern_diagonal_stripes(Show& s, int16_t) noexcept {
    s.pen_x = add16(s.pen_x, 1);
    if (climb_ends_sweep(s)) {
        s.pen_x = sub16(s.pen_x, 1);
        advance_colour(s);
    }
    if (s.pen_x > half_height(s)) s.pen_x = 0;
}

namespace {

// The banded diagonals' step on a loop's locals, with the band's width and count.
struct BandedTurn : TurnLocals {
    int16_t band_width;
    int16_t band_count;

    explicit BandedTurn(const Show& s) noexcept
        : TurnLocals(s), band_width(s.diag_band_width), band_count(s.diag_band_count) {}
    void store(Show& s) const noexcept {
        TurnLocals::store(s);
        s.diag_band_width = band_width;
        s.diag_band_count = band_count;
    }

    template <class H>
    void step(Show&, H h) noexcept {
        pen_x = add16(pen_x, 1);
        if (climb_ends_sweep(*this, h)) {
            pen_x = sub16(pen_x, 1);
            pen_colour = 4;
            band_width = add16(band_width, 1);
            if (band_width > 20) band_width = 0;
        }
        if (post_increment(band_count) > band_width) {
            band_count = 0;
            // Written directly: 255 steps to 256, and only 256 or more starts again at 4.
            if (post_increment(pen_colour) > 255) pen_colour = 4;
        }
        if (pen_x > h) pen_x = 0;
    }
};

}  // namespace

template <>
struct LocalStep<pattern_banded_diagonals> {
    using type = BandedTurn;
};

void pattern_banded_diagonals(Show& s, int16_t flag) noexcept {
    if (flag == 1) {
        s.diag_band_width = 0;
        s.diag_band_count = 0;
    }
    step_on_locals<BandedTurn>(s, flag);
}

void pattern_product_moire(Show& s, int16_t) noexcept {
    s.pen_x = sub16(s.pen_x, 1);
    if (climb_ends_sweep(s)) s.pen_x = add16(s.pen_x, 1);
    if (s.pen_x < 0) s.pen_x = half_height(s);
    // Bits 4 to 8 of the 16-bit product.
    set_colour(s, sar16(mul16(s.pen_y, s.pen_x), 4) & 31);
}

// The frame loop's turns for each generator of this file, with the generator inlined.
template void run_pattern<pattern_antidiagonal_stripes>(Show&, uint8_t*, int) noexcept;
template void run_pattern<pattern_diagonal_stripes>(Show&, uint8_t*, int) noexcept;
template void run_pattern<pattern_banded_diagonals>(Show&, uint8_t*, int) noexcept;
template void run_pattern<pattern_product_moire>(Show&, uint8_t*, int) noexcept;

}  // namespace octascope
