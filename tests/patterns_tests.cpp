// The pattern generators, driven directly as the frame loop drives them: a start call and a step
// call in the first frame, a step call in every frame after it, the clamp after each frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "control/pattern_table.h"
#include "palette/palette.h"
#include "patterns/frame_turn.h"
#include "test_host.h"

namespace octascope {
namespace {

using testing::Frame;

// A show in the drawing mode with its first palette, seeded, with the pen where a test puts it.
std::unique_ptr<Show> show_at(int16_t x, int16_t y, int16_t colour, uint16_t seed = 1) {
    auto s = testing::started_show(seed);
    s->pen_x = x;
    s->pen_y = y;
    s->pen_colour = colour;
    return s;
}

void clamp(Show& s) {
    clamp_pen(s, half_height(s));
}

// The plotted pen of `frames` frames of a run of `g` that starts now.
std::vector<Frame> drive(Show& s, Generator g, int frames) {
    std::vector<Frame> out;
    for (int i = 0; i < frames; ++i) {
        if (i == 0) g(s, 1);
        g(s, 0);
        clamp(s);
        out.push_back({s.pen_x, s.pen_y, s.pen_colour});
    }
    return out;
}

// The plotted pen of `frames` further frames, without a new start.
std::vector<Frame> step(Show& s, Generator g, int frames) {
    std::vector<Frame> out;
    for (int i = 0; i < frames; ++i) {
        g(s, 0);
        clamp(s);
        out.push_back({s.pen_x, s.pen_y, s.pen_colour});
    }
    return out;
}

// The next values of the random source, without taking them.
std::vector<int16_t> peek_random(const Show& s, int count) {
    RandomSource r = s.random;
    std::vector<int16_t> v;
    for (int i = 0; i < count; ++i) v.push_back(next_random(r));
    return v;
}

// The steps between consecutive plotted points, as (dy, dx).
std::vector<std::pair<int, int>> moves(const std::vector<Frame>& f) {
    std::vector<std::pair<int, int>> m;
    for (size_t i = 1; i < f.size(); ++i) {
        m.push_back({f[i].pen_y - f[i - 1].pen_y, f[i].pen_x - f[i - 1].pen_x});
    }
    return m;
}

// The walk's steps: runs of the given lengths in the given repeating directions.
std::vector<std::pair<int, int>> runs(std::vector<std::pair<int, int>> directions,
                                      std::vector<int> lengths, size_t count) {
    std::vector<std::pair<int, int>> m;
    for (size_t r = 0; m.size() < count; ++r) {
        for (int i = 0; i < lengths[r] && m.size() < count; ++i) {
            m.push_back(directions[r % directions.size()]);
        }
    }
    return m;
}

// ---- Square spiral, diamond rings, staircase -------------------------------------------------

TEST(SquareSpiral, WindsOutwardFromTwoStepsPastTheRandomPointStripingEveryFourthStep) {
    auto s = show_at(0, 0, 256, 3);
    const auto r = peek_random(*s, 2);
    const auto f = drive(*s, pattern_square_spiral, 60);
    // Steps 1 (down) and 2 (left) before the first plot.
    EXPECT_EQ(f[0].pen_y, r[0] % 240 + 1);
    EXPECT_EQ(f[0].pen_x, r[1] % 240 - 1);
    // Step 2 onward: 1 more left, then 2 up, 3 right, 3 down, 4 left, 4 up, ...
    const auto want =
        runs({{0, -1}, {-1, 0}, {0, 1}, {1, 0}}, {1, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8}, 59);
    ASSERT_GT(f[0].pen_y, 10);
    ASSERT_LT(f[0].pen_y, 230);
    EXPECT_EQ(moves(f), want);
    // Colour 256 advanced at step 1 gives 1, then once every four steps: steps 5, 9, 13, ...
    for (int i = 0; i < 60; ++i) EXPECT_EQ(f[i].pen_colour, 1 + (i + 1) / 4) << "frame " << i;
}

TEST(SquareSpiral, RestartsAtTheBoundAfterPlottingIt) {
    auto s = show_at(0, 0, 5, 11);
    s->spiral_run_pos = 0;
    s->spiral_run_length = 50;
    s->spiral_step_y = 1;
    s->spiral_step_x = 0;
    s->pen_y = 238;
    s->pen_x = 100;
    auto f = step(*s, pattern_square_spiral, 2);
    EXPECT_EQ(f[0].pen_y, 239);
    EXPECT_EQ(f[1].pen_y, 240);  // plotted at the bound
    const auto r = peek_random(*s, 2);
    f = step(*s, pattern_square_spiral, 1);  // restart and first step, down
    EXPECT_EQ(f[0].pen_y, r[0] % 240 + 1);
    EXPECT_EQ(f[0].pen_x, r[1] % 240);
}

TEST(DiamondRings, DrawsRingsAroundThePointLeftOfTheStartEachInTheNextColour) {
    for (uint16_t seed : {1, 2, 5, 8, 13}) {
        auto s = show_at(0, 0, 256, seed);
        const auto r = peek_random(*s, 3);
        const int cy = r[0] % 240, cx = r[1] % 240 - 1, limit = r[2] % 168;
        const auto f = drive(*s, pattern_diamond_rings, 400);
        // The first ring is the three points at distance 1 other than the start, in colour 256,
        // of which the start frame plots only the second; ring k >= 1 is the 4 (k + 1) points
        // at distance k + 1, the colour advanced once per ring.
        std::map<int, int> points_at, colour_at;
        int plotted = 0;
        for (const auto& p : f) {
            const int d = std::abs(p.pen_y - cy) + std::abs(p.pen_x - cx);
            if (p.pen_y >= 240 || p.pen_x >= 240 || d > limit) break;  // a new centre follows
            if (colour_at.count(d)) {
                ASSERT_EQ(colour_at[d], p.pen_colour);
            }
            colour_at[d] = p.pen_colour;
            ++points_at[d];
            ++plotted;
        }
        ASSERT_GT(plotted, 0) << "seed " << seed;
        for (auto [d, n] : points_at) {
            if (d < static_cast<int>(points_at.rbegin()->first)) {
                EXPECT_EQ(n, d == 1 ? 2 : 4 * d) << "seed " << seed << " ring " << d;
                EXPECT_EQ(colour_at[d], d == 1 ? 256 : d - 1);
            }
        }
    }
}

TEST(DiamondRings, ALimitOfZeroRestartsAtEveryCall) {
    auto s = show_at(0, 0, 9, 1);
    pattern_diamond_rings(*s, 1);
    // From a ring limit of 0 each call takes a new point and one step from it (down and left).
    for (int i = 0; i < 5; ++i) {
        s->diamond_ring_limit = 0;
        s->diamond_run_length = 0;
        const auto r = peek_random(*s, 3);
        pattern_diamond_rings(*s, 0);
        EXPECT_EQ(s->pen_y, r[0] % 240 + 1) << "call " << i;
        EXPECT_EQ(s->pen_x, r[1] % 240 - 1) << "call " << i;
    }
}

TEST(Staircase, DescendsInRunsOfGrowingLengthFromColourFive) {
    auto s = show_at(0, 0, 77, 21);
    while (peek_random(*s, 2)[0] % 240 > 150 || peek_random(*s, 2)[1] % 240 > 150) {
        next_random(*s);  // a start far enough from the edges for the whole check
    }
    const auto r = peek_random(*s, 2);
    const auto f = drive(*s, pattern_staircase, 40);
    // 1 down, 2 right, 2 down, 3 right, 3 down...; two steps before the first plot.
    EXPECT_EQ(f[0].pen_y, r[0] % 240 + 1);
    EXPECT_EQ(f[0].pen_x, r[1] % 240 + 1);
    ASSERT_LT(f[0].pen_y, 200);
    ASSERT_LT(f[0].pen_x, 200);
    EXPECT_EQ(moves(f), runs({{0, 1}, {1, 0}}, {1, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7}, 39));
    for (int i = 0; i < 40; ++i) EXPECT_EQ(f[i].pen_colour, 5 + (i + 1) / 4);
}

// ---- Diagonal sweeps ---------------------------------------------------------------------------

TEST(DiagonalSweeps, ASweepIs241FramesAlongAConstantDiagonal) {
    struct Case {
        Generator g;
        int x_sign;  // +1: x - y constant; -1: x + y constant
        bool colour_per_sweep;
    };
    for (Case c :
         {Case{pattern_antidiagonal_stripes, -1, true}, Case{pattern_diagonal_stripes, +1, true},
          Case{pattern_product_moire, -1, false}, Case{pattern_banded_diagonals, +1, false}}) {
        auto s = show_at(100, 0, 30);
        const auto f = drive(*s, c.g, 241 * 5);
        // The first call moves from (100, 0) to y = 1; sweeps start at y = 0 after it.
        EXPECT_EQ(f[0].pen_y, 2);
        int sweeps = 0;
        for (size_t i = 1; i < f.size(); ++i) {
            if (f[i].pen_y == 0) {
                ASSERT_EQ(f[i - 1].pen_y, 240);
                ASSERT_EQ(f[i].pen_x, f[i - 1].pen_x);  // the move is undone
                if (c.colour_per_sweep) {
                    ASSERT_EQ(f[i].pen_colour, f[i - 1].pen_colour + 1);
                }
                ++sweeps;
            } else {
                ASSERT_EQ(f[i].pen_y, f[i - 1].pen_y + 1);
                const int key = ((f[i].pen_x - c.x_sign * f[i].pen_y) % 241 + 241) % 241;
                const int prev = ((f[i - 1].pen_x - c.x_sign * f[i - 1].pen_y) % 241 + 241) % 241;
                ASSERT_EQ(key, prev) << "frame " << i;
                ASSERT_GE(f[i].pen_x, 0);
                ASSERT_LE(f[i].pen_x, 240);
            }
        }
        EXPECT_EQ(sweeps, 5);
    }
}

TEST(DiagonalSweeps, BandedDiagonalsGradeEachSweepFromFourInGrowingBands) {
    auto s = show_at(0, 0, 256);
    const auto f = drive(*s, pattern_banded_diagonals, 241 * 4);
    EXPECT_EQ(f[0].pen_colour, 4);  // 256 steps to 4 at the first frame's band end
    // Within a sweep the colour climbs by one per band; bands are 2 calls long in the first
    // sweep and one longer in each sweep after it.
    size_t start = 0;
    for (int sweep = 0; sweep < 4; ++sweep) {
        size_t end = start + 1;
        while (end < f.size() && f[end].pen_y != 0) ++end;
        std::vector<int> bands;
        int length = 1;
        for (size_t i = start + 1; i < end; ++i) {
            if (f[i].pen_colour == f[i - 1].pen_colour) {
                ++length;
            } else {
                ASSERT_EQ(f[i].pen_colour, f[i - 1].pen_colour + 1);
                bands.push_back(length);
                length = 1;
            }
        }
        ASSERT_GT(bands.size(), 10u);
        for (size_t b = 1; b < bands.size(); ++b) EXPECT_EQ(bands[b], sweep + 2) << sweep;
        if (end < f.size()) {
            EXPECT_TRUE(f[end].pen_colour == 4 || f[end].pen_colour == 5);
        }
        start = end;
    }
}

TEST(DiagonalSweeps, BandedDiagonalsStepTo256OnlyFrom255) {
    auto s = show_at(50, 10, 255);
    const auto f = drive(*s, pattern_banded_diagonals, 5);
    EXPECT_EQ(f[0].pen_colour, 256);
    EXPECT_EQ(f[1].pen_colour, 256);
    EXPECT_EQ(f[2].pen_colour, 4);
}

TEST(DiagonalSweeps, ProductMoireColoursFromBits4To8OfTheWrappedProduct) {
    auto s = show_at(100, 0, 0);
    const auto f = drive(*s, pattern_product_moire, 241 * 241);
    for (const auto& p : f) {
        const int product = static_cast<int16_t>(p.pen_x * p.pen_y);
        const int bits = (product >> 4) & 31;
        ASSERT_EQ(p.pen_colour, bits == 0 ? 1 : bits) << p.pen_x << "," << p.pen_y;
    }
    s->pen_x = 241;  // stepped down to 240
    s->pen_y = 239;
    pattern_product_moire(*s, 0);
    EXPECT_EQ(s->pen_x, 240);
    EXPECT_EQ(s->pen_y, 240);
    EXPECT_EQ(s->pen_colour, 16);
}

// ---- Parabola field, ray fan, ratio dots ------------------------------------------------------

TEST(ParabolaField, ColourValuesWrapAt16Bits) {
    auto s = show_at(0, 0, 0);
    s->field_row_shift = 1;
    s->field_multiplier = 3;
    s->field_colour_shift = 2;
    s->pen_x = 9;
    s->pen_y = 20;
    pattern_parabola_field(*s, 0);
    EXPECT_EQ(s->pen_x, 10);
    EXPECT_EQ(s->pen_colour, 65);
    s->pen_x = 199;
    s->pen_y = 210;
    pattern_parabola_field(*s, 0);
    EXPECT_LT(s->pen_colour, 0);
    EXPECT_EQ(s->pen_colour & 255, 199);
}

TEST(ParabolaField, FillsRowByRowAndRestsOnTheCornerWhenFull) {
    auto s = show_at(33, 44, 7);
    const auto r = peek_random(*s, 3);
    const auto f = drive(*s, pattern_parabola_field, 29400 + 50);
    EXPECT_EQ(s->field_row_shift, r[0] % 2 + 1);
    EXPECT_EQ(s->field_multiplier, r[1] % 3 + 1);
    EXPECT_EQ(s->field_colour_shift, r[2] % 4 + 2);
    // The start call's step plots (0, 0) in 1 but is replaced: the first plot is (1, 0).
    EXPECT_EQ(f[0].pen_x, 1);
    EXPECT_EQ(f[0].pen_y, 0);
    size_t i = 1;
    for (int row = 1; row <= 240; ++row) {
        for (int x = 0; x <= row + 1 && i < f.size(); ++x, ++i) {
            const int clamped = std::min(x, 240);
            ASSERT_EQ(f[i].pen_y, row);
            ASSERT_EQ(f[i].pen_x, clamped) << "row " << row;
        }
    }
    // Step 29,401 (counting the start call's), plotted in frame 29,400, reaches the corner; from
    // then on the pen stays there.
    EXPECT_EQ(f[29399].pen_x, 240);
    EXPECT_EQ(f[29399].pen_y, 240);
    EXPECT_NE(f[29398].pen_x, 240);
    EXPECT_EQ(i, 29401u);
    for (; i < f.size(); ++i) {
        ASSERT_EQ(f[i].pen_x, 240);
        ASSERT_EQ(f[i].pen_y, 240);
    }
}

TEST(RayFan, SweepsRaysOfFallingSlopeAndRestartsAfterStretch127) {
    auto s = show_at(10, 10, 256);
    const auto f = drive(*s, pattern_ray_fan, 241 * 130);
    std::vector<int> x_at_240;
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i].pen_y == 240) x_at_240.push_back(f[i].pen_x);
        if (f[i].pen_y == 0) {  // the sweep's end is on the centre
            ASSERT_EQ(f[i].pen_x, 0);
        }
    }
    ASSERT_GE(x_at_240.size(), 5u);
    EXPECT_EQ(std::vector<int>(x_at_240.begin(), x_at_240.begin() + 5),
              (std::vector<int>{120, 80, 60, 48, 40}));
    EXPECT_EQ(f[0].pen_colour, 256);  // the first sweep keeps the inherited colour
    EXPECT_EQ(f[240].pen_colour, 1);
    // After the sweep with stretch 127 the fan starts over: sweep 129 is the first sweep again.
    EXPECT_EQ(x_at_240[128], 120);
}

