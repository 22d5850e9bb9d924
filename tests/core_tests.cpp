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
        {add16(32767, 1), -32768},  {sub16(-32768, 1), 32767},   {mul16(200, 200), -25536},
        {mul16(-25536, 3), -11072}, {neg16(-32768), -32768},     {div16(-7, 2), -3},
        {rem16(-7, 2), -1},         {div16(-32768, -1), -32768}, {shl16(210, 2), 840},
        {shl16(0x4001, 2), 4},      {shl16(-1, 1), -2},          {sar16(-11072, 2), -2768},
        {sar16(-1, 5), -1},         {sar16(16384, 14), 1},       {rem16(32767, 19), 11},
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

TEST(Random, StartsFromStateOneAndFollowsTheRecurrence) {
    RandomSource r;
    EXPECT_EQ(r.state, 1u);
    // state = state * 214013 + 2531011; result bits 16 to 30.
    EXPECT_EQ(next_random(r), 41);
    EXPECT_EQ(next_random(r), 18467);
    EXPECT_EQ(next_random(r), 6334);
    EXPECT_EQ(next_random(r), 26500);
    uint32_t state = r.state;
    for (int i = 0; i < 100000; ++i) {
        state = state * 214013u + 2531011u;
        const int16_t v = next_random(r);
        ASSERT_EQ(v, static_cast<int16_t>((state >> 16) & 0x7fff));
        ASSERT_GE(v, 0);
    }
}

TEST(Random, SeedSetsTheWholeStateToThe16BitValue) {
    RandomSource a, b;
    seed_random(a, 65535);
    EXPECT_EQ(a.state, 65535u);
    seed_random(b, 1);
    RandomSource fresh;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(next_random(b), next_random(fresh));
}

}  // namespace
}  // namespace octascope
