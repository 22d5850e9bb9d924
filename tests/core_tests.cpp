// The 16-bit arithmetic helpers and the random source.
#include <gtest/gtest.h>

#include "core/int16.h"
#include "core/random.h"

namespace octascope {
namespace {

TEST(Int16, WrapsLikeA16BitMachine) {
    struct Case {
        int16_t got, want;
    };
    const Case cases[] = {
        {add16(32767, 1), -32768},  {sub16(-32768, 1), 32767},  {mul16(200, 200), -25536},
        {mul16(-25536, 3), -11072}, {neg16(-32768), -32768},    {div16(-7, 2), -3},
        {rem16(-7, 2), -1},         {div16(-32768, 3), -10922}, {shl16(210, 2), 840},
        {shl16(0x4001, 2), 4},      {shl16(-1, 1), -2},         {sar16(-11072, 2), -2768},
        {sar16(-1, 5), -1},         {sar16(16384, 14), 1},      {rem16(32767, 19), 11},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
    }
}

TEST(Int16, PostIncrementReturnsTheOldValueAndWraps) {
    int16_t v = 32767;
    EXPECT_EQ(post_increment(v), 32767);
    EXPECT_EQ(v, -32768);
    EXPECT_EQ(post_decrement(v), -32768);
    EXPECT_EQ(v, 32767);
}

TEST(Random, StartsFromStateOneAndGivesTheKnownSequence) {
    RandomSource r;
    EXPECT_EQ(r.state, 1u);
    EXPECT_EQ(next_random(r), 41);
    EXPECT_EQ(next_random(r), 18467);
    EXPECT_EQ(next_random(r), 6334);
    EXPECT_EQ(next_random(r), 26500);
    // Far into the sequence: the value and state after 1000, 100000 and 1000000 draws.
    struct Pin {
        int draws;
        int16_t value;
        uint32_t state;
    };
    const Pin pins[] = {
        {1000, 12249, 2950250697u}, {100000, 1629, 106775585u}, {1000000, 12679, 2978445633u}};
    int drawn = 4;
    for (const Pin& pin : pins) {
        int16_t v = 0;
        for (; drawn < pin.draws; ++drawn) {
            v = next_random(r);
            ASSERT_GE(v, 0);
        }
        EXPECT_EQ(v, pin.value) << pin.draws << " draws";
        EXPECT_EQ(r.state, pin.state) << pin.draws << " draws";
    }
}

TEST(Random, SeedSetsTheWholeStateToThe16BitValue) {
    RandomSource a, b;
    seed_random(a, 65535);
    EXPECT_EQ(a.state, 65535u);
    EXPECT_EQ(next_random(a), 17440);
    EXPECT_EQ(next_random(a), 23604);
    EXPECT_EQ(next_random(a), 14611);
    seed_random(b, 1);
    RandomSource fresh;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(next_random(b), next_random(fresh));
}

TEST(Random, SeveralValuesAtOnceAreTheNextValuesInTurn) {
    RandomSource r;
    EXPECT_EQ(next_randoms<4>(r), (std::array<int16_t, 4>{41, 18467, 6334, 26500}));
    EXPECT_EQ(next_randoms<1>(r)[0], 19169);
    RandomSource s;
    seed_random(s, 65535);
    EXPECT_EQ(next_randoms<2>(s), (std::array<int16_t, 2>{17440, 23604}));
    EXPECT_EQ(next_random(s), 14611);
    // The state moves on by as many steps: 1000 draws in fives end where one at a time do.
    RandomSource far;
    for (int i = 0; i < 200; ++i) next_randoms<5>(far);
    EXPECT_EQ(far.state, 2950250697u);
}

}  // namespace
}  // namespace octascope