TEST(RatioDots, ColourIsTheTruncatedRatioAnd240OnlyAtOneAnd240) {
    auto s = show_at(0, 0, 0, 99);
    const auto f = drive(*s, pattern_ratio_dots, 100'000);
    // Below 1 the ratio is stored as 1.
    const std::vector<Frame> first = {{210, 160, 1}, {128, 31, 1}, {70, 227, 3},
                                      {18, 218, 12}, {62, 219, 3}, {96, 204, 2}};
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(f[i].pen_x, first[i].pen_x) << "frame " << i;
        EXPECT_EQ(f[i].pen_y, first[i].pen_y) << "frame " << i;
        EXPECT_EQ(f[i].pen_colour, first[i].pen_colour) << "frame " << i;
    }
    EXPECT_EQ(f[16040].pen_x, 240);
    EXPECT_EQ(f[16040].pen_y, 240);
    EXPECT_EQ(f[16040].pen_colour, 1);
    // Colour 240 is the one point (1, 240); its first time is frame 92,163.
    int top = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        ASSERT_GE(f[i].pen_x, 1);
        ASSERT_GE(f[i].pen_y, 1);
        ASSERT_GE(f[i].pen_colour, 1);
        ASSERT_LE(f[i].pen_colour, 240);
        if (f[i].pen_colour == 240) {
            ASSERT_EQ(f[i].pen_y, 240);
            ASSERT_EQ(f[i].pen_x, 1);
            if (top++ == 0) {
                EXPECT_EQ(i, 92163u);
            }
        }
    }
    EXPECT_GT(top, 0);
}

