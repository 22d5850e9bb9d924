// The pattern table: the nineteen generators the scheduler picks from, with the weight that sets
// how long a run lasts (a negative weight selects the other duration rule), and what is known of
// each row: its name, and whether it draws in the colour the run before it left in the pen.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "patterns/patterns.h"

namespace octascope {

struct PatternRow {
    Generator generator;
    PatternLoop loop;  // the frame loop's turns with this generator inlined
    int16_t weight;
    std::string_view name;  // what the row draws, for file names and listings
    // The row draws in the colour the pen brings in, which after a clear is black: a run of it
    // shows only over the screen as it was.
    bool draws_in_brought_colour;
};

enum class PenColour : bool { own, brought };

template <Generator generator>
constexpr PatternRow pattern_row(int16_t weight, std::string_view name,
                                 PenColour colour = PenColour::own) noexcept {
    return {generator, run_pattern<generator>, weight, name, colour == PenColour::brought};
}

inline constexpr int pattern_rows = 19;

inline constexpr std::array<PatternRow, pattern_rows> pattern_table = {
    pattern_row<pattern_parabola_field>(15000, "parabola-field"),
    pattern_row<pattern_scatter>(2000, "scatter", PenColour::brought),
    pattern_row<pattern_blades>(6000, "blades", PenColour::brought),
    pattern_row<pattern_striped_blades>(6000, "striped-blades"),
    pattern_row<pattern_lissajous>(-6000, "lissajous"),
    pattern_row<pattern_billiard>(4000, "billiard", PenColour::brought),
    pattern_row<pattern_blocks>(6000, "blocks"),
    pattern_row<pattern_wedges>(8000, "wedges"),
    pattern_row<pattern_bouncing_walk>(6000, "bouncing-walk", PenColour::brought),
    pattern_row<pattern_glyph_tiles>(6000, "glyph-tiles"),
    pattern_row<pattern_antidiagonal_stripes>(8000, "antidiagonal-stripes"),
    pattern_row<pattern_diagonal_stripes>(8000, "diagonal-stripes"),
    pattern_row<pattern_banded_diagonals>(12000, "banded-diagonals"),
    pattern_row<pattern_product_moire>(12000, "product-moire"),
    pattern_row<pattern_ray_fan>(3000, "ray-fan"),
    pattern_row<pattern_ratio_dots>(15000, "ratio-dots"),
    pattern_row<pattern_square_spiral>(15000, "square-spiral"),
    pattern_row<pattern_diamond_rings>(15000, "diamond-rings"),
    pattern_row<pattern_staircase>(10000, "staircase"),
};

}  // namespace octascope
