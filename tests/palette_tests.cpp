// The palette engine: generation from the unseeded source, drift, mutation, rotation, upload.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "palette/palette.h"

namespace octascope {
namespace {

std::array<uint8_t, 3> entry(const Show& s, int k) {
    return {s.palette[k * 3], s.palette[k * 3 + 1], s.palette[k * 3 + 2]};
}

TEST(GeneratePalette, FromTheUnseededSourceGivesTheKnownFirstEntries) {
    auto s = std::make_unique<Show>();
    generate_palette(*s);
    EXPECT_EQ(entry(*s, 0), (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(entry(*s, 1), (std::array<uint8_t, 3>{46, 5, 26}));
    EXPECT_EQ(entry(*s, 2), (std::array<uint8_t, 3>{42, 5, 19}));
    EXPECT_EQ(s->pen_colour, 256);
    // 3 draws for entry 1 and one for each of entries 2 to 255.
    RandomSource expected;
    for (int i = 0; i < 257; ++i) next_random(expected);
    EXPECT_EQ(s->random.state, expected.state);
    // Uploaded: the DAC holds the table's low six bits.
    for (int i = 0; i < dac_bytes; ++i) ASSERT_EQ(s->adapter.dac[i], s->palette[i] & 63);
    for (int k = 1; k < 256; ++k) {
        for (uint8_t c : entry(*s, k)) {
            ASSERT_GE(c, 1);
            ASSERT_LE(c, 64);
        }
    }
}

TEST(DriftColour, GivesTheKnownSteps) {
    // Entry 9 from a given colour, with the source seeded and five values drawn.
    struct Case {
        uint16_t seed;
        std::array<uint8_t, 3> from;
        std::array<int16_t, 3> to;
    };
    const Case cases[] = {
        {1, {10, 10, 10}, {14, 4, 15}}, {2, {10, 10, 10}, {8, 14, 14}},
        {3, {1, 64, 62}, {2, 63, 64}},  {4, {1, 64, 62}, {1, 57, 64}},
        {99, {33, 2, 60}, {40, 3, 64}}, {12345, {64, 1, 5}, {64, 1, 8}},
        {777, {7, 7, 7}, {5, 2, 11}},
    };
    for (const Case& c : cases) {
        auto s = std::make_unique<Show>();
        seed_random(s->random, c.seed);
        for (int i = 0; i < 5; ++i) next_random(*s);
        std::copy(c.from.begin(), c.from.end(), &s->palette[9 * 3]);
        const ColourTriple t = drift_colour(*s, 9);
        EXPECT_EQ((std::array<int16_t, 3>{t.red, t.green, t.blue}), c.to) << "seed " << c.seed;
    }
}

TEST(DriftColour, ClampsToOneAndSixtyFour) {
    auto s = std::make_unique<Show>();
    int low = 0, high = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        s->palette[3] = 1;
        s->palette[4] = 64;
        s->palette[5] = 62;
        const ColourTriple c = drift_colour(*s, 1);
        ASSERT_GE(c.red, 1);
        ASSERT_LE(c.green, 64);
        ASSERT_LE(c.blue, 64);
        low += c.red == 1;
        high += c.green == 64;
    }
    EXPECT_GT(low, 1000);  // more than half the draws would go below 1
    EXPECT_GT(high, 1000);
}

TEST(MutatePaletteEntry, DriftsTheKnownEntriesInMemoryOnly) {
    auto s = std::make_unique<Show>();
    generate_palette(*s);
    const auto dac_before = s->adapter.dac;
    struct Change {
        int entry;
        std::array<uint8_t, 3> to;
    };
    for (const Change& c :
         {Change{42, {59, 27, 30}}, Change{129, {51, 54, 44}}, Change{253, {5, 1, 64}}}) {
        auto want = s->palette;
        std::copy(c.to.begin(), c.to.end(), &want[c.entry * 3]);
        mutate_palette_entry(*s);
        EXPECT_EQ(s->palette, want) << "entry " << c.entry;
    }
    EXPECT_EQ(s->adapter.dac, dac_before);
}

TEST(MutatePaletteEntry, NeverTouchesEntryZeroAndChangesOneEntryInMemoryOnly) {
    auto s = std::make_unique<Show>();
    generate_palette(*s);
    const auto dac_before = s->adapter.dac;
    for (int i = 0; i < 20000; ++i) {
        const auto before = s->palette;
        mutate_palette_entry(*s);
        int changed = 0;
        for (int k = 0; k < 256; ++k) {
            changed += !std::equal(before.data() + k * 3, before.data() + k * 3 + 3,
                                   s->palette.data() + k * 3);
        }
        ASSERT_LE(changed, 1);
        ASSERT_EQ(entry(*s, 0), (std::array<uint8_t, 3>{0, 0, 0}));
    }
    EXPECT_EQ(s->adapter.dac, dac_before);
}

TEST(RotatePalette, CycleOfOneShiftsEntriesDownAndWrapsTheFirst) {
    auto s = std::make_unique<Show>();
    for (int i = 0; i < dac_bytes; ++i) s->palette[i] = static_cast<uint8_t>(i / 3);
    cycle_palette(*s);
    EXPECT_EQ(s->palette_timer, 100);
    EXPECT_EQ(entry(*s, 0), (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(entry(*s, 1), (std::array<uint8_t, 3>{2, 2, 2}));
    EXPECT_EQ(entry(*s, 254), (std::array<uint8_t, 3>{255, 255, 255}));
    EXPECT_EQ(entry(*s, 255), (std::array<uint8_t, 3>{1, 1, 1}));
    for (int k = 1; k < 255; ++k) ASSERT_EQ(s->palette[k * 3], k + 1);
}

TEST(RotatePalette, TwoHundredFiftyFiveCyclesRestoreTheTable) {
    auto s = std::make_unique<Show>();
    generate_palette(*s);
    const auto start = s->palette;
    for (int i = 0; i < 255; ++i) {
        cycle_palette(*s);
        if (i < 254) {
            ASSERT_NE(s->palette, start);
        }
    }
    EXPECT_EQ(s->palette, start);
}

TEST(RotatePalette, GeneralRangesAndAmounts) {
    std::array<uint8_t, dac_bytes> t{};
    for (int i = 0; i < 256; ++i) t[i * 3] = static_cast<uint8_t>(i);
    rotate_palette(t.data(), 10, 14, -2);  // 10..14 take the values of 13, 14, 10, 11, 12
    const uint8_t want[] = {13, 14, 10, 11, 12};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(t[(10 + i) * 3], want[i]);
    EXPECT_EQ(t[9 * 3], 9);
    EXPECT_EQ(t[15 * 3], 15);
}

// Rotations counted lazily, with drifts between them, then applied, leave the very show that
// rotating and uploading at once would: the table, the DAC (which shows no drift made after the
// last rotation) and no kept table. 'r' is a rotation, 'd' a drift.
TEST(LazyRotation, DriftsBetweenCountedRotationsLeaveWhatRotatingAtOnceLeaves) {
    const std::string drifts_101(101, 'd');
    for (const std::string& script :
         {std::string("rddd"), std::string("drdrd"), std::string("rdrrdd"),
          "r" + drifts_101 + "r" + drifts_101, "r" + std::string(300, 'd') + "r" + drifts_101,
          std::string(254, 'r') + "ddr" + drifts_101}) {
        auto eager = std::make_unique<Show>();
        generate_palette(*eager);
        auto lazy = std::make_unique<Show>(*eager);
        for (const char op : script) {
            if (op == 'r') {
                cycle_palette(*eager);
                cycle_palette_lazily(*lazy);
            } else {
                mutate_palette_entry(*eager);
                mutate_palette_entry(*lazy);
            }
        }
        update_palette(*lazy);
        EXPECT_EQ(lazy->palette, eager->palette) << script.size();
        EXPECT_EQ(lazy->adapter.dac, eager->adapter.dac) << script.size();
        EXPECT_FALSE(lazy->dac_stale);
        EXPECT_EQ(std::memcmp(lazy.get(), eager.get(), sizeof(Show)), 0) << script.size();
    }
}

TEST(UploadPalette, TheDacKeepsTheLowSixBits) {
    auto s = std::make_unique<Show>();
    s->palette[3] = 64;
    s->palette[4] = 63;
    s->palette[5] = 65;
    upload_palette(s->adapter, s->palette.data());
    EXPECT_EQ(s->adapter.dac[3], 0);  // a component of 64 shows as 0
    EXPECT_EQ(s->adapter.dac[4], 63);
    EXPECT_EQ(s->adapter.dac[5], 1);
}

TEST(PenColour, AdvanceWrapsAbove255ToOneAndSetStoresZeroAsOne) {
    auto s = std::make_unique<Show>();
    struct Case {
        int16_t before, advanced;
    };
    for (Case c : {Case{0, 1}, Case{254, 255}, Case{255, 1}, Case{256, 1}, Case{-5, -4},
                   Case{-1, 0}, Case{32767, -32768}}) {
        s->pen_colour = c.before;
        advance_colour(*s);
        EXPECT_EQ(s->pen_colour, c.advanced) << "from " << c.before;
    }
    for (int16_t v : {0, 1, -1, 256, -256, 999}) {
        set_colour(*s, v);
        EXPECT_EQ(s->pen_colour, v == 0 ? 1 : v);
    }
}

}  // namespace
}  // namespace octascope