// ---- Scatter and blades -----------------------------------------------------------------------

TEST(Scatter, ThrowsThePenInTheSquareAndDriftsAnEntryEveryCall) {
    auto s = show_at(0, 0, 256);
    RandomSource expected = s->random;
    const auto f = drive(*s, pattern_scatter, 1000);
    for (int i = 0; i < 1001 * 4; ++i) next_random(expected);  // 2 coordinates, 2 mutation draws
    EXPECT_EQ(s->random.state, expected.state);
    for (const auto& p : f) {
        ASSERT_LE(p.pen_x, 240);
        ASSERT_GE(p.pen_y, 0);
        ASSERT_EQ(p.pen_colour, 256);
    }
}

TEST(Blades, TheFirstPointIsOneColumnOnAndTwoUpAndCyclesHave61Strokes) {
    for (Generator g : {pattern_blades, pattern_striped_blades}) {
        const bool striped = g == pattern_striped_blades;
        auto s = show_at(30, 20, 40);
        const auto f = drive(*s, g, 3000);
        EXPECT_EQ(f[0].pen_x, 31);
        EXPECT_EQ(f[0].pen_y, 22);
        EXPECT_EQ(f[0].pen_colour, striped ? 41 : 40);
        // Strokes: a column holds L + 2 points; L = 1, 2, ... in the first plotted columns.
        std::vector<int> column_lengths;
        int length = 1;
        for (size_t i = 1; i < f.size(); ++i) {
            ASSERT_LE(f[i].pen_x, 240);
            ASSERT_LE(f[i].pen_y, 240);
            if (f[i].pen_x != f[i - 1].pen_x) {
                column_lengths.push_back(length);
                length = 1;
                if (striped) {
                    ASSERT_EQ(f[i].pen_colour, f[i - 1].pen_colour % 255 + 1);
                }
            } else {
                ++length;
            }
        }
        EXPECT_EQ(column_lengths[0], 3);  // L = 1: the L = 0 stroke ended in the start frame
        EXPECT_EQ(column_lengths[1], 4);
        EXPECT_EQ(column_lengths[58], 61);  // L = 59
    }
}

