// Whole runs pinned to reference values: for a few seeds of the mixed show and for every row
// forced, the random state and fingerprints of the trace, the screen, the DAC and the palette after
// a number of frames. The values come from a build checked frame by frame against the second model
// of the show (tests/model), so any change to what the show draws fails here, in every build. And
// the facts of the pattern table that whole runs show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "test_host.h"

namespace octascope {
namespace {

// FNV-1a, 64 bits.
class Fingerprint {
  public:
    void add(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) hash_ = (hash_ ^ p[i]) * 0x100000001b3ull;
    }
    template <class T>
    void add(const T& value) {
        add(&value, sizeof value);
    }
    uint64_t value() const { return hash_; }

  private:
    uint64_t hash_ = 0xcbf29ce484222325ull;
};

struct Pinned {
    int row;  // -1: the mixed show
    uint16_t seed;
    uint64_t frames;
    uint32_t random_state;
    uint64_t trace, screen, dac, palette;
};

Pinned run(int row, uint16_t seed, uint64_t frames) {
    auto s = testing::started_show(seed);
    testing::RecordingHost host(frames, row);
    run_frames(*s, host);
    Fingerprint trace, screen, dac, palette;
    for (const auto& p : host.picks) {
        trace.add(p.frame);
        trace.add(p.row);
        trace.add(p.run_duration);
        trace.add(p.clear);
    }
    for (const auto& f : host.frames) {
        trace.add(f.pen_x);
        trace.add(f.pen_y);
        trace.add(f.pen_colour);
    }
    screen.add(s->adapter.frame.data(), s->adapter.frame.size());
    dac.add(s->adapter.dac.data(), s->adapter.dac.size());
    palette.add(s->palette.data(), s->palette.size());
    return {row,           seed,           frames,      s->random.state,
            trace.value(), screen.value(), dac.value(), palette.value()};
}

void expect_pinned(const Pinned& want) {
    const Pinned got = run(want.row, want.seed, want.frames);
    const std::string label = "row " + std::to_string(want.row) + ", seed " +
                              std::to_string(want.seed) + ", " + std::to_string(want.frames) +
                              " frames";
    EXPECT_EQ(got.random_state, want.random_state) << label;
    EXPECT_EQ(got.trace, want.trace) << label;
    EXPECT_EQ(got.screen, want.screen) << label;
    EXPECT_EQ(got.dac, want.dac) << label;
    EXPECT_EQ(got.palette, want.palette) << label;
    if (::testing::Test::HasFailure()) {
        std::printf(
            "    {%d, %u, %llu, %uu, 0x%016llxull, 0x%016llxull, 0x%016llxull, 0x%016llxull},\n",
            got.row, got.seed, static_cast<unsigned long long>(got.frames), got.random_state,
            static_cast<unsigned long long>(got.trace), static_cast<unsigned long long>(got.screen),
            static_cast<unsigned long long>(got.dac), static_cast<unsigned long long>(got.palette));
    }
}

TEST(Pinned, TheMixedShow) {
    const Pinned pins[] = {
        {-1, 1, 1000000, 986047730u, 0x5af48f3c87dcb8e4ull, 0x9b2f6883fa5278edull,
         0x5ce5a35e6c0d2b25ull, 0xd658b5d587e4f3e5ull},
        {-1, 7, 1000000, 2791136441u, 0x8fcdb8a21335d1daull, 0xc771929612b49180ull,
         0x2f478a0e1658fcacull, 0x9677be241e1a91ecull},
        {-1, 40000, 1000000, 1857253158u, 0x2c3f3f425c4cfab7ull, 0x59f1b6393abdb745ull,
         0x1fda8ce13335188aull, 0x81af5ec0b0cdbb8aull},
    };
    for (const Pinned& pin : pins) expect_pinned(pin);
}

TEST(Pinned, EveryRowForced) {
    const Pinned pins[] = {
        {0, 3, 100000, 797132528u, 0x5ae4ef16e9ef7615ull, 0xa2bcb8f03d121d55ull,
         0xa83a7d6f9ad13b00ull, 0xc5f9056ab78c7d80ull},
        {1, 3, 100000, 3411008458u, 0x42a1be7c9a958724ull, 0x156ed4086987e325ull,
         0x2ce8bd8e133e0421ull, 0x9793c802a3146257ull},
        {2, 3, 100000, 1702212266u, 0x51624ddace4642e6ull, 0x156ed4086987e325ull,
         0x439781e89d3de411ull, 0x7534f918080ac351ull},
        {3, 3, 100000, 1702212266u, 0xf31178149cf43583ull, 0x947e822ecccd8b2aull,
         0x439781e89d3de411ull, 0x7534f918080ac351ull},
        {4, 3, 100000, 2614370329u, 0x7d324f1ddedcba91ull, 0x9387f2a893276015ull,
         0x6c154ba257b1e560ull, 0xc4e6db8bdcb56fa0ull},
        {5, 3, 100000, 2010787731u, 0x4fc9b3ddeda1da5eull, 0x156ed4086987e325ull,
         0xfb564b50e2020b0aull, 0xee9260c7ec56a9caull},
        {6, 3, 100000, 1055802891u, 0x3fb6502bc6753752ull, 0x1dcf8ce0393244bdull,
         0xe4448e23092ecbb7ull, 0x3f469a4e222f8037ull},
        {7, 3, 100000, 2490849517u, 0x29c1a503c683650bull, 0x9133953a7f6953a5ull,
         0x1160c2632a32b365ull, 0xbed6e3cbebc34925ull},
        {8, 3, 100000, 3257252929u, 0x4d6e82c0f51fe5aeull, 0x156ed4086987e325ull,
         0x2362cca83843260bull, 0xfc7c81c1f36b7caeull},
        {9, 3, 100000, 3318140226u, 0xb14bf8876856e34eull, 0xc7377368dadb699dull,
         0x0e5c82e1378ffb2bull, 0xa7d0dd51509fffebull},
        {10, 3, 100000, 615299022u, 0xac0c7ae5641ebe81ull, 0x8b963f3cfcb15d1dull,
         0xf89239753ef38b5eull, 0x3430ce8faabe2c5eull},
        {11, 3, 100000, 615299022u, 0xb499fa8983a00614ull, 0x2e0d35add3329ffdull,
         0xf89239753ef38b5eull, 0x3430ce8faabe2c5eull},
        {12, 3, 100000, 4194325667u, 0x050783ab149de804ull, 0x585a580bca60895dull,
         0xc6f270638a1376e3ull, 0x4027d715f0889663ull},
        {13, 3, 100000, 4194325667u, 0x82977ff69370edd6ull, 0x77a612bf595a45b5ull,
         0xc6f270638a1376e3ull, 0x4027d715f0889663ull},
        {14, 3, 100000, 3288102275u, 0x8e056b6814c90f9bull, 0x07ba392c656e4337ull,
         0x59200a5dac00da8full, 0x89c9b9019f3682cfull},
        {15, 3, 100000, 3956282246u, 0x5fdfd3fdf5173fa2ull, 0xea61c778019dd765ull,
         0xb36b545fb60bb040ull, 0x56bad8ca8a6ed7c0ull},
        {16, 3, 100000, 1610602177u, 0x884f7656edce0ad6ull, 0x8ea9f9200b3ae325ull,
         0xc93899a87609ce2aull, 0xd3e4cabba2edab2aull},
        {17, 3, 100000, 3573750383u, 0xb80e86156548f066ull, 0x6ea73c513b5633a5ull,
         0xc6f270638a1376e3ull, 0x4027d715f0889663ull},
        {18, 3, 100000, 962310988u, 0xf3fe97ccd38e3ec4ull, 0x3d1e12e7407b154dull,
         0xc32825b041ec07e0ull, 0x7e77fc435f9a57e0ull},
    };
    for (const Pinned& pin : pins) expect_pinned(pin);
}

// The rows the table marks as drawing in the colour the pen brings in draw nothing from the black
// pen a show starts with: forced at every pick, their whole run leaves the screen blank, and every
// other row's does not. (The gallery takes these rows' pictures over the screen as it was.)
TEST(PatternTable, TheRowsMarkedToDrawInTheBroughtColourDrawNothingFromABlackPen) {
    for (int row = 0; row < pattern_rows; ++row) {
        auto s = testing::started_show(3);
        testing::RecordingHost host(20000, row);
        run_frames(*s, host);
        const bool blank = std::all_of(s->adapter.frame.begin(), s->adapter.frame.end(),
                                       [](uint8_t index) { return index == 0; });
        EXPECT_EQ(blank, pattern_table[static_cast<size_t>(row)].draws_in_brought_colour)
            << "row " << row << " (" << pattern_table[static_cast<size_t>(row)].name << ")";
    }
}

}  // namespace
}  // namespace octascope