TEST(Blades, AnInheritedPenYOf240StartsAgainAtZero) {
    auto s = show_at(5, 240, 1);
    pattern_blades(*s, 1);
    EXPECT_EQ(s->pen_y, 0);
    EXPECT_EQ(s->pen_x, 5);
}

// ---- Lissajous, billiard, blocks --------------------------------------------------------------

TEST(Lissajous, SamplesEvery16thCallFromThe15thFrameStartingAt118) {
    auto s = show_at(7, 3, 256);
    const auto r = peek_random(*s, 2);
    const auto f = drive(*s, pattern_lissajous, 200);
    EXPECT_EQ(s->lissajous_step_y, r[0] % 64 + 20);
    EXPECT_EQ(s->lissajous_step_x, r[1] % 64 + 20);
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(f[i].pen_x, 7);
        EXPECT_EQ(f[i].pen_y, 3 + 2 + i);
        EXPECT_EQ(f[i].pen_colour, 256);
    }
    EXPECT_EQ(f[14].pen_x, 118);
    EXPECT_EQ(f[14].pen_y, 118);
    EXPECT_EQ(f[14].pen_colour, 1);
    EXPECT_EQ(f[30].pen_colour, 2);
    EXPECT_EQ(f[29].pen_y, 118 + 15);
}

TEST(Lissajous, EveryPhaseGivesTheTruncatedSineCoordinate) {
    // Every 16-bit phase on both axes gives the library's double sine truncated, and each phase
    // the show can reach, 0 to 32000, the exact sine truncated.
    auto s = show_at(0, 0, 1);
    int lowest = 1000, highest = -1000;
    for (int p = INT16_MIN; p <= INT16_MAX; ++p) {
        s->lissajous_tick = 15;
        s->lissajous_phase_y = static_cast<int16_t>(p);
        s->lissajous_phase_x = static_cast<int16_t>(p);
        pattern_lissajous(*s, 0);
        const double library = std::sin(static_cast<double>(p) * 0.0005) * 118.0;
        ASSERT_EQ(s->pen_y, static_cast<int>(library) + 118) << "phase " << p;
        ASSERT_EQ(s->pen_x, s->pen_y) << "phase " << p;
        if (p < 0 || p > 32000) continue;
        const long double exact = sinl(static_cast<long double>(p * 0.0005)) * 118.0L;
        ASSERT_EQ(s->pen_y, static_cast<int>(exact) + 118) << "phase " << p;
        lowest = std::min<int>(lowest, s->pen_y);
        highest = std::max<int>(highest, s->pen_y);
    }
    EXPECT_EQ(lowest, 1);
    EXPECT_EQ(highest, 235);
    // A phase of exactly 32000 is sampled, then wraps only once its step passes 32000.
    s->lissajous_tick = 15;
    s->lissajous_phase_y = 32000;
    s->lissajous_step_y = 20;
    pattern_lissajous(*s, 0);
    EXPECT_EQ(s->lissajous_phase_y, 0);
}

TEST(Billiard, MovesEveryFourthCallAsDashesAndBounces) {
    struct Case {
        int16_t inherited_y;
        int16_t first_y;
    };
    for (Case c : {Case{100, 101}, Case{240, 240}, Case{-5, 0}, Case{-1, 0}}) {
        auto s = show_at(10, c.inherited_y, 256);
        const auto f = drive(*s, pattern_billiard, 400);
        EXPECT_EQ(f[0].pen_x, 12);
        EXPECT_EQ(f[1].pen_x, 13);
        EXPECT_EQ(f[1].pen_y, c.inherited_y);
        EXPECT_EQ(f[2].pen_x, 1);  // the first move, in the third frame
        EXPECT_EQ(f[2].pen_y, c.first_y);
        for (size_t i = 3; i + 3 < f.size(); i += 4) {
            for (int k = 1; k <= 3; ++k) ASSERT_EQ(f[i + k - 1].pen_x, f[i - 1].pen_x + k);
            ASSERT_GE(f[i + 3].pen_y, 0);
            ASSERT_LE(f[i + 3].pen_y, 240);
            ASSERT_LE(f[i + 3].pen_x, 237);
            ASSERT_EQ(f[i].pen_colour, 256);
        }
    }
}

TEST(Blocks, StripedStrokesBetweenTheBlocksBoundsWithinTheQuadrant) {
    auto s = show_at(0, 0, 256, 5);
    const auto f = drive(*s, pattern_blocks, 200000);
    for (size_t i = 0; i < f.size(); ++i) {
        ASSERT_LE(f[i].pen_x, 240);
        ASSERT_GE(f[i].pen_y, 0);
        ASSERT_LE(f[i].pen_y, 240);
    }
    EXPECT_GE(s->blocks_last_y, s->blocks_first_y + 8);
    EXPECT_LE(s->blocks_first_y, 152);
    // The first block's first point is skipped: the start frame's step already climbed one.
    auto t = show_at(0, 0, 256, 5);
    pattern_blocks(*t, 1);
    const int16_t first = t->blocks_first_y;
    pattern_blocks(*t, 0);
    EXPECT_EQ(t->pen_y, first + 1);
}

// ---- Wedges, bouncing walk, glyph tiles -------------------------------------------------------

TEST(Wedges, StrokesShrinkByOneAtEachEndAndStepOneColumnOn) {
    auto s = show_at(0, 0, 256, 3);
    pattern_wedges(*s, 1);
    s->wedge_first_y = 10;
    s->wedge_last_y = 18;  // U - L = 8: strokes of 9, 7, 5 and 3 points
    s->pen_y = 10;
    s->pen_x = 50;
    auto f = step(*s, pattern_wedges, 9 + 7 + 5 + 3 - 1);
    std::vector<std::pair<int, int>> strokes;  // (column, points)
    int16_t column = 50;
    int points = 1;
    for (const auto& p : f) {
        if (p.pen_x == column) {
            ++points;
        } else {
            strokes.push_back({column, points});
            column = p.pen_x;
            points = 1;
        }
    }
    strokes.push_back({column, points});
    EXPECT_EQ(strokes, (std::vector<std::pair<int, int>>{{50, 9}, {51, 7}, {52, 5}, {53, 3}}));
    EXPECT_EQ(f[8].pen_colour, 1);  // 256 advanced at the end of the first stroke
    // The next call ends the wedge and begins another at once.
    const auto r = peek_random(*s, 3);
    step(*s, pattern_wedges, 1);
    EXPECT_EQ(s->pen_y, r[0] % 153);
    EXPECT_EQ(s->pen_x, r[2] % 241);
    EXPECT_EQ(s->pen_colour, 4);  // four strokes, four advances from 256
}

TEST(BouncingWalk, AlternatesBetweenMinusOneAndZeroAtTheLowerEdge) {
    auto s = show_at(100, 0, 0);
    s->walk_step_y = -1;
    s->walk_step_x = 0;
    s->walk_hold = 6;
    const auto f = step(*s, pattern_bouncing_walk, 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(f[i].pen_y, i % 2 == 0 ? -1 : 0);
    // At the upper edge the clamp holds it: 241 is reversed and clamped, then 239.
    auto t = show_at(100, 240, 0);
    t->walk_step_y = 1;
    t->walk_hold = 5;
    const auto g = step(*t, pattern_bouncing_walk, 2);
    EXPECT_EQ(g[0].pen_y, 240);
    EXPECT_EQ(g[1].pen_y, 239);
}

TEST(BouncingWalk, HoldsEachDrawnStepForOneTo15Frames) {
    auto s = show_at(120, 120, 256);
    const auto f = drive(*s, pattern_bouncing_walk, 5000);
    EXPECT_EQ(f[0].pen_colour, 256);
    for (size_t i = 1; i < f.size(); ++i) {
        ASSERT_LE(std::abs(f[i].pen_y - f[i - 1].pen_y), 1);
        ASSERT_LE(std::abs(f[i].pen_x - f[i - 1].pen_x), 1);
        ASSERT_EQ(f[i].pen_colour, 256);
    }
}

TEST(GlyphTiles, DrawsTilesCellByCellWithTheCursorInRange) {
    auto s = show_at(0, 0, 256, 17);
    pattern_glyph_tiles(*s, 1);
    const int16_t x0 = s->pen_x, y0 = s->pen_y;
    const int16_t glyph_start = s->glyph_cursor - 1;
    EXPECT_EQ(glyph_start % 64, 0);  // cell 0 read in the start call
    pattern_glyph_tiles(*s, 0);
    EXPECT_EQ(s->pen_y, y0 + 1);  // the first plot is cell 1
    EXPECT_EQ(s->pen_x, x0);
    for (int frame = 0; frame < 100000; ++frame) {
        pattern_glyph_tiles(*s, 0);
        ASSERT_GE(s->glyph_cursor, 1);
        ASSERT_LE(s->glyph_cursor, 256);
        ASSERT_TRUE(s->pen_colour == 0 || s->pen_colour == s->glyph_colour);
        ASSERT_LE(s->pen_x, 235);
        ASSERT_LE(s->pen_y, 235);
        ASSERT_GE(s->pen_y, 0);
    }
}

TEST(GlyphTiles, EachTileDrawsItsGlyphRowsAlongPenX) {
    auto s = show_at(0, 0, 256, 17);
    s->glyph_colour = 9;
    using Grid = std::array<std::array<int, 8>, 8>;  // [glyph row][cell]
    std::map<int, Grid> seen;
    while ((s->glyph_cursor & 63) != 0) pattern_glyph_tiles(*s, 0);
    while (seen.size() < 4) {
        pattern_glyph_tiles(*s, 0);  // a new tile's cell 0
        s->glyph_colour = 9;
        const int glyph = (s->glyph_cursor - 1) / 64;
        const int16_t x0 = s->pen_x, y0 = s->pen_y;
        Grid cells{};
        cells[0][0] = s->pen_colour != 0;
        for (int i = 1; i < 64; ++i) {
            pattern_glyph_tiles(*s, 0);
            ASSERT_EQ(s->pen_x - x0, i / 8);
            ASSERT_EQ(s->pen_y - y0, i % 8);
            cells[i / 8][i % 8] = s->pen_colour != 0;
        }
        seen[glyph] = cells;
    }
    const std::array<int, 8> band = {0, 0, 0, 1, 1, 0, 0, 0};
    const std::array<int, 8> full = {1, 1, 1, 1, 1, 1, 1, 1};
    const std::array<int, 8> cut = {1, 1, 0, 1, 1, 0, 1, 1};
    const std::array<int, 8> none = {};
    EXPECT_EQ(seen[2], (Grid{band, band, band, cut, cut, band, band, band}));
    EXPECT_EQ(seen[3], (Grid{band, band, none, full, full, none, band, band}));
    for (int r = 0; r < 8; ++r) {
        for (int j = 0; j < 8; ++j) EXPECT_EQ(seen[0][r][j], seen[1][r][7 - j]);
    }
    EXPECT_EQ(seen[0][3], (std::array<int, 8>{1, 1, 0, 0, 0, 1, 1, 1}));
    EXPECT_EQ(seen[0][5], (std::array<int, 8>{0, 0, 1, 1, 0, 0, 0, 0}));
}

TEST(GlyphTiles, UntilAColourIsDrawnTilesOnlyBlacken) {
    auto s = show_at(0, 0, 256, 2);
    ASSERT_EQ(s->glyph_colour, 0);
    const auto f = drive(*s, pattern_glyph_tiles, 64);
    ASSERT_EQ(s->glyph_colour, 0);  // this seed draws no colour in its first 64 frames
    for (const auto& p : f) EXPECT_EQ(p.pen_colour, 0);
}

// ---- The frame turn: the clamp and the eight plots --------------------------------------------

// One turn of the frame loop whose step puts the pen at (x, y); the pen as the turn plots it.
Frame turn_with_pen_at(Show& s, int16_t x, int16_t y) {
    Frame seen{};
    frame_turn(
        s, plot_area(s),
        [&](Show& show) {
            show.pen_x = x;
            show.pen_y = y;
        },
        [&](Show& show) {
            seen = {show.pen_x, show.pen_y, show.pen_colour};
        });
    return seen;
}

TEST(FrameTurn, TheClampHoldsEachOffsetAtHalfTheHeightAndLeavesNegativesAlone) {
    struct Case {
        int16_t height, x, y, want_x, want_y;
    };
    for (const Case& c : {Case{480, 241, 0, 240, 0}, Case{480, 0, 241, 0, 240},
                          Case{480, 240, 240, 240, 240}, Case{480, 239, 238, 239, 238},
                          Case{480, 32767, -1, 240, -1}, Case{480, -32768, 300, -32768, 240},
                          Case{400, 201, 250, 200, 200}, Case{400, 199, 200, 199, 200}}) {
        auto s = show_at(0, 0, 9);
        s->adapter.screen_height = c.height;
        const Frame f = turn_with_pen_at(*s, c.x, c.y);
        EXPECT_EQ(f.pen_x, c.want_x) << c.height << ": " << c.x << ", " << c.y;
        EXPECT_EQ(f.pen_y, c.want_y) << c.height << ": " << c.x << ", " << c.y;
        EXPECT_EQ(s->pen_x, c.want_x);
        EXPECT_EQ(s->pen_y, c.want_y);
    }
}

TEST(FrameTurn, PlotsAtTheQuadrantsEdgesClipAndTouchNothingBeyondTheFrame) {
    struct Case {
        int16_t x, y;
        std::vector<std::pair<int, int>> lit;  // (column, row), each once
    };
    const std::vector<Case> cases = {
        {0, 0, {{320, 240}}},
        {239, 239, {{559, 479}, {559, 1}, {81, 479}, {81, 1}}},
        {240, 0, {{560, 240}, {80, 240}, {320, 0}}},
        {0, 240, {{320, 0}, {560, 240}, {80, 240}}},
        {240, 240, {{560, 0}, {80, 0}}},
        {240, 239, {{560, 479}, {560, 1}, {80, 479}, {80, 1}, {559, 0}, {81, 0}}},
        {-1, 0, {{319, 240}, {321, 240}, {320, 239}, {320, 241}}},
        {-300, 5, {{20, 245}, {20, 235}, {620, 245}, {620, 235}}},
        // Below 0 the points are those of the magnitudes, unclipped up to the bound, clipped at it.
        {-239,
         -5,
         {{81, 235},
          {81, 245},
          {559, 235},
          {559, 245},
          {315, 1},
          {325, 1},
          {315, 479},
          {325, 479}}},
        {-240, 3, {{80, 243}, {80, 237}, {560, 243}, {560, 237}, {323, 0}, {317, 0}}},
    };
    for (const Case& c : cases) {
        auto s = show_at(0, 0, 77);
        const Adapter before = s->adapter;
        plot_eightfold(plot_area(*s), c.x, c.y, 77);
        for (const auto& [column, row] : c.lit) {
            EXPECT_EQ(s->adapter.frame[row * 640 + column], 77)
                << c.x << ", " << c.y << ": " << column << ", " << row;
        }
        EXPECT_EQ(std::count(s->adapter.frame.begin(), s->adapter.frame.end(), 77),
                  static_cast<long>(c.lit.size()))
            << c.x << ", " << c.y;
        // The colour registers follow the frame buffer in the adapter: a store one row past the
        // picture would land there.
        EXPECT_EQ(s->adapter.dac, before.dac) << c.x << ", " << c.y;
    }
}

// The eight plots done one by one, each clipped on its own: the turn's plots as they are defined.
void store_eight_one_by_one(const PlotArea& a, uint8_t* frame, int16_t x, int16_t y,
                            int16_t colour) {
    const int16_t cx = a.centre_x, cy = a.centre_y;
    for (const auto& [column, row] : {std::pair{add16(cx, x), add16(cy, y)},
                                      {add16(cx, x), sub16(cy, y)},
                                      {sub16(cx, x), add16(cy, y)},
                                      {sub16(cx, x), sub16(cy, y)},
                                      {add16(cx, y), add16(cy, x)},
                                      {add16(cx, y), sub16(cy, x)},
                                      {sub16(cx, y), add16(cy, x)},
                                      {sub16(cx, y), sub16(cy, x)}}) {
        store_pixel(frame, a.width, a.height, column, row, colour);
    }
}

uint16_t magnitude(int16_t v) {
    return static_cast<uint16_t>(std::abs(int{v}));
}

// plot_eightfold beside the eight plots one by one, for offsets about each of its bounds, below
// 0 and where the 16-bit sums wrap, on screens of several sizes; and none_can_land, which lets it
// skip the plots, true exactly when none of the eight lands.
template <class Area>
void sweep_plots(const Area& area, const PlotArea& screen) {
    std::vector<int16_t> offsets = {16384, -16384, 32767, -32767, -32768, 32766, -32766};
    for (const int bound : {0, int{screen.inner}, int{screen.reach_short}, int{screen.reach_long},
                            screen.width - screen.centre_x, screen.height - screen.centre_y}) {
        for (int d = -2; d <= 2; ++d) {
            offsets.push_back(static_cast<int16_t>(bound + d));
            offsets.push_back(static_cast<int16_t>(-(bound + d)));
        }
    }
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    // Both frames are clear before each case, so the reference's stores show whether any lands.
    std::vector<uint8_t> plotted(frame_width * frame_height), one_by_one(plotted.size());
    Area at = area;
    at.frame = plotted.data();
    for (const int16_t x : offsets) {
        for (const int16_t y : offsets) {
            store_eight_one_by_one(screen, one_by_one.data(), x, y, 77);
            const bool landed = plotted != one_by_one;
            plot_eightfold(at, x, y, 77);
            const std::string where = std::to_string(screen.width) + "x" +
                                      std::to_string(screen.height) + " at " + std::to_string(x) +
                                      ", " + std::to_string(y);
            EXPECT_TRUE(plotted == one_by_one) << where;
            EXPECT_EQ(none_can_land(area, magnitude(x), magnitude(y)), !landed) << where;
            store_eight_one_by_one(screen, one_by_one.data(), x, y, 0);
            store_eight_one_by_one(screen, plotted.data(), x, y, 0);
            if (plotted != one_by_one) std::fill(plotted.begin(), plotted.end(), 0);  // strays
        }
    }
}

TEST(FrameTurn, ThePlotsSkippedWhenNoneCanLandAreThoseThatLandNoneOneByOne) {
    for (const auto& [width, height] : {std::pair<int16_t, int16_t>{640, 480},
                                        {639, 479},
                                        {320, 200},
                                        {480, 400},
                                        {1, 1},
                                        {0, 0}}) {
        auto s = show_at(0, 0, 77);
        s->adapter.screen_width = width;
        s->adapter.screen_height = height;
        const PlotArea screen = plot_area(*s);
        sweep_plots(screen, screen);
    }
    // The show's own mode with its sizes as constants, as the WebAssembly build plots it.
    auto s = show_at(0, 0, 77);
    const PlotArea screen = plot_area(*s);
    EXPECT_EQ(ShowModeArea::reach_short, screen.reach_short);
    EXPECT_EQ(ShowModeArea::reach_long, screen.reach_long);
    sweep_plots(ShowModeArea{nullptr}, screen);
}

}  // namespace
}  // namespace octascope
